/*
 * Runs an axis calibration as a state machine. The dialog's slots, a controller reset and the
 * system flags set the state, and handleStatus carries out the step that belongs to it. Each
 * change of state posts another handleStatus with the last known status, so steps that wait for
 * nothing follow by themselves. The two jog states instead wait for a change between IDLE and JOG,
 * which only a fresh status report can show. Commands go out only while the controller has a
 * session.
 */
#include "axiscalibration.h"

#include "ijogcontroller.h"
#include "significantdigits.h"

#include "controller/connection/connection.h"
#include "controller/controller.h"
#include "controller/realtimebytes.h"
#include "controller/status/cncstatus.h"

#include <QDebug>

#include <cmath>
#include <utility>

using controller::DeviceStatus;

namespace {

// The controller needs a moment after the new value before the mode is left.
constexpr int finishDelayMs = 1000;
// Reports of calibration mode this soon after a cancel are that cancel's echo.
constexpr int guardMs = 1000;

} // namespace

// The names stand in the order of the State values, because stateName uses the state as an index.
// A new state needs its name at the same position.
AxisCalibration::AxisCalibration(QObject *parent)
    : QObject(parent)
    , Postable(this)
    , m_stateNames { QStringLiteral("INIT"), QStringLiteral("TEST_START"),
        QStringLiteral("TEST_IN_PROGRESS"), QStringLiteral("TEST_FINISHED"),
        QStringLiteral("RECALCULATION_WAITING"), QStringLiteral("RETURN_TO_ZERO"),
        QStringLiteral("RETURN_TO_ZERO_IN_PROGRESS"), QStringLiteral("RECALCULATION"),
        QStringLiteral("CALIBRATION_FINISH_WAITING"),
        QStringLiteral("CALIBRATION_CANCELLED_JOG_IN_PROGRESS"),
        QStringLiteral("CALIBRATION_SYS_STATE") }
    , m_finishDelayMs(finishDelayMs)
{
    // A repeating timer would stay active after the first cancel and keep onSysFlagsChanged
    // blocked for good.
    m_guardTimer.setSingleShot(true);
}

AxisCalibration::~AxisCalibration() = default;

AxisCalibration *AxisCalibration::find(QObject *object)
{
    return object ? object->findChild<AxisCalibration *>() : nullptr;
}

void AxisCalibration::setController(controller::Controller *controller)
{
    // A null argument does not use up the single assignment, so a real controller can still
    // follow. Refusing a second one also keeps the signals from being connected twice.
    if (m_controller || !controller)
        return;
    m_controller = controller;
    connect(controller, &controller::Controller::reseting, this, &AxisCalibration::onReseting);
    if (controller::CncStatus *status = controller->status.object()) {
        connect(status, &controller::CncStatus::sysFlagsChanged, this,
            &AxisCalibration::onSysFlagsChanged);
        connect(
            status, &controller::CncStatus::statusChanged, this, &AxisCalibration::onStatusChanged);
    }
}

QString AxisCalibration::stateName() const { return m_stateNames.value(m_state); }

void AxisCalibration::setState(State state)
{
    if (state == m_state)
        return;
    // The state is changed before the signal goes out, so a slot that asks for state() gets the
    // new one. The posted call reads m_state and m_lastStatus when it runs, not when it is posted.
    const State previous = std::exchange(m_state, state);
    post([this] { handleStatus(m_lastStatus); });
    Q_EMIT stateChanged(previous, state);
}

void AxisCalibration::schedule(int ms)
{
    if (ms <= 0)
        post([this] { handleStatus(m_lastStatus); });
    else
        postDelayed(ms, [this] { handleStatus(m_lastStatus); });
}

void AxisCalibration::onStatusChanged()
{
    const DeviceStatus::Status current = m_controller->status->status();
    // The old status must still be in m_lastStatus here, as handleStatus compares the two. With
    // the assignment first, no start or end of a jog would ever be noticed.
    handleStatus(current);
    m_lastStatus = current;
}

void AxisCalibration::onReseting()
{
    setState(INIT);
    // After a reset the next JOG report follows UNKNOWN and not IDLE, so it is not taken for the
    // start of a test jog.
    m_lastStatus = DeviceStatus::UNKNOWN;
}

