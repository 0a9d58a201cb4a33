#pragma once

#include <QObject>

namespace remote_control {

// The XHC WHB04B hand-wheel pendant as the application sees it: its keys,
// feed and axis switches and its wheel.
class IXhcWhb04b : public QObject
{
    Q_OBJECT
public:
    enum Key {
        RESET = 0,
        STOP = 1,
        START = 2,
        MACRO1 = 3,
        MACRO2,
        MACRO3,
        MACRO4,
        MACRO5,
        MACRO6,
        MACRO7,
        MACRO8,
        MACRO9,
        MACRO10 = 12,
        FN = 13,
        CONTINUOUS = 14,
        STEP = 15,
    };
    Q_ENUM(Key)

    // Positions of the feed switch.
    enum Feed { P2 = 0, P5 = 1, P10 = 2, P30 = 3, P60 = 4, P100 = 5, LEAD = 6 };
    Q_ENUM(Feed)

    // Positions of the axis switch.
    enum Axis { OFF = 0, X = 1, Y = 2, Z = 3, A = 4, B = 5, C = 6 };
    Q_ENUM(Axis)

    using QObject::QObject;

Q_SIGNALS:
    void keyPressed(remote_control::IXhcWhb04b::Key key);
    void keyReleased(remote_control::IXhcWhb04b::Key key);
    void feedChanged(remote_control::IXhcWhb04b::Feed feed);
    void axisChanged(remote_control::IXhcWhb04b::Axis axis);
    // Signed hand-wheel ticks.
    void jog(int ticks);
};

} // namespace remote_control
