/*
 * Remembers, for each connection, how far a program run has come, and starts it again after an
 * interruption. While a run is tracked, a timer refreshes the record of the current connection and
 * hands changed records to a writer thread; the end of the run writes them at once. On the next
 * start the file is loaded, askRestore offers the remembered run, and restore rebuilds its task
 * list, marks the run tokens and asks for execution. RestoreExecutable later reads the state back
 * from the program's token through stateOf. The connection name selects the record, so it must be
 * set before any of this.
 */
#include "tasks/restoreprogramstate.h"

#include "controller/cncdataprovider.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/coordinatesystem.h"
#include "controller/machineposition.h"
#include "controller/status/cncstatus.h"
#include "controller/tool.h"
#include "gcode/programs/programexecutionstate.h"
#include "gcode/programs/programsorchestrator.h"
#include "gui/nonmodaldialogs.h"
#include "settings/database/tasklistsettings.h"
#include "settings/mainsettings.h"
#include "settings/settings.h"
#include "tasks/programtask.h"
#include "tasks/programtasklist.h"
#include "tasks/startlinesetup.h"
#include "tasks/tasklistholder.h"
#include "tasks/taskprogram.h"
#include "tasks/taskprogrambase.h"
#include "util/datalocation.h"
#include "util/executable.h"
#include "util/fuzzycompare.h"
#include "util/latestjobthread.h"

#include <QDebug>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>

namespace {

// Dynamic properties on the run token of an executable. The marks sit on that object and not on
// the program, so they are found only through the token they were set on.
const char *const restoredProperty = "restored";
const char *const stateDataProperty = "state_data";
const char *const savedListProperty = "saved_list_filename";

// Shared by writeStates and load. A key renamed here is no longer found in existing files, whose
// values then read as the defaults given in load.
const QString fileKey = QStringLiteral("gcodeProgramFile");
const QString lastLineKey = QStringLiteral("gcodeProgramLastLine");
const QString bufSizeKey = QStringLiteral("gcodeProgramBufSize");
const QString modeKey = QStringLiteral("gcodeProgramMode");
const QString wcoXKey = QStringLiteral("gcodeProgramValueWcoX");
const QString wcoYKey = QStringLiteral("gcodeProgramValueWcoY");
const QString wcoZKey = QStringLiteral("gcodeProgramValueWcoZ");
const QString wcoAKey = QStringLiteral("gcodeProgramValueWcoA");
const QString coordSystemKey = QStringLiteral("gcodeProgramCoordSystem");
const QString timeSpentKey = QStringLiteral("gcodeProgramTimeSpent");
const QString statusKey = QStringLiteral("gcodeProgramStatus");
const QString tasklistKey = QStringLiteral("gcodeProgramTasklist");
const QString standaloneKey = QStringLiteral("gcodeProgramStandaloneRun");
const QString tasklistIndexKey = QStringLiteral("gcodeProgramTasklistIndex");
const QString tasksSpentTimeKey = QStringLiteral("gcodeProgramTasksSpentTime");
const QString enableStatesKey = QStringLiteral("gcodeProgramTasklistEnableStates");
const QString toolNumberKey = QStringLiteral("gcodeProgramToolNumber");
const QString cloneStepKey = QStringLiteral("gcodeProgramCloneCurrentStep");
const QString useHeightMapKey = QStringLiteral("gcodeProgramUseHeightMap");
const QString heightMapFileKey = QStringLiteral("gcodeProgramHeightMapFile");
const QString retractHeightKey = QStringLiteral("gcodeProgramRetractHeight");

// Without a folder the bare name is used, which makes the path relative to the working directory.
QString pathIn(const QString &folder, const QString &name)
{
    return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}

const QObject *tokenOf(const Executable *executable)
{
    return executable ? executable->runToken() : nullptr;
}

const int metaTypeId = qRegisterMetaType<ProgramState>("ProgramState");

// Larger offsets are no machine's: a value such as 1e300 would make a G10
// line of hundreds of digits.
constexpr double largestOffset = 1e6;

// The shortest decimal that reads back as the same float: the controller's
// own text of a reported offset, such as -1234.567.
double decimalOf(float value)
{
    for (int digits = 1; digits < 9; ++digits) {
        const double candidate = QByteArray::number(double(value), 'g', digits).toDouble();
        if (float(candidate) == value)
            return candidate;
    }
    return double(value);
}

// Case does not matter, so "g54" is accepted like "G54". The visit of the types cannot be left
// early, which is why the result is gathered over all of them.
bool isCoordinateSystemName(const QString &text)
{
    bool known = false;
    controller::CoordinateSystem::forEachType([&](controller::CoordinateSystem::Type type, int) {
        known = known
            || controller::CoordinateSystem::typeName(type).compare(text, Qt::CaseInsensitive) == 0;
    });
    return known;
}

using States = QMap<QString, ProgramState>;

// Replaces the whole file, so the record of a forgotten connection vanishes with the next write.
// It may run on the writer's thread and therefore works only on what it is given, not on the
// object's members.
void writeStates(const QString &path, const States &states)
{
    Settings file(path);
    file.clear();
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        const ProgramState &s = it.value();
        file.beginGroup(RestoreProgramState::groupOf(it.key()));
        file.setValue(fileKey, s.fileName);
        file.setValue(lastLineKey, s.lastLine);
        file.setValue(bufSizeKey, s.bufSize);
        file.setValue(modeKey, s.mode);
        file.setValue(wcoXKey, s.workOffset[0]);
        file.setValue(wcoYKey, s.workOffset[1]);
        file.setValue(wcoZKey, s.workOffset[2]);
        file.setValue(wcoAKey, s.workOffset[3]);
        file.setValue(coordSystemKey, s.coordSystem);
        file.setValue(timeSpentKey, s.timeSpent);
        file.setValue(statusKey, s.status);
        file.setValue(tasklistKey, s.tasklist);
        file.setValue(standaloneKey, s.standaloneRun);
        file.setValue(tasklistIndexKey, s.tasklistIndex);
        file.setValue(tasksSpentTimeKey, s.tasksSpentTime);
        file.setValue(enableStatesKey, s.tasklistEnableStates);
        file.setValue(toolNumberKey, s.toolNumber);
        file.setValue(cloneStepKey, s.cloneCurrentStep);
        file.setValue(useHeightMapKey, s.useHeightMap);
        file.setValue(heightMapFileKey, s.heightMapFile);
        // The key is left out without a height, and load takes a missing key for none. Writing 0
        // instead would read back as a real height.
        if (s.retractHeight)
            file.setValue(retractHeightKey, *s.retractHeight);
        file.endGroup();
    }
}

} // namespace

