/*
 * Stores a task list as keys and values and builds it up again from them. Saving goes through
 * write, which clears the storage, puts the header at the top level and then one group per row;
 * loading reads the header first and appends a task for each group with the task prefix. The write
 * and read methods are pairs that share their key names as plain text, so a key changed in one
 * must be changed in the other. The small read helpers decide what a missing or unusable value
 * becomes.
 */
#include "settings/database/tasklistsettings.h"

#include "settings/records/atasklist.h"
#include "settings/settings.h"
#include "util/applicationdirectory.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace {

// Shared by write, which builds the group names with it, and load, which picks the groups by it.
// Changing it would make the tasks of existing files invisible to load.
const QLatin1String taskPrefix("task");

// A present value converts to the key's type; one that does not gives 0,
// false or empty, never the missing-key value.
int readInt(const Settings *settings, const QString &key, int missing)
{
    // With 1 as the missing value, an absent repeatCount gives 1, while "abc" gives 0.
    return settings->value(key, missing).toInt();
}

// Qt reads "nan" and "inf" as numbers; no size, height or rate of a task is
// one, so they are refused like text.
double readDouble(const Settings *settings, const QString &key, double missing)
{
    // The conversion gives 0 for text that is no number, so such a value passes the check below
    // without a warning.
    const double value = settings->value(key, missing).toDouble();
    if (std::isfinite(value))
        return value;
    qWarning().noquote() << "[tasklist]" << key << "is not a finite number, read as 0";
    return 0;
}

// Qt takes a text as false when it is empty, "0" or "false" in any letter case, and as true
// otherwise, so a hand-written "no" reads as true.
bool readBool(const Settings *settings, const QString &key, bool missing)
{
    return settings->value(key, missing).toBool();
}

// The INI layer splits a value with unquoted commas into a list, as in a
// hand-written "1,,3"; joined again it is the text that was written.
QString readString(const Settings *settings, const QString &key, const QString &missing)
{
    const QVariant value = settings->value(key, missing);
    // QVariant::toString gives an empty text for a list of several entries, so without this branch
    // such a value would be lost.
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

QStringList readStringList(const Settings *settings, const QString &key)
{
    // A value that comes back as a single text turns into a list with that one entry, so a lone
    // macro needs no case of its own.
    return settings->value(key, QStringList()).toStringList();
}

} // namespace

// Only puts the path together; the folder is not created until directory() is called.
TaskListSettings::TaskListSettings()
    : m_directory(applicationDirectory() + QStringLiteral("/tasklist/"))
{ }

QString TaskListSettings::directory() const
{
    // Creates missing parent folders too and does nothing when the folder is there, so it can run
    // on each call.
    QDir().mkpath(m_directory);
    return m_directory;
}

int TaskListSettings::iniFileCount() const
{
    // A missing folder gives an empty listing and so 0. Hidden files count, sub-folders do not,
    // and the filter ignores letter case, so "A.INI" counts as well.
    return int(QDir(m_directory)
                   .entryList({ QStringLiteral("*.ini") }, QDir::Files | QDir::Hidden)
                   .size());
}

// Makes no check for tasks or a file name, unlike saveToFile: an empty list gives a map with just
// the header keys. The list is read in both modes and must not be null.
QVariantMap TaskListSettings::save(const ATaskList *list, bool inMemory)
{
    // The empty file name is what selects the storage in memory.
    Settings settings(inMemory ? QString() : list->fileName());
    write(settings, list);
    return settings.toVariantMap();
}

bool TaskListSettings::saveToFile(ATaskList *list)
{
    // Checked before the storage is opened, because write starts by clearing it: saving an empty
    // list would otherwise wipe the tasks from the file.
    if (list->isEmpty() || list->fileName().isEmpty())
        return false;
    Settings settings(list->fileName());
    write(settings, list);
    // Written now rather than when the storage goes, so a failure is seen.
    return settings.sync();
}

