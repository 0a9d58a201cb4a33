/*
 * Runs the tool-change side of the connected controller: it shows or hides itself by the stored
 * tool-change parameters and the controller's tool mode, rebuilds the holder grid and pin rows
 * from them, and starts macros from its buttons. Each new session leads to reloadSettings, which
 * sets pin numbers first and then paints the current state through refreshStatus. After that,
 * signals from CncStatus keep indicators, switches and the active holder up to date. A button
 * click goes through runMacro, which runs a temporary copy of a stored macro; onMacroStarted and
 * onMacroDone find the button again by the id kept in its property.
 */
#include "toolchangepanel.h"

#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/controller.h"
#include "controller/controllersession.h"
#include "controller/status/cncstatus.h"
#include "controller/status/devicestatus.h"
#include "controller/status/iostate.h"
#include "gui/guihelpers.h"
#include "gui/labelindicator.h"
#include "gui/toggleswitch.h"
#include "machine/imainexecutor.h"
#include "rtcommandlist.h"
#include "scripting/macromanager.h"
#include "settings/database/toolchangesettings.h"
#include "settings/database/toolholderentry.h"
#include "settings/records/macroaction.h"
#include "ui_toolchangepanel.h"

#include <QDebug>
#include <QKeySequence>
#include <QMenu>
#include <QToolButton>

using controller::CncStatus;
using controller::IOState;
using controller::Tool;
using controller::config::Config;
using controller::config::ConfigKeys;

namespace {

// Dynamic properties carry the data of a macro button: connectMacroButtons reads the name and
// number at each click, and runMacro writes the id of the copy it starts.
const char *const NAME_PROPERTY = "name";
const char *const NUMBER_PROPERTY = "number";
const char *const MACRO_ID_PROPERTY = "macroId";
// Placeholder in a stored macro's script; runMacro puts the button's number in its place.
const QString SELECTED_TOOL = QStringLiteral("%USER_SELECTED_TOOL");

// Ties the indicator inside a row to an input pin. Pin -1 means that no input is assigned, and the
// whole row goes, label included. A row hidden earlier is shown again when a later reload brings a
// pin.
void setInputIndicator(QWidget *row, int pin)
{
    if (pin == -1) {
        row->hide();
        return;
    }
    row->show();
    if (auto *indicator = row->findChild<LabelIndicator *>()) {
        indicator->setId(pin);
        indicator->setColor(Qt::blue, 0);
    }
}

// The id set here is also the output that a click commands in onInitDone, so it has to be renewed
// on every reload.
void setOutputSwitch(ToggleSwitch *toggle, int pin)
{
    toggle->setId(pin);
    toggle->setCheckedColor(Qt::red);
}

// The first pin of the map that is the widget's decides its state.
template <class W> void applyGroupStates(const QList<QWidget *> &groups, IOState *state)
{
    // The status may have no pin state to give yet; the widgets then keep what they show.
    if (!state)
        return;
    const QMap<int, QString> states = state->states();
    for (QWidget *group : groups) {
        for (W *widget : group->findChildren<W *>()) {
            for (auto it = states.cbegin(); it != states.cend(); ++it) {
                // A true result means the pin belongs to this widget, so the search ends there and
                // goes on with the next widget. Pins that no widget claims are passed over.
                if (widget->updateState(it.key(), it.value(), false))
                    break;
            }
        }
    }
}

} // namespace

ToolChangePanel::ToolChangePanel(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::ToolChangePanel>())
{
    m_ui->setupUi(this);
    for (LabelIndicator *indicator : m_ui->w_pinStatus->findChildren<LabelIndicator *>())
        indicator->setText(QString());
    // Shown once its settings find a tool change.
    hide();
}

// Defined here because unique_ptr needs the complete Ui class to delete it, and the header only
// declares that class.
ToolChangePanel::~ToolChangePanel() = default;