const QString RestoreProgramState::inProgressStatus = QStringLiteral("inProgress");
const QString RestoreProgramState::pausedStatus = QStringLiteral("paused");
const QString RestoreProgramState::terminatedRememberedStatus
    = QStringLiteral("terminatedRemembered");
const QString RestoreProgramState::completedStatus = QStringLiteral("completed");

// Decides whether anything is written at all: save and onSaveTick skip the file while the records
// equal those last written. A new field must be compared here too, or a change in it alone would
// not reach the file. The offsets are compared with a tolerance.
bool ProgramState::operator==(const ProgramState &other) const
{
    for (int i = 0; i < 4; ++i) {
        if (!fuzzyCompare(workOffset[i], other.workOffset[i]))
            return false;
    }
    return fileName == other.fileName && lastLine == other.lastLine && mode == other.mode
        && bufSize == other.bufSize && coordSystem == other.coordSystem
        && timeSpent == other.timeSpent && tasksSpentTime == other.tasksSpentTime
        && status == other.status && tasklist == other.tasklist
        && tasklistIndex == other.tasklistIndex
        && tasklistEnableStates == other.tasklistEnableStates && toolNumber == other.toolNumber
        && standaloneRun == other.standaloneRun && cloneCurrentStep == other.cloneCurrentStep
        && useHeightMap == other.useHeightMap && heightMapFile == other.heightMapFile
        && retractHeight == other.retractHeight;
}

// Returns the reason why the state must not be used, or an empty text when it may be. It is asked
// when the file is loaded and again before commands are built from the state.
QString ProgramState::refusal() const
{
    // Sent as a line of its own: a line break or a "$" command must not pass.
    if (!coordSystem.isEmpty() && !isCoordinateSystemName(coordSystem))
        return QStringLiteral("the coordinate system \"%1\" is none of G54 to G59.2")
            .arg(coordSystem.left(40));
    // The limit itself is refused: 999999.9 passes, 1000000 does not, in either direction. NaN and
    // the infinities need the separate test, because a NaN is not greater than or equal to
    // anything.
    for (const double value : workOffset) {
        if (!std::isfinite(value) || std::abs(value) >= largestOffset)
            return QStringLiteral("the work offset %1 is no usable number").arg(value);
    }
    return QString();
}

