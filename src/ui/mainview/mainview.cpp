/*
 * Connects the operator's panels to the services and refreshes them together. The layout's
 * constructor first hands the widget set over through setUi; onInitDone then relies on it to pass
 * the services to the panels and to wire hot keys, macros, connection messages and the task list.
 * From then on updateState and applySettings each fan a single call out to the panels. Macro
 * shortcuts and macro connections are held in two lists, so that a reload of the macros can drop
 * the old set before building the new one. The hot-key indication reads its state back from the
 * shared actions, so the setting has to be applied to them first.
 */
#include "mainview.h"

#include "controller/connection/connection.h"
#include "controller/controller.h"
#include "gcode/gcodetablemodel.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/programwithdata.h"
#include "gui/filedialog.h"
#include "gui/guihelpers.h"
#include "gui/thememanager.h"
#include "input/hotkey/action.h"
#include "input/hotkey/actions.h"
#include "input/hotkey/keyfilter.h"
#include "machine/axiscalibration.h"
#include "machine/imainexecutor.h"
#include "scripting/macromanager.h"
#include "services/advancedmode.h"
#include "settings/mainsettings.h"
#include "settings/records/macroaction.h"
#include "tasks/programtasklist.h"
#include "tasks/tasklistholder.h"
#include "tasks/ui/tasklistwidget.h"
#include "ui/jog/frmaxis.h"
#include "ui/jog/jogwidget.h"
#include "ui/panels/console.h"
#include "ui/panels/controlpanel.h"
#include "ui/panels/coordinatesystemwidget.h"
#include "ui/panels/heightmapdatawidget.h"
#include "ui/panels/heightmappanel.h"
#include "ui/panels/macropanel.h"
#include "ui/panels/overridingpanel.h"
#include "ui/panels/programcontrolpanel.h"
#include "ui/panels/revolvingaxispanel.h"
#include "ui/panels/statepanel.h"
#include "ui/panels/taskpanelwidget.h"
#include "ui/panels/thcpanel.h"
#include "ui/panels/toolchangepanel.h"
#include "ui/panels/toolpanel.h"
#include "ui/panels/usercommandspanel.h"
#include "ui/panels/viewpanel.h"
#include "visualiser/widget/visualizerwidget.h"

#include <QHeaderView>
#include <QLayout>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

namespace settings_adapter {

namespace {

// The console's command history: appended to the box on load, taken back
// on save.
class ConsoleHistoryBinder : public ui_binders::GenericUIBinder<Console *, QStringList>
{
public:
    using GenericUIBinder::GenericUIBinder;

    void save() override { filter().set(widget()->commandHistory()); }
    void load() override { widget()->restoreCommandHistory(filter().get()); }
};

} // namespace

QList<ui_binders::UIBinder *> MainView::getBinders(Ui::MainView *ui, MainSettings *settings)
{
    // The visibility binder captures the console and the settings by pointer, so the binders must
    // not be used once either is gone.
    Console *console = ui->console;
    return {
        new ui_binders::State<QHeaderView *>(ui->tblProgram->horizontalHeader(),
            new ui_binders::StorageFilter<QByteArray>(&settings->header)),
        // Shown or hidden from the setting; the console action stores it.
        new ui_binders::UIBinder({},
            [console, settings] { console->setVisible(settings->panelConsoleVisible.value()); }),
        new ConsoleHistoryBinder(
            console, new ui_binders::StorageFilter<QStringList>(&settings->recentCommands)),
    };
}

} // namespace settings_adapter

// The settings adapter receives a lambda instead of the pointer because setUi fills m_ui only
// later; the lambda reads the member at each call. As the base is built before the member, calling
// the lambda during construction would read an uninitialised pointer.
MainView::MainView(QWidget *parent)
    : QWidget(parent)
    , settings_adapter::MainView([this] { return m_ui; })
    , m_model(new GCodeTableModel(this))
    , m_tableMenu(new QMenu(this))
    , m_followTimer(new QTimer(this))
{
    setAcceptDrops(true);
}