void ToolChangePanel::onInitDone()
{
    // Empties the grid before any parameters are read; updateHolders fills it later.
    clearHolders();
    if (controller::Controller *cnc = controller())
        connect(cnc, &controller::Controller::newSession, this, &ToolChangePanel::onNewSession);
    if (Config *cfg = config()) {
        // Other configuration changes are ignored, as only the tool mode decides here whether the
        // panel is available.
        connect(cfg, &Config::changed, this, [this](const Config::SPtr &difference) {
            if (difference && difference->contains(ConfigKeys::TOOL_MODE))
                reloadSettings();
        });
    }
    for (ToggleSwitch *toggle : { m_ui->switchCollet, m_ui->switchBasket, m_ui->switchBrush }) {
        // The switch follows the controller's report, not the click.
        connect(toggle, &ToggleSwitch::clicked, this, [this, toggle] {
            // The pin is read from the switch at click time, so a reload that moves the output to
            // another pin needs no new connection. The test also covers a panel without a
            // connection, where m_commands stays null.
            if (m_commands)
                m_commands->command(toggle->id(), true);
        });
    }
    // The panel is passed as the second argument, and m_commands is not deleted by hand in the
    // destructor.
    if (controller::connection::Connection *link = connection())
        m_commands = new RTControllerCommandList(link, this);
    connectMacroButtons();
    if (IMainExecutor *executor = mainExecutor()) {
        MainExecutorEvents *events = executor->events();
        connect(events, &MainExecutorEvents::macroStarted, this, &ToolChangePanel::onMacroStarted);
        connect(events, &MainExecutorEvents::macroDone, this, &ToolChangePanel::onMacroDone);
    }
}

void ToolChangePanel::onNewSession()
{
    // Stands before the early return below because the parameters may differ with each session,
    // while the signal connections are made once.
    reloadSettings();
    // The handlers only re-apply the current state: made once, not per session.
    if (m_statusConnected)
        return;
    // Without a status the flag stays false, so the next session tries the connections again.
    CncStatus *status = cncStatus();
    if (!status)
        return;
    m_statusConnected = true;
    connect(status, &CncStatus::inputsChanged, this,
        [this, status] { updateInputPinStatus(status->inputs()); });
    // The collet, basket and brush outputs cannot be switched by hand while the machine is homing;
    // any other status enables the switches again.
    connect(status, &CncStatus::statusChanged, this,
        [this, status] { disableAllSwitches(status->status() == controller::DeviceStatus::HOME); });
    bindMachineStateChanges(this, [this] { enableButtons(); });
    connect(status, &CncStatus::outputsChanged, this,
        [this, status] { updateOutputPinStatus(status->outputs()); });
    connect(status, &CncStatus::currentToolNumberChanged, this,
        [this, status] { updateCurrentActiveHolder(status->currentTool()); });
}

// Two conditions must hold for the panel to show: a tool-change type of 1 or 2, and a controller
// in milling or lathe mode. For example, type 1 in laser mode hides the panel, and a later change
// to milling brings it back through Config::changed.
void ToolChangePanel::reloadSettings()
{
    const controller::CncInfo *info = cncInfo();
    const QList<ToolChangeParams> rows
        = ToolChangeParamsSettings().selectByController(info ? info->controllerId() : 0);
    if (rows.isEmpty())
        return;
    // Only the first row counts. The reference points into the local list, which lives until this
    // method returns.
    const ToolChangeParams &params = rows.first();
    bool available = params.tcType() == 1 || params.tcType() == 2;
    if (available) {
        const Config *cfg = config();
        Tool::ToolType mode = Tool::None;
        // toolMode() can throw, and an exception must not leave a method called from signal
        // handlers; mode then stays None and the panel hides.
        try {
            mode = cfg ? cfg->toolMode() : Tool::None;
        } catch (const std::exception &) {
            // Before the first read there is no tool mode: no tool change yet.
        }
        available = mode == Tool::Milling || mode == Tool::Lathe;
    }
    if (!available) {
        hide();
        return;
    }
    show();
    updateHolders(params);
    updatePinWidgets(params);
    updateToolButtons(params);
    // Comes last because the pin numbers and holder indicators must be in place before states are
    // matched to them. Without it, rebuilt widgets would wait for the next status signal.
    refreshStatus();
}