void AxisCalibration::onSysFlagsChanged()
{
    // The controller is in calibration mode although no calibration runs here, so the mode is left
    // again. A report 300 ms after a cancel falls within the 1000 ms guard and is ignored; without
    // the guard each cancel could set off the next.
    if (m_controller->status->isCalibrationSysFlag() && m_state == INIT && !m_dialog
        && !m_guardTimer.isActive())
        setState(CALIBRATION_SYS_STATE);
}

void AxisCalibration::testStart(const CalibrateData &data)
{
    // Null when the slot is called directly and not through a signal; then no dialog is followed.
    // The unique connection keeps a second start from the same dialog from calling
    // leaveCalibration twice.
    m_dialog = sender();
    if (m_dialog) {
        connect(m_dialog.data(), &QObject::destroyed, this, &AxisCalibration::leaveCalibration,
            Qt::UniqueConnection);
    }
    m_test = data;
    setState(TEST_START);
    if (!m_controller) {
        setState(INIT);
        return;
    }
    // The test moves on only once the callback brings a configuration; null ends it in INIT before
    // anything has been sent to the machine.
    m_controller->fetchConfig(
        [this](controller::config::Config *config) { setState(config ? TEST_IN_PROGRESS : INIT); },
        this);
}

void AxisCalibration::startRecalculation(const RecalculateData &data)
{
    // Kept until the axis has jogged back, since the value is worked out only in RECALCULATION.
    // The jog itself starts from the handleStatus that setState posts.
    m_measured = data;
    if (m_state == RECALCULATION_WAITING) {
        setState(RETURN_TO_ZERO);
        return;
    }
    qDebug() << "[acal]"
             << "Invalid calibration state" << stateName() << "Move to INIT";
    setState(INIT);
}

bool AxisCalibration::hasSession() const { return m_controller && m_controller->session(); }

void AxisCalibration::handleStatus(DeviceStatus::Status status)
{
    if (!hasSession())
        return;
    // Reports of IDLE, JOG, IDLE give a start with the second and a stop with the third. A call
    // posted by setState passes m_lastStatus itself, so both are false for it.
    const bool startedJogging = status == DeviceStatus::JOG && m_lastStatus == DeviceStatus::IDLE;
    const bool stoppedJogging = status == DeviceStatus::IDLE && m_lastStatus == DeviceStatus::JOG;
    switch (m_state) {
    // Nothing to do on a report: these states are left by testStart, by the configuration callback
    // and by startRecalculation.
    case INIT:
    case TEST_START:
    case RECALCULATION_WAITING:
        break;
    case TEST_IN_PROGRESS:
        // The mode is switched on before the jog is ordered. The state changes last, so that this
        // step is done once and later reports find TEST_FINISHED.
        startCalibrationMode();
        testJog(true);
        setState(TEST_FINISHED);
        break;
    case TEST_FINISHED:
        if (startedJogging) {
            qDebug() << "[acal]"
                     << "From controller: machine jogging forward is started!";
        } else if (stoppedJogging) {
            qDebug() << "[acal]"
                     << "From controller: machine jogging forward is finished!";
            setState(RECALCULATION_WAITING);
        }
        break;
    case RETURN_TO_ZERO:
        testJog(false);
        setState(RETURN_TO_ZERO_IN_PROGRESS);
        break;
    case RETURN_TO_ZERO_IN_PROGRESS:
        if (startedJogging) {
            qDebug() << "[acal]"
                     << "From controller: machine jogging backward is started!";
        } else if (stoppedJogging) {
            qDebug() << "[acal]"
                     << "From controller: machine jogging backward is finished!";
            setState(RECALCULATION);
        }
        break;
    case RECALCULATION: {
        // Without a usable value the mode is left at once, and the axis keeps its old setting.
        if (!recalculate()) {
            cancel();
            break;
        }
        const QTime now = QTime::currentTime();
        m_finishTime = now.addMSecs(m_finishDelayMs);
        qDebug() << "[acal]"
                 << "Current time is" << now << "Calibration will be finished at" << m_finishTime;
        setState(CALIBRATION_FINISH_WAITING);
        // The extra 10 ms make the call come after m_finishTime and not just before it. With a
        // delay of 1000 ms it comes after 1010 ms.
        schedule(m_finishDelayMs + 10);
        break;
    }
    case CALIBRATION_FINISH_WAITING: {
        const QTime now = QTime::currentTime();
        // The call posted by setState and any status report in between also get here; they come
        // too early and change nothing.
        if (now >= m_finishTime) {
            qDebug() << "[acal]"
                     << "Calibration is finished, current time is" << now;
            finishCalibrationMode();
            setState(INIT);
        }
        break;
    }
    case CALIBRATION_CANCELLED_JOG_IN_PROGRESS:
        qDebug() << "[acal]"
                 << "Calibration is cancelled, machine was not in IDLE, current machine status is"
                 << m_controller->status->statusName();
        // Leaving the mode waits for the machine to stand still; any other status keeps this
        // state, and the next report asks again.
        if (status == DeviceStatus::IDLE)
            cancel();
        break;
    case CALIBRATION_SYS_STATE:
        leaveCalibration();
        break;
    }
}