MainView::~MainView()
{
    // Destroys the table while the members of this view still exist; a child left to the base
    // destructor dies only after they are gone.
    if (m_ui)
        delete m_ui->tblProgram;
    // The set holds plain pointers, so this frees the struct and no widget. The member is not
    // reset: nothing after this point may read it.
    delete m_ui;
    // Touches only the list of handles, so it works without the widget set. The shortcuts need no
    // such step, as they have this view as their parent.
    clearMacroConnections();
}

void MainView::setUi(Ui::MainView *ui)
{
    m_ui = ui;
    // A layout has to supply the view panel: applySettings and updateHotkeyIndication use
    // m_visualizer without a test.
    m_visualizer = ui->viewWidget ? ui->viewWidget->visualizer() : nullptr;
}

QList<SettingsAdapterBase *> MainView::childAdapters()
{
    // Panels without remembered states have no adapter yet.
    const QList<QObject *> children { m_visualizer, m_ui->toolWidget, m_ui->jogWidget,
        m_ui->stateWidget, m_ui->overridingWidget, m_ui->heightmapWidget, m_ui->userCommandsWidget,
        m_ui->revolvingAxisWidget, m_ui->heightMapDataWidget, m_ui->programControlWidget,
        m_ui->tasksWidget, m_ui->thcWidget };
    QList<SettingsAdapterBase *> adapters;
    for (QObject *child : children) {
        // A cast sideways, from QObject to a base it is not related to, which dynamic_cast settles
        // at run time. A null child and a panel without an adapter both give null and are skipped.
        if (auto *adapter = dynamic_cast<SettingsAdapterBase *>(child))
            adapters.append(adapter);
    }
    return adapters;
}

TaskListWidget *MainView::taskListWidget() const
{
    // Null before setUi and in a layout without a task panel; initTaskList and updateState test
    // for it.
    return m_ui && m_ui->tasksWidget ? m_ui->tasksWidget->taskListWidget() : nullptr;
}

void MainView::onInitDone()
{
    // The panels are initialised before anything else here, so that the calls and signals wired
    // below reach panels that already have their services.
    const QList<MainProviderInheritable *> panels { m_ui->programControlWidget, m_ui->jogWidget,
        m_ui->macroPanel, m_ui->toolWidget, m_ui->controlWidget, m_ui->console,
        m_ui->coordSystemWidget, m_ui->stateWidget, m_ui->overridingWidget,
        m_ui->heightMapDataWidget, m_ui->revolvingAxisWidget, m_ui->userCommandsWidget,
        m_ui->heightmapWidget, m_ui->viewWidget, m_ui->thcWidget, m_ui->toolChangeWidget };
    for (MainProviderInheritable *panel : panels)
        initChild(panel);

    QTableView *table = m_ui->tblProgram;
    table->setModel(m_model);
    // A program line is typed G-code, as the console's: the keypad types.
    hotkey::KeyFilter::markTypingInput(table);
    table->horizontalHeader()->setStretchLastSection(true);
    // With auto scroll off, Qt does not scroll the table whenever the current cell changes; the
    // view decides itself when to move it.
    table->setAutoScroll(false);

    m_ui->heightmapWidget->setHeightMapDataWidget(m_ui->heightMapDataWidget);
    // In the editor, a new file is a new height map.
    connect(m_ui->heightmapWidget, &HeightmapPanel::createNewFile, this, &MainView::fileNew);
    connect(m_ui->programControlWidget, &ProgramControlPanel::fileOpenClicked, this,
        &MainView::fileOpen);
    connect(m_ui->programControlWidget, &ProgramControlPanel::fileResetClicked, this, [this] {
        resetLineStates();
        // Row 0 is named because the default, -1, stands for the next line to execute.
        selectLine(0);
    });
    connectHotkeyActions();
    connect(m_ui->macroPanel, &MacroPanel::editMacros, this, &MainView::editMacros);

    if (controller::Controller *cnc = controller()) {
        Console *console = m_ui->console;
        // One handler serves both signals: an empty text is shown as "Disconnected", while a text
        // such as "timeout" becomes "Connection error timeout".
        const auto connectionLine = [console](const QString &text) {
            console->appendLine(
                text.isEmpty() ? tr("Disconnected") : tr("Connection error ") + text);
        };
        controller::connection::Connection *link = cnc->connection.object();
        // Queued, so the line is written from the event loop and not from inside the link's own
        // emission.
        connect(link, &controller::connection::Connection::closed, this, connectionLine,
            Qt::QueuedConnection);
        connect(link, &controller::connection::Connection::openError, this, connectionLine,
            Qt::QueuedConnection);
        connect(
            cnc, &controller::Controller::reseting, this, [this] { m_safePositionAsked = false; });
        connect(cnc, &controller::Controller::floatingResponse, console, &Console::appendLine);
    }
    if (MacroManager *macros = macroManager())
        connect(macros, &MacroManager::macrosLoaded, this, &MainView::rebuildMacroShortcuts);
    initTaskList();

    if (ThemeManager *theme = ThemeManager::instance()) {
        // Finds only the buttons that exist by now, which is why it comes after the panels are
        // initialised; a button created later is not registered here.
        for (QToolButton *button : findChildren<QToolButton *>()) {
            if (!button->icon().isNull() && !m_visualizer->isViewButton(button))
                theme->registerToolButton(button);
        }
        connect(theme, &ThemeManager::updated, this, [this] {
            // Sizes first, layouts last: the layouts are then computed from the new button and
            // check box sizes.
            fitButtonsToScreen();
            m_ui->programControlWidget->fitCheckBoxWidths();
            updateLayouts();
        });
    }
    markInlineLineEdits({ table });
    // A view built after the macros were loaded would otherwise leave every
    // macro hot key dead until they load again, as after each rotation.
    rebuildMacroShortcuts();
    initProgramTable();
}

