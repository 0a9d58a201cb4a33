#pragma once

#include "controller/status/devicestatus.h"
#include "util/postable.h"
#include "util/vector.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTime>
#include <QTimer>

class IJogController;

namespace controller {
class Controller;
}

// Corrects an axis's steps per unit ($100 to $105) from a measured move: the
// controller goes into its calibration mode ("$M=1"), the axis jogs forward,
// the operator enters how far it really went, the axis jogs back, the new
// value is written and a second later the mode is left ("$M=0"). Driven by the
// calibration dialog and by the status reports; it leaves the mode cleanly
// when the dialog goes, when the machine still moves, or when the controller
// reports the mode on its own.
class AxisCalibration : public QObject, public Postable
{
    Q_OBJECT

public:
    enum State {
        INIT = 0,
        TEST_START = 1,
        TEST_IN_PROGRESS = 2,
        TEST_FINISHED = 3,
        RECALCULATION_WAITING = 4,
        RETURN_TO_ZERO = 5,
        RETURN_TO_ZERO_IN_PROGRESS = 6,
        RECALCULATION = 7,
        CALIBRATION_FINISH_WAITING = 8,
        CALIBRATION_CANCELLED_JOG_IN_PROGRESS = 9,
        CALIBRATION_SYS_STATE = 10,
    };
    Q_ENUM(State)

    struct CalibrateData
    {
        int axis = 0; // controller::AxisId
        double distance = 0; // mm, or degrees for a rotary axis
        int feedRate = 0; // units per minute
    };

    struct RecalculateData
    {
        double actualDistance = 0;
        // The current steps per unit of X to C.
        Vector6D resolutions;
    };

    explicit AxisCalibration(QObject *parent = nullptr);
    ~AxisCalibration() override;

    // The first one among the object's children, at any depth.
    static AxisCalibration *find(QObject *object);

    // Once; later calls change nothing.
    void setController(controller::Controller *controller);
    void setJogController(IJogController *jogController) { m_jogController = jogController; }
    // How long after the new value the mode is left; a second by default.
    void setFinishDelay(int ms) { m_finishDelayMs = ms; }

    State state() const { return m_state; }
    QString stateName() const;
    double newValue() const { return m_newValue; }
    controller::Controller *controller() const { return m_controller; }
    IJogController *jogController() const { return m_jogController; }

public Q_SLOTS:
    // From the dialog's start; the sender is followed until it is destroyed.
    void testStart(const AxisCalibration::CalibrateData &data);
    void startRecalculation(const AxisCalibration::RecalculateData &data);
    void leaveCalibration();

Q_SIGNALS:
    void stateChanged(AxisCalibration::State previous, AxisCalibration::State current);

private:
    void setState(State state);
    void schedule(int ms);
    void onStatusChanged();
    void onReseting();
    void onSysFlagsChanged();
    void handleStatus(controller::DeviceStatus::Status status);
    void startCalibrationMode();
    void finishCalibrationMode();
    void testJog(bool forward);
    // False when the measurement gives no usable value; nothing is written then.
    bool recalculate();
    void cancel();
    bool hasSession() const;

    QPointer<QObject> m_dialog;
    controller::Controller *m_controller = nullptr;
    IJogController *m_jogController = nullptr;
    controller::DeviceStatus::Status m_lastStatus = controller::DeviceStatus::UNKNOWN;
    State m_state = INIT;
    double m_newValue = 0;
    QStringList m_stateNames;
    QTime m_finishTime;
    int m_finishDelayMs;
    QTimer m_guardTimer;
    CalibrateData m_test;
    RecalculateData m_measured;
};

// The window's calibration, which the main window owns; null when it has none.
AxisCalibration *findAxisCalibration(QObject *window);
