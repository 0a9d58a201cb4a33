/*
 * The tools dialog: a list picks the page, and the pages share the host's settings record, the
 * stored holders and the controller's tool slots. Showing it counts the slots, locks the pages and
 * asks the controller for its tool table and configuration; initPages then fills the pages.
 * Holders are stored in the database first and sent slot by slot afterwards, and the table read
 * back is compared with the rows for the status label. The length measuring settings live in the
 * record, their macro in the macro manager. Accepting applies the pages in turn and stops at the
 * first refusal.
 */
#include "tools/frmatc.h"

#include "controller/axes.h"
#include "controller/axisid.h"
#include "controller/cncdataprovider.h"
#include "controller/cncgrblparams.h"
#include "controller/cncinfo.h"
#include "controller/command/command.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/controller.h"
#include "controller/status/cncstatus.h"
#include "gui/guihelpers.h"
#include "gui/wheelblocker.h"
#include "machine/significantdigits.h"
#include "scripting/macromanager.h"
#include "scripting/scriptitemdelegate.h"
#include "services/advancedmode.h"
#include "services/mainproviderinheritable.h"
#include "settings/cncconfig.h"
#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"
#include "settings/database/toolchangesettings.h"
#include "settings/database/tooldbentry.h"
#include "settings/records/macroaction.h"
#include "settings/windowgeometrymanager.h"
#include "tools/celldelegates.h"
#include "tools/itoolshost.h"
#include "tools/toolchangepositiondialogdelegate.h"
#include "tools/toolchangewidget.h"
#include "tools/tooldatabasewidget.h"
#include "tools/toolslots.h"
#include "tools/widgettoolchangeposition.h"
#include "ui_frmatc.h"

#include <QDebug>
#include <QHeaderView>
#include <QKeySequence>
#include <QMap>
#include <QMessageBox>

#include <stdexcept>
#include <tuple>

using controller::config::ConfigKeys;

namespace {

// Each value is both a row of listWidgetAtc and an index of stackedWidgetAtc, so the order must
// match both. The database page comes last because the constructor adds it behind the form's own
// pages.
enum Page {
    ExecutiveNodes,
    WorkProfiles,
    ToolChange,
    ToolLengthMeasure,
    ToolHolders,
    ToolDatabase
};

// The changer type under which the holders page can be chosen and the holders are sent to the
// controller.
constexpr int automaticToolChange = 1;
constexpr int holderPositionColumn = 2;

const char *const redLabel = "QLabel { color: red; }";

// %1 holders, %2..%4 the probe's machine position, %5 and %6 the speeds
// there, %7 the probing axis, %8 search rate, %9 locate rate, %10 pull-off,
// %11 the axis' travel, which bounds the search.
QString toolMeasureTemplate()
{
    // Text in braces is script, the rest G-code. The macro rises to machine Z 0, goes to the probe
    // in X and Y, then in Z, and probes twice: a search over the whole travel, then, after pulling
    // off, a slower approach over twice the pull-off, so a pull-off of 2 gives a second stroke of
    // at most 4. It returns to the touched point, zeroes the axis there with G92 and goes back to
    // the start, stopping 5 above it before the last slow descent.
    return QStringLiteral("{var toolsNumber = %1}\n"
                          "\n"
                          "{if ($.tn < 1 || $.tn > toolsNumber) { $.exit() }}\n"
                          "{if ($.tc < 1 || $.tc > toolsNumber) { $.exit() }}\n"
                          "\n"
                          "{var probeMposX = %2}\n"
                          "{var probeMposY = %3}\n"
                          "{var probeMposZ = %4}\n"
                          "{var probeFastRateXY = %5}\n"
                          "{var probeFastRateZ = %6}\n"
                          "{var probeAxis = \"%7\"}\n"
                          "{var probeSearchRate = %8}\n"
                          "{var probeLocateRate = %9}\n"
                          "{var probePulloff = %10}\n"
                          "{var probeDistance = %11}\n"
                          "{var safeZPos = 0}\n"
                          "\n"
                          "G04P0.5\n"
                          "{var startX = $.wc.x}\n"
                          "{var startY = $.wc.y}\n"
                          "{var startZ = $.wc.z}\n"
                          "{var gcodeSpindleSpeed = $.gc.s}\n"
                          "{var gcodeFeedRate = $.gc.f}\n"
                          "\n"
                          "G0G90G53Z{safeZPos}\n"
                          "G1G53X{probeMposX}Y{probeMposY}F{probeFastRateXY}\n"
                          "G1G53Z{probeMposZ}F{probeFastRateZ}\n"
                          "\n"
                          "G21G91G38.2{probeAxis}{-probeDistance}F{probeSearchRate}\n"
                          "G0{probeAxis}{probePulloff}\n"
                          "G38.2{probeAxis}{-probePulloff * 2}F{probeLocateRate}\n"
                          "{var p = $.prb.z}\n"
                          "{if (probeAxis == \"X\") p = $.prb.x}\n"
                          "{if (probeAxis == \"Y\") p = $.prb.y}\n"
                          "G0G90G53{probeAxis}{p}\n"
                          "G92{probeAxis}0\n"
                          "\n"
                          "G0G90G53Z{safeZPos}\n"
                          "G0X{startX}Y{startY}\n"
                          "G0Z{startZ+5}\n"
                          "S{gcodeSpindleSpeed}\n"
                          "G1Z{startZ}F{probeFastRateZ}\n"
                          "F{gcodeFeedRate}\n");
}

int controllerId()
{
    // With no controller information the id is 0, and holders and parameters are looked up and
    // stored under 0.
    const controller::CncInfo *info = MainProviderInheritable::cncInfo();
    return info ? info->controllerId() : 0;
}

// The length as the controller received it: the tool write sends six
// significant digits, so 1234.567 is stored there as 1234.57.
double writtenLength(double length) { return formatSignificant(length).toDouble(); }

// Keeps a record of its own for a dialog whose parent is no main window: no
// tool slots, and nothing written.
class DetachedToolsHost : public IToolsHost
{
public:
    bool setCncTool(int, double, double, int) override { return false; }
    // With no slots the loops that write to the controller do not run, and the basket list offers
    // only "0".
    int cncToolCount() const override { return 0; }
    CncConfig &currentCncSettings() override { return m_record; }
    void saveCncSettings() override { }

private:
    CncConfig m_record;
};

} // namespace

