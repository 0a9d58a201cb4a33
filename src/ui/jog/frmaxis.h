#pragma once

#include "machine/axiscalibration.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class RevolvingAxisPanel;

namespace Ui {
class frmAxis;
}

// The axis calibration dialog: the operator picks an axis, a distance and a
// feed, starts the test jog, measures how far the axis really went and has
// the steps per unit recalculated. The calibration runs the sequence; the
// dialog only asks for its two phases and follows its states in a coloured
// status line. It deletes itself when closed.
class frmAxis : public QDialog
{
    Q_OBJECT
public:
    // Both are borrowed; the panel gives the steps per unit to correct.
    frmAxis(
        AxisCalibration *calibration, RevolvingAxisPanel *revolvingAxis, QWidget *parent = nullptr);
    ~frmAxis() override;

    AxisCalibration *calibration() const { return m_calibration; }

Q_SIGNALS:
    void startCalibrationTest(const AxisCalibration::CalibrateData &data);
    void startRecalculation(const AxisCalibration::RecalculateData &data);

protected:
    void showEvent(QShowEvent *event) override;

private Q_SLOTS:
    void on_cmdClose_clicked();
    void on_cmdStart_clicked();
    void on_cmdRecalculate_clicked();

private:
    enum StatusKind { Success = 0, Instruction = 1, Failure = 2 };

    void onAxisCurrentIndexChanged(int index);
    void onCalibrationStateChanged(AxisCalibration::State previous, AxisCalibration::State current);
    void updateIdleState();
    void setControlsEnabled(bool enabled);
    void setRecalculationEnabled(bool enabled);
    void clearMeasurement();
    void setStatus(const QString &text, StatusKind kind, bool controls, bool recalculation);
    // Read from the rotary-axes mask ($376); a mask not read yet has none.
    bool isSelectedAxisRotary() const;
    QString selectedAxisName() const;

    std::unique_ptr<Ui::frmAxis> m_ui;
    QPointer<AxisCalibration> m_calibration;
    QPointer<RevolvingAxisPanel> m_revolvingAxis;
    bool m_controlsEnabled = false;
};
