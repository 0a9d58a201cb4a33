/*
 * Guides the operator through calibrating one axis: run a test move, enter the measured travel,
 * recalculate the steps. The dialog does none of this work itself; it emits the entered data as
 * signals and follows the states that the calibration reports back. Each reported state sets the
 * message and decides which of two groups of controls is usable, the start group or the
 * recalculation group. The start group also needs an idle machine, so status changes and
 * calibration states meet in updateIdleState().
 */
#include "frmaxis.h"

#include "jogwidget.h"
#include "ui_frmaxis.h"

#include "controller/axes.h"
#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/controller.h"
#include "controller/status/cncstatus.h"
#include "gui/thememanager.h"
#include "ui/panels/revolvingaxispanel.h"

#include <QDebug>
#include <QMessageBox>
#include <QPushButton>

using controller::config::ConfigKeys;

namespace {

// The largest angle a rotary axis may be jogged by, either way.
constexpr double rotaryRange = 1000000;

// Walks from the calibration to the axis and gives null as soon as a link is absent, so callers
// need a single check.
controller::Axis *axisAt(const AxisCalibration *calibration, int index)
{
    const controller::Controller *cnc = calibration ? calibration->controller() : nullptr;
    const controller::Axes *axes = cnc ? cnc->axes.object() : nullptr;
    return axes ? axes->at(index) : nullptr;
}

void promptLeaveCalibration(QWidget *parent)
{
    QMessageBox box(QMessageBox::Warning, frmAxis::tr("Attention!"),
        frmAxis::tr("CNC controller is now in calibration mode!"), QMessageBox::NoButton, parent);
    box.addButton(frmAxis::tr("Leave calibration"), QMessageBox::AcceptRole);
    // The calibration leaves the mode by itself; the answer changes nothing.
    box.exec();
}

} // namespace

frmAxis::frmAxis(AxisCalibration *calibration, RevolvingAxisPanel *revolvingAxis, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::frmAxis>())
    , m_calibration(calibration)
    , m_revolvingAxis(revolvingAxis)
{
    m_ui->setupUi(this);
    // The dialog deletes itself when closed, so it must be created with new and not be used by its
    // opener afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    controller::Controller *cnc = calibration ? calibration->controller() : nullptr;
    if (controller::CncStatus *status = cnc ? cnc->status.object() : nullptr)
        connect(status, &controller::CncStatus::statusChanged, this, &frmAxis::updateIdleState);
    connect(m_ui->cboAxisSelect, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &frmAxis::onAxisCurrentIndexChanged);
    if (!calibration)
        return;
    connect(calibration, &AxisCalibration::stateChanged, this, &frmAxis::onCalibrationStateChanged);
    if (!parent)
        return;
    // However often the dialog opens, the window holds one prompt.
    disconnect(calibration, nullptr, parent, nullptr);
    // The window is the receiver, so the prompt keeps working after this dialog is gone. The
    // disconnect before it drops every connection from the calibration to the window, so any other
    // one made between the two would be lost as well.
    connect(calibration, &AxisCalibration::stateChanged, parent,
        [parent](AxisCalibration::State, AxisCalibration::State current) {
            if (current == AxisCalibration::CALIBRATION_SYS_STATE)
                promptLeaveCalibration(parent);
        });
}

// Defined here because the unique_ptr needs the complete Ui class to delete it.
frmAxis::~frmAxis() = default;

// Rebuilds the axis list and returns the dialog to its starting state at each show, since the
// controller's axes may differ from the last time.
void frmAxis::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_ui->cboAxisSelect->clear();
    const controller::Controller *cnc = m_calibration ? m_calibration->controller() : nullptr;
    const controller::CncInfo *info = cnc ? cnc->info.object() : nullptr;
    const int count = info ? info->axesCount() : 0;
    // Entries go in by axis index, because the other methods take the selector's position as the
    // index of the axis.
    for (int i = 0; i < count; ++i) {
        if (const controller::Axis *axis = axisAt(m_calibration, i))
            m_ui->cboAxisSelect->addItem(axis->name());
    }
    setControlsEnabled(true);
    setRecalculationEnabled(false);
    clearMeasurement();
    onAxisCurrentIndexChanged(m_ui->cboAxisSelect->currentIndex());
}

