#pragma once

#include <QObject>

namespace executivenode {

// What a pneumatic drive does with its control output at one switch: turn it
// on (0) or off (1), framed by a wait before and after, in seconds.
class PinAction : public QObject
{
public:
    enum Action : int { TurnOn = 0, TurnOff = 1 };

    explicit PinAction(QObject *parent = nullptr);

    int action() const { return m_action; }
    void setAction(int action) { m_action = action; }
    double delayBefore() const { return m_delayBefore; }
    void setDelayBefore(double seconds) { m_delayBefore = seconds; }
    double delayAfter() const { return m_delayAfter; }
    void setDelayAfter(double seconds) { m_delayAfter = seconds; }

private:
    int m_action = TurnOn;
    double m_delayBefore = 0.0;
    double m_delayAfter = 0.0;
};

} // namespace executivenode
