#pragma once

#include <QString>

#include <optional>

namespace controller {

// What one line does to the controller's units and distance mode, and
// whether it carries axis words. Comments, "(...)" and from ";" on, are not
// read; a system line ("$...") names no words, for a jog line's units hold
// for the jog alone.
struct ModalWords
{
    // G21 true, G20 false.
    std::optional<bool> metric;
    // G90 true, G91 false; a program end (M2, M30) sets G90.
    std::optional<bool> absolute;
    // Homing ("$H", which runs the start-up lines after it) or leaving
    // check mode ("$C", a reset): the modes are the controller's own after.
    bool resets = false;
    // An axis word (X, Y, Z, A, B, C with a number).
    bool axes = false;
    // The axis words are positions read in the distance mode: a move, not
    // a G10 or G92 setting, a G53 move or a G43.1 offset.
    bool readsDistanceMode = false;

    bool changesModes() const { return metric || absolute || resets; }
};

ModalWords modalWordsOf(const QString &line);

// "$J=...": its words hold for the jog alone.
bool isJogLine(const QString &line);

} // namespace controller