frmAtc::frmAtc(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::frmAtc>())
    , m_mainWindow(dynamic_cast<IToolsHost *>(parent))
    , m_holders(this)
    , m_toolMeasureTemplate(toolMeasureTemplate())
{
    // From here on m_mainWindow is not null, which is why the other methods use it without a
    // check.
    if (!m_mainWindow) {
        qWarning() << "Tools dialog opened without the main window: the tool table stays as it is";
        m_detachedHost = std::make_unique<DetachedToolsHost>();
        // m_mainWindow only points to the host; m_detachedHost owns it and keeps it alive with the
        // dialog.
        m_mainWindow = m_detachedHost.get();
    }
    ui->setupUi(this);
    // The dialog deletes itself when closed, so it must be created with new, and a pointer to it
    // must not be used after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    ui->listWidgetAtc->installEventFilter(this);
    // The pages made below block the wheel on their own inputs, or not.
    blockWheelOnInputs(this);

    // Made before setUpHolderTable, which connects to its signal.
    m_toolChange = new ToolChangeWidget(ui->atcSettings);
    m_toolChange->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The dialog itself is the params provider, here and for the position editors below.
    m_toolChange->setParamsProvider(this);
    ui->verticalLayout_5->addWidget(m_toolChange);
    // Passes the page's signal on as the dialog's own, so a listener needs to connect only to the
    // dialog.
    connect(m_toolChange, &ToolChangeWidget::updateToolChangeSettings, this,
        &frmAtc::updateToolChangeSettings);
    connect(m_toolChange, &ToolChangeWidget::toolChangeTypeChanged, this,
        &frmAtc::onToolChangeTypeChanged);

    setUpHolderTable();
    setUpMeasurePreview();

    if (controller::CncStatus *status = MainProviderInheritable::cncStatus()) {
        // The starting value for onStatusChanged, which acts only when the answer differs from the
        // last one.
        m_statusValid = takesToolTableRead();
        // A dropped link resets the status quietly: only its change is told.
        connect(status, &controller::CncStatus::validityChanged, this, &frmAtc::onStatusChanged);
        connect(status, &controller::CncStatus::statusChanged, this, &frmAtc::onStatusChanged);
    }
    // A controller reports before it has answered in the station's framing,
    // and the read sent then would be refused.
    if (controller::Controller *cnc = MainProviderInheritable::controller())
        connect(cnc, &controller::Controller::framingChanged, this, &frmAtc::onStatusChanged);

    const AdvancedMode *advanced = AdvancedMode::instance();
    // Hidden rows keep their number, so the Page values still fit the list.
    ui->listWidgetAtc->item(WorkProfiles)->setHidden(!advanced || !advanced->isEnabled());
    ui->listWidgetAtc->item(ToolLengthMeasure)->setHidden(true);
    const controller::CncInfo *info = MainProviderInheritable::cncInfo();
    ui->listWidgetAtc->item(ToolHolders)->setHidden(!info || !info->hasAtc());

    // Must exist before a row is chosen: the row change slot asks it for unsaved edits.
    m_toolDatabase = new ToolDatabaseWidget(m_mainWindow, this);
    ui->stackedWidgetAtc->addWidget(m_toolDatabase);
    connect(m_toolDatabase, &ToolDatabaseWidget::updateToolChangeSettings, this,
        &frmAtc::updateToolChangeSettings);

    if (WindowGeometryManager *geometry = WindowGeometryManager::instance())
        geometry->manage(this);

    // Sets the row for the type shown at the start; later changes come through
    // toolChangeTypeChanged.
    updateHoldersRowState(m_toolChange->currentToolChangeType());
}

frmAtc::~frmAtc() = default;

// A reference into the host's own record: a change through it is seen by the host at once, while
// saveCncSettings is a separate step.
CncConfig &frmAtc::record() const { return m_mainWindow->currentCncSettings(); }

// Goes through the list, so the row change slot runs with its question about unsaved edits and its
// reloading.
void frmAtc::selectPage(int row) { ui->listWidgetAtc->setCurrentRow(row); }

void frmAtc::setExecutiveNodeList() { ui->executiveNodeWidget->setExecutiveNodeList(); }

int frmAtc::atcType() const { return record().atcSettings.atcType; }

controller::Axis *frmAtc::rotaryAxis() const
{
    const QString name = ToolChangeParamsSettings::selectRotaryAxis(controllerId());
    controller::CncDataProxyProvider *provider = MainProviderInheritable::cncDataProvider();
    // Provider and axes may each be missing; the result is then null, as it is for an empty axis
    // name.
    const controller::Axes *axes = provider ? provider->axes.object() : nullptr;
    if (name.isEmpty() || !axes)
        return nullptr;
    return axes->byName(name);
}

bool frmAtc::isCarousel() const
{
    const QList<ToolChangeParams> stored
        = ToolChangeParamsSettings().selectByController(controllerId());
    // Only the first stored row counts, and a basket type of 1 means a carousel; with no row the
    // magazine counts as linear.
    return !stored.isEmpty() && stored.first().basketType() == 1;
}

void frmAtc::showEvent(QShowEvent *event)
{
    // The list as wide as its longest entry in the theme's font, which the
    // window has only now.
    QListWidget *list = ui->listWidgetAtc;
    list->setFixedWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth());
    // A size kept from a larger screen, or the form's own, may not fit this
    // one: OK and Cancel would lie off the screen.
    fitIntoScreen(this);
    QDialog::showEvent(event);
    // Taken before the pages are filled, because loadHolders sizes the basket list by it.
    m_toolCount = m_mainWindow->cncToolCount();
    m_pagesReady = false;
    setPagesEnabled(false);
    // Sent before the configuration is fetched. If its answer comes first, m_pagesReady is still
    // false and only the reading flag is cleared.
    readToolTable();
    // The pages stay locked until the configuration has come, since their ranges depend on it.
    // Without a controller there is nothing to wait for.
    if (controller::Controller *cnc = MainProviderInheritable::controller())
        cnc->fetchConfig([this](controller::config::Config *) { initPages(); }, this);
    else
        initPages();
}

