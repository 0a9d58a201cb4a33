/*
 * Lets the operator edit one work profile at a time through a private copy. A click on a table row
 * finds the profile by its id and copies it into m_current, while adding starts a copy from the
 * controller's configuration; showProfile then puts that copy into the form. Saving checks the
 * name, reads the form back into the copy and hands it to the manager. The manager's
 * profilesLoaded signal brings the copy and the table up to date after a reload. Each use of the
 * manager is preceded by a test, since there may be none.
 */
#include "workprofilewidget.h"

#include "controller/axes.h"
#include "controller/cncinfo.h"
#include "controller/controller.h"
#include "machine/applicationcontroller.h"
#include "services/workprofilemanager.h"
#include "ui_workprofilewidget.h"

#include <QMessageBox>

#include <algorithm>
#include <utility>

namespace {

// Upper limits of the spin boxes; a larger value from a profile is cut down to them when shown.
constexpr int maxRate = 999999;
constexpr int maxAcceleration = 10000;

// A letter's position is its axis key, and the length bounds the loops over axes, so the lists of
// boxes, rows and unit labels need six entries in this order.
const QString axisLetters = QStringLiteral("XYZABC");

WorkProfileManager *manager() { return WorkProfileManager::instance(); }

} // namespace

WorkProfileWidget::WorkProfileWidget(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::WorkProfileWidget>())
{
    // Besides building the form, this connects the slots named on_<widget>_<signal> by their
    // names; renaming such a slot or its widget cuts the connection without a compile error.
    ui->setupUi(this);
    ui->w_profileSettings->hide();
    initForm();
    if (WorkProfileManager *profiles = manager()) {
        connect(profiles, &WorkProfileManager::profilesLoaded, this,
            &WorkProfileWidget::onProfilesLoaded);
    }
    // editingFinished comes when the operator leaves the box or presses Enter, so half-typed
    // numbers do not cut the feed rate. It does not follow setValue, which is why showProfile sets
    // the limit itself.
    connect(ui->sb_xSpeed, &QSpinBox::editingFinished, this,
        &WorkProfileWidget::limitFeedRateToXyRates);
    connect(ui->sb_ySpeed, &QSpinBox::editingFinished, this,
        &WorkProfileWidget::limitFeedRateToXyRates);
    // The manager may have loaded its profiles before this page existed, so the first fill cannot
    // wait for the signal.
    setWorkProfileList();
}

WorkProfileWidget::~WorkProfileWidget() = default;

QList<QSpinBox *> WorkProfileWidget::rateBoxes() const
{
    return { ui->sb_xSpeed, ui->sb_ySpeed, ui->sb_zSpeed, ui->sb_aSpeed, ui->sb_bSpeed,
        ui->sb_cSpeed };
}

QList<QSpinBox *> WorkProfileWidget::accelerationBoxes() const
{
    return { ui->sb_xAcceleretion, ui->sb_yAcceleretion, ui->sb_zAcceleretion, ui->sb_aAcceleretion,
        ui->sb_bAcceleretion, ui->sb_cAcceleretion };
}

void WorkProfileWidget::initForm()
{
    for (QSpinBox *box : rateBoxes())
        box->setMaximum(maxRate);
    for (QSpinBox *box : accelerationBoxes())
        box->setMaximum(maxAcceleration);
    // The feed rate row follows the override box, but toggled is emitted only on a change; the
    // starting state has to be set here.
    ui->w_feedSpeed->hide();

    const controller::Controller *cnc = applicationController();
    // Without a controller the page shows three axes. With four, the A rows appear as well and B
    // and C stay hidden.
    const int axes = cnc ? cnc->info.object()->axesCount() : 3;
    const QList<QWidget *> rateRows { ui->w_xRate, ui->w_yRate, ui->w_zRate, ui->w_aRate,
        ui->w_bRate, ui->w_cRate };
    const QList<QWidget *> accelerationRows { ui->w_xAcceleration, ui->w_yAcceleration,
        ui->w_zAcceleration, ui->w_aAcceleration, ui->w_bAcceleration, ui->w_cAcceleration };
    const QList<QLabel *> rateUnits { ui->lbl_xSpeedUnits, ui->lbl_ySpeedUnits, ui->lbl_zSpeedUnits,
        ui->lbl_aSpeedUnits, ui->lbl_bSpeedUnits, ui->lbl_cSpeedUnits };
    const QList<QLabel *> accelerationUnits { ui->lbl_xAccelerationUnits,
        ui->lbl_yAccelerationUnits, ui->lbl_zAccelerationUnits, ui->lbl_aAccelerationUnits,
        ui->lbl_bAccelerationUnits, ui->lbl_cAccelerationUnits };
    for (int axis = 0; axis < axisLetters.size(); ++axis) {
        // X, Y and Z are always there.
        const bool shown = axis < 3 || axis < axes;
        rateRows.at(axis)->setVisible(shown);
        accelerationRows.at(axis)->setVisible(shown);
        const controller::Axis *named
            = cnc ? cnc->axes.object()->byName(QString(axisLetters.at(axis))) : nullptr;
        // An axis the controller does not know by its letter gets the linear units.
        const bool rotary = named && named->isRotary();
        rateUnits.at(axis)->setText(rotary ? tr("deg/min") : tr("mm/min"));
        accelerationUnits.at(axis)->setText(rotary ? tr("deg/sec^2") : tr("mm/sec^2"));
    }
}