// Leaves the writing to saveToFile; its own work is to settle the file name.
bool TaskListSettings::saveAs(ATaskList *list, const PathChooser &chooser)
{
    if (list->isEmpty())
        return false;
    const QString folder = directory();
    // The number comes from the count of files, not from their names: with two ".ini" files in the
    // folder the suggestion is "tasklist_3.ini". A list that has a file name suggests that one
    // again.
    const QString suggested = list->fileName().isEmpty()
        ? folder + QStringLiteral("tasklist_%1.ini").arg(iniFileCount() + 1)
        : list->fileName();
    // Calling an empty std::function would throw, so a missing chooser is treated like a cancelled
    // one.
    const QString chosen = chooser ? chooser(suggested) : QString();
    if (chosen.isEmpty())
        return false;
    // Set before writing because saveToFile takes the path from the list. The list keeps the new
    // name even when the writing fails.
    list->setFileName(chosen);
    return saveToFile(list);
}

// Tasks already in the list stay, and the loaded ones go after them; a caller who wants just the
// file's tasks must empty the list first.
bool TaskListSettings::load(ATaskList *list)
{
    // Without this check an absent file would look like one with no keys, and readHeader would
    // replace the list's header with the missing-key values.
    if (list->fileName().isEmpty() || !QFileInfo(list->fileName()).isFile())
        return false;
    Settings settings(list->fileName());
    readHeader(&settings, list);
    // Tasks are appended in the order in which the groups are returned here, so that order becomes
    // the order of the rows.
    const QStringList groups = settings.childGroups();
    for (const QString &group : groups) {
        // Only the beginning of the name is compared. The digits after it are not parsed, so gaps
        // in the numbering do no harm.
        if (!group.startsWith(taskPrefix))
            continue;
        // Read by its full key, such as "task0000/gcodeFile", because no group is open yet and
        // appendTask needs the path to make the task.
        const QString gcodeFile
            = readString(&settings, group + QStringLiteral("/gcodeFile"), QString());
        readTask(list, group, gcodeFile, &settings);
    }
    // Also reached when the file has no task group; the header has been taken over all the same.
    return true;
}

// The zeros make text order equal row order: "task0002" sorts before "task0010", whereas "task2"
// would sort after "task10". This holds up to row 9999.
QString TaskListSettings::paddedIndex(int row)
{
    QString text;
    // The three checks add up: 7 passes all of them and gives "0007", 42 passes two and gives
    // "0042", 1234 passes none and stays as it is.
    if (row <= 999)
        text += QLatin1Char('0');
    if (row <= 99)
        text += QLatin1Char('0');
    if (row <= 9)
        text += QLatin1Char('0');
    return text + QString::number(row);
}

// Expects a storage with no group open, since the header keys belong at the top level. It does not
// sync; saveToFile does that itself to learn the result.
void TaskListSettings::write(Settings &settings, const ATaskList *list)
{
    // Tasks of an earlier, longer list must not survive.
    settings.clear();
    writeHeader(&settings, list);
    // Rows count from 0, so the first group is "task0000". taskAttributes must give a task for
    // each row below count(), as the result is used without a check.
    for (int row = 0; row < list->count(); ++row)
        writeTask(&settings, *list->taskAttributes(row), taskPrefix + paddedIndex(row));
}

void TaskListSettings::writeHeader(Settings *settings, const ATaskList *list)
{
    settings->setValue(QStringLiteral("ignoreM6TCommand"), list->ignoreM6TCommand());
    settings->setValue(QStringLiteral("repeatTaskListMode"), list->repeatTaskListMode());
    settings->setValue(QStringLiteral("repeatCount"), list->repeatCount());
    settings->setValue(QStringLiteral("pauseAfterIteration"), list->pauseAfterIteration());
    settings->setValue(QStringLiteral("gridSizeX"), list->gridSizeX());
    settings->setValue(QStringLiteral("gridSizeY"), list->gridSizeY());
    settings->setValue(QStringLiteral("cellSizeX"), list->cellSizeX());
    settings->setValue(QStringLiteral("cellSizeY"), list->cellSizeY());
    settings->setValue(QStringLiteral("gridOriginXMpos"), list->gridOriginXMpos());
    settings->setValue(QStringLiteral("gridOriginYMpos"), list->gridOriginYMpos());
    settings->setValue(QStringLiteral("strategy"), list->strategy());
    settings->setValue(
        QStringLiteral("gcodeProgramCloneGridOrder"), list->gcodeProgramCloneGridOrder());
}