bool frmAtc::eventFilter(QObject *watched, QEvent *event)
{
    QListWidget *list = ui->listWidgetAtc;
    if (watched != list || event->type() != QEvent::FocusIn || list->currentRow() >= 0)
        return QDialog::eventFilter(watched, event);
    // A list that takes the focus with no current row puts its cursor on the
    // first one, which would show that page: the page shown stays, and the
    // cursor is taken back so that choosing that row still shows its page.
    {
        // Keeps the list from reporting the row it picks by itself, which would switch the page.
        // The cast is needed because event() is protected in QListWidget and public in QObject.
        const QSignalBlocker blocker(list);
        static_cast<QObject *>(list)->event(event);
    }
    // Done with signals on again; the row change slot ignores the -1 this reports.
    list->selectionModel()->clearCurrentIndex();
    // The list has already handled the event above, so it must not get it a second time.
    return true;
}

void frmAtc::initPages()
{
    // From now on an answered tool table read may unlock the holders page and set the status
    // label.
    m_pagesReady = true;
    setPagesEnabled(true);
    m_commonPosition->setRanges();
    m_commonPosition->updateAxisVisible();
    // Ranges come before values, since a spin box clamps to the range it has at that moment: a box
    // still limited to 99.99 would turn a stored 250 into 99.99.
    updateToolMeasureRanges();
    loadHolders();
    // The read-back that came before the holders compared an empty table.
    if (!m_readingToolTable)
        updateSyncStatus();
    syncAtcSettings();
    loadToolMeasureForm();
    AtcSettings &atc = record().atcSettings;
    // Created once and kept in the record, so that the same id is used from then on.
    if (atc.atcMacroId.isNull())
        atc.atcMacroId = QUuid::createUuid();
    // Comes after loadToolMeasureForm, so that the name and script of a stored macro win over the
    // name in the record.
    showToolMeasureMacro();
}

void frmAtc::setPagesEnabled(bool enabled)
{
    setHoldersPageEnabled(enabled);
    ui->checkBoxToolMeasureAfterToolChange->setEnabled(enabled);
    // The measuring inputs also need the recorded switch. It is asked here because the check box
    // reports only a change: if it already has the recorded state, loading the form would not set
    // the inputs.
    setToolMeasureEnabled(enabled && record().atcToolMeasure.atcToolMeasureEnable);
}

void frmAtc::syncAtcSettings()
{
    AtcSettings &atc = record().atcSettings;
    // A type other than 0 and 1 falls back to 0: a stored 2 becomes 0.
    if (atc.atcType != 0 && atc.atcType != automaticToolChange)
        atc.atcType = 0;
    const controller::Axis *axis = rotaryAxis();
    // Copies the axis name from the stored tool-change parameters into the record; it is empty
    // when no such axis is found.
    atc.atcRotaryAxis = axis ? axis->name() : QString();
}

void frmAtc::updateHoldersRowState(int toolChangeType)
{
    QListWidgetItem *item = ui->listWidgetAtc->item(ToolHolders);
    // A list row can be clicked only with both flags. The row's other flags are kept as they are.
    const Qt::ItemFlags choosable = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    item->setFlags(toolChangeType == automaticToolChange ? item->flags() | choosable
                                                         : item->flags() & ~choosable);
}

void frmAtc::on_listWidgetAtc_currentRowChanged(int currentRow)
{
    // Reported when the list loses its current row, as in eventFilter; the page shown stays.
    if (currentRow < 0)
        return;
    // The list has already moved to the new row, but the stack still shows the page being left.
    if (m_holders.isDirty() || m_basketSizeChanged || m_toolDatabase->isDirty()) {
        QMessageBox box(QMessageBox::Question, QString(),
            tr("Settings not saved. Press Ok to save changes."),
            QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Cancel);
        if (box.exec() == QMessageBox::Ok) {
            // A refusal of the holders ends the condition, so the tool database is then not
            // applied.
            if (!applyHolders(false) || !m_toolDatabase->apply()) {
                // The page keeps the rows it could not store: leaving it
                // would load the stored ones over them.
                const QSignalBlocker blocker(ui->listWidgetAtc);
                ui->listWidgetAtc->setCurrentRow(ui->stackedWidgetAtc->currentIndex());
                return;
            }
        } else {
            // Only the marks are dropped. The edited rows stay in the tables until loadHolders or
            // load reads the stored ones over them.
            m_holders.clearDirty();
            m_basketSizeChanged = false;
            m_toolDatabase->clearDirty();
        }
    }
    // Read again on each visit, so that tools stored on the database page can be picked in the
    // holders table.
    if (currentRow == ToolHolders)
        loadHolders();
    else if (currentRow == ToolDatabase)
        m_toolDatabase->load();
    ui->stackedWidgetAtc->setCurrentIndex(currentRow);
    // Compares after the rows were loaded, not with those shown before.
    updateSyncStatus();
}

void frmAtc::accept()
{
    // Each step can refuse and keep the dialog open. The steps before it have then already been
    // applied and are not taken back.
    ExecutiveNodeWidget *nodes = ui->executiveNodeWidget;
    if (nodes->isChanged() && !nodes->saveNodes())
        return;
    if (!ui->workProfileWidget->saveCurrentProfile())
        return;
    if (!applyHolders(false))
        return;
    if (!m_toolChange->apply())
        return;
    // Read only after the holders and the changer settings were accepted, so a refusal there
    // leaves the recorded measuring values alone.
    readToolMeasureForm();
    if (ui->checkBoxToolMeasureAfterToolChange->isChecked())
        saveToolMeasureMacro();
    if (m_toolDatabase->isDirty() && !m_toolDatabase->apply())
        return;
    // Last, so that the saved record holds what the steps above wrote into it.
    m_mainWindow->saveCncSettings();
    QDialog::accept();
}