void AxisCalibration::startCalibrationMode()
{
    qDebug() << "[acal]"
             << "Starting axis calibration...";
    m_controller->send(QStringLiteral("$M=1"));
}

void AxisCalibration::finishCalibrationMode()
{
    qDebug() << "[acal]"
             << "Finishing axis calibration...";
    m_controller->send(QStringLiteral("$M=0"));
}

void AxisCalibration::testJog(bool forward)
{
    // Both directions use the same axis, feed and distance, so the way back undoes the way out.
    // Without a jog controller nothing moves.
    if (m_jogController) {
        m_jogController->calibrationJog(
            forward, m_test.feedRate, controller::AxisId(m_test.axis), m_test.distance);
    }
}

bool AxisCalibration::recalculate()
{
    const double distance = m_test.distance;
    const double actual = m_measured.actualDistance;
    const int axis = m_test.axis;
    qDebug() << "[acal]"
             << "Recalculating axis..."
             << "Distance/Rotation is" << distance << "Actual distance/rotation is" << actual
             << "Axis is" << axis;
    // The axis is checked before it is used as an index into the resolutions and in the number of
    // the setting.
    if (axis < 0 || axis >= Vector6D::size) {
        qDebug() << "[acal]"
                 << "No such axis, nothing written";
        return false;
    }
    const double old = m_measured.resolutions[axis];
    // The old steps per unit are scaled by ordered over measured distance. With 100 ordered, 80
    // measured and 250 steps the result is 100 * 250 / 80 = 312.5. The absolute value lets a
    // distance be entered with either sign.
    const double value = std::abs(distance * old / actual);
    qDebug() << "[acal]"
             << "Orig value is" << old << "Recalculated value is" << value;
    // A measured 0 or a missing old value would set the axis to infinity or
    // to no steps at all; such a value never reaches the controller.
    if (!std::isfinite(value) || value <= 0) {
        qDebug() << "[acal]"
                 << "Recalculated value is not usable, nothing written";
        return false;
    }
    // Set only for a usable value, so newValue keeps the earlier result when a measurement is
    // refused. Axis 0 is written to $100, axis 2 to $102.
    m_newValue = value;
    m_controller->send(QStringLiteral("$%1=%2").arg(axis + 100).arg(formatSignificant(value)));
    return true;
}

void AxisCalibration::cancel()
{
    m_controller->send(QStringLiteral("$M=0"));
    setState(INIT);
    // A guard that is still running starts over, so the full second counts from the latest cancel.
    m_guardTimer.start(guardMs);
}

// Also runs when the followed dialog is destroyed. Without a session only the state is reset. An
// idle machine leaves the mode at once; a moving one is first told to stop its jog, and
// handleStatus cancels when IDLE is reported.
void AxisCalibration::leaveCalibration()
{
    if (!hasSession()) {
        setState(INIT);
        return;
    }
    const controller::CncStatus *status = m_controller->status.object();
    qDebug() << "[acal]"
             << "leaveCalibration: controller status is" << status->statusName();
    if (status->isIdle()) {
        cancel();
        return;
    }
    if (controller::connection::Connection *link = m_controller->connection.object())
        link->writeRealtime(controller::realtime::jogCancel);
    setState(CALIBRATION_CANCELLED_JOG_IN_PROGRESS);
}

AxisCalibration *findAxisCalibration(QObject *window) { return AxisCalibration::find(window); }