// Adapts units, limits and feed rates to the axis. An index without an axis, such as the -1 that
// clearing the selector reports, changes nothing.
void frmAxis::onAxisCurrentIndexChanged(int index)
{
    const controller::Axis *axis = axisAt(m_calibration, index);
    if (!axis)
        return;
    const bool rotary = axis->isRotary();
    m_ui->labelDistance->setText(rotary ? tr("Rotation angle, deg") : tr("Distance, mm"));
    m_ui->labelFeedRate->setText(rotary ? tr("Feed rate, deg/min") : tr("Feed rate, mm/min"));
    m_ui->labelActualDistance->setText(
        rotary ? tr("Actual rotation, deg") : tr("Actual distance, mm"));
    m_ui->cmdRecalculate->setText(
        rotary ? tr("Recalculate steps/deg") : tr("Recalculate steps/mm"));
    // Travel limits apply in both directions: a linear axis with a travel of 300 accepts -300 to
    // 300. A rotary axis gets the fixed wide range instead.
    const double range = rotary ? rotaryRange : axis->maxTravel();
    m_ui->txtDistance->setRange(-range, range);
    m_ui->txtActualDistance->setRange(-range, range);
    // A found axis implies a calibration, so the pointer needs no check of its own here.
    fillFeedRateCombo(m_ui->cboFeedRate, m_calibration->jogController(), axis->id());
}

// Runs on each status change as well as from setControlsEnabled(). Without a status the machine
// counts as not idle.
void frmAxis::updateIdleState()
{
    const controller::Controller *cnc = m_calibration ? m_calibration->controller() : nullptr;
    const controller::CncStatus *status = cnc ? cnc->status.object() : nullptr;
    const bool idle = status && status->isIdle();
    // Both conditions are needed: when the machine comes to rest while a measurement is awaited,
    // m_controlsEnabled is still false and a new test cannot be started.
    const bool enabled = idle && m_controlsEnabled;
    for (QWidget *widget :
        { static_cast<QWidget *>(m_ui->cboAxisSelect), static_cast<QWidget *>(m_ui->cboFeedRate),
            static_cast<QWidget *>(m_ui->txtDistance), static_cast<QWidget *>(m_ui->cmdStart) })
        widget->setEnabled(enabled);
    setWindowTitle(idle ? tr("Axis Calibration") : tr("Axis Calibration (Machine not idle!)"));
}

void frmAxis::setControlsEnabled(bool enabled)
{
    // Remembered, not just applied, because the next status change computes the widgets' state
    // again from it.
    m_controlsEnabled = enabled;
    updateIdleState();
}

void frmAxis::setRecalculationEnabled(bool enabled)
{
    m_ui->txtActualDistance->setEnabled(enabled);
    m_ui->cmdRecalculate->setEnabled(enabled);
}

void frmAxis::clearMeasurement()
{
    m_ui->txtActualDistance->clear();
    m_ui->lblStatus->clear();
}

// Sets message and both control groups together, so that each calibration state defines the whole
// dialog. An empty text clears the label, but the two flags still apply.
void frmAxis::setStatus(const QString &text, StatusKind kind, bool controls, bool recalculation)
{
    setControlsEnabled(controls);
    setRecalculationEnabled(recalculation);
    if (text.isEmpty()) {
        m_ui->lblStatus->setText(QString());
        return;
    }
    QString color;
    switch (kind) {
    case Success:
        color = QStringLiteral("#008000");
        break;
    case Instruction:
        // The colour comes from the theme at the moment of the message; a theme changed later does
        // not recolour it.
        if (const ThemeManager *theme = ThemeManager::instance())
            color = theme->currentTheme().linkColor().name();
        break;
    case Failure:
        color = QStringLiteral("#FF0000");
        break;
    }
    // The form of arg() with two texts replaces both places in one pass, so a percent sign
    // followed by a digit inside the message is left alone.
    m_ui->lblStatus->setText(
        QStringLiteral("<html><head/><body><p><span style='color:%1;'>%2</span></p></body></html>")
            .arg(color, text));
}

