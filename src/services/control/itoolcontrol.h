#pragma once

#include <QObject>

// The working tool (spindle, laser, plasma torch or none): switching it and
// the speed the operator wants, kept in step with the controller.
class IToolControl : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool canToggle() const = 0;
    // On when off, off when on.
    virtual void toolToggle() = 0;
    // By 1.
    virtual void increaseSpeed() = 0;
    virtual void decreaseSpeed() = 0;
    // In tool units (rpm or laser power).
    virtual void setSpeed(double speed) = 0;
    virtual int speed() const = 0;
    virtual int speedInControllerUnits() const = 0;
    // The controller's speed in tool units.
    virtual int cncSpeed() const = 0;
    // The controller's speed as a share of the tool's maximum.
    virtual double cncSpeedFraction() const = 0;
    // As the controller last reported.
    virtual bool isWorking() const = 0;
    // The controller already runs the wanted speed.
    virtual bool isSpeedSynced() const = 0;

Q_SIGNALS:
    void speedChanged();
    void cncSpeedChanged();
    void workingChanged();
    // Every half second, true and false in turn.
    void speedSyncTick(bool first);
};
