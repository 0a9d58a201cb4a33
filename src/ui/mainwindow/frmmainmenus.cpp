// The main window's menus: their actions, the recent files and the dialogs
// they open.

#include "frmabout.h"
#include "frmmain.h"

#include "controller/config/config.h"
#include "controller/controller.h"
#include "gcode/programdata.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/programsorchestrator.h"
#include "gcode/programs/programwithdata.h"
#include "input/hotkey/action.h"
#include "input/hotkey/actions.h"
#include "logger/views/logswidget.h"
#include "machine/aapplication.h"
#include "services/control/controlfunctions.h"
#include "settings/mainsettings.h"
#include "tasks/restoreprogramstate.h"
#include "tools/frmatc.h"
#include "ui/cncproperties/frmcncctrl.h"
#include "ui/cncproperties/frmcncproperties.h"
#include "ui/hotkeycontrol/controlattach.h"
#include "ui/mainview/mainview.h"
#include "ui/settings/frmsettings.h"
#include "ui_frmmain.h"
#include "util/lastpostable.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

namespace {

// Key of the recent menu's coalescing post channel.
constexpr quint64 recentMenuKey = 0x15104;

// The name is joined to the docs folder beside the executable when the documentation entry is
// triggered, so the file must be installed there under exactly this name.
const char *const manualName = "TolvarnCNCVarneo.pdf";

// The creator lives in a function-local static, which is built at the first call. It can therefore
// be set before any window exists, without depending on the order in which static objects of other
// sources are built.
frmMain::WindowCreator &remotesWindowCreator()
{
    static frmMain::WindowCreator creator;
    return creator;
}

} // namespace

void frmMain::initMenus()
{
    // Every source of change goes through one coalescing channel, so several changes in one turn
    // of the event loop end in one rebuild. The delay also matters for deletion:
    // rebuildRecentMenu() deletes the entries, and running it directly from a change made while an
    // entry's triggered signal is still being delivered would delete the sender.
    const auto scheduleRebuild = [this] {
        LastPostable::get(recentMenuKey, this)->post([this] {
            rebuildRecentMenu();
            scheduleControlsUpdate();
        });
    };
    connect(m_settings->recentFileList.events(), &AttrEvents::changed, this, scheduleRebuild);
    connect(m_settings->recentHeightmaps.events(), &AttrEvents::changed, this, scheduleRebuild);
    // Probe mode decides which of the two recent lists the menu shows, so a switch needs a rebuild
    // although neither list has changed.
    if (auto *events = qobject_cast<ActiveProgramEvents *>(m_activeProgramHolder->events()))
        connect(events, &ActiveProgramEvents::probeModeChanged, this, scheduleRebuild);
    if (const AApplication *application = AApplication::instance()) {
        if (ProgramsOrchestrator *orchestrator = application->programsOrchestrator()) {
            connect(orchestrator, &ProgramsOrchestrator::useHeightMapChanged, this,
                &frmMain::updateTransformedSaveAction);
        }
    }
    // The first fill takes the same posted way, so the entries appear once the event loop runs and
    // not yet when this method returns.
    scheduleRebuild();
}

void frmMain::bindHotKeys()
{
    hotkey::Actions *actions = hotkey::Actions::instance();
    if (!actions)
        return;
    // The actions are initialised for this window before the control functions and the menu
    // entries are attached to them.
    actions->init(this);
    hotkey::ControlAttach(actions).attach(m_controlFunctions, m_settings);
    const std::pair<hotkey::HotKeys::Action, QAction *> bound[] = {
        { hotkey::HotKeys::CONSOLE, ui->actionConsole },
        { hotkey::HotKeys::LEFT_PANEL, ui->actionLeftPanel },
        { hotkey::HotKeys::VISUALIZATION, ui->actionVisualization },
    };
    for (const auto &[id, menuAction] : bound) {
        // An id without a hot key action is skipped, and the remaining menu entries are still
        // bound.
        if (hotkey::Action *action = actions->action(id))
            action->associate(menuAction);
    }
}

// The entry is visible only while the orchestrator reports the height map in use. Without an
// application or an orchestrator it is hidden.
void frmMain::updateTransformedSaveAction()
{
    const AApplication *application = AApplication::instance();
    const ProgramsOrchestrator *orchestrator
        = application ? application->programsOrchestrator() : nullptr;
    ui->actFileSaveTransformedAs->setVisible(orchestrator && orchestrator->useHeightMap());
}

void frmMain::rebuildRecentMenu()
{
    QMenu *menu = ui->mnuRecent;
    // The loop runs over the copy of the list that actions() returns, so removing entries from the
    // menu does not disturb it. The first action without text ends it; that is the separator, and
    // what stands below it stays.
    for (QAction *entry : menu->actions()) {
        if (entry->text().isEmpty())
            break;
        menu->removeAction(entry);
        // removeAction() only takes the entry out of the menu. Its parent is the window, so
        // without the delete old entries would pile up until the window closes.
        delete entry;
    }
    const bool probe = m_activeProgramHolder->isProbeProgramActive();
    for (const QString &path : m_settings->recentFiles(probe)) {
        auto *entry = new QAction(path, this);
        connect(entry, &QAction::triggered, this, &frmMain::openRecentFile);
        // Each entry goes in front of the present first one, which turns the order round: a stored
        // list of A, B, C is shown as C, B, A. In an empty menu the null position makes
        // insertAction() append.
        const QList<QAction *> entries = menu->actions();
        menu->insertAction(entries.isEmpty() ? nullptr : entries.constFirst(), entry);
    }
}