namespace {

// The characters a connection name may hold that a group name must not: the
// separator of nested groups (either way round) and the escape itself.
struct Escape
{
    QChar character;
    QLatin1String code;
};
// The escape character is in the list itself. Otherwise a connection whose real name contains
// "%2F" would come back with a slash.
const Escape groupEscapes[] = { { QLatin1Char('%'), QLatin1String("25") },
    { QLatin1Char('/'), QLatin1String("2F") }, { QLatin1Char('\\'), QLatin1String("5C") } };

} // namespace

// Makes a flat group name: "/dev/ttyUSB0" becomes "%2Fdev%2FttyUSB0". With the slashes left in,
// the record would lie in nested groups, while load looks for records directly at the top level.
QString RestoreProgramState::groupOf(const QString &connectionName)
{
    QString group;
    group.reserve(connectionName.size());
    for (const QChar c : connectionName) {
        const auto escape = std::find_if(std::begin(groupEscapes), std::end(groupEscapes),
            [c](const Escape &e) { return e.character == c; });
        if (escape == std::end(groupEscapes))
            group += c;
        else
            group += QLatin1Char('%') + escape->code;
    }
    return group;
}

// The reverse of groupOf, so "%2Fdev%2FttyUSB0" becomes "/dev/ttyUSB0" again. A "%" that starts
// none of the known codes, as in "50%" or "%41", is kept as it stands, which lets names written
// without escapes read unchanged.
QString RestoreProgramState::connectionOf(const QString &group)
{
    QString name;
    name.reserve(group.size());
    for (int i = 0; i < group.size(); ++i) {
        // Near the end of the text this is shorter than two characters and matches no code.
        const QStringRef code = group.midRef(i + 1, 2);
        const auto escape = group.at(i) != QLatin1Char('%')
            ? std::end(groupEscapes)
            : std::find_if(
                std::begin(groupEscapes), std::end(groupEscapes), [&code](const Escape &e) {
                    return code.compare(e.code, Qt::CaseInsensitive) == 0;
                });
        if (escape == std::end(groupEscapes)) {
            name += group.at(i);
            continue;
        }
        name += escape->character;
        // Passes over the two characters of the code; the loop's own step passes over the "%".
        i += 2;
    }
    return name;
}

// Both file paths are built from m_dataLocation, so the class must declare it before them. The
// timer only gets its interval here and first runs when a run is tracked.
RestoreProgramState::RestoreProgramState(
    controller::CncDataProxyProvider *provider, QWidget *parent)
    : QObject(parent)
    , Postable(this)
    , m_parent(parent)
    , m_provider(provider)
    , m_dataLocation(dataLocation())
    , m_stateFile(pathIn(m_dataLocation, QStringLiteral("state.dat")))
    , m_unsavedTaskList(pathIn(m_dataLocation, QStringLiteral("tasklist_unsaved.ini")))
    , m_saveTimer(new QTimer(this))
    , m_writer(std::make_unique<LatestJobThread>())
{
    Q_UNUSED(metaTypeId)
    m_saveTimer->setInterval(1000);
    // Fills the records before anything can ask for them, and notes them as written, so that
    // merely opening the program does not rewrite the file.
    load();
    connect(m_saveTimer, &QTimer::timeout, this, &RestoreProgramState::onSaveTick);
}

// The writer goes first and finishes the file.
RestoreProgramState::~RestoreProgramState() = default;

// Switches which record all the other methods work on. It neither saves the old one nor loads
// anything, as the records of all connections are held together.
void RestoreProgramState::setConnectionName(const QString &name) { m_connectionName = name; }

// The hook runs first in each update of the record, so what updateRecord sets afterwards wins over
// it. The tool number and the coordinate system are not among those values and keep what the hook
// gave them.
void RestoreProgramState::setStateHook(const StateHook &hook) { m_stateHook = hook; }

void RestoreProgramState::setTaskListHolder(TaskListHolder *holder) { m_taskListHolder = holder; }

// Creates a default record when the connection has none, which already counts as a change to be
// written. For reading alone use currentState, which adds nothing.
ProgramState &RestoreProgramState::state() { return m_states[m_connectionName]; }

ProgramState RestoreProgramState::currentState() const { return m_states.value(m_connectionName); }