void frmAtc::reject()
{
    // Fills the pages again from the stored holders and the record, which drops what was typed but
    // not applied.
    loadHolders();
    syncAtcSettings();
    loadToolMeasureForm();
    QDialog::reject();
}

// Tool holders page.

void frmAtc::setUpHolderTable()
{
    controller::CncDataProxyProvider *provider = MainProviderInheritable::cncDataProvider();
    m_commonPosition = new WidgetToolChangePosition(provider, this, this);
    ui->verticalLayoutToolChangePosCommonCoord->addWidget(m_commonPosition);
    connect(m_toolChange, &ToolChangeWidget::updateToolChangeSettings, m_commonPosition,
        &WidgetToolChangePosition::updateAxisVisible);

    markInlineLineEdits({ ui->tableViewTools, ui->tableWidgetToolMeasureMacro });

    QTableView *table = ui->tableViewTools;
    table->setModel(&m_holders);
    connect(&m_holders, &ToolHolderModel::modelChanged, this, &frmAtc::updateSyncStatus);
    table->horizontalHeader()->setStretchLastSection(true);
    QHeaderView *rows = table->verticalHeader();
    rows->setVisible(true);
    rows->setFixedWidth(40);
    rows->setSectionResizeMode(QHeaderView::ResizeToContents);
    rows->setDefaultAlignment(Qt::AlignCenter);
    rows->setStyleSheet(QStringLiteral("QHeaderView::section {padding: 0px; border: 0px}"));
    table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);

    // Kept in a member because loadHolders gives it a new tool list each time.
    m_toolPicker = new ToolDelegate(this);
    table->setItemDelegateForColumn(1, m_toolPicker);
    // A view does not own its delegates; having the dialog as parent is what gets them deleted.
    table->setItemDelegateForColumn(
        holderPositionColumn, new ToolChangePositionDialogDelegate(this, provider, this));
    table->setItemDelegateForColumn(3, new DoubleSpinBoxDelegate(this, -10000, 10000));

    // Also fires when code changes the box, which is why loadHolders blocks its signals while
    // filling it.
    connect(ui->toolBusketSizeCBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
        &frmAtc::onBasketSizeChanged);
}

void frmAtc::readToolTable()
{
    controller::Controller *cnc = MainProviderInheritable::controller();
    if (!cnc)
        return;
    const controller::command::TCommand command = cnc->readGrblParams();
    controller::command::Command *read = command.data();
    // Only a successful read clears it. Until then initPages leaves the label with the text set
    // below.
    m_readingToolTable = true;
    // The lambda uses the plain pointer to the sender, which exists while its own signal is being
    // handled.
    connect(read, &controller::command::Command::done, this, [this, read] {
        if (!read->isOk())
            return;
        m_readingToolTable = false;
        // Before the pages are filled the holders table is empty.
        if (!m_pagesReady)
            return;
        // Unlocks the page again after a lost link; onValidityChanged leaves that to the finished
        // read.
        setHoldersPageEnabled(true);
        updateSyncStatus();
    });
    ui->labelToolTableSyncStatus->setText(tr("Reading tool table from CNC controller..."));
    ui->labelToolTableSyncStatus->setStyleSheet(QStringLiteral("QLabel { color: yellow; }"));
}

void frmAtc::updateSyncStatus()
{
    QLabel *label = ui->labelToolTableSyncStatus;
    // An empty label means that the rows shown and the table read agree.
    if (toolTableMatches()) {
        label->clear();
        return;
    }
    label->setText(tr("Tool table from CNC controller does not match current tool settings. "
                      "Please press \"Apply\" to send current settings to the controller"));
    label->setStyleSheet(QLatin1String(redLabel));
}

bool frmAtc::toolTableMatches() const
{
    const controller::CncGrblParams *table = MainProviderInheritable::cncGrblParams();
    for (const ToolHolderEntry &holder : m_holders.entries()) {
        // A holder with slot 0 has no place in the controller's table and is not compared. Slots
        // without a holder are not looked at either.
        const int slot = toolslots::slotOf(holder, m_toolCount);
        if (slot == 0)
            continue;
        // Slots count from 1 and the table from 0, so slot 1 is entry 0. No table at all counts as
        // a mismatch as soon as one holder has a slot.
        const controller::CncGrblParams::ToolEntry *read
            = table ? table->toolAt(slot - 1) : nullptr;
        // Length and tool number decide, not the radius. The length is first cut to the digits
        // sent, or a longer stored value would never equal the one read back.
        if (!read || read->length != writtenLength(holder.measuredLength())
            || read->number != holder.toolDbNo())
            return false;
    }
    return true;
}

bool frmAtc::takesToolTableRead()
{
    const controller::CncStatus *status = MainProviderInheritable::cncStatus();
    return status && status->isValid() && MainProviderInheritable::isControllerOnline();
}

void frmAtc::onStatusChanged()
{
    const bool valid = takesToolTableRead();
    // The signals come more often than the answer changes. Without this check each of them would
    // send a new read.
    if (valid == m_statusValid)
        return;
    m_statusValid = valid;
    onValidityChanged();
}

void frmAtc::onValidityChanged()
{
    // The page is not unlocked here but when the read succeeds, so the operator does not edit
    // against an outdated table.
    if (takesToolTableRead()) {
        readToolTable();
        return;
    }
    setHoldersPageEnabled(false);
    ui->labelToolTableSyncStatus->setText(tr("No connection with CNC controller"));
    ui->labelToolTableSyncStatus->setStyleSheet(QLatin1String(redLabel));
}

