#pragma once

#include "controller/axisid.h"
#include "util/vector.h"

#include <QList>
#include <QObject>
#include <QStringList>

class IKeyPress;

// Jogging as the jog panel, hot keys, the pendant, the control functions and
// the axis calibration use it. Feeds are in units per minute (mm/min,
// deg/min), steps in mm or degrees.
class IJogController : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // A jog line states its distances to four places and its feed in whole
    // units per minute: a finer step or a slower feed would be written as 0.
    static constexpr int stepPlaces = 4;
    static constexpr double finestStep = 0.0001;
    static constexpr double slowestFeed = 1;

    // Per axis X Y Z A B C; a step of 0 jogs continuously.
    virtual void setSteps(const Vector6D &steps) = 0;
    virtual void setFeeds(const Vector6D &feeds) = 0;
    virtual void setMoveOnHoldStep(double step) = 0;
    virtual void goToWorkZero(const controller::AxisId &axis) = 0;
    virtual void goToMachineZero(const controller::AxisId &axis) = 0;
    // A press and a release of a jog direction.
    virtual void startJog(bool linear, const Vector3D &direction) = 0;
    virtual void endJog(bool linear, const Vector3D &direction) = 0;
    virtual void jogAround(
        const Vector3D &lowerBounds, const Vector3D &upperBounds, int feedRate, bool safePosition)
        = 0;
    virtual void calibrationJog(
        bool forward, int feedRate, controller::AxisId axis, double distance)
        = 0;
    virtual void bindFeedXYNext(IKeyPress *key) = 0;
    virtual void bindFeedXYPrev(IKeyPress *key) = 0;
    virtual void bindFeedZNext(IKeyPress *key) = 0;
    virtual void bindFeedZPrev(IKeyPress *key) = 0;
    virtual void bindStepNext(IKeyPress *key) = 0;
    virtual void bindStepPrev(IKeyPress *key) = 0;
    virtual void bindStop(IKeyPress *key) = 0;
    virtual void bindXYWorkZero(IKeyPress *key) = 0;
    // Ends every jog: a held direction, a continuous jog, the jog lines sent.
    virtual void stop() = 0;
    virtual void requestStop() = 0;
    // Every held direction ends and, while jogging is allowed, the
    // controller's jog is cancelled at once; for a stop that ends everything.
    virtual void cancelJogs() = 0;
    virtual void bindXMinus(IKeyPress *key) = 0;
    virtual void bindXPlus(IKeyPress *key) = 0;
    virtual void bindYMinus(IKeyPress *key) = 0;
    virtual void bindYPlus(IKeyPress *key) = 0;
    virtual void bindZMinus(IKeyPress *key) = 0;
    virtual void bindZPlus(IKeyPress *key) = 0;
    virtual void bindAMinus(IKeyPress *key) = 0;
    virtual void bindAPlus(IKeyPress *key) = 0;
    virtual void stepJog(controller::AxisId axis, double step, double feed) = 0;
    virtual void continuousJogStart(controller::AxisId axis, double feed) = 0;
    virtual void continuousJogContinue(controller::AxisId axis, double feed) = 0;
    virtual void continuousJogStop(controller::AxisId axis, double feed) = 0;
    virtual bool isJogging() const = 0;
    // Jog lines unanswered, or the machine reports that it jogs.
    virtual bool isJogRunning() const = 0;
    // A jog runs, or the machine may be moving for another reason (the
    // machine's account): the stop key has something to stop, whatever the
    // operator types in.
    virtual bool mayBeMoving() const = 0;
    virtual bool canJog() const = 0;
    virtual bool canStop() const = 0;
    virtual const QList<int> &feeds(const controller::AxisId &axis) const = 0;
    virtual void setAxisNames(const QStringList &names) = 0;

Q_SIGNALS:
    void joggingChanged();
    void feedXYNext();
    void feedXYPrev();
    void feedZNext();
    void feedZPrev();
    void stepNext();
    void stepPrev();
};
