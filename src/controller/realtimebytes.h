#pragma once

#include <QtGlobal>

// The real-time commands of GRBL 1.1 and of the board: single bytes that the
// controller's serial reader takes out of the stream wherever they stand,
// inside a line too, and acts on at once. They go out through the
// connection's real-time write; no line may carry one.
namespace controller::realtime {

constexpr char statusQuery = '?';
constexpr char feedHold = '!';
constexpr char cycleStart = '~';
constexpr char softReset = '\x18';
// The board's stop; plain GRBL skips it as a control character.
constexpr char boardStop = '\x19';
// GRBL 1.1's safety door: a controlled stop on the controller's own settings
// that switches the spindle and the coolant off once the machine stands.
constexpr char safetyDoor = char(0x84);
constexpr char jogCancel = char(0x85);
// From here on every byte is a real-time command (the overrides, the
// toggles, the board's outputs) or thrown away by GRBL's reader.
constexpr uint extendedFrom = 0x80;

// Whether a character of this code, sent as a byte within a line, would be
// taken out of the line by the controller.
constexpr bool isTakenFromLines(uint code)
{
    return code == uchar(statusQuery) || code == uchar(feedHold) || code == uchar(cycleStart)
        || code == uchar(softReset) || code == uchar(boardStop) || code >= extendedFrom;
}

} // namespace controller::realtime