void frmAtc::setHoldersPageEnabled(bool enabled)
{
    ui->tableViewTools->setEnabled(enabled);
    ui->pushButtonUp->setEnabled(enabled);
    ui->pushButtonDown->setEnabled(enabled);
    ui->pushButtonApplyTools->setEnabled(enabled);
    ui->checkBoxAtcToolChangeCommonCoord->setEnabled(enabled);
    // The common position needs both the page and its check box: unlocking the page with the box
    // unchecked leaves these inputs locked.
    setCommonPositionEnabled(enabled && ui->checkBoxAtcToolChangeCommonCoord->isChecked());
}

void frmAtc::setCommonPositionEnabled(bool enabled)
{
    ui->pushButtonToolChangeCurrent->setEnabled(enabled);
    ui->pushButtonToolChangeWrite->setEnabled(enabled);
    m_commonPosition->setChildrenEnabled(enabled);
}

void frmAtc::on_checkBoxAtcToolChangeCommonCoord_stateChanged(int state)
{
    setCommonPositionEnabled(state != 0);
}

void frmAtc::loadHolders()
{
    // Takes the numbers from the database, so a tool edited but not yet stored cannot be picked.
    m_toolPicker->setTools(ToolDbEntry::selectNumbers());
    if (m_holders.rowCount() > 0)
        m_holders.clear();
    const int id = controllerId();
    QList<ToolHolderEntry> holders = ToolHolderEntry::selectByController(id);
    // A tool changer whose basket was never set has the holders stored or,
    // with none, one for each tool slot the board reports, until the
    // operator picks another size; they are stored, with the size, only
    // once applied.
    int basketSize = ToolChangeParamsSettings().selectBasketSize(id);
    const controller::CncInfo *info = MainProviderInheritable::cncInfo();
    if (basketSize == 0 && info && info->hasAtc()) {
        // With 8 slots: none stored gives 8 new holders, 3 stored give a size of 3, and 10 stored
        // give 8.
        basketSize = holders.isEmpty() ? m_toolCount : qMin(int(holders.size()), m_toolCount);
        // Each new holder is made with the list so far, so it gets a number that the ones before
        // it have not taken.
        while (holders.size() < basketSize)
            holders << newHolder(holders);
    }
    m_holders.setEntries(holders);
    // Rows a basket-size reduction took out are back: nothing to delete.
    m_removedHolderIds.clear();
    m_basketSizeChanged = false;
    ui->tableViewTools->resizeColumnsToContents();

    QComboBox *basket = ui->toolBusketSizeCBox;
    // Filling the box would otherwise run onBasketSizeChanged, which adds and removes rows and
    // marks the size as changed.
    const QSignalBlocker blocker(basket);
    basket->clear();
    // The sizes start at 0, so an entry's index is the size itself; storeHolders relies on that
    // when it stores currentIndex().
    for (int size = 0; size <= m_toolCount; ++size)
        basket->addItem(QString::number(size));
    basket->setCurrentIndex(basketSize);
}

ToolHolderEntry frmAtc::newHolder(const QList<ToolHolderEntry> &holders) const
{
    // No id is set: storeHolders takes a holder with id 0 as one not stored before.
    ToolHolderEntry entry;
    entry.setControllerId(controllerId());
    entry.setHolderNo(toolslots::firstFreeHolderNo(holders));
    return entry;
}

void frmAtc::onBasketSizeChanged(int count)
{
    // A combo box reports -1 when it has no current entry; that is not a size and must not remove
    // the rows.
    if (count < 0)
        return;
    m_basketSizeChanged = true;
    const int rows = m_holders.rowCount();
    // Growing from 3 to 5 appends rows 3 and 4. Each call sees the rows added before it, so the
    // holder numbers stay distinct.
    for (int row = rows; row < count; ++row)
        m_holders.appendEntry(newHolder(m_holders.entries()));
    // Shrinking from 3 to 1 removes row 2, then row 1. Going from the end keeps the remaining row
    // numbers valid.
    for (int row = rows - 1; row >= count; --row) {
        // Only a stored row has an id to delete by. The deletion waits for storeHolders, so that
        // loading again can bring the row back.
        const int id = m_holders.idAt(row);
        if (id != 0)
            m_removedHolderIds << id;
        m_holders.removeEntry(row);
    }
}

bool frmAtc::applyHolders(bool force)
{
    // With force, unchanged holders are stored and sent too, which brings a controller whose table
    // differs back in line.
    const bool holdersChanged = m_holders.isDirty() || force;
    // Checked before anything is written, so a duplicate leaves both database and controller as
    // they were.
    if (holdersChanged && !checkToolsInOneHolderEach())
        return false;
    // Stored first and sent after: the controller learns nothing the
    // database does not hold.
    if (!storeHolders(holdersChanged)) {
        QMessageBox::critical(this, tr("Tool holders"),
            tr("The holders could not be stored in the database. The table keeps them, and "
               "nothing was sent to the controller."),
            QMessageBox::Ok);
        return false;
    }
    if (holdersChanged) {
        writeCncTools();
        // Cleared only after storing: a failure above leaves the rows marked as edited, and the
        // next attempt takes them up again.
        m_holders.clearDirty();
    }
    // Emitted after each successful pass, even if there was nothing to store.
    Q_EMIT updateToolChangeSettings();
    return true;
}

bool frmAtc::checkToolsInOneHolderEach()
{
    QList<int> tools;
    for (const ToolHolderEntry &holder : m_holders.entries()) {
        const int tool = holder.toolDbNo();
        // 0 stands for an empty holder and may occur more than once.
        if (tool != 0 && tools.contains(tool)) {
            QMessageBox::warning(this, tr("Tool duplicated"),
                tr("Tool %1 duplicated in several holders!").arg(tool), QMessageBox::Ok);
            return false;
        }
        tools << tool;
    }
    return true;
}