// A new profile, with id 0, is kept as it is, since it has no stored row to compare with. Only the
// copy and the table change here; the form keeps its contents until a profile is shown again.
void WorkProfileWidget::onProfilesLoaded()
{
    // A reload replaces every listed profile: a stored current one takes the
    // stored values again, or is gone when its row is.
    if (m_current && m_current->id() != 0) {
        const WorkProfile *stored = manager() ? manager()->profileById(m_current->id()) : nullptr;
        if (stored)
            m_current = *stored;
        else
            m_current.reset();
    }
    setWorkProfileList();
}

void WorkProfileWidget::setWorkProfileList()
{
    QTableWidget *table = ui->tw_profilesList;
    // Dropping the rows also deletes their items, so no item pointer may be kept across a refill.
    table->setRowCount(0);
    const QList<WorkProfile> profiles = manager() ? manager()->profiles() : QList<WorkProfile>();
    for (const WorkProfile &profile : profiles) {
        const int row = table->rowCount();
        table->insertRow(row);
        // The id, not a pointer: the table may outlive a profile the manager
        // dropped meanwhile.
        auto *position = new QTableWidgetItem(QString::number(row + 1));
        position->setData(Qt::UserRole, profile.id());
        table->setItem(row, 0, position);
        table->setItem(row, 1, new QTableWidgetItem(profile.name()));
    }
    table->clearSelection();
}

// The id is looked up anew at each call, so a row whose profile has left the manager's list gives
// null instead of a stale pointer.
const WorkProfile *WorkProfileWidget::profileOfRow(int row) const
{
    const QTableWidgetItem *item = ui->tw_profilesList->item(row, 0);
    if (!item || !manager())
        return nullptr;
    return manager()->profileById(item->data(Qt::UserRole).toInt());
}

// The XY feed rate may not exceed the slower of the two axes. With X at 3000 and Y at 2000 the
// maximum is 2000, and a feed rate of 2500 in the box drops to 2000 at once.
void WorkProfileWidget::limitFeedRateToXyRates()
{
    ui->sb_feedRate->setMaximum(std::min(ui->sb_xSpeed->value(), ui->sb_ySpeed->value()));
}

void WorkProfileWidget::showProfile(const WorkProfile *profile)
{
    // The panel opens even for null; its fields then keep what they held.
    if (ui->w_profileSettings->isHidden())
        ui->w_profileSettings->show();
    if (!profile)
        return;
    ui->line_profileName->setText(profile->name());
    const QList<QSpinBox *> rates = rateBoxes();
    const QList<QSpinBox *> accelerations = accelerationBoxes();
    for (int axis = 0; axis < axisLetters.size(); ++axis) {
        rates.at(axis)->setValue(profile->g0Velocity(axis));
        accelerations.at(axis)->setValue(profile->acceleration(axis));
    }
    ui->dsb_junction->setValue(profile->junctionDeviation());
    // A change of the box emits toggled, which shows or hides the feed rate row.
    ui->chb_ignoreRate->setChecked(profile->overrideGcodeXyFeedRate());
    // This profile's limit first: the one left by the previous profile could
    // clip the feed rate before it is shown.
    limitFeedRateToXyRates();
    ui->sb_feedRate->setValue(profile->xyFeedRate());
    limitFeedRateToXyRates();
}

// Disabled boxes still hold their values, and writeFormToProfile reads them like the others, so
// saving the base profile passes its limits through the form too.
void WorkProfileWidget::setProfileEditable(bool editable)
{
    ui->line_profileName->setEnabled(editable);
    for (QSpinBox *box : rateBoxes())
        box->setEnabled(editable);
    for (QSpinBox *box : accelerationBoxes())
        box->setEnabled(editable);
    ui->dsb_junction->setEnabled(editable);
    ui->btn_deleteNode->setEnabled(editable);
}

void WorkProfileWidget::on_btn_addNode_clicked()
{
    if (!manager())
        return;
    QString error;
    std::optional<WorkProfile> profile = manager()->profileFromConfig(&error);
    if (!profile) {
        QMessageBox::information(this, tr("Add work profile"),
            tr("The controller settings cannot be read: %1").arg(error));
        return;
    }
    // The new copy replaces the current one without saving the form. Nothing is stored until it is
    // applied, and its empty name must be filled in before that.
    m_current = std::move(profile);
    showProfile(&*m_current);
    // The fields may still be disabled from showing the base profile.
    setProfileEditable(true);
}