// Stores one task under its group: with "task0000" open, "mode" becomes "task0000/mode". The group
// must be closed again, or the next task would be nested inside this one.
void TaskListSettings::writeTask(
    Settings *settings, const TaskAttributes &attributes, const QString &group)
{
    settings->beginGroup(group);
    settings->setValue(QStringLiteral("gcodeFile"), attributes.gcodeFile());
    settings->setValue(QStringLiteral("toolChange"), attributes.toolChange());
    settings->setValue(QStringLiteral("toolNumber"), attributes.toolNumber());
    // Stored as a number, like toolChangeType below, so renumbering either enumeration would
    // change the meaning of files already saved.
    settings->setValue(QStringLiteral("mode"), int(attributes.mode()));
    settings->setValue(QStringLiteral("setLaserHeight"), attributes.laserHeightEnabled());
    settings->setValue(QStringLiteral("laserHeight"), attributes.laserHeight());
    settings->setValue(QStringLiteral("pauseBeforeTaskStart"), attributes.pauseBeforeTaskStart());
    settings->setValue(QStringLiteral("macroCallBefore"), attributes.macroCallBefore());
    settings->setValue(QStringLiteral("macroCallAfter"), attributes.macroCallAfter());
    settings->setValue(QStringLiteral("macroAfter"), attributes.macroAfter());
    settings->setValue(QStringLiteral("macroBefore"), attributes.macroBefore());
    settings->setValue(QStringLiteral("toolChangeType"), int(attributes.toolChangeType()));
    settings->setValue(
        QStringLiteral("moveToToolChangePosition"), attributes.moveToToolChangePosition());
    settings->setValue(QStringLiteral("toolChangeMacro"), attributes.toolChangeMacro());
    settings->setValue(QStringLiteral("toolMeasureMacro"), attributes.toolMeasureMacro());
    settings->setValue(QStringLiteral("selectedExecutors"), attributes.selectedExecutorsText());
    settings->setValue(QStringLiteral("tanBlade"), attributes.tanBlade());
    settings->setValue(QStringLiteral("tanBladeFeedRate"), attributes.tanBladeFeedRate());
    settings->setValue(QStringLiteral("tanBladeTurnRate"), attributes.tanBladeTurnRate());
    settings->setValue(
        QStringLiteral("tanBladeActivationAngle"), attributes.tanBladeActivationAngle());
    settings->setValue(
        QStringLiteral("workpieceSurfaceZCoord"), attributes.workpieceSurfaceZCoord());
    settings->setValue(QStringLiteral("cutDepth"), attributes.cutDepth());
    settings->setValue(QStringLiteral("divingRate"), attributes.divingRate());
    settings->setValue(QStringLiteral("safeZ"), attributes.safeZ());
    settings->setValue(QStringLiteral("arcTollerance"), attributes.arcTollerance());
    settings->setValue(QStringLiteral("overrideWorkProfile"), attributes.overrideWorkProfile());
    settings->setValue(QStringLiteral("workProfile"), attributes.workProfile());
    settings->setValue(QStringLiteral("overrideXYFeedRate"), attributes.overrideXYFeedRate());
    settings->setValue(QStringLiteral("XYFeedRate"), attributes.XYFeedRate());
    settings->endGroup();
}

// Sets each header field, also for keys the file lacks, so nothing of the list's former header
// shows through. A file without grid keys gives a grid of 1 by 1 with cells of 100 by 100.
void TaskListSettings::readHeader(Settings *settings, ATaskList *list)
{
    list->setIgnoreM6TCommand(readBool(settings, QStringLiteral("ignoreM6TCommand"), false));
    list->setRepeatTaskListMode(readInt(settings, QStringLiteral("repeatTaskListMode"), 0));
    list->setRepeatCount(readInt(settings, QStringLiteral("repeatCount"), 1));
    list->setPauseAfterIteration(readBool(settings, QStringLiteral("pauseAfterIteration"), false));
    list->setGridSizeX(readInt(settings, QStringLiteral("gridSizeX"), 1));
    list->setGridSizeY(readInt(settings, QStringLiteral("gridSizeY"), 1));
    list->setCellSizeX(readDouble(settings, QStringLiteral("cellSizeX"), 100.0));
    list->setCellSizeY(readDouble(settings, QStringLiteral("cellSizeY"), 100.0));
    list->setGridOriginXMpos(readDouble(settings, QStringLiteral("gridOriginXMpos"), 0.0));
    list->setGridOriginYMpos(readDouble(settings, QStringLiteral("gridOriginYMpos"), 0.0));
    // The strategy lays out a fresh order, which the stored one then replaces.
    list->setStrategy(readInt(settings, QStringLiteral("strategy"), 0));
    list->setGcodeProgramCloneGridOrder(
        readString(settings, QStringLiteral("gcodeProgramCloneGridOrder"), QStringLiteral("0")));
}