bool frmAtc::storeHolders(bool holdersChanged)
{
    SettingsBase *database = applicationDatabase();
    if (!database)
        return false;
    const int cid = controllerId();
    // Given to the page only once every write is stored: a refused one
    // takes the earlier ones back.
    QMap<int, int> insertedIds;
    int paramsId = 0;
    // Holders and basket size succeed or fail together: false from any step gives up the whole
    // block.
    const bool stored = database->storeAllOrNothing([&] {
        if (holdersChanged) {
            const int rows = m_holders.rowCount();
            // With no rows left, the controller's holders are deleted in one go, since the loop
            // below has no row to work on.
            if (rows == 0 && !ToolHolderEntry::deleteByController(cid)) {
                qWarning() << "Tool holders: the holders could not be deleted";
                return false;
            }
            for (int row = 0; row < rows; ++row) {
                const ToolHolderEntry entry = m_holders.entryAt(row);
                // Returns the row's id, or 0 on failure. For a new holder the id is only
                // remembered here, together with its row number.
                const int saved = ToolHolderEntry::save(entry);
                if (saved == 0) {
                    qWarning() << "Tool holders: holder" << entry.holderNo()
                               << "could not be stored";
                    return false;
                }
                if (entry.id() == 0)
                    insertedIds.insert(row, saved);
            }
            for (const int id : qAsConst(m_removedHolderIds)) {
                if (!ToolHolderEntry::deleteById(id)) {
                    qWarning() << "Tool holders: a removed holder could not be deleted";
                    return false;
                }
            }
            // Holders shown for a basket never set keep their number from
            // now on.
            if (ToolChangeParamsSettings().selectBasketSize(cid)
                != ui->toolBusketSizeCBox->currentIndex())
                m_basketSizeChanged = true;
        }
        if (!m_basketSizeChanged)
            return true;
        ToolChangeParamsSettings store;
        const int size = ui->toolBusketSizeCBox->currentIndex();
        // With no parameters row yet, one holding just the controller and the size is made;
        // otherwise only the size in the existing row is changed.
        if (store.selectByController(cid).isEmpty()) {
            ToolChangeParams params;
            params.setControllerId(cid);
            params.setBasketSize(size);
            paramsId = store.save(params);
            if (paramsId == 0) {
                qWarning() << "Tool holders: the basket size could not be stored";
                return false;
            }
        } else if (!store.updateBasketSize(size, cid)) {
            qWarning() << "Tool holders: the basket size could not be stored";
            return false;
        }
        return true;
    });
    if (!stored)
        return false;
    // From now on these rows carry their database id, so the next store does not take them for new
    // ones.
    for (auto it = insertedIds.cbegin(); it != insertedIds.cend(); ++it)
        m_holders.setRowId(it.key(), it.value());
    // The ids are kept when the holders were not part of this pass, because nothing was deleted
    // then.
    if (holdersChanged)
        m_removedHolderIds.clear();
    // The row was made here, so the tool-change page is told its id.
    if (paramsId != 0)
        m_toolChange->setParamsId(paramsId);
    m_basketSizeChanged = false;
    return true;
}

void frmAtc::writeCncTools()
{
    QMap<int, ToolHolderEntry> holderInSlot;
    for (const ToolHolderEntry &holder : m_holders.entries()) {
        // Holders without a slot are left out. If two share a slot, the later row replaces the
        // earlier one.
        if (const int slot = toolslots::slotOf(holder, m_toolCount))
            holderInSlot.insert(slot, holder);
    }
    // Goes over the slots, not the holders, so that unused ones are zeroed: with 4 slots and
    // holders in 1 and 3, slots 2 and 4 get zeros and keep no old tool.
    for (int slot = 1; slot <= m_toolCount; ++slot) {
        const auto found = holderInSlot.constFind(slot);
        if (found == holderInSlot.constEnd()) {
            m_mainWindow->setCncTool(slot, 0, 0, 0);
            continue;
        }
        m_mainWindow->setCncTool(slot, found->measuredLength(), found->radius(), found->toolDbNo());
    }
}

void frmAtc::clearCncTools(int first, int last)
{
    // Both ends are included, and slots count from 1.
    for (int slot = first; slot <= last; ++slot)
        m_mainWindow->setCncTool(slot, 0, 0, 0);
}

void frmAtc::on_pushButtonApplyTools_clicked()
{
    // Forced, so that the button sends the table even when no row was edited.
    if (!applyHolders(true))
        return;
    m_mainWindow->saveCncSettings();
    // Read back after the write, so that the status label judges the table as it is after sending.
    readToolTable();
    m_toolChange->apply();
}

void frmAtc::onToolChangeTypeChanged(int type)
{
    updateHoldersRowState(type);
    if (type != automaticToolChange) {
        // Leaving automatic change empties the controller's slots only; the holders stay in the
        // database and are sent again when the type returns.
        clearCncTools(1, m_toolCount);
        return;
    }
    // Starts from the stored holders, dropping unsaved edits, and the forced apply then fills the
    // slots that another type had cleared.
    loadHolders();
    applyHolders(true);
    updateSyncStatus();
}

void frmAtc::moveSelectedHolder(int step)
{
    const QModelIndexList selected = ui->tableViewTools->selectionModel()->selectedRows();
    // With no row or several selected there is no single holder to move.
    if (selected.size() != 1)
        return;
    const int row = selected.first().row();
    const int target = row + step;
    // The first row cannot go up nor the last one down.
    if (target < 0 || target >= m_holders.rowCount())
        return;
    // The selection follows the holder, so pressing the button again moves the same one further.
    if (m_holders.moveRows(QModelIndex(), row, 1, QModelIndex(), target))
        ui->tableViewTools->selectRow(target);
}

void frmAtc::on_pushButtonUp_clicked() { moveSelectedHolder(-1); }

void frmAtc::on_pushButtonDown_clicked() { moveSelectedHolder(1); }

void frmAtc::on_pushButtonToolChangeCurrent_clicked()
{
    m_commonPosition->fillFromMachinePosition();
}

