// The main view's file operations and the guards that keep the operator's
// edits from being lost.

#include "mainview.h"

#include "controller/connection/connection.h"
#include "controller/connection/connectionimpl.h"
#include "controller/controller.h"
#include "controller/executors/machinestop.h"
#include "controller/isendqueue.h"
#include "controller/realtimebytes.h"
#include "gcode/bounds.h"
#include "gcode/programdata.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/probeprogram.h"
#include "gcode/programs/programsorchestrator.h"
#include "gcode/programs/programwithdata.h"
#include "gui/filedialog.h"
#include "gui/nonmodaldialogs.h"
#include "machine/aapplication.h"
#include "machine/heightmapdata.h"
#include "machine/heightmapprobeprogram.h"
#include "machine/imainexecutor.h"
#include "settings/mainsettings.h"
#include "tasks/programtask.h"
#include "tasks/programtasklist.h"
#include "tasks/taskdeleteevent.h"
#include "tasks/tasklistholder.h"
#include "tasks/ui/tasklistwidget.h"
#include "ui/panels/heightmapdatawidget.h"
#include "ui/panels/heightmappanel.h"
#include "util/datalocation.h"
#include "util/inplacefilter.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

// The longest the exit waits for the link to close, beyond the stop itself.
constexpr int closeWaitMarginMs = 1000;

QString gcodeFilter()
{
    return MainView::tr("G-Code files (*.gcode *.nc *.ncc *.cnc *.ngc *.tap *.txt)");
}

// Gives null for an object that is not a ProgramWithData and also for data of another kind, so
// callers need a single test. The data still belongs to the program.
ProgramData *programDataOf(const QObject *program)
{
    const auto *withData = qobject_cast<const ProgramWithData *>(program);
    return withData ? dynamic_cast<ProgramData *>(withData->data()) : nullptr;
}

// Looks at the probe program whether or not it is the active one, which lets fileNew clear the map
// in either mode. The pointer refers into the probe program and is valid only as long as that
// lives.
HeightMapData *heightMapOf(ActiveProgramHolder *holder)
{
    auto *probe = holder ? dynamic_cast<HeightMapProbeProgram *>(holder->probeProgram()) : nullptr;
    return probe ? &probe->heightMapData() : nullptr;
}

bool isProbeMode(const ActiveProgramHolder *holder)
{
    return holder && holder->isProbeProgramActive();
}

} // namespace

ProgramWithData *MainView::activeProgram() const
{
    const ActiveProgramHolder *holder = activeProgramHolder();
    return holder ? holder->activeProgram() : nullptr;
}