// Adds a task to the list and then fills it in place. The group is opened after gcodeFile has been
// read by its full key and closed at the end, so that load can use full keys again for the next
// task.
void TaskListSettings::readTask(
    ATaskList *list, const QString &group, const QString &gcodeFile, Settings *settings)
{
    // The result is used without a check, so appendTask must return a task for an empty path too,
    // which is what a group without gcodeFile leads to.
    TaskAttributes &task = *list->appendTask(gcodeFile);
    settings->beginGroup(group);
    task.setToolChange(readBool(settings, QStringLiteral("toolChange"), false));
    task.setToolNumber(readInt(settings, QStringLiteral("toolNumber"), 1));
    task.setMode(controller::Tool::toToolType(readInt(settings, QStringLiteral("mode"), 0)));
    task.setLaserHeightEnabled(readBool(settings, QStringLiteral("setLaserHeight"), false));
    task.setLaserHeight(readDouble(settings, QStringLiteral("laserHeight"), 0.0));
    // Missing means true here and for moveToToolChangePosition, unlike the other flags of a task.
    task.setPauseBeforeTaskStart(readBool(settings, QStringLiteral("pauseBeforeTaskStart"), true));
    task.setMacroCallBefore(readBool(settings, QStringLiteral("macroCallBefore"), false));
    task.setMacroCallAfter(readBool(settings, QStringLiteral("macroCallAfter"), false));
    task.setMacroAfter(readStringList(settings, QStringLiteral("macroAfter")));
    task.setMacroBefore(readStringList(settings, QStringLiteral("macroBefore")));
    task.setToolChangeType(
        TaskAttributes::ToolChange(readInt(settings, QStringLiteral("toolChangeType"), 0)));
    task.setMoveToToolChangePosition(
        readBool(settings, QStringLiteral("moveToToolChangePosition"), true));
    task.setToolChangeMacro(readString(settings, QStringLiteral("toolChangeMacro"), QString()));
    task.setToolMeasureMacro(readString(settings, QStringLiteral("toolMeasureMacro"), QString()));
    task.setSelectedExecutors(readString(settings, QStringLiteral("selectedExecutors"), QString()));
    // "tanBlade" is written but never read: the flag stays as the task made it.
    task.setTanBladeFeedRate(readDouble(settings, QStringLiteral("tanBladeFeedRate"), 0.0));
    task.setTanBladeTurnRate(readDouble(settings, QStringLiteral("tanBladeTurnRate"), 0.0));
    task.setTanBladeActivationAngle(
        readDouble(settings, QStringLiteral("tanBladeActivationAngle"), 0.0));
    task.setWorkpieceSurfaceZCoord(
        readDouble(settings, QStringLiteral("workpieceSurfaceZCoord"), 0.0));
    task.setCutDepth(readDouble(settings, QStringLiteral("cutDepth"), 0.0));
    task.setDivingRate(readDouble(settings, QStringLiteral("divingRate"), 0.0));
    task.setSafeZ(readDouble(settings, QStringLiteral("safeZ"), 0.0));
    task.setArcTollerance(readDouble(settings, QStringLiteral("arcTollerance"), 0.0));
    task.setOverrideWorkProfile(readBool(settings, QStringLiteral("overrideWorkProfile"), false));
    task.setWorkProfile(readInt(settings, QStringLiteral("workProfile"), 0));
    task.setOverrideXYFeedRate(readBool(settings, QStringLiteral("overrideXYFeedRate"), false));
    task.setXYFeedRate(readInt(settings, QStringLiteral("XYFeedRate"), 1000));
    settings->endGroup();
}