void MainView::connectHotkeyActions()
{
    hotkey::Actions *actions = hotkey::Actions::instance();
    if (!actions)
        return;
    // An action that is not defined is passed over. This view is the context of each connection,
    // so when the view is destroyed its handlers go too, and a rebuilt view does not answer a key
    // twice.
    const auto onStarted = [this, actions](hotkey::HotKeys::Action id, auto handler) {
        if (hotkey::Action *action = actions->action(id))
            connect(action, &hotkey::Action::started, this, handler);
    };
    onStarted(hotkey::HotKeys::HOTKEYS_ON_OFF, [this] {
        MainSettings *settings = mainSettings();
        // The old value is read before the switch because it also decides the focus. If the keys
        // were on, they are now off and the cursor goes to the command box for typing; if they
        // were off, the focus stays where it is.
        const bool wasOn = settings->keyboardControl.value();
        settings->keyboardControl.setValue(!wasOn);
        applyKeyboardControl();
        if (wasOn)
            m_ui->console->focusCommandBox();
        updateHotkeyIndication();
    });
    onStarted(hotkey::HotKeys::VISUALIZATION, [] {
        MainSettings *settings = mainSettings();
        settings->visualization.setValue(!settings->visualization.value());
    });
    onStarted(hotkey::HotKeys::CONSOLE, [this] { m_ui->console->toggleVisibility(); });
    onStarted(hotkey::HotKeys::GCODE_SEND,
        [this] { m_ui->programControlWidget->startWithConfirmation(); });
    onStarted(hotkey::HotKeys::GCODE_INSERT_LINE, [this] { insertLine(); });
    onStarted(hotkey::HotKeys::GCODE_DELETE_LINE, [this] { deleteLines(); });
    // The program table's menu begins with the same two actions.
    QList<QAction *> entries;
    for (hotkey::HotKeys::Action id :
        { hotkey::HotKeys::GCODE_INSERT_LINE, hotkey::HotKeys::GCODE_DELETE_LINE }) {
        if (hotkey::Action *action = actions->action(id))
            entries.append(action->createQAction(this, true));
    }
    // With no action to insert before, Qt appends the entries. They head the menu only because it
    // is still empty at this point, so other entries have to be added after this call.
    m_tableMenu->insertActions(nullptr, entries);
}