// For a live run success comes first, then a status forced by one of the mark methods, and only
// then the controller's hold. A run that is marked as remembered but still finishes successfully
// is thus completed. Without a live run the stored status answers.
QString RestoreProgramState::currentStatus() const
{
    if (m_tracked && m_trackedAlive) {
        if (m_tracked->isSuccessful())
            return completedStatus;
        if (!m_forcedStatus.isEmpty())
            return m_forcedStatus;
        const controller::CncStatus *status = m_provider ? m_provider->status.object() : nullptr;
        return status && status->isHold() ? pausedStatus : inProgressStatus;
    }
    return currentState().status;
}

bool RestoreProgramState::isRestorable() const
{
    const QString status = currentStatus();
    return status == inProgressStatus || status == pausedStatus
        || status == terminatedRememberedStatus;
}

// Only notes the status; it reaches the record with the next update. It counts only while a run is
// tracked, and both the start and the end of tracking clear it, so it has to be called between the
// two.
void RestoreProgramState::markTerminatedRemembered()
{
    m_forcedStatus = terminatedRememberedStatus;
}

void RestoreProgramState::markCompleted() { m_forcedStatus = completedStatus; }

void RestoreProgramState::track(Executable *executable)
{
    if (!executable)
        return;
    // Asked before anything is changed: when the operator keeps the remembered run, the new one is
    // aborted and the old record stays as it was. A restored run is the remembered one itself and
    // is not asked about.
    if (!isRestored(executable) && askForget()) {
        executable->abort(true);
        return;
    }
    // m_tracked is a bare pointer and is used only while m_trackedAlive, the signals object of the
    // same run, is set. Any new use of it needs the same check.
    if (m_tracked && m_trackedAlive)
        disconnect(m_tracked->signals(), nullptr, this, nullptr);
    m_tracked = executable;
    m_trackedAlive = executable->signals();
    // The scan gathers its result over one program's lines, so it must not be carried over to the
    // next.
    m_retractScan = {};
    m_forcedStatus.clear();
    m_saveTimer->start();
    // Keeps a single connection when the same executable is tracked again; a second one would call
    // onTrackedDone twice.
    disconnect(executable->signals(), nullptr, this, nullptr);
    connect(
        executable->signals(), &ExecutableSignals::done, this, &RestoreProgramState::onTrackedDone);
    captureTaskList();
}

// True means that the operator keeps the remembered run and the new one must not start. Only a run
// with the terminated-remembered status leads to the question. Cancel is the default, so pressing
// Enter loses nothing, and Yes has already deleted the record when this returns.
bool RestoreProgramState::askForget()
{
    const ProgramState current = currentState();
    if (current.status != terminatedRememberedStatus)
        return false;
    const QString title = m_parent ? m_parent->windowTitle() : QString();
    const QString text = tr("Interrupted and remembered G code program found %1.\nWould you like "
                            "to forget it and start a new program? Information about remembered "
                            "program will be lost permanently.")
                             .arg(current.fileName);
    const QMessageBox::StandardButton answer = QMessageBox::question(
        m_parent, title, text, QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer == QMessageBox::Yes) {
        forget();
        return false;
    }
    return true;
}

// Taken once at the start of tracking, not on each tick. The list fields are emptied first, so
// that a program without a list does not keep the list of an earlier run, which restore would then
// open.
void RestoreProgramState::captureTaskList()
{
    ProgramState &s = state();
    s.tasklist.clear();
    s.tasklistEnableStates.clear();
    s.tasklistIndex = 0;
    const auto *program = m_trackedAlive ? dynamic_cast<TaskProgram *>(m_tracked) : nullptr;
    if (!program)
        return;
    const ProgramTask *task = program->task();
    ProgramTaskList *list = program->taskList();
    if (task)
        s.fileName = task->gcodeFile();
    if (!list)
        return;
    const int row = list->taskRow(task);
    s.tasklistIndex = row;
    s.tasksSpentTime = list->tasksSpentTime(row);
    s.tasklist = taskListFileFor(list);
    // The list's own executable is not running when a single program was started by itself.
    // restore uses this to start either the program or the list.
    s.standaloneRun = !list->executable()->isRunning();
    s.tasklistEnableStates = list->enabledStates();
    if (const ProgramsOrchestrator *orchestrator = ProgramsOrchestrator::instance()) {
        s.heightMapFile = orchestrator->heightMapFileName();
        s.useHeightMap = orchestrator->useHeightMap();
    }
}