// The path is read back from the text of the action that sent the signal, so the entry's text must
// remain the plain path. Called other than through a signal, sender() is null and nothing opens.
void frmMain::openRecentFile()
{
    auto *entry = qobject_cast<QAction *>(sender());
    if (entry && m_mainView)
        m_mainView->openRecentFile(entry->text());
}

void frmMain::on_actFileExit_triggered() { close(); }

// From the menu the dialog opens on its first page, not on the macros.
void frmMain::on_actServiceSettings_triggered() { newSettingsDialog()->open(); }

void frmMain::on_actFileOpen_triggered()
{
    if (m_mainView)
        m_mainView->fileOpen();
}

void frmMain::on_actFileNew_triggered()
{
    if (m_mainView)
        m_mainView->fileNew();
}

void frmMain::on_actFileSaveAs_triggered()
{
    if (m_mainView)
        m_mainView->fileSaveAs();
}

void frmMain::on_actFileSave_triggered()
{
    if (m_mainView)
        m_mainView->fileSave();
}

void frmMain::on_actFileSaveTransformedAs_triggered()
{
    const QString fileName = QFileDialog::getSaveFileName(this, tr("Save file as"),
        m_settings->lastFolderPath(QString()),
        tr("G-Code files (*.gcode *.nc *.ncc *.cnc *.ngc *.tap *.txt)"));
    // A cancelled dialog returns an empty name.
    if (fileName.isEmpty() || !m_mainProgram)
        return;
    if (auto *data = dynamic_cast<ProgramData *>(m_mainProgram->data()))
        data->save(fileName);
}

void frmMain::on_actAbout_triggered()
{
    // open() returns at once, so the dialog has to live on the heap and delete itself when it
    // closes.
    auto *about = new frmAbout(this);
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->open();
}

void frmMain::on_actRecentClear_triggered()
{
    // Only the list that the menu shows at present is cleared. The change signal wired in
    // initMenus() then empties the menu.
    const bool probe = m_activeProgramHolder->isProbeProgramActive();
    // Setting an empty list to empty signals nothing.
    (probe ? m_settings->recentHeightmaps : m_settings->recentFileList).setValue(QStringList());
}

void frmMain::on_actProgramRestore_triggered() { m_restoreState->askRestore(); }

void frmMain::on_actionAxis_Calibration_triggered()
{
    if (m_mainView)
        m_mainView->openAxisCalibration(this);
}

void frmMain::on_actionCNC_Controller_triggered()
{
    if (const controller::CncInfo *info = MainProviderInheritable::cncInfo())
        frmCncCtrl::showControllerInfo(this, *info);
}

void frmMain::on_action_Properties_triggered()
{
    auto *dialog = new frmCncProperties(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (m_mainView) {
        // The connection is made anew for each dialog and ends with it. Without a main view the
        // dialog still opens.
        connect(dialog, &frmCncProperties::beforeApply, m_mainView, &MainView::beforeConfigApply);
    }
    // Modality has to be set before show(), because changing it on a visible window has no effect.
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
}

void frmMain::on_action_Hot_keys_triggered()
{
    if (hotkey::Actions *actions = hotkey::Actions::instance())
        actions->openEditor(this);
}

void frmMain::on_actionDocumentation_triggered()
{
    const QString path
        = QStringLiteral("%1/docs/%2")
              .arg(QCoreApplication::applicationDirPath(), QLatin1String(manualName));
    // canonicalFilePath() is empty for a file that does not exist, so it serves as the existence
    // test as well as resolving links and relative parts.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    qDebug() << "Try to open file" << path;
    if (canonical.isEmpty()) {
        QMessageBox::critical(
            this, windowTitle(), tr("Documentation file is not found: %1.").arg(path));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(canonical))) {
        QMessageBox::critical(
            this, windowTitle(), tr("Cannot open documentation file %1.").arg(canonical));
    }
}

void frmMain::on_actionATC_triggered()
{
    auto *dialog = new frmAtc(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (m_mainView) {
        // Lets the view reload its tool change panel while the dialog is still open, each time the
        // dialog signals a change.
        connect(dialog, &frmAtc::updateToolChangeSettings, m_mainView,
            &MainView::reloadToolChangePanel);
    }
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
}

void frmMain::on_actionJournal_triggered() { m_logsWidget->setVisible(!m_logsWidget->isVisible()); }

void frmMain::setRemotesWindowCreator(WindowCreator creator)
{
    remotesWindowCreator() = std::move(creator);
}

void frmMain::on_actionRemotes_and_joysticks_triggered()
{
    // The creator is looked up at every trigger, so one set later takes effect at the next click.
    const WindowCreator &creator = remotesWindowCreator();
    if (!creator)
        return;
    // The result is used without a test, so a creator must return a window. Each trigger makes a
    // new one, which deletes itself on closing.
    QWidget *window = creator(this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}
