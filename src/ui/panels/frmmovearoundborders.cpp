/*
 * Runs a jog around a rectangle and ties its life to the dialog. setup() stores the borrowed
 * objects and fills the feeds, the first show loads the remembered choices and connects the
 * signals, and Start hands the corners to the jog controller. Whether a move runs is judged from
 * two sources together, the last reported Jog status in m_moving and the jog controller's own
 * isJogging(), and the buttons are derived from that in updateState().
 */
#include "ui/panels/frmmovearoundborders.h"

#include "controller/cncdataprovider.h"
#include "controller/status/cncstatus.h"
#include "machine/ijogcontroller.h"
#include "settings/mainsettings.h"
#include "ui_frmmovearoundborders.h"

#include <QCloseEvent>
#include <QDebug>

#include <cmath>

namespace {

bool isFiniteXY(const Vector3D &point)
{
    // Z is not tested, since the move needs only the X and Y of the corners.
    return std::isfinite(point[0]) && std::isfinite(point[1]);
}

} // namespace

frmMoveAroundBorders::frmMoveAroundBorders(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::frmMoveAroundBorders>())
{
    m_ui->setupUi(this);
}

// Deleted with its parent when the view turns: the move must not run on
// with nothing left to cancel it.
frmMoveAroundBorders::~frmMoveAroundBorders()
{
    // Done before the cancel, so that a status change it brings about cannot reach followStatus()
    // during destruction.
    disconnect(m_statusConnection);
    if (isMoving())
        cancelJog();
}

frmMoveAroundBorders *frmMoveAroundBorders::create(const Bounds &box,
    controller::CncDataProxyProvider *provider, IJogController *jog, MainSettings *settings,
    QWidget *parent)
{
    auto *dialog = new frmMoveAroundBorders(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Must precede open(), because showEvent() reads the settings, the provider and the jog
    // controller stored here.
    dialog->setup(box, provider, jog, settings);
    dialog->open();
    return dialog;
}

void frmMoveAroundBorders::setup(const Bounds &box, controller::CncDataProxyProvider *provider,
    IJogController *jog, MainSettings *settings)
{
    m_box = box;
    m_provider = provider;
    m_jog = jog;
    m_settings = settings;
    m_ui->cboFeedRate->clear();
    if (jog) {
        // The X axis feeds serve for the whole rectangle, its Y sides included.
        for (int feed : jog->feeds(controller::AxisId::X))
            m_ui->cboFeedRate->addItem(QString::number(feed));
    }
    // With no feeds the index is -1 and the text empty, which Start then refuses as no number.
    m_ui->cboFeedRate->setCurrentIndex(m_ui->cboFeedRate->count() > 0 ? 0 : -1);
    m_ui->checkBoxMoveToSafePos->setChecked(true);
}

bool frmMoveAroundBorders::isIdle() const
{
    // No provider or no status counts as not idle, which keeps Start disabled.
    const controller::CncStatus *status = m_provider ? m_provider->status.object() : nullptr;
    return status && status->isIdle();
}

// Also while the jog lines wait: a second Start would queue a second round.
bool frmMoveAroundBorders::isMoving() const { return m_moving || (m_jog && m_jog->isJogging()); }

void frmMoveAroundBorders::updateState()
{
    const bool idle = isIdle();
    const bool moving = isMoving();
    const bool free = idle && !moving;
    m_ui->cboFeedRate->setEnabled(free);
    m_ui->checkBoxMoveToSafePos->setEnabled(free);
    m_ui->pushButtonStart->setEnabled(free);
    m_ui->pushButtonCancel->setEnabled(moving);
    m_ui->pushButtonClose->setEnabled(true);
    setWindowTitle(
        idle ? tr("Move Around Borders") : tr("Move Around Borders (Machine not idle!)"));
}

void frmMoveAroundBorders::followStatus()
{
    const controller::CncStatus *status = m_provider ? m_provider->status.object() : nullptr;
    const bool jog = status && status->isJog();
    // Either way m_moving ends up equal to jog; the first reported status that is no jog ends the
    // move.
    if (m_moving && !jog)
        m_moving = false;
    else if (jog)
        m_moving = true;
    updateState();
}

void frmMoveAroundBorders::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show loads the settings, and it does so before the savers are connected
    // below, so that loading does not count as an edit and save again.
    if (m_settings && !m_saversConnected) {
        m_ui->checkBoxMoveToSafePos->setChecked(m_settings->moveBordersOnSafeHeight.value());
        // The setting holds a position in the list, not a feed: 2 picks the third entry, whatever
        // its value.
        m_ui->cboFeedRate->setCurrentIndex(m_settings->moveBordersFeedRate.value());
    }
    if (controller::CncStatus *status = m_provider ? m_provider->status.object() : nullptr) {
        // Drops the connection of an earlier show, or each status change would be handled twice.
        disconnect(m_statusConnection);
        m_statusConnection = connect(status, &controller::CncStatus::statusChanged, this,
            &frmMoveAroundBorders::followStatus);
    }
    if (m_jog)
        connect(m_jog, &IJogController::joggingChanged, this, &frmMoveAroundBorders::updateState,
            Qt::UniqueConnection);
    if (m_settings && !m_saversConnected) {
        m_saversConnected = true;
        connect(m_ui->cboFeedRate, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &frmMoveAroundBorders::saveSettings);
        connect(m_ui->checkBoxMoveToSafePos, &QCheckBox::stateChanged, this,
            &frmMoveAroundBorders::saveSettings);
    }
    updateState();
}