bool MainView::checkSaveChanges(QObject *program)
{
    if (!program)
        program = activeProgram();
    // Two cases pass without a question: no program at all, and a program whose removal the
    // operator has already answered for in attachList, which sets this property.
    if (!program || program->property("skip_save_changes").toBool())
        return true;
    // Comes before the data test because a height map has its own question.
    if (auto *probe = qobject_cast<ProbeProgram *>(program))
        return HeightmapPanel::askToSaveHeightMap(this, probe);
    ProgramData *data = programDataOf(program);
    if (!data || data->isContentSaved())
        return true;
    const QString suffix = QFileInfo(data->fileName()).suffix();
    QMessageBox box(QMessageBox::Warning, window()->windowTitle(),
        tr("G-code program file was changed. Save?"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setDefaultButton(QMessageBox::NoButton);
    // Escape and closing the box count as Cancel.
    box.setEscapeButton(QMessageBox::Cancel);
    const int answer = box.exec();
    // No lets the caller go on with the edits unsaved. Cancel makes it stop, and after Yes the
    // result of the save decides.
    if (answer == QMessageBox::No)
        return true;
    if (answer != QMessageBox::Yes)
        return false;
    // A program converted from a drawing never overwrites the drawing,
    // whatever the letter case of its name; a save that did not happen keeps
    // the edits where they are, as Cancel does.
    if (suffix.compare(QLatin1String("dxf"), Qt::CaseInsensitive) == 0)
        return saveProgramAs(program);
    return saveProgram(program);
}

bool MainView::checkSaveChanges(AProgramData *data)
{
    auto *programData = dynamic_cast<ProgramData *>(data);
    // The test for a program matters: a null passed on to the other overload would mean the active
    // program, and the operator would be asked about the wrong file.
    return !programData || !programData->program() || checkSaveChanges(programData->program());
}

bool MainView::checkAllSaveChanges()
{
    const ActiveProgramHolder *holder = activeProgramHolder();
    if (!holder)
        return true;
    // The questions come one after another, so files saved before a Cancel stay written.
    for (ProgramWithData *program : holder->loadedPrograms()) {
        if (!checkSaveChanges(program))
            return false;
    }
    return true;
}

bool MainView::saveProgram(QObject *program)
{
    if (auto *probe = qobject_cast<ProbeProgram *>(program))
        return HeightmapPanel::saveHeightMap(this, probe);
    ProgramData *data = programDataOf(program);
    if (!data)
        return false;
    // A new program has no file yet, so a plain save has to ask for a name first.
    if (data->fileName().isEmpty())
        return saveProgramAs(program);
    if (data->save(data->fileName()))
        return true;
    warnNotSaved(data->fileName());
    return false;
}

bool MainView::saveProgramAs(QObject *program)
{
    if (auto *probe = qobject_cast<ProbeProgram *>(program))
        return HeightmapPanel::saveHeightMapAs(this, probe);
    ProgramData *data = programDataOf(program);
    if (!data)
        return false;
    MainSettings *settings = mainSettings();
    const QString fileName = QFileDialog::getSaveFileName(
        this, tr("Save file as"), settings->lastFolderPath(data->fileName()), gcodeFilter());
    // An empty name means the dialog was cancelled. That is no error, so it gives false without
    // the warning a failed write brings.
    if (fileName.isEmpty())
        return false;
    if (!data->save(fileName)) {
        warnNotSaved(fileName);
        return false;
    }
    // Recorded only after the write succeeded, so the recent list does not gain a file that was
    // never written.
    settings->addRecentFile(fileName);
    return true;
}

void MainView::warnNotSaved(const QString &fileName)
{
    showWarningMessage(window(), window()->windowTitle(),
        tr("The file %1 could not be written. The program is not saved.")
            .arg(QDir::toNativeSeparators(fileName)));
}

// Works without an active program: the casts of null give null and saveProgram returns false. The
// result can be dropped, since a failed G-code write has already been reported.
void MainView::fileSave() { saveProgram(activeProgram()); }

void MainView::fileSaveAs() { saveProgramAs(activeProgram()); }

void MainView::fileNew()
{
    // The cast picks the QObject overload, because a bare nullptr would fit both; null there means
    // the active program.
    if (!checkSaveChanges(static_cast<QObject *>(nullptr)))
        return;
    ActiveProgramHolder *holder = activeProgramHolder();
    HeightMapData *heightMap = heightMapOf(holder);
    // In probe mode only the map is replaced and the G-code program stays as it is.
    if (isProbeMode(holder)) {
        if (heightMap)
            heightMap->newMap();
        return;
    }
    // Use of the height map is switched off before the map is cleared. The other order would leave
    // a moment in which it is in use without data.
    if (const AApplication *application = AApplication::instance()) {
        if (ProgramsOrchestrator *orchestrator = application->programsOrchestrator())
            orchestrator->setUseHeightMap(false);
    }
    if (heightMap)
        heightMap->clear();
    if (ProgramData *data = programDataOf(activeProgram()))
        data->clear();
}

void MainView::fileOpen()
{
    if (!checkSaveChanges(static_cast<QObject *>(nullptr)))
        return;
    MainSettings *settings = mainSettings();
    if (isProbeMode(activeProgramHolder())) {
        const QString fileName = QFileDialog::getOpenFileName(
            this, tr("Open"), settings->lastFolder.value(), tr("Heightmap files (*.map)"));
        // A map that could not be read is not offered again.
        if (!fileName.isEmpty() && m_ui->heightMapDataWidget->loadFile(fileName))
            HeightmapPanel::addRecentHeightMapFile(fileName);
        return;
    }
    // The question box is gone before the dialog opens.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const QStringList names = chooseProgramFiles(this);
    for (const QString &name : names)
        settings->addRecentFile(name);
    // A cancelled dialog has to leave the present program alone, so its data is cleared only after
    // this test.
    if (names.isEmpty())
        return;
    if (ProgramData *data = programDataOf(activeProgram()))
        data->clear();
    if (ProgramTaskList *list = taskListHolder() ? taskListHolder()->taskList() : nullptr)
        list->addTasks(names, false);
}

void MainView::openRecentFile(const QString &fileName)
{
    if (!checkSaveChanges(static_cast<QObject *>(nullptr)))
        return;
    if (isProbeMode(activeProgramHolder())) {
        m_ui->heightMapDataWidget->loadFile(fileName);
        return;
    }
    if (ProgramTaskList *list = taskListHolder() ? taskListHolder()->taskList() : nullptr)
        list->openFile(fileName);
}

void MainView::dragEnterEvent(QDragEnterEvent *event)
{
    // Qt sends no drop to a widget that did not accept the drag, so this test guards dropEvent
    // too.
    const IMainExecutor *executor = mainExecutor();
    if (executor && executor->isExecutingProgram())
        return;
    const bool probe = isProbeMode(activeProgramHolder());
    const QMimeData *mime = event->mimeData();
    bool accept = !probe && mime->hasFormat(QStringLiteral("text/plain"));
    // Exactly one file passes this test: two dragged files give a size of 2 and are refused by it.
    // A URL that is not a local file gives an empty name, which is then judged like any other.
    if (!accept && mime->hasFormat(QStringLiteral("text/uri-list")) && mime->urls().size() == 1) {
        const QString name = mime->urls().constFirst().toLocalFile();
        accept = probe ? isHeightMapFile(name) : isGCodeFile(name);
    }
    if (accept)
        event->acceptProposedAction();
}

void MainView::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    const QString name = urls.isEmpty() ? QString() : urls.constFirst().toLocalFile();
    if (!checkSaveChanges(static_cast<QObject *>(nullptr)) || name.isEmpty())
        return;
    MainSettings *settings = mainSettings();
    if (isProbeMode(activeProgramHolder())) {
        // Only a map that was read is recorded and corrects the programs.
        if (m_ui->heightMapDataWidget->loadFile(name)) {
            HeightmapPanel::addRecentHeightMapFile(name);
            HeightmapPanel::setProgramsHeightMapFile(name);
        }
        return;
    }
    // Unlike fileOpen, a drop does not clear the active program's data; it only adds a task.
    settings->addRecentFile(name);
    if (ProgramTaskList *list = taskListHolder() ? taskListHolder()->taskList() : nullptr)
        list->createTask(name, -1);
}

void MainView::attachList(ProgramTaskList *list)
{
    if (!list)
        return;
    // Watching starts before the load, so the data is already followed when it is unloaded again.
    connect(list, &ProgramTaskList::taskAboutToLoad, this, &MainView::watchProgramData);
    InplaceFilter::create(list)->setFilter(
        [this](QEvent *event) {
            // The cast holds because the filter is installed for this one event type; adding
            // another type to the list below would break it.
            auto *request = static_cast<TaskDeleteEvent *>(event);
            ProgramTask *task = request->task();
            QObject *program = request->program();
            // Cancel, or a save that failed, leaves the task in place. Otherwise the program is
            // marked, the task is told to go after its unload, and the unloadStart handler of
            // watchProgramData finds the mark and stays silent.
            if (task && program && checkSaveChanges(program)) {
                // The unload that follows does not ask again.
                program->setProperty("skip_save_changes", true);
                task->deleteAfterUnload();
            }
            // The request is consumed whatever the answer was, so a refusal ends it here.
            return true;
        },
        { TaskDeleteEvent::type() });
}

void MainView::watchProgramData(ProgramTask *task)
{
    AProgramData *data = task ? task->programData() : nullptr;
    if (!data)
        return;
    // A task can be loaded more than once. Dropping the earlier connections first keeps one unload
    // from asking the same question twice.
    disconnect(data, nullptr, this, nullptr);
    // Asked at the start of the unload, ahead of the dataUnload signal that ends the watch.
    connect(data, &AProgramData::unloadStart, this, [this, data] { checkSaveChanges(data); });
    // Removes both connections, its own included, which Qt allows from within a slot. The data is
    // watched again when its task is next about to load.
    connect(data, &AProgramData::dataUnload, this,
        [this, data] { disconnect(data, nullptr, this, nullptr); });
}

void MainView::handleClose(QCloseEvent *event, bool unattended)
{
    IMainExecutor *executor = mainExecutor();
    if (unattended) {
        // Written before the stop, which may take a while: the edits are on disk even if the
        // process is ended during that wait.
        keepEditsAside();
    } else {
        // Both questions come before anything is stopped, so a refusal leaves the run and the link
        // untouched.
        if (!checkAllSaveChanges()) {
            event->ignore();
            return;
        }
        // A macro moves the machine as a program does.
        if (executor && executor->isExecuting()) {
            QMessageBox box(QMessageBox::Warning, window()->windowTitle(),
                tr("File sending in progress. Terminate and exit?"),
                QMessageBox::Yes | QMessageBox::No, this);
            box.setDefaultButton(QMessageBox::NoButton);
            if (box.exec() != QMessageBox::Yes) {
                event->ignore();
                return;
            }
        }
    }
    // Unattended, the returned text is dropped, as no box may be opened; a stop that did not
    // complete in time is still logged by the call itself.
    const QString warning = stopAndDisconnect();
    // Asked only once the machine has stopped.
    if (!unattended) {
        if (!warning.isEmpty())
            QMessageBox::warning(this, window()->windowTitle(), warning);
        if (TaskListWidget *tasks = taskListWidget())
            tasks->offerSaveOnExit();
    }
    event->accept();
}

QString MainView::stopStateUnknownText(const QByteArray &sent, const QString &seen)
{
    // An empty status means the controller fell silent. With a status of "Run" and the bytes 0x21
    // 0x18 sent, the second text says that the last report showed Run and ends with "It sent 0x21
    // 0x18." Passing both values to one arg call keeps a percent sign in the status from being
    // taken for a placeholder.
    QString text = seen.isEmpty()
        ? tr("The controller stopped reporting: the station did not see the machine at rest. "
             "It sent %1.")
              .arg(realtimeBytesText(sent))
        : tr("The station did not see the machine at rest: the last status report showed it "
             "%1 when the stop's wait ended. It sent %2.")
              .arg(seen, realtimeBytesText(sent));
    // The door's hold lasts until a cycle start or a reset, which never came.
    if (sent.contains(controller::realtime::safetyDoor)
        && !sent.contains(controller::realtime::softReset))
        text += QLatin1Char(' ')
            + tr("The safety door (0x84) makes the controller brake on its own settings and "
                 "switch the spindle and the coolant off once the machine stands; the machine "
                 "was left in that hold.");
    return text + QLatin1Char(' ') + tr("Check the machine.");
}

QString MainView::homingCutText()
{
    return tr("The machine was homing when it was stopped: the station sent the soft reset "
              "(0x18), which cut the homing cycle. The machine is not homed; home it again.");
}

QString MainView::realtimeBytesText(const QByteArray &bytes)
{
    QStringList texts;
    // The step through uchar matters where char is signed: the byte 0x84 is -124 there and would
    // print as 0xffffff84. The width of 2 pads small values, so 5 becomes 0x05.
    for (const char byte : bytes)
        texts << QStringLiteral("0x%1").arg(uint(uchar(byte)), 2, 16, QLatin1Char('0'));
    return texts.join(QLatin1Char(' '));
}

QString MainView::toolOnAfterStopText()
{
    return tr("The spindle or the coolant was still on after the stop: the station sent the stop "
              "byte again, and a soft reset if it stayed on. Check the machine.");
}

// The one way out: the queue cleared and held, what runs ended, a running
// machine stopped, then the link closed once the machine is seen at rest. The
// window waits for it here, without input, at most a little longer than the
// stop and the close may take. What the operator must know of the machine
// when the stop did not leave it at rest with its tool off, else empty.
QString MainView::stopAndDisconnect()
{
    const QString stillMoving = tr("The machine was still moving when the station closed the "
                                   "link to the controller. Check the machine.");
    controller::connection::Connection *link = connection();
    // The stop's callback may arrive after this function has given up and returned. It therefore
    // shares ownership of the flag, which it always writes, and holds the loop only weakly, so a
    // late call finds no loop to quit.
    const auto loop = std::make_shared<QEventLoop>();
    const auto stopped = std::make_shared<bool>(false);
    QString warning;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, loop.get(), &QEventLoop::quit);
    // These handlers write to the local warning by reference, so their handles are collected to
    // cut them before it goes out of scope.
    QList<QMetaObject::Connection> findings;
    if (controller::Controller *cnc = controller()) {
        findings << connect(cnc, &controller::Controller::stillMovingAfterStop, loop.get(),
            [&warning, stillMoving] { warning = stillMoving; });
        findings << connect(cnc, &controller::Controller::stopStateUnknown, loop.get(),
            [&warning](const QByteArray &sent, const QString &seen) {
                warning = stopStateUnknownText(sent, seen);
            });
        findings << connect(cnc, &controller::Controller::homingCut, loop.get(),
            [&warning] { warning = homingCutText(); });
        findings << connect(cnc, &controller::Controller::toolOnAfterStop, loop.get(), [&warning] {
            // The mildest finding: it does not replace another text, while the three above
            // overwrite whatever is there. A cut homing cycle followed by a tool left on still
            // reports the homing.
            if (warning.isEmpty())
                warning = toolOnAfterStopText();
        });
    }
    if (IMainExecutor *executor = mainExecutor()) {
        executor->stopForExit([stopped, done = std::weak_ptr<QEventLoop>(loop)] {
            *stopped = true;
            if (const std::shared_ptr<QEventLoop> waiting = done.lock())
                waiting->quit();
        });
    } else {
        *stopped = true;
    }
    // The callback may already have run inside stopForExit, or there was no executor. A quit
    // before exec is forgotten by the loop, so without this test the window would wait until the
    // time limit.
    if (!*stopped) {
        // If the longest stop were 5000 ms, the wait would end after 6000 ms at the latest.
        limit.start(controller::longestStopMs(config()) + closeWaitMarginMs);
        // Signals and timers still run here, which the stop depends on; clicks and keys are held
        // back until the wait is over.
        loop->exec(QEventLoop::ExcludeUserInputEvents);
        // The loop also ends on the time limit, and only the flag tells the two apart. A finding
        // the controller has already reported is more exact than the general text, so it is kept.
        if (!*stopped) {
            qWarning() << "[app]"
                       << "The machine's stop did not complete before the exit";
            if (warning.isEmpty())
                warning = stillMoving;
        }
    }
    // From here the warning is settled: nothing that happens while the link closes can change it.
    for (const QMetaObject::Connection &finding : qAsConst(findings))
        disconnect(finding);
    if (link && link->isOpen()) {
        connect(link, &controller::connection::Connection::closed, loop.get(), &QEventLoop::quit);
        link->close();
        // Starting the timer again discards what was left of the stop's time, so the close gets
        // its full allowance even when the stop ended early.
        limit.start(
            controller::connection::ConnectionImpl::closeDrainTimeoutMs + closeWaitMarginMs);
        loop->exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (controller::ISendQueue *queue = sendQueue())
        queue->remove(true, nullptr);
    return warning;
}

void MainView::keepEditsAside()
{
    const ActiveProgramHolder *holder = activeProgramHolder();
    if (!holder)
        return;
    for (ProgramWithData *program : holder->loadedPrograms()) {
        // Only G-code is kept aside: a probe program gives null here and is skipped.
        ProgramData *data
            = qobject_cast<ProbeProgram *>(program) ? nullptr : programDataOf(program);
        if (!data || data->isContentSaved())
            continue;
        const QString own = data->fileName();
        const QString aside
            = (own.isEmpty() ? dataLocation() + QStringLiteral("/untitled.nc") : own)
            + QStringLiteral(".unsaved");
        // A failed write is logged and the loop goes on, so one unwritable folder does not cost
        // the other programs their copies.
        if (data->save(aside))
            qWarning().noquote() << "[app]"
                                 << "Unsaved edits of"
                                 << (own.isEmpty() ? QStringLiteral("a new program") : own)
                                 << "kept in" << aside;
        else
            qCritical().noquote() << "[app]"
                                  << "Unsaved edits of"
                                  << (own.isEmpty() ? QStringLiteral("a new program") : own)
                                  << "could not be kept in" << aside;
    }
}
