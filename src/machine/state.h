#pragma once

#include <QObject>

namespace controller {
class CncStatus;
class IOState;
} // namespace controller

class StateHoming;
class StateOverride;
class StateSpindle;

// The machine's live state as scripts read it ($.state). Every call reads the
// status model at that moment: nothing is cached and nothing is signalled,
// so a macro polls. The names are part of the script interface.
class State : public QObject
{
    Q_OBJECT
    Q_PROPERTY(StateHoming *homing READ homing CONSTANT)
    Q_PROPERTY(StateOverride *ov READ ov CONSTANT)
    Q_PROPERTY(StateSpindle *spindle READ spindle CONSTANT)
public:
    // The status is not owned.
    explicit State(controller::CncStatus *status, QObject *parent = nullptr);

    controller::CncStatus *status() const { return m_status; }
    StateHoming *homing() const { return m_homing; }
    StateOverride *ov() const { return m_override; }
    StateSpindle *spindle() const { return m_spindle; }

    Q_INVOKABLE double feed() const;
    Q_INVOKABLE int flood() const;
    Q_INVOKABLE int mist() const;

private:
    controller::CncStatus *m_status;
    StateHoming *m_homing;
    StateOverride *m_override;
    StateSpindle *m_spindle;
};

// Homing as reported: 1 done, 0 not done or not reported.
class StateHoming : public QObject
{
    Q_OBJECT
public:
    explicit StateHoming(State *parent);

    Q_INVOKABLE int all() const;
    Q_INVOKABLE int a() const;
    Q_INVOKABLE int b() const;
    Q_INVOKABLE int c() const;
    Q_INVOKABLE int x() const;
    Q_INVOKABLE int y() const;
    Q_INVOKABLE int z() const;

private:
    int isHomed(int axis) const;

    State *m_state;
};

// The feed, rapid and spindle override percentages.
class StateOverride : public QObject
{
    Q_OBJECT
public:
    explicit StateOverride(State *parent);

    Q_INVOKABLE double feed() const;
    Q_INVOKABLE double rapid() const;
    Q_INVOKABLE double spindle() const;

private:
    State *m_state;
};

// The spindle's speed and turning: status 0 still, 1 clockwise, 2
// counter-clockwise.
class StateSpindle : public QObject
{
    Q_OBJECT
public:
    explicit StateSpindle(State *parent);

    Q_INVOKABLE double speed() const;
    Q_INVOKABLE int status() const;

private:
    State *m_state;
};

// Digital outputs as scripts read them ($.outputs.o3): 1.0 active, 0.0
// inactive or unknown.
class StateOutputs : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double o1 READ o1)
    Q_PROPERTY(double o2 READ o2)
    Q_PROPERTY(double o3 READ o3)
    Q_PROPERTY(double o4 READ o4)
    Q_PROPERTY(double o5 READ o5)
    Q_PROPERTY(double o6 READ o6)
    Q_PROPERTY(double o7 READ o7)
    Q_PROPERTY(double o8 READ o8)
    Q_PROPERTY(double o9 READ o9)
    Q_PROPERTY(double o10 READ o10)
    Q_PROPERTY(double o11 READ o11)
    Q_PROPERTY(double o12 READ o12)
    Q_PROPERTY(double o13 READ o13)
    Q_PROPERTY(double o14 READ o14)
    Q_PROPERTY(double o15 READ o15)
    Q_PROPERTY(double o16 READ o16)
public:
    // The I/O state is not owned.
    explicit StateOutputs(controller::IOState *outputs, QObject *parent = nullptr);

    double o1() const { return output(1); }
    double o2() const { return output(2); }
    double o3() const { return output(3); }
    double o4() const { return output(4); }
    double o5() const { return output(5); }
    double o6() const { return output(6); }
    double o7() const { return output(7); }
    double o8() const { return output(8); }
    double o9() const { return output(9); }
    double o10() const { return output(10); }
    double o11() const { return output(11); }
    double o12() const { return output(12); }
    double o13() const { return output(13); }
    double o14() const { return output(14); }
    double o15() const { return output(15); }
    double o16() const { return output(16); }

private:
    double output(int index) const;

    controller::IOState *m_outputs;
};