bool frmAxis::isSelectedAxisRotary() const
{
    const controller::Controller *cnc = m_calibration ? m_calibration->controller() : nullptr;
    const controller::config::Config *config = cnc ? cnc->config.object() : nullptr;
    const controller::Axis *axis = axisAt(m_calibration, m_ui->cboAxisSelect->currentIndex());
    if (!config || !axis || !config->contains(ConfigKeys::ROTARY_AXIS_BITMAP))
        return false;
    const QString mask = config->text(ConfigKeys::ROTARY_AXIS_BITMAP);
    controller::config::checkInt(mask);
    // Each axis has the bit numbered by its id: with the mask "8", id 3 gives 8 >> 3 = 1 and is
    // rotary, while id 2 gives 2, whose lowest bit is 0. A mask that does not convert reads as 0,
    // so no axis is rotary.
    return (mask.toInt(nullptr, 10) >> int(axis->id())) & 1;
}

QString frmAxis::selectedAxisName() const
{
    const controller::Axis *axis = axisAt(m_calibration, m_ui->cboAxisSelect->currentIndex());
    return axis ? axis->name() : m_ui->cboAxisSelect->currentText();
}

// done() also deletes the dialog, because WA_DeleteOnClose is set.
void frmAxis::on_cmdClose_clicked() { done(0); }

void frmAxis::on_cmdStart_clicked()
{
    qDebug() << "Start calibration test!";
    AxisCalibration::CalibrateData data;
    const controller::Axis *axis = axisAt(m_calibration, m_ui->cboAxisSelect->currentIndex());
    data.axis = axis ? int(axis->id()) : 0;
    data.distance = m_ui->txtDistance->value();
    // The feed rate is read from the text shown, as a whole number: "1500" gives 1500, and a text
    // that does not convert gives 0.
    data.feedRate = m_ui->cboFeedRate->currentText().toInt(nullptr, 10);
    Q_EMIT startCalibrationTest(data);
}

void frmAxis::on_cmdRecalculate_clicked()
{
    qDebug() << "Start axis recalculation!";
    if (m_calibration && m_calibration->state() != AxisCalibration::RECALCULATION_WAITING) {
        setStatus(tr("Invalid calibration state %1, move to initial state")
                      .arg(m_calibration->stateName()),
            Failure, true, false);
    }
    AxisCalibration::RecalculateData data;
    data.actualDistance = m_ui->txtActualDistance->value();
    // Without the panel the resolutions keep the value RecalculateData starts with.
    if (m_revolvingAxis)
        data.resolutions = m_revolvingAxis->baseTravelResolutions();
    Q_EMIT startRecalculation(data);
}

void frmAxis::onCalibrationStateChanged(
    AxisCalibration::State previous, AxisCalibration::State current)
{
    switch (current) {
    case AxisCalibration::INIT:
        // The initial state is entered after both failure and success, and only the previous state
        // tells them apart. Coming from any other state, the message on screen stays.
        if (previous == AxisCalibration::RECALCULATION) {
            setStatus(tr("Something bad happend during recalculation. Reset to initial state."),
                Failure, true, false);
        } else if (previous == AxisCalibration::CALIBRATION_FINISH_WAITING) {
            setStatus(
                tr("Calibration done. New value of steps per %1 for %2 axis: %3. Press Close.")
                    .arg(isSelectedAxisRotary() ? QStringLiteral("deg") : QStringLiteral("mm"),
                        selectedAxisName(), QString::number(m_calibration->newValue())),
                Success, true, false);
        }
        break;
    case AxisCalibration::TEST_FINISHED:
        // Removes the figure of an earlier run, so that it cannot be taken for the new
        // measurement.
        clearMeasurement();
        break;
    case AxisCalibration::RECALCULATION_WAITING:
        // Start controls go off and the measurement field comes on, which leaves recalculating as
        // the next step.
        setStatus(isSelectedAxisRotary()
                ? tr("Please measure actual rotation angle and enter it into the \"Actual "
                     "rotation, deg\" field, then press \"Recalculate steps/deg\" button.")
                : tr("Please measure actual distance travelled and enter it into the \"Actual "
                     "distance, mm\" field, then press \"Recalculate steps/mm\" button."),
            Instruction, false, true);
        break;
    case AxisCalibration::RETURN_TO_ZERO_IN_PROGRESS:
        // Clears the instruction and disables both groups while the axis returns, so neither a
        // test nor a recalculation can be started meanwhile.
        setStatus(QString(), Instruction, false, false);
        break;
    default:
        break;
    }
}
