#pragma once

#include <QStringView>

// Where a program ends: at a line with M2 or M30 among its words as the
// controller reads them (gcodeword.h). The controller runs what follows such
// a line; a run feeds nothing after it, and the walk that draws a program and
// estimates its time reads nothing after it. Both judge it here.

// The code of an M word (gcodeword::mCodeOf) that ends the program.
constexpr bool isProgramEndCode(quint16 mCode) { return mCode == 0x0200 || mCode == 0x1E00; }

bool holdsProgramEnd(QStringView line);