// Type 1 is an automatic changer and type 2 a manual one. With type 2, exactly one of two buttons
// shows: btn_measureManual if manualtcTloFromToolDb() is true, otherwise btn_remWorkZ.
void ToolChangePanel::updateToolButtons(const ToolChangeParams &params)
{
    const bool automatic = params.tcType() == 1;
    const bool manual = params.tcType() == 2;
    m_ui->btn_catch->setVisible(automatic);
    m_ui->btn_drop->setVisible(automatic);
    m_ui->btn_measureAuto->setVisible(automatic);
    m_ui->btn_measureManual->setVisible(manual && params.manualtcTloFromToolDb());
    m_ui->btn_remWorkZ->setVisible(manual && !params.manualtcTloFromToolDb());
}

// QGridLayout does not shrink its row count when items leave, so the loop bound holds while rows
// are emptied. Rows of a longer earlier list therefore remain as empty positions.
void ToolChangePanel::clearHolders()
{
    QGridLayout *grid = m_ui->gl_toolGrid;
    for (int row = 0; row < grid->rowCount(); ++row) {
        removeGridItem(grid, row, 0);
        removeGridItem(grid, row, 1);
    }
}

// Builds the grid from nothing on each reload. Row 0 holds the heading and holder k sits in row k,
// so the third holder gets the label "3:", indicator number 3 and row 3. The numbers come from the
// order of the query result.
void ToolChangePanel::updateHolders(const ToolChangeParams &params)
{
    clearHolders();
    m_ui->w_holders->setVisible(params.tcType() == 1);
    if (params.tcType() != 1)
        return;
    QGridLayout *grid = m_ui->gl_toolGrid;
    grid->addWidget(new QLabel(tr("Holders"), m_ui->w_holders), 0, 0, 1, 2, Qt::AlignLeft);
    const QList<ToolHolderEntry> holders
        = ToolHolderEntry::selectByController(params.controllerId());
    int k = 0;
    for (const ToolHolderEntry &holder : holders) {
        ++k;
        grid->addWidget(new QLabel(QStringLiteral("%1:").arg(k), m_ui->w_holders), k, 0);
        // A holder without a tool has number 0 and gets an empty text. showHolderMenu relies on
        // that to offer no menu for it.
        const QString text = holder.toolDbNo() ? QString::number(holder.toolDbNo()) : QString();
        auto *indicator = new LabelIndicator(m_ui->w_holders, k, 60, 10, text);
        indicator->setColor(Qt::blue, 0);
        indicator->setContextMenuPolicy(Qt::CustomContextMenu);
        // The indicator is the sender, so the connection ends with it and the captured pointer is
        // not used after its deletion.
        connect(indicator, &QWidget::customContextMenuRequested, this,
            [this, indicator](const QPoint &pos) { showHolderMenu(indicator, pos); });
        grid->addWidget(indicator, k, 1, Qt::AlignLeft);
    }
    grid->setColumnStretch(1, 1);
}

void ToolChangePanel::updatePinWidgets(const ToolChangeParams &p)
{
    const bool automatic = p.tcType() == 1;
    m_ui->w_collet->setVisible(automatic);
    // When the sensors are not to be checked, -1 is passed in place of the real pin, which hides
    // the row even if an input is assigned.
    setInputIndicator(m_ui->w_clampled, p.needCheckToolSensors() ? p.toolCatchInputId() : -1);
    setInputIndicator(m_ui->w_released, p.needCheckToolSensors() ? p.toolReleaseInputId() : -1);
    setOutputSwitch(m_ui->switchCollet, p.toolCtrlOutputId());

    // The group needs both an automatic changer and its own enable setting. The rows inside are
    // still set up while it is hidden.
    m_ui->w_toolBasket->setVisible(automatic && p.enableToolBasketControl());
    setInputIndicator(m_ui->w_opened, p.basketOnInputId());
    setInputIndicator(m_ui->w_closed, p.basketOffInputId());
    setOutputSwitch(m_ui->switchBasket, p.basketCtrlOutputId());

    m_ui->w_brush->setVisible(automatic && p.enableBrushControl());
    setInputIndicator(m_ui->w_up, p.brushUpInputId());
    setInputIndicator(m_ui->w_down, p.brushDownInputId());
    setOutputSwitch(m_ui->switchBrush, p.brushCtrlOutputId());
}