// Notes the file name on the token of the running chain, so the programs that follow in the same
// run share one file and the list is not saved again for each. Without a running chain there is no
// token to note it on, and the list is saved for this call.
QString RestoreProgramState::taskListFileFor(ProgramTaskList *list)
{
    const Executable *chain = list->executable();
    QObject *token = chain->context() ? chain->runToken() : nullptr;
    if (!token)
        return saveTaskListFile(list);
    const QString saved = token->property(savedListProperty).toString();
    if (!saved.isEmpty())
        return saved;
    const QString file = saveTaskListFile(list);
    token->setProperty(savedListProperty, file);
    return file;
}

QString RestoreProgramState::saveTaskListFile(ProgramTaskList *list)
{
    // Only a list that has a file and no unsaved changes can be read back from that file as it was
    // run.
    const QString own = list->fileName();
    if (!own.isEmpty() && list->isSaved())
        return own;
    // A copy for the restore only: the operator's list keeps its own file,
    // and still counts as unsaved.
    list->setFileName(m_unsavedTaskList);
    if (!TaskListSettings().saveToFile(list))
        qWarning() << "[restore_prog]"
                   << "Task list not copied to" << m_unsavedTaskList;
    // Put back after a failed copy as well, or later saves by the operator would go to the copy.
    list->setFileName(own);
    return m_unsavedTaskList;
}

// Returns only when the record is in the file, unlike the tick, which hands the work over and goes
// on.
void RestoreProgramState::updateState()
{
    updateRecord();
    save();
}

// Once a second while a job runs: the work time alone changes it each time,
// and a write waits for the disk, so it goes to the writer's thread.
void RestoreProgramState::onSaveTick()
{
    updateRecord();
    if (m_states == m_writtenStates)
        return;
    // The job runs later, so it owns copies of the path and the records and does not touch the
    // object.
    m_writer->post([path = m_stateFile, states = m_states] { writeStates(path, states); });
    // Set when the job is handed over, not when it is done. The next tick compares with this and
    // posts again only after a further change.
    m_writtenStates = m_states;
}

void RestoreProgramState::updateRecord()
{
    try {
        ProgramState &s = state();
        if (m_stateHook)
            m_stateHook(s);
        const controller::CncStatus *status = m_provider ? m_provider->status.object() : nullptr;
        // While the status is not valid, the buffer size and offset of the last valid one are
        // kept, so a lost connection does not replace the offset needed for the restore.
        if (status && status->isValid()) {
            s.bufSize = status->maxPlannerBlocksCount();
            const Vector6D &offset = status->workOffset();
            for (int i = 0; i < 4; ++i)
                s.workOffset[i] = decimalOf(offset[i]);
        }
        // Without the setting the last known mode stays.
        const controller::config::Config *config
            = m_provider ? m_provider->config.object() : nullptr;
        if (config && config->contains(controller::config::ConfigKeys::TOOL_MODE))
            s.mode = controller::Tool::toolTypeName(config->toolMode());
        // Stored on each update, so that after a crash the file still says in progress or paused,
        // which is what makes the run restorable.
        s.status = currentStatus();
        if (m_tracked && m_trackedAlive) {
            // A controller that reports no running line leaves the run index
            // at -1: the last line it answered is the furthest it is known
            // to have taken.
            if (const auto *indexes = dynamic_cast<const IProgramExecutionState *>(m_tracked)) {
                const int run = indexes->runCommandIndex();
                s.lastLine = run >= 0 ? run : indexes->responseCommandIndex();
            }
            s.timeSpent = m_tracked->elapsedMs();
            // Needs the last line set just above. The scan object is handed in again on each
            // update and is reset only when another run is tracked.
            s.retractHeight
                = VisualizerDataAccess(m_tracked).retractHeight(s.lastLine, &m_retractScan);
            const auto *program = dynamic_cast<const TaskProgram *>(m_tracked);
            if (const ProgramTaskList *list = program ? program->taskList() : nullptr)
                s.cloneCurrentStep = list->iteration();
        }
    } catch (const std::exception &e) {
        // Reached from a timer and a done signal: nothing may escape.
        qWarning() << "[restore_prog]"
                   << "State not updated:" << e.what();
    }
}