void frmAtc::on_pushButtonToolChangeWrite_clicked()
{
    Vector4D value;
    Vector4D mask;
    m_commonPosition->getValues(&value, &mask);
    // Goes over all rows, not just the selected ones.
    for (int row = 0; row < m_holders.rowCount(); ++row) {
        const QModelIndex cell = m_holders.index(row, holderPositionColumn);
        const QVariant shown = m_holders.data(cell, Qt::DisplayRole);
        // A cell without a position starts from zeros, so components outside the mask become 0
        // there.
        Vector4D position = shown.canConvert<Vector4D>() ? shown.value<Vector4D>() : Vector4D();
        for (int i = 0; i < 4; ++i) {
            // Only marked components are replaced: with a mask of (0, 0, 0, 1) a row keeps its X,
            // Y and Z and gets a new rotary position.
            if (mask[i] != 0)
                position[i] = value[i];
        }
        m_holders.setData(cell, QVariant::fromValue(position), Qt::EditRole);
    }
}

// Tool length measure page.

void frmAtc::setUpMeasurePreview()
{
    QTableWidget *preview = ui->tableWidgetToolMeasureMacro;
    preview->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    preview->setItemDelegateForColumn(0, new ScriptItemDelegate(this));
    // setPreviewText uses this cell without a check, so it has to be made before a script is
    // shown.
    preview->setItem(0, 0, new QTableWidgetItem(m_toolMeasureTemplate));
}

QString frmAtc::previewText() const
{
    const QTableWidgetItem *cell = ui->tableWidgetToolMeasureMacro->item(0, 0);
    return cell ? cell->text() : QString();
}

void frmAtc::setPreviewText(const QString &text)
{
    ui->tableWidgetToolMeasureMacro->item(0, 0)->setText(text);
}

void frmAtc::setToolMeasureEnabled(bool enabled)
{
    // The check box is left out on purpose: it has to stay usable to switch these inputs on again.
    const QList<QWidget *> inputs { ui->doubleSpinBoxProbeMachinePosX,
        ui->doubleSpinBoxProbeMachinePosY, ui->doubleSpinBoxProbeMachinePosZ,
        ui->doubleSpinBoxMoveToProbePosSpeedXY, ui->doubleSpinBoxMoveToProbePosSpeedZ,
        ui->comboBoxProbingAxis, ui->doubleSpinBoxProbeSearchRate,
        ui->doubleSpinBoxProbePulloffDistance, ui->doubleSpinBoxProbeLocateRate,
        ui->lineEditToolMeasureMacroName, ui->pushButtonToolMeasureGenerateMacro,
        ui->pushButtonToolMeasureSaveMacro, ui->tableWidgetToolMeasureMacro };
    for (QWidget *input : inputs)
        input->setEnabled(enabled);
}

void frmAtc::on_checkBoxToolMeasureAfterToolChange_stateChanged(int state)
{
    setToolMeasureEnabled(state != 0);
}

void frmAtc::updateToolMeasureRanges()
{
    const controller::config::Config *config = MainProviderInheritable::config();
    if (!config)
        return;
    double rateXY = 0;
    double rateZ = 0;
    double travelX = 0;
    double travelY = 0;
    double travelZ = 0;
    try {
        // All values are read before a box is touched: if one is missing, the exception leaves
        // every range as it was, not half of them changed.
        rateXY = config->minXYMaxRate();
        rateZ = config->value<double>(ConfigKeys::AXIS_MAX_RATE_Z);
        travelX = config->maxTravel(controller::X);
        travelY = config->maxTravel(controller::Y);
        travelZ = config->maxTravel(controller::Z);
    } catch (const std::exception &e) {
        qWarning() << "Tool length measure: the ranges stay as they were:" << e.what();
        return;
    }
    // A position may lie on either side of machine zero: a travel of 300 allows -300 to 300.
    // Speeds and pull-off start at 0.001, so none of them can be zero.
    const QList<std::tuple<QDoubleSpinBox *, double, double>> ranges {
        { ui->doubleSpinBoxProbeMachinePosX, -travelX, travelX },
        { ui->doubleSpinBoxProbeMachinePosY, -travelY, travelY },
        { ui->doubleSpinBoxProbeMachinePosZ, -travelZ, travelZ },
        { ui->doubleSpinBoxMoveToProbePosSpeedXY, 0.001, rateXY },
        { ui->doubleSpinBoxMoveToProbePosSpeedZ, 0.001, rateZ },
        { ui->doubleSpinBoxProbeSearchRate, 0.001, rateZ },
        { ui->doubleSpinBoxProbePulloffDistance, 0.001, 99.999 },
        { ui->doubleSpinBoxProbeLocateRate, 0.001, rateZ },
    };
    for (const auto &[box, minimum, maximum] : ranges)
        box->setRange(minimum, maximum);
    for (const auto &[box, minimum, maximum] : ranges) {
        // Logs what the boxes report, so the limits appear as the boxes rounded them.
        qDebug().noquote() << box->objectName() + QStringLiteral(" range:") << box->minimum()
                           << box->maximum();
    }
}

void frmAtc::loadToolMeasureForm()
{
    const AtcToolMeasure &measure = record().atcToolMeasure;
    // A change of state runs the check box's slot, which locks or unlocks the inputs below.
    ui->checkBoxToolMeasureAfterToolChange->setChecked(measure.atcToolMeasureEnable);
    ui->doubleSpinBoxProbeMachinePosX->setValue(measure.atcToolMeasureXPos);
    ui->doubleSpinBoxProbeMachinePosY->setValue(measure.atcToolMeasureYPos);
    ui->doubleSpinBoxProbeMachinePosZ->setValue(measure.atcToolMeasureZPos);
    ui->doubleSpinBoxMoveToProbePosSpeedXY->setValue(measure.atcToolMeasureProbeXYSpeed);
    ui->doubleSpinBoxMoveToProbePosSpeedZ->setValue(measure.atcToolMeasureProbeZSpeed);
    // An index the list does not have leaves the current choice in place.
    if (measure.atcToolMeasureAxis >= 0
        && measure.atcToolMeasureAxis < ui->comboBoxProbingAxis->count())
        ui->comboBoxProbingAxis->setCurrentIndex(measure.atcToolMeasureAxis);
    ui->doubleSpinBoxProbeSearchRate->setValue(measure.atcToolMeasureProbeSearchRate);
    ui->doubleSpinBoxProbePulloffDistance->setValue(measure.atcToolMeasureProbePulloff);
    ui->doubleSpinBoxProbeLocateRate->setValue(measure.atcToolMeasureProbeLocateRate);
    ui->lineEditToolMeasureMacroName->setText(measure.atcToolMeasureMacroName);
    const MacroManager *macros = macroManager();
    // With no stored macro the preview keeps its text, which at first is the template with its
    // markers unfilled.
    if (macros && macros->contains(measure.atcToolMeasureMacroId))
        setPreviewText(macros->macro(measure.atcToolMeasureMacroId)->script());
}

