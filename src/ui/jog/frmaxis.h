#pragma once

#include "machine/axiscalibration.h"

#include <QDialog>
#include <QPointer>

class RevolvingAxisPanel;

// The axis calibration dialog. Its form comes later; for now it carries the
// calibration it works on and the two requests it makes of it.
class frmAxis : public QDialog
{
    Q_OBJECT
public:
    frmAxis(
        AxisCalibration *calibration, RevolvingAxisPanel *revolvingAxis, QWidget *parent = nullptr);
    ~frmAxis() override;

    AxisCalibration *calibration() const { return m_calibration; }

Q_SIGNALS:
    void startCalibrationTest(const AxisCalibration::CalibrateData &data);
    void startRecalculation(const AxisCalibration::RecalculateData &data);

private:
    QPointer<AxisCalibration> m_calibration;
    RevolvingAxisPanel *m_revolvingAxis;
};
