#pragma once

#include <QObject>

// The numbering of the controller's dedicated inputs and outputs, shared by
// the pin sets and the signal lists. The key order of InputIndex is read at
// run time, so it is part of the interface.
class IOSignal : public QObject
{
    Q_OBJECT

public:
    // 12 and 14 have no dedicated input.
    enum InputIndex {
        II_LIMITX = 1,
        II_LIMITY1 = 2,
        II_LIMITZ = 3,
        II_LIMITA = 4,
        II_LIMITB = 5,
        II_LIMITC = 6,
        II_RESET = 7,
        II_HOLD = 8,
        II_START = 9,
        II_DOOR = 10,
        II_PROBE = 11,
        II_LIMITY2 = 13,
        II_ESTOP = 15,
        II_I16 = 16,
    };
    Q_ENUM(InputIndex)

    enum OutputIndex {
        OI_SPINDLE_ON = 1,
        OI_SPINDLE_REV = 2,
        OI_MIST = 3,
        OI_FLOOD = 4,
    };
    Q_ENUM(OutputIndex)
};
