#pragma once

#include "axis.h"

#include <QObject>

#include <memory>

namespace remote_control {

// Turns hand-wheel events into step jogs, or into continuous jogs that run
// while the wheel turns and end a moment after it stops. The argument named
// feed is the tick count of the wheel event.
class HandWheelJog : public QObject
{
    Q_OBJECT
public:
    explicit HandWheelJog(QObject *parent = nullptr);
    ~HandWheelJog() override;

    // One wheel event: the axis and the signed tick count.
    void jog(remote_control::Axis axis, int value);

    // Switching to step mode ends a continuous jog that is running.
    void setContinuous(bool continuous);
    bool isContinuous() const;
    // The silence after which a continuous jog ends.
    void setStopInterval(int ms);

Q_SIGNALS:
    void stepJog(remote_control::Axis a, int step);
    void continuousJogStarted(remote_control::Axis a, int feed);
    void continuousJogContinue(remote_control::Axis a, int feed);
    void continuousJogStopped(remote_control::Axis a, int feed);

private:
    void stop();

    class Impl;
    std::unique_ptr<Impl> d;
};

} // namespace remote_control