void frmMoveAroundBorders::closeEvent(QCloseEvent *event)
{
    // A close from the window frame comes here first; the base class then calls reject(), which
    // leads to done().
    if (isMoving())
        cancelJog();
    disconnect(m_statusConnection);
    QDialog::closeEvent(event);
}

// Every way of finishing, Escape among them, passes here.
void frmMoveAroundBorders::done(int result)
{
    if (isMoving())
        cancelJog();
    QDialog::done(result);
}

void frmMoveAroundBorders::saveSettings()
{
    // Reached only through connections made when m_settings is set, hence no null check.
    const bool safe = m_ui->checkBoxMoveToSafePos->isChecked();
    if (m_settings->moveBordersOnSafeHeight.value() != safe)
        m_settings->moveBordersOnSafeHeight.setValue(safe);
    const int index = m_ui->cboFeedRate->currentIndex();
    if (m_settings->moveBordersFeedRate.value() != index)
        m_settings->moveBordersFeedRate.setValue(index);
    m_settings->save();
}

void frmMoveAroundBorders::on_pushButtonStart_clicked()
{
    bool isNumber = false;
    const int feed = m_ui->cboFeedRate->currentText().toInt(&isNumber, 10);
    const bool safe = m_ui->checkBoxMoveToSafePos->isChecked();
    // A move at feed 0, or to a corner that is no number, would only end in
    // the controller's error after the safe-position move has run.
    if (isNumber && feed > 0 && isFiniteXY(m_box.lower()) && isFiniteXY(m_box.upper()) && m_jog)
        m_jog->jogAround(m_box.lower(), m_box.upper(), feed, safe);
    else
        qWarning() << "frmMoveAroundBorders: no move for feed" << m_ui->cboFeedRate->currentText()
                   << "and bounds" << m_box.lower() << m_box.upper();
    updateState();
}

void frmMoveAroundBorders::cancelJog()
{
    qDebug() << "frmMoveAroundBorders::cancelJog";
    if (m_jog)
        m_jog->stop();
    // Cleared at once, without waiting for a status. isMoving() still holds while the jog
    // controller says it is jogging, and a further Jog status sets the flag again.
    m_moving = false;
}

void frmMoveAroundBorders::on_pushButtonCancel_clicked()
{
    cancelJog();
    updateState();
}

void frmMoveAroundBorders::on_pushButtonClose_clicked() { done(QDialog::Rejected); }
