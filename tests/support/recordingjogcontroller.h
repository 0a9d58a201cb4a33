/*
 * Stands in for a jog controller in tests. Step and continuous jogs go through note, which adds a
 * text entry to jogs before the real controller is called; the remaining commands go through pass,
 * which leaves no entry. Queries are answered by the real controller, or with false and an empty
 * list when there is none. The real one is watched, not owned, so it may be destroyed first.
 */
#pragma once

// A jog controller that records the jogs of remote devices ("stepJog X -3
// 1000", "continuousJogStart Y 240") and hands every call on to the real one,
// when there is one. Suites that use it link cnc::machine.
#include "machine/ijogcontroller.h"

#include <QPointer>
#include <QStringList>

namespace support {

class RecordingJogController : public IJogController
{
public:
    explicit RecordingJogController(IJogController *real = nullptr)
        : m_real(real)
    { }

    QStringList jogs;

    void stepJog(controller::AxisId axis, double step, double feed) override
    {
        // Noted first, so the entry is already in jogs when the real controller runs and whatever
        // it sets off can read it.
        note("stepJog", axis, { step, feed });
        if (m_real)
            m_real->stepJog(axis, step, feed);
    }
    void continuousJogStart(controller::AxisId axis, double feed) override
    {
        note("continuousJogStart", axis, { feed });
        if (m_real)
            m_real->continuousJogStart(axis, feed);
    }
    void continuousJogContinue(controller::AxisId axis, double feed) override
    {
        note("continuousJogContinue", axis, { feed });
        if (m_real)
            m_real->continuousJogContinue(axis, feed);
    }
    void continuousJogStop(controller::AxisId axis, double feed) override
    {
        note("continuousJogStop", axis, { feed });
        if (m_real)
            m_real->continuousJogStop(axis, feed);
    }

    // From here on nothing is noted, so a test that looks at jogs sees no trace of these calls,
    // startJog and calibrationJog included.
    void setSteps(const Vector6D &steps) override { pass(&IJogController::setSteps, steps); }
    void setFeeds(const Vector6D &feeds) override { pass(&IJogController::setFeeds, feeds); }
    void setMoveOnHoldStep(double step) override { pass(&IJogController::setMoveOnHoldStep, step); }
    void goToWorkZero(const controller::AxisId &axis) override
    {
        pass(&IJogController::goToWorkZero, axis);
    }
    void goToMachineZero(const controller::AxisId &axis) override
    {
        pass(&IJogController::goToMachineZero, axis);
    }
    void startJog(bool linear, const Vector3D &direction) override
    {
        pass(&IJogController::startJog, linear, direction);
    }
    void endJog(bool linear, const Vector3D &direction) override
    {
        pass(&IJogController::endJog, linear, direction);
    }
    void jogAround(const Vector3D &lowerBounds, const Vector3D &upperBounds, int feedRate,
        bool safePosition) override
    {
        pass(&IJogController::jogAround, lowerBounds, upperBounds, feedRate, safePosition);
    }
    void calibrationJog(
        bool forward, int feedRate, controller::AxisId axis, double distance) override
    {
        pass(&IJogController::calibrationJog, forward, feedRate, axis, distance);
    }
    void bindFeedXYNext(IKeyPress *key) override { pass(&IJogController::bindFeedXYNext, key); }
    void bindFeedXYPrev(IKeyPress *key) override { pass(&IJogController::bindFeedXYPrev, key); }
    void bindFeedZNext(IKeyPress *key) override { pass(&IJogController::bindFeedZNext, key); }
    void bindFeedZPrev(IKeyPress *key) override { pass(&IJogController::bindFeedZPrev, key); }
    void bindStepNext(IKeyPress *key) override { pass(&IJogController::bindStepNext, key); }
    void bindStepPrev(IKeyPress *key) override { pass(&IJogController::bindStepPrev, key); }
    void bindStop(IKeyPress *key) override { pass(&IJogController::bindStop, key); }
    void bindXYWorkZero(IKeyPress *key) override { pass(&IJogController::bindXYWorkZero, key); }
    void stop() override { pass(&IJogController::stop); }
    void requestStop() override { pass(&IJogController::requestStop); }
    void cancelJogs() override { pass(&IJogController::cancelJogs); }
    void bindXMinus(IKeyPress *key) override { pass(&IJogController::bindXMinus, key); }
    void bindXPlus(IKeyPress *key) override { pass(&IJogController::bindXPlus, key); }
    void bindYMinus(IKeyPress *key) override { pass(&IJogController::bindYMinus, key); }
    void bindYPlus(IKeyPress *key) override { pass(&IJogController::bindYPlus, key); }
    void bindZMinus(IKeyPress *key) override { pass(&IJogController::bindZMinus, key); }
    void bindZPlus(IKeyPress *key) override { pass(&IJogController::bindZPlus, key); }
    void bindAMinus(IKeyPress *key) override { pass(&IJogController::bindAMinus, key); }
    void bindAPlus(IKeyPress *key) override { pass(&IJogController::bindAPlus, key); }
    // These return a value, which pass would discard, so each one spells out the null check; a
    // missing real controller reads as idle and unable to jog or stop.
    bool isJogging() const override { return m_real && m_real->isJogging(); }
    bool isJogRunning() const override { return m_real && m_real->isJogRunning(); }
    bool mayBeMoving() const override { return m_real && m_real->mayBeMoving(); }
    bool canJog() const override { return m_real && m_real->canJog(); }
    bool canStop() const override { return m_real && m_real->canStop(); }
    const QList<int> &feeds(const controller::AxisId &axis) const override
    {
        // The function returns a reference, so the fallback has to outlive the call; a plain local
        // list would leave it dangling.
        static const QList<int> none;
        return m_real ? m_real->feeds(axis) : none;
    }
    void setAxisNames(const QStringList &names) override
    {
        pass(&IJogController::setAxisNames, names);
    }

private:
    // Joins the call's name, the axis and each number with single blanks: continuousJogStop on Y
    // at 240 gives "continuousJogStop Y 240". QString::number keeps six significant digits by
    // default, so 1234.567 is recorded as 1234.57 and a test must expect the rounded text.
    void note(const char *call, controller::AxisId axis, std::initializer_list<double> numbers)
    {
        QString entry = QLatin1String(call) + QLatin1Char(' ') + controller::axisIdToString(axis);
        for (double number : numbers)
            entry += QLatin1Char(' ') + QString::number(number);
        jogs << entry;
    }

    // Calls through a pointer to the interface's member, which still dispatches virtually and so
    // reaches the real controller's own override. Method and Args are deduced apart, so one
    // template serves signatures from stop() with no argument to jogAround with four.
    template <class Method, class... Args> void pass(Method method, Args &&...args)
    {
        if (m_real)
            (m_real.data()->*method)(std::forward<Args>(args)...);
    }

    // Turns null by itself when the real controller is destroyed, which is what the checks before
    // each call rely on.
    QPointer<IJogController> m_real;
};

} // namespace support