// The record is updated while the run is still tracked and its forced status still set; cleared
// earlier, currentStatus would only return the old stored status. The signal comes last, so its
// receivers already see a finished run.
void RestoreProgramState::onTrackedDone()
{
    m_saveTimer->stop();
    updateState();
    m_forcedStatus.clear();
    if (m_tracked && m_trackedAlive)
        disconnect(m_tracked->signals(), nullptr, this, nullptr);
    m_tracked = nullptr;
    m_trackedAlive = nullptr;
    Q_EMIT rememberedChanged();
}

void RestoreProgramState::save()
{
    if (m_states == m_writtenStates)
        return;
    const States states = m_states;
    // The job refers to a local variable, so this depends on runNow coming back only after the job
    // has run. With post the variable would be gone by then.
    m_writer->runNow([this, &states] { writeStates(m_stateFile, states); });
    m_writtenStates = m_states;
}

// Reads one record per group and fills missing keys with defaults. A group that refuses itself is
// left out of the records, but stays in the file until the next write replaces the file as a
// whole.
void RestoreProgramState::load()
{
    qDebug() << "[restore_prog]"
             << "======= Loading state data =========";
    qDebug() << "[restore_prog]"
             << "State file name:" << m_stateFile;
    Settings file(m_stateFile);
    const QStringList groups = file.childGroups();
    for (const QString &group : groups) {
        ProgramState s;
        file.beginGroup(group);
        s.fileName = file.value(fileKey, QString()).toString();
        s.lastLine = file.value(lastLineKey, 0).toInt();
        s.bufSize = file.value(bufSizeKey, 0).toInt();
        s.mode = file.value(modeKey, QStringLiteral("milling")).toString();
        s.workOffset[0] = file.value(wcoXKey, 0.0).toDouble();
        s.workOffset[1] = file.value(wcoYKey, 0.0).toDouble();
        s.workOffset[2] = file.value(wcoZKey, 0.0).toDouble();
        s.workOffset[3] = file.value(wcoAKey, 0.0).toDouble();
        s.coordSystem = file.value(coordSystemKey, QString()).toString();
        s.timeSpent = file.value(timeSpentKey, 0).toLongLong();
        // A record without a status counts as completed, so it is not offered for a restore.
        s.status = file.value(statusKey, completedStatus).toString();
        s.tasklist = file.value(tasklistKey, QString()).toString();
        s.standaloneRun = file.value(standaloneKey, false).toBool();
        s.tasklistIndex = file.value(tasklistIndexKey, 0).toInt();
        s.tasksSpentTime = file.value(tasksSpentTimeKey, QStringList()).toStringList();
        s.tasklistEnableStates = file.value(enableStatesKey, QByteArray()).toByteArray();
        s.toolNumber = file.value(toolNumberKey, 0).toInt();
        s.cloneCurrentStep = file.value(cloneStepKey, 0).toInt();
        s.useHeightMap = file.value(useHeightMapKey, false).toBool();
        s.heightMapFile = file.value(heightMapFileKey, QString()).toString();
        // Only shown: a value no machine has is left out, not refused.
        bool number = false;
        // A missing key gives an invalid variant, for which number becomes false and the height
        // stays unset.
        const double height = file.value(retractHeightKey, QVariant()).toDouble(&number);
        if (number && std::isfinite(height) && std::abs(height) < largestOffset)
            s.retractHeight = height;
        file.endGroup();
        const QString name = connectionOf(group);
        if (const QString refusal = s.refusal(); !refusal.isEmpty()) {
            qWarning().noquote() << "[restore_prog]"
                                 << "The remembered run of" << name << "is refused:" << refusal;
            continue;
        }
        m_states.insert(name, s);
        qDebug().noquote() << "[restore_prog]" << QStringLiteral("{%1}").arg(name);
        qDebug() << "[restore_prog]"
                 << "    gcodeProgramFile =" << s.fileName;
        qDebug() << "[restore_prog]"
                 << "    gcodeProgramLastLine =" << s.lastLine;
        qDebug() << "[restore_prog]"
                 << "    gcodeProgramBufSize =" << s.bufSize;
        qDebug() << "[restore_prog]"
                 << "    gcodeProgramMode =" << s.mode;
        qDebug() << "[restore_prog]"
                 << "    gcodeProgramValueWco =" << s.workOffset[0] << s.workOffset[1]
                 << s.workOffset[2] << s.workOffset[3];
        qDebug() << "[restore_prog]"
                 << "    gcodeProgramCoordSystem =" << s.coordSystem;
        qDebug() << "[restore_prog]"
                 << "    gcodeProgramTimeSpent =" << s.timeSpent;
        qDebug() << "[restore_prog]"
                 << "    gcodeProgramStatus =" << s.status;
        qDebug() << "[restore_prog]"
                 << "    gcodeProgramTasklist =" << s.tasklist;
        qDebug() << "[restore_prog]"
                 << "    gcodeProgramTasklistIndex =" << s.tasklistIndex;
        qDebug() << "[restore_prog]"
                 << "    gcodeProgramTasklistEnableStates =" << s.tasklistEnableStates;
        qDebug() << "[restore_prog]"
                 << "    gcodeProgramToolNumber =" << s.toolNumber;
        qDebug() << "[restore_prog]"
                 << "    gcodeProgramUseHeightMap =" << s.useHeightMap;
        qDebug() << "[restore_prog]"
                 << "    gcodeProgramHeightMapFile =" << s.heightMapFile;
        qDebug() << "[restore_prog]"
                 << "";
    }
    qDebug() << "[restore_prog]"
             << "===================";
    // The records now count as written, so the first save without a change does nothing.
    m_writtenStates = m_states;
}