void frmAtc::readToolMeasureForm()
{
    AtcToolMeasure &measure = record().atcToolMeasure;
    measure.atcToolMeasureEnable = ui->checkBoxToolMeasureAfterToolChange->isChecked();
    measure.atcToolMeasureXPos = ui->doubleSpinBoxProbeMachinePosX->value();
    measure.atcToolMeasureYPos = ui->doubleSpinBoxProbeMachinePosY->value();
    measure.atcToolMeasureZPos = ui->doubleSpinBoxProbeMachinePosZ->value();
    measure.atcToolMeasureProbeXYSpeed = ui->doubleSpinBoxMoveToProbePosSpeedXY->value();
    measure.atcToolMeasureProbeZSpeed = ui->doubleSpinBoxMoveToProbePosSpeedZ->value();
    const int axis = ui->comboBoxProbingAxis->currentIndex();
    // With nothing chosen the index is -1, and the recorded axis stays.
    if (axis >= 0 && axis < ui->comboBoxProbingAxis->count())
        measure.atcToolMeasureAxis = axis;
    measure.atcToolMeasureProbeSearchRate = ui->doubleSpinBoxProbeSearchRate->value();
    measure.atcToolMeasureProbePulloff = ui->doubleSpinBoxProbePulloffDistance->value();
    measure.atcToolMeasureProbeLocateRate = ui->doubleSpinBoxProbeLocateRate->value();
    measure.atcToolMeasureMacroName = ui->lineEditToolMeasureMacroName->text();
}

void frmAtc::showToolMeasureMacro()
{
    AtcToolMeasure &measure = record().atcToolMeasure;
    // The id is made even if no macro is stored yet; a later save then uses it.
    if (measure.atcToolMeasureMacroId.isNull())
        measure.atcToolMeasureMacroId = QUuid::createUuid();
    const MacroManager *macros = macroManager();
    const MacroAction *stored = macros ? macros->macro(measure.atcToolMeasureMacroId) : nullptr;
    if (!stored)
        return;
    setPreviewText(stored->script());
    ui->lineEditToolMeasureMacroName->setText(stored->name());
}

void frmAtc::on_pushButtonToolMeasureGenerateMacro_clicked()
{
    // The list index is used directly as the axis id, so the entries must stand in the order of
    // AxisId.
    const auto axis = controller::AxisId(ui->comboBoxProbingAxis->currentIndex());
    const controller::config::Config *config = MainProviderInheritable::config();
    double travel = 0;
    try {
        // Thrown to share the handler below with an unknown travel: in both cases the preview is
        // left alone.
        if (!config)
            throw std::runtime_error("no configuration");
        travel = config->maxTravel(axis);
    } catch (const std::exception &e) {
        // A macro that probes nowhere is worse than none: the preview stays.
        qWarning() << "Tool length measure macro not generated: the probing axis' travel is"
                   << "unknown:" << e.what();
        return;
    }
    // Each arg() fills the lowest marker still left, so the calls must follow the order %1 to %11.
    // arg() returns a new string and the template keeps its markers, so the macro can be generated
    // again with other values.
    setPreviewText(m_toolMeasureTemplate.arg(m_holders.rowCount())
                       .arg(ui->doubleSpinBoxProbeMachinePosX->value())
                       .arg(ui->doubleSpinBoxProbeMachinePosY->value())
                       .arg(ui->doubleSpinBoxProbeMachinePosZ->value())
                       .arg(ui->doubleSpinBoxMoveToProbePosSpeedXY->value())
                       .arg(ui->doubleSpinBoxMoveToProbePosSpeedZ->value())
                       .arg(controller::axisIdToString(axis))
                       .arg(ui->doubleSpinBoxProbeSearchRate->value())
                       .arg(ui->doubleSpinBoxProbeLocateRate->value())
                       .arg(ui->doubleSpinBoxProbePulloffDistance->value())
                       .arg(travel));
}

void frmAtc::on_pushButtonToolMeasureSaveMacro_clicked() { saveToolMeasureMacro(); }

void frmAtc::saveToolMeasureMacro()
{
    MacroManager *macros = macroManager();
    if (!macros)
        return;
    AtcToolMeasure &measure = record().atcToolMeasure;
    // A macro can be saved before the record has an id, so one is made here if needed.
    if (measure.atcToolMeasureMacroId.isNull())
        measure.atcToolMeasureMacroId = QUuid::createUuid();
    const QUuid id = measure.atcToolMeasureMacroId;
    const QString name = ui->lineEditToolMeasureMacroName->text();
    // The row stored before under this uuid is written again, not doubled.
    const int rowId = macros->contains(id) ? macros->macro(id)->baseId() : 0;
    macros->addUserMacro(new MacroAction(id, rowId, 1, name, tr("Tool length measure"),
        previewText(), true, false, true, controllerId(), QKeySequence()));
    measure.atcToolMeasureMacroName = name;
    ui->lineEditToolMeasureMacroName->setText(name);
    // By uuid: another user macro may carry the same name.
    macros->saveUserMacroById(id);
    // Shows the macro as the manager now holds it, not as it was typed.
    showToolMeasureMacro();
}

void frmAtc::on_pushButtonToolMeasureApply_clicked()
{
    // Takes the form's values into the record without storing the previewed macro; that has its
    // own button.
    readToolMeasureForm();
    m_mainWindow->saveCncSettings();
}
