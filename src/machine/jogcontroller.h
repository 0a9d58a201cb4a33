#pragma once

#include "ijogcontroller.h"
#include "jogcmdsender.h"

#include "util/attribute.h"

#include <memory>

class JogDelegate;
class JogVector;

namespace controller {
class Controller;
}

// Unit directions of a jog vector; for the rotary vector the components are
// A, B and C.
namespace jogdirection {
inline constexpr Vector3D xPlus { 1, 0, 0 };
inline constexpr Vector3D xMinus { -1, 0, 0 };
inline constexpr Vector3D yPlus { 0, 1, 0 };
inline constexpr Vector3D yMinus { 0, -1, 0 };
inline constexpr Vector3D zPlus { 0, 0, 1 };
inline constexpr Vector3D zMinus { 0, 0, -1 };
inline constexpr Vector3D all { 1, 1, 1 };
} // namespace jogdirection

// The direction that jogs the axis by a value of this sign; A to C fold onto
// the components of the rotary vector, and 0 is the negative direction.
Vector3D jogDirectionFor(controller::AxisId axis, double value);

// The station's jogging: everything goes to the controller as "$J=" lines in
// the jog context, streamed by two jog vectors (X Y Z and A B C); while a
// program is held a linear jog press sends one move-on-hold byte instead.
class JogController : public IJogController, public JogCmdSender
{
    Q_OBJECT

public:
    JogController(controller::Controller *controller, IMainExecutor *executor);
    ~JogController() override;

    void setFeedLists(const BaseAttribute<QStringList> &linearFeeds,
        const BaseAttribute<QStringList> &rotaryFeeds);
    void setSafePositionCommands(const QStringList &commands);
    // Takes ownership.
    void setDelegate(JogDelegate *delegate);

    void setSteps(const Vector6D &steps) override;
    void setFeeds(const Vector6D &feeds) override;
    void setMoveOnHoldStep(double step) override;
    void goToWorkZero(const controller::AxisId &axis) override;
    void goToMachineZero(const controller::AxisId &axis) override;
    void startJog(bool linear, const Vector3D &direction) override;
    void endJog(bool linear, const Vector3D &direction) override;
    void jogAround(const Vector3D &lowerBounds, const Vector3D &upperBounds, int feedRate,
        bool safePosition) override;
    void calibrationJog(
        bool forward, int feedRate, controller::AxisId axis, double distance) override;
    void bindFeedXYNext(IKeyPress *key) override;
    void bindFeedXYPrev(IKeyPress *key) override;
    void bindFeedZNext(IKeyPress *key) override;
    void bindFeedZPrev(IKeyPress *key) override;
    void bindStepNext(IKeyPress *key) override;
    void bindStepPrev(IKeyPress *key) override;
    void bindStop(IKeyPress *key) override;
    void bindXYWorkZero(IKeyPress *key) override;
    void stop() override;
    void requestStop() override;
    void cancelJogs() override;
    void bindXMinus(IKeyPress *key) override;
    void bindXPlus(IKeyPress *key) override;
    void bindYMinus(IKeyPress *key) override;
    void bindYPlus(IKeyPress *key) override;
    void bindZMinus(IKeyPress *key) override;
    void bindZPlus(IKeyPress *key) override;
    void bindAMinus(IKeyPress *key) override;
    void bindAPlus(IKeyPress *key) override;
    void stepJog(controller::AxisId axis, double step, double feed) override;
    void continuousJogStart(controller::AxisId axis, double feed) override;
    void continuousJogContinue(controller::AxisId axis, double feed) override;
    void continuousJogStop(controller::AxisId axis, double feed) override;
    bool isJogging() const override;
    bool isJogRunning() const override;
    bool mayBeMoving() const override;
    bool canJog() const override;
    bool canStop() const override;
    const QList<int> &feeds(const controller::AxisId &axis) const override;
    void setAxisNames(const QStringList &names) override;

    const JogVector *linearVector() const { return m_linearVector.get(); }
    const JogVector *rotaryVector() const { return m_rotaryVector.get(); }

private:
    JogVector *vectorFor(controller::AxisId axis) const;
    // An absolute jog of one axis to 0, in work or machine coordinates, at
    // the axis' maximum rate, or its jog feed while that is not known.
    void goToZero(const controller::AxisId &axis, bool machine);
    void moveOnHold(const Vector3D &direction, double step);
    void bindKey(IKeyPress *key, JogVector *vector, const Vector3D &direction);
    // Every direction of both vectors ends: a run starts.
    void stopAll();

    std::unique_ptr<JogDelegate> m_delegate;
    QStringList m_safePositionCommands;
    QList<int> m_linearFeeds;
    QList<int> m_rotaryFeeds;
    std::unique_ptr<JogVector> m_linearVector;
    std::unique_ptr<JogVector> m_rotaryVector;
    double m_moveOnHoldStep = 0;
};