// Used both for the wording of the question and for sending the homing command, so that the
// operator is told what will really be done. Keep the decision in this one place.
bool RestoreProgramState::homesOnRestore(const controller::config::Config *config)
{
    return controller::isMachinePositionKnown(config);
}

void RestoreProgramState::askRestore()
{
    const ProgramState current = currentState();
    const controller::config::Config *config = m_provider ? m_provider->config.object() : nullptr;
    // Without homing the machine position is the operator's word: the one
    // question says so, and where the tool goes before it moves over the
    // point to continue from.
    const bool homing = homesOnRestore(config);
    const QString notHomed = tr("Homing is off on this controller, so the machine position cannot "
                                "be found again. Continue the program only if the machine has not "
                                "moved since it stopped.")
        + retractText(current) + QLatin1Char(' ') + tr("Continue the program?");
    // Stays empty for a completed run or an unknown status, and then no question is shown.
    QString text;
    if (current.status == inProgressStatus || current.status == pausedStatus) {
        text = tr("Attention!\nIncorrectly terminated G code program found %1.")
                   .arg(current.fileName)
            + QLatin1Char('\n')
            + (homing ? tr("Perform homing and continue the program?") : notHomed);
    } else if (current.status == terminatedRememberedStatus) {
        text = tr("Interrupted and remembered G code program found %1.").arg(current.fileName)
            + QLatin1Char('\n')
            + (homing ? tr("Would you like to perform homing and continue the program?")
                      : notHomed);
    }
    if (text.isEmpty() || current.fileName.isEmpty())
        return;
    const QString title = m_parent ? m_parent->windowTitle() : QString();
    QMessageBox *box = showQuestionMessage(m_parent, title, text, QMessageBox::NoButton);
    // onPromptFinished goes by the position in the box's button list: Yes is 0, Cancel 1 and
    // Forget 2. The order of these calls must stay in step with it. Closing the box counts as
    // Cancel.
    QPushButton *yes = box->addButton(tr("Yes"), QMessageBox::ActionRole);
    QPushButton *cancel = box->addButton(tr("Cancel"), QMessageBox::ActionRole);
    box->addButton(tr("Forget"), QMessageBox::ActionRole);
    box->setDefaultButton(yes);
    box->setEscapeButton(cancel);
    // The box does not block, so the answer arrives here later; with this as the context it is
    // ignored once the object is gone.
    connect(box, &QMessageBox::buttonClicked, this,
        [this, box](QAbstractButton *button) { onPromptFinished(box->buttons().indexOf(button)); });
}

// Yields a sentence with a leading space, ready to be put after another one, or nothing when there
// is no movement to announce. Configured safe-position commands are listed joined by "; ".
// Otherwise the remembered height is named with three decimals, so 12.5 reads as 12.500.
QString RestoreProgramState::retractText(const ProgramState &state) const
{
    const controller::config::Config *config = m_provider ? m_provider->config.object() : nullptr;
    const MainSettings *settings = TaskProgramBase::mainSettings();
    const QStringList safePosition = settings ? settings->safePositionCommands() : QStringList();
    if (!retractsToProgramHeight(config, safePosition)) {
        return safePosition.isEmpty() ? QString()
                                      : QLatin1Char(' ')
                + tr("Before it moves over the point to continue from, the tool goes to the safe "
                     "position (%1).")
                      .arg(safePosition.join(QLatin1String("; ")));
    }
    if (!state.retractHeight)
        return QString();
    return QLatin1Char(' ')
        + tr("Before it moves over the point to continue from, the tool rises to Z %1 mm in work "
             "coordinates, the highest the program went before that point.")
              .arg(*state.retractHeight, 0, 'f', 3);
}