void ToolChangePanel::refreshStatus()
{
    const CncStatus *status = cncStatus();
    if (!status)
        return;
    updateInputPinStatus(status->inputs());
    updateOutputPinStatus(status->outputs());
    updateCurrentActiveHolder(status->currentTool());
}

void ToolChangePanel::updateInputPinStatus(IOState *state)
{
    applyGroupStates<LabelIndicator>({ m_ui->w_collet, m_ui->w_toolBasket, m_ui->w_brush }, state);
}

void ToolChangePanel::updateOutputPinStatus(IOState *state)
{
    applyGroupStates<ToggleSwitch>({ m_ui->w_collet, m_ui->w_toolBasket, m_ui->w_brush }, state);
}

void ToolChangePanel::disableAllSwitches(bool disable)
{
    for (ToggleSwitch *toggle : { m_ui->switchCollet, m_ui->switchBasket, m_ui->switchBrush })
        toggle->setEnabled(!disable);
}

// The pair is the tool number, then the holder number, with 0 for no holder. For (5, 3), holder 3
// is marked active, each holder whose text is 5 turns bold and the label reads 5. The two marks
// are independent: one goes by holder, the other by tool.
void ToolChangePanel::updateCurrentActiveHolder(QPair<int, int> n)
{
    const int tool = n.first;
    const int holder = n.second;
    // All marks are cleared first, since the search below touches no indicator after the one that
    // matches.
    for (LabelIndicator *indicator : m_ui->w_holders->findChildren<LabelIndicator *>())
        indicator->setInactive();
    if (holder != 0) {
        for (LabelIndicator *indicator : m_ui->w_holders->findChildren<LabelIndicator *>())
            if (indicator->updateState(holder, QString(), true))
                break;
    }
    QGridLayout *grid = m_ui->gl_toolGrid;
    // Starts below the heading in row 0. Positions left empty by a shorter holder list give a null
    // item and are skipped.
    for (int row = 1; row < grid->rowCount(); ++row) {
        QLayoutItem *item = grid->itemAtPosition(row, 1);
        auto *indicator = item ? qobject_cast<LabelIndicator *>(item->widget()) : nullptr;
        if (!indicator)
            continue;
        // An empty holder reads as tool 0.
        indicator->setBold(indicator->text().toInt() == tool);
    }
    m_ui->lbl_toolNumber->setText(QString::number(tool));
}

// Starts a macro for the tool in the clicked holder by borrowing one of the panel's buttons, so
// the run takes the same path as a normal click, including the stop and the marking of the button.
void ToolChangePanel::showHolderMenu(LabelIndicator *holder, const QPoint &pos)
{
    if (holder->text().isEmpty())
        return;
    const int tool = holder->text().toInt();
    QMenu menu(this);
    QAction *measure = menu.addAction(tr("Measure"));
    QAction *catchTool = menu.addAction(tr("Catch"));
    QAction *set = menu.addAction(tr("Set"));
    // exec() blocks until the menu closes and gives null if nothing was picked; button then stays
    // null and the method returns.
    QAction *chosen = menu.exec(holder->mapToGlobal(pos));
    QToolButton *button = nullptr;
    if (chosen == measure)
        button = m_ui->btn_measureAuto;
    else if (chosen == catchTool)
        button = m_ui->btn_catch;
    else if (chosen == set)
        button = m_ui->btn_set;
    // A disabled button stands for a machine that may not start a macro now
    // (a jog, a running program): the menu must not go around it.
    if (!button || !button->isEnabled())
        return;
    // The number has to be set before the signal and reset after it: the slot runs directly inside
    // the emit and reads the property there.
    button->setProperty(NUMBER_PROPERTY, tool);
    Q_EMIT button->clicked();
    button->setProperty(NUMBER_PROPERTY, -1);
}