void WorkProfileWidget::on_tw_profilesList_itemClicked(QTableWidgetItem *item)
{
    const WorkProfile *profile = item ? profileOfRow(item->row()) : nullptr;
    if (!profile) {
        // The row stood for a profile that is gone, so the table is refilled; the current copy and
        // the form are left alone.
        setWorkProfileList();
        return;
    }
    m_current = *profile;
    showProfile(&*m_current);
    setProfileEditable(m_current->isRemovable());
}

void WorkProfileWidget::on_chb_ignoreRate_toggled(bool checked)
{
    ui->w_feedSpeed->setVisible(checked);
}

bool WorkProfileWidget::checkProfileName()
{
    const QString name = ui->line_profileName->text();
    // Trimming serves this test only: a name of blanks is refused, but spaces around other text
    // are kept, compared and stored.
    if (name.trimmed().isEmpty()) {
        QMessageBox::information(
            this, tr("Incorrect name"), tr("A profile name cannot be empty"), QMessageBox::Ok);
        return false;
    }
    // An unchanged name skips the search, which would otherwise find the stored profile itself and
    // refuse every save without a rename.
    const bool renamed = !m_current || name != m_current->name();
    if (renamed && manager() && manager()->profileByName(name)) {
        QMessageBox::information(this, tr("Already exists"),
            tr("Profile \"%1\" already exists").arg(name), QMessageBox::Ok);
        return false;
    }
    return true;
}

// The id and the removable flag are not touched, so a save updates the same row and the base
// profile stays the base.
void WorkProfileWidget::writeFormToProfile(WorkProfile &profile) const
{
    profile.setName(ui->line_profileName->text());
    // Hidden rows too: the profile keeps a value for every axis.
    const QList<QSpinBox *> rates = rateBoxes();
    const QList<QSpinBox *> accelerations = accelerationBoxes();
    for (int axis = 0; axis < axisLetters.size(); ++axis) {
        profile.setG0Velocity(axis, rates.at(axis)->value());
        profile.setAcceleration(axis, accelerations.at(axis)->value());
    }
    profile.setJunctionDeviation(ui->dsb_junction->value());
    profile.setOverrideGcodeXyFeedRate(ui->chb_ignoreRate->isChecked());
    profile.setXyFeedRate(ui->sb_feedRate->value());
}

bool WorkProfileWidget::saveCurrentProfile()
{
    if (!m_current)
        return true;
    // The check comes before the form is read, so a refused name leaves the copy unchanged and
    // Reset can still bring it back.
    if (!checkProfileName())
        return false;
    writeFormToProfile(*m_current);
    // A new profile receives its id in this very copy, so saving again updates the row instead of
    // adding another.
    if (manager())
        manager()->saveProfile(*m_current);
    return true;
}

void WorkProfileWidget::on_btn_apply_clicked()
{
    // A refused name does not stop the refill below, but the form keeps the typed text. The row is
    // selected last because the refill clears the selection.
    saveCurrentProfile();
    setWorkProfileList();
    selectCurrentProfileRow();
}

void WorkProfileWidget::selectCurrentProfileRow()
{
    if (!m_current)
        return;
    QTableWidget *table = ui->tw_profilesList;
    for (int row = 0; row < table->rowCount(); ++row) {
        // Rows are matched by id, as names and positions can change with a save. Selecting from
        // code emits no itemClicked, so the current copy is not taken again.
        if (table->item(row, 0)->data(Qt::UserRole).toInt() == m_current->id()) {
            table->selectRow(row);
            return;
        }
    }
}

void WorkProfileWidget::on_btn_reset_clicked()
{
    // This drops edits made since the copy was last taken or saved; the manager is not asked.
    if (m_current)
        showProfile(&*m_current);
}

void WorkProfileWidget::on_btn_deleteNode_clicked()
{
    if (!m_current || !manager())
        return;
    if (QMessageBox::question(this, tr("Delete work profile"),
            tr("Do you really want to detele work profile %1?").arg(m_current->name()),
            QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::No) {
        return;
    }
    // The copy is taken out before the reload, so onProfilesLoaded finds no current profile to
    // look up, and the deletion still has the values it needs.
    const WorkProfile deleted = *std::exchange(m_current, std::nullopt);
    manager()->deleteProfile(deleted);
    // deleteProfile announces nothing; the reload's signal is what refills the table.
    manager()->loadProfiles();
    ui->w_profileSettings->hide();
}

void WorkProfileWidget::on_btn_deleteAllNode_clicked()
{
    if (!manager())
        return;
    if (QMessageBox::question(this, tr("Delete all work profiles"),
            tr("Do you really want to detele all work profiles?"),
            QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::No) {
        return;
    }
    // Deleting leaves the table untouched, so the row numbers hold throughout the loop. The
    // pointer also survives the call, as the manager only sets the dropped profile aside.
    for (int row = 0; row < ui->tw_profilesList->rowCount(); ++row) {
        // The manager keeps the base profile.
        if (const WorkProfile *profile = profileOfRow(row))
            manager()->deleteProfile(*profile);
    }
    ui->w_profileSettings->hide();
    // Emptied before the reload, whose signal would otherwise search for the deleted profile.
    m_current.reset();
    manager()->loadProfiles();
}