// Cancel, or a button that is not found and gives -1, does nothing, so the record is kept and can
// be offered again.
void RestoreProgramState::onPromptFinished(int button)
{
    if (button == 0)
        restore();
    else if (button == 2)
        forget();
}

void RestoreProgramState::restore()
{
    // A copy, because tracking the started run writes into the same record while the values are
    // still needed here.
    const ProgramState s = state();
    ProgramTaskList *list = nullptr;
    int row = -1;
    if (!s.tasklist.isEmpty()) {
        if (!m_taskListHolder)
            return;
        list = m_taskListHolder->create(s.tasklist);
        // Only a run of the whole list gets its spent times back and has its chain marked as
        // restored. For a single program the mark on the program below is enough.
        if (!s.standaloneRun) {
            list->setTasksSpentTime(s.tasksSpentTime);
            markRestored(list->executable());
        }
        list->setEnabledStates(s.tasklistEnableStates);
        list->setIteration(s.cloneCurrentStep - 1);
        // The list was read from the restore copy. Without a file name it counts as never saved,
        // and the operator is not led to save over the copy.
        if (s.tasklist == m_unsavedTaskList)
            list->setFileName(QString());
        row = s.tasklistIndex;
    } else {
        list = m_taskListHolder ? m_taskListHolder->taskList() : nullptr;
        if (!list)
            return;
        // Read before the task is created: with two tasks in the list the new one is expected at
        // row 2. The check below catches any other outcome.
        row = list->count();
        list->createTask(s.fileName, -1);
    }
    const ProgramTask *task = list->task(row);
    // The list may have been edited since the run stopped. If the row is gone or now holds another
    // file, nothing is started, since the remembered line would belong to a different program.
    if (!task || task->gcodeFile() != s.fileName)
        return;
    Executable *program = task->program();
    if (!program)
        return;
    // Both the mark and the state must be on the token before execution is requested: track looks
    // for the mark and RestoreExecutable for the state.
    markRestored(program);
    program->runToken()->setProperty(stateDataProperty, QVariant::fromValue(s));
    // The height map is applied before the start, so the continued part is cut with the same
    // correction as the part before it. Without a file name the present setting stays.
    if (!s.heightMapFile.isEmpty()) {
        if (ProgramsOrchestrator *orchestrator = ProgramsOrchestrator::instance()) {
            orchestrator->setUseHeightMap(s.useHeightMap);
            orchestrator->setHeightMapFileName(s.heightMapFile);
            orchestrator->applyHeightMap();
        }
    }
    if (s.standaloneRun) {
        Q_EMIT execute(program);
        return;
    }
    // Set first, so that the list begins with the interrupted task and not with its first one. The
    // null in the signal says that no single program is meant.
    list->setStartIndex(row);
    Q_EMIT execute(nullptr);
}

// Removes the record of the current connection only and writes the file at once, so the run is not
// offered again after a restart.
void RestoreProgramState::forget()
{
    m_states.remove(m_connectionName);
    save();
    Q_EMIT rememberedChanged();
}

bool RestoreProgramState::isRestored(const Executable *executable)
{
    const QObject *token = tokenOf(executable);
    return token && token->property(restoredProperty).toBool();
}

void RestoreProgramState::markRestored(Executable *executable)
{
    if (QObject *token = executable ? executable->runToken() : nullptr)
        token->setProperty(restoredProperty, true);
}

// Needs both marks: a task list's chain is marked as restored but carries no state and so gives
// none. Data of another type gives a default state instead.
std::optional<ProgramState> RestoreProgramState::stateOf(const Executable *executable)
{
    if (!isRestored(executable))
        return std::nullopt;
    // The token cannot be null here, since isRestored has just read a property from it.
    const QVariant data = tokenOf(executable)->property(stateDataProperty);
    if (!data.isValid())
        return std::nullopt;
    return data.canConvert<ProgramState>() ? data.value<ProgramState>() : ProgramState();
}