// Gives the one set of buttons that is connected, locked and unlocked together. btn_set is added
// by name to those found under w_macroBtns.
QList<QToolButton *> ToolChangePanel::macroButtons() const
{
    QList<QToolButton *> buttons = m_ui->w_macroBtns->findChildren<QToolButton *>();
    buttons << m_ui->btn_set;
    return buttons;
}

void ToolChangePanel::connectMacroButtons()
{
    for (QToolButton *button : macroButtons()) {
        connect(button, &QToolButton::clicked, this, [this, button] {
            runMacro(button, button->property(NAME_PROPERTY).toString(),
                button->property(NUMBER_PROPERTY).toInt());
        });
    }
}

// Starts the named macro with the number filled in, or, if a macro is already executing, stops
// that one and starts nothing.
void ToolChangePanel::runMacro(QToolButton *button, const QString &name, int number)
{
    IMainExecutor *executor = mainExecutor();
    if (!executor)
        return;
    if (executor->isExecuting()) {
        executor->stopMacro();
        return;
    }
    MacroManager *macros = macroManager();
    const MacroAction *stored = macros ? macros->macroByName(name) : nullptr;
    if (!stored) {
        qCritical() << QStringLiteral("Macro %1 is not defined").arg(name);
        return;
    }
    // Works on a copy of the text, so the stored macro keeps its placeholder for the next tool.
    // With number 7, a script line T%USER_SELECTED_TOOL becomes T7.
    QString script = stored->script();
    script.replace(SELECTED_TOOL, QString::number(number));
    auto *copy
        = new MacroAction(QUuid::createUuid(), 0, 0, QString(), QString(), script, QKeySequence());
    // onMacroDone takes the copy out again through removeTemporaryMacro, so it does not pile up
    // with each click.
    copy->setTemporary(true);
    const QUuid id = copy->id();
    // Must be set before runMacro, because onMacroStarted looks for the button by this id.
    button->setProperty(MACRO_ID_PROPERTY, id);
    macros->insertMacro(copy);
    executor->runMacro(id);
}

// Marks the button whose macro runs and leaves it enabled, so that a second click can stop it; the
// others are locked. A macro started elsewhere matches no button and locks them all. The null test
// matters because a button that never ran anything also yields a null id.
void ToolChangePanel::onMacroStarted(const QString &id)
{
    const QUuid started(id);
    for (QToolButton *button : macroButtons()) {
        if (button->property(MACRO_ID_PROPERTY).toUuid() == started && !started.isNull())
            addStyleClass(button, QStringLiteral("danger"));
        else
            button->setEnabled(false);
    }
}

// Undoes onMacroStarted for every button, whichever macro ended.
void ToolChangePanel::onMacroDone(const QString &id)
{
    for (QToolButton *button : macroButtons()) {
        removeStyleClass(button, QStringLiteral("danger"));
        button->setEnabled(true);
    }
    if (MacroManager *macros = macroManager())
        macros->removeTemporaryMacro(QUuid(id));
    m_ui->btn_set->setEnabled(true);
}

// Switches the containers, not the buttons. Qt keeps a child disabled while its parent is, so a
// button works only if both this and the macro handlers allow it.
void ToolChangePanel::enableButtons()
{
    const IMainExecutor *executor = mainExecutor();
    const bool can = executor && executor->canToggleMacro();
    m_ui->w_macroBtns->setEnabled(can);
    m_ui->w_toolNumber->setEnabled(can);
}