// Copies the stored setting into the hot-key actions. Code that changes keyboardControl has to
// call this and then updateHotkeyIndication, in that order.
void MainView::applyKeyboardControl()
{
    if (hotkey::Actions *actions = hotkey::Actions::instance())
        actions->setEnabled(mainSettings()->keyboardControl.value());
}

void MainView::updateHotkeyIndication()
{
    const hotkey::Actions *actions = hotkey::Actions::instance();
    // Shows what the actions report, not the setting; with no actions instance the view shows
    // keyboard control as off.
    m_visualizer->setKeyboardControl(actions && actions->isEnabled());
    m_ui->jogWidget->updateKeyboardControlMark();
}

void MainView::initTaskList()
{
    TaskListHolder *holder = taskListHolder();
    TaskListWidget *widget = taskListWidget();
    if (!holder || !widget)
        return;
    connect(holder, &TaskListHolder::newCreated, this, &MainView::attachList);
    widget->setTaskListHolder(holder);
    widget->setFileChooser([this](QWidget *parent) { return chooseProgramFiles(parent); });
    // A list created before the connection above was made sends no signal to this view, so it is
    // attached by hand.
    if (ProgramTaskList *list = holder->taskList())
        attachList(list);
}

QStringList MainView::chooseProgramFiles(QWidget *parent)
{
    // Drawings are offered only to the operator in advanced mode.
    const AdvancedMode *advanced = AdvancedMode::instance();
    return FileDialog::getOpenProgramFiles(
        parent, mainSettings(), advanced && advanced->isEnabled());
}

void MainView::rebuildMacroShortcuts()
{
    // The old set goes first, even when there is no macro manager. Without this a second run would
    // leave two shortcuts on one key, which Qt treats as ambiguous and does not activate.
    clearMacroShortcuts();
    clearMacroConnections();
    MacroManager *macros = macroManager();
    if (!macros)
        return;
    for (MacroAction *macro : macros->macros()) {
        const QString id = macro->id().toString();
        MacroPanel *panel = m_ui->macroPanel;
        if (!macro->keySequence().isEmpty()) {
            auto *shortcut
                = new QShortcut(macro->keySequence(), this, nullptr, nullptr, Qt::WindowShortcut);
            // A held key runs the macro once: a repeat would interrupt it.
            shortcut->setAutoRepeat(false);
            // The setting is read at each press, so switching keyboard control needs no rebuild.
            // The id is captured by value, which keeps the handler from touching a macro object
            // that a reload may have destroyed.
            connect(shortcut, &QShortcut::activated, panel, [panel, id] {
                if (mainSettings()->keyboardControl.value())
                    panel->executeMacro(id);
            });
            m_macroShortcuts.append(shortcut);
        }
        // This route also serves macros without a key and does not look at keyboard control.
        // Neither end is this view, so the handle is kept to cut the connection later.
        m_macroConnections.append(
            connect(macro, &MacroAction::executeMacro, panel, &MacroPanel::executeMacro));
    }
}

void MainView::clearMacroShortcuts()
{
    // Deletes at once, so this must not run from within a shortcut's own activation. The list is
    // cleared right after because its pointers are then dangling.
    qDeleteAll(m_macroShortcuts);
    m_macroShortcuts.clear();
}

void MainView::clearMacroConnections()
{
    // A handle whose macro no longer exists does no harm: disconnect then just returns false.
    for (const QMetaObject::Connection &connection : qAsConst(m_macroConnections))
        disconnect(connection);
    m_macroConnections.clear();
}

