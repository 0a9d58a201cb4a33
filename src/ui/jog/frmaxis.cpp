#include "frmaxis.h"

frmAxis::frmAxis(AxisCalibration *calibration, RevolvingAxisPanel *revolvingAxis, QWidget *parent)
    : QDialog(parent)
    , m_calibration(calibration)
    , m_revolvingAxis(revolvingAxis)
{
    setObjectName(QStringLiteral("frmAxis"));
    setWindowTitle(tr("Axis calibration"));
    Q_UNUSED(m_revolvingAxis)
}

frmAxis::~frmAxis() = default;