void MainView::updateState()
{
    const IMainExecutor *executor = mainExecutor();
    // A missing executor counts as idle, and below a missing program holder counts as no probe
    // program, so the panels can be refreshed before the services are there.
    const bool running = executor && executor->isExecuting();
    const ActiveProgramHolder *programs = activeProgramHolder();
    const bool probe = programs && programs->isProbeProgramActive();
    if (TaskListWidget *tasks = taskListWidget())
        tasks->setEnabled(!running);
    m_ui->heightMapDataWidget->updateState();
    m_ui->stateWidget->updateState();
    m_ui->controlWidget->updateControls();
    m_ui->jogWidget->updateState();
    m_ui->coordSystemWidget->updateControls();
    m_ui->console->updateControls();
    m_ui->overridingWidget->updateControls();
    m_ui->revolvingAxisWidget->updateState();
    m_ui->userCommandsWidget->updateControls();
    m_ui->heightmapWidget->updateControls();
    m_ui->programControlWidget->updateControls();
    // No edit trigger while anything executes, a macro included, so the operator cannot change a
    // line by typing in the table during a run.
    m_ui->tblProgram->setEditTriggers(running
            ? QAbstractItemView::NoEditTriggers
            : QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    m_ui->tblProgram->setVisible(!probe);
    updateHotkeyIndication();
}

void MainView::applySettings()
{
    m_visualizer->applySettings();
    m_ui->stateWidget->applySettings();
    m_ui->jogWidget->applySettings();
    m_ui->coordSystemWidget->applySettings();
    m_ui->macroPanel->applySettings();
    m_ui->console->applySettings();
    m_ui->overridingWidget->applySettings();
    m_ui->heightMapDataWidget->applyProbeSettings();
    m_ui->viewWidget->applySettings();
    m_ui->userCommandsWidget->applySettings();
    m_ui->revolvingAxisWidget->applySettings();
    m_ui->heightmapWidget->applySettings();
    // Comes after the panels, since new settings may change the size of what the layouts arrange.
    updateLayouts();
    applyKeyboardControl();
    updateHotkeyIndication();
}

void MainView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QWidget *window = parentWidget() ? parentWidget()->window() : this->window();
    // The native window may not exist yet. Nothing is connected then, and a later show event tries
    // again.
    QWindow *handle = window->windowHandle();
    if (!handle)
        return;
    const auto follow = [this](QScreen *screen) {
        if (!screen)
            return;
        // Unique, because the window may return to a screen it has left: going from A to B and
        // back to A still leaves one connection for A.
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, &MainView::fitButtonsToScreen,
            Qt::UniqueConnection);
        fitButtonsToScreen();
    };
    connect(handle, &QWindow::screenChanged, this, follow, Qt::UniqueConnection);
}

void MainView::fitButtonsToScreen()
{
    m_ui->stateWidget->updateButtonSizes();
    m_ui->console->fitButtonsToCommandBox();
}

void MainView::updateLayouts()
{
    for (QLayout *layout : findChildren<QLayout *>()) {
        // Activating a layout that counts as current does nothing, so it is marked stale first; it
        // is then arranged at once and not at the next turn of the event loop.
        layout->update();
        layout->activate();
    }
}

void MainView::openAxisCalibration(QWidget *window)
{
    AxisCalibration *calibration = findAxisCalibration(window);
    if (!calibration)
        return;
    auto *dialog = new frmAxis(calibration, m_ui->revolvingAxisWidget, window);
    // The dialog's open returns immediately, so the dialog cannot live on the stack. It deletes
    // itself when closed, and its connections to the calibration go with it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &frmAxis::startCalibrationTest, calibration, &AxisCalibration::testStart);
    connect(
        dialog, &frmAxis::startRecalculation, calibration, &AxisCalibration::startRecalculation);
    dialog->open();
}

void MainView::beforeConfigApply(controller::config::Config *diff)
{
    m_ui->revolvingAxisWidget->beforeConfigApply(diff);
}

void MainView::setParserStateText(const QString &text) { m_visualizer->setParserStateText(text); }

void MainView::reloadToolChangePanel() { m_ui->toolChangeWidget->reloadSettings(); }
