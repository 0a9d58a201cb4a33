/*
 * Keeps the tasks of a list as rows of an item model and as steps of a chain, where step n belongs
 * to row n. Row and task point at each other, the item through its user data and the task through
 * a dynamic property, so a signal's sender leads to its row without a search. A task leaves by
 * announcing its deletion, upon which the list removes the row and cuts the connections. Whether
 * the list is saved is found by comparing its contents with a snapshot from the last successful
 * load or save.
 */
#include "tasks/programtasklist.h"

#include "settings/database/tasklistsettings.h"
#include "tasks/programtask.h"
#include "util/compositeexecutable.h"

#include <QStandardItemModel>

class ProgramTaskList::TaskListWork : public CompositeExecutable
{
public:
    explicit TaskListWork(const ProgramTaskList *list)
        : m_list(list)
    { }

    QString elapsedText() const override { return m_list->summaryText(); }

    // The plain time of the chain. summaryText needs this one, because elapsedText above calls
    // summaryText and would recurse without end.
    QString ownElapsedText() const { return CompositeExecutable::elapsedText(); }

private:
    const ProgramTaskList *m_list;
};

class ProgramTaskList::Impl
{
public:
    explicit Impl(ProgramTaskList *list)
        : runChain(std::make_unique<TaskListWork>(list))
        , model(new QStandardItemModel(list))
        // The list's address keeps the links of different lists apart.
        , itemProperty(
              QStringLiteral("qitem_0x%1").arg(quintptr(list), 16, 16, QLatin1Char('0')).toLatin1())
    {
        // The outer chain gets a bare pointer while tasksChain stays owned here. It is declared
        // first and so destroyed last, which keeps the pointer valid for as long as runChain
        // exists.
        runChain->addExecutable(tasksChain.get());
    }

    std::unique_ptr<CompositeExecutable> tasksChain = std::make_unique<CompositeExecutable>();
    std::unique_ptr<TaskListWork> runChain;
    QStandardItemModel *model;
    // Name of the property under which a task carries its item; a list at address 0x5a10 uses
    // qitem_0x0000000000005a10.
    const QByteArray itemProperty;
    // Persistent indexes follow their row when others are inserted or removed, and turn invalid
    // when it goes.
    QPersistentModelIndex loadedIndex;
    QPersistentModelIndex currentIndex;
    // Set while a whole range is being removed or, below, inserted. The single rows then send no
    // begin and end signals of their own, as the range has been announced once.
    bool removing = false;
    bool inserting = false;
    bool hasEnabledTasks = false;
    QVariantMap snapshot;
};

namespace {

int rowOf(const QPersistentModelIndex &index) { return index.isValid() ? index.row() : -1; }

} // namespace

ProgramTaskList::ProgramTaskList(QObject *parent)
    : ATaskList(parent)
    , d(std::make_unique<Impl>(this))
{
    connect(d->runChain->signals(), &ExecutableSignals::started, this, [this] {
        if (!isSaved())
            save();
    });
}

ProgramTaskList::~ProgramTaskList()
{
    // The tasks go with the QObject part, after the list's own state: none
    // of them may reach it then.
    for (int row = 0; row < count(); ++row)
        disconnect(task(row), nullptr, this, nullptr);
    // The outer chain refers to the inner one and goes first. The tasks, children of the list, are
    // still alive here, so the chains never outlive their steps.
    d->runChain.reset();
    d->tasksChain.reset();
}

// The copy gets rows and tasks of its own, but its chain of steps stays empty: it carries settings
// to be edited and handed to applyFrom.
ProgramTaskList *ProgramTaskList::clone() const
{
    auto *copy = new ProgramTaskList(parent());
    for (int row = 0; row < count(); ++row) {
        ProgramTask *task = ProgramTask::clone(this->task(row));
        // A cloned task starts with the parent of its source, which is this list; the copy has to
        // take it over to own it.
        task->setParent(copy);
        copy->insertTaskRow(task);
    }
    copy->copyListSettings(this);
    return copy;
}

void ProgramTaskList::copyListSettings(const ProgramTaskList *other)
{
    setFileName(other->fileName());
    setIgnoreM6TCommand(other->ignoreM6TCommand());
    assign(*other);
    // An index belongs to one model, so it is carried over as a row number and made anew here. The
    // rows must already exist, which is why clone copies the list settings last.
    const int loaded = rowOf(other->d->loadedIndex);
    d->loadedIndex = isValidRow(loaded) ? index(loaded) : QPersistentModelIndex();
    const int current = rowOf(other->d->currentIndex);
    d->currentIndex = isValidRow(current) ? index(current) : QPersistentModelIndex();
}

bool ProgramTaskList::applyFrom(const ProgramTaskList *edited)
{
    // Rows are matched by position, so a different count is refused before anything changes. A
    // false from the save at the end, in contrast, comes after the settings have been taken over.
    if (!edited || edited->count() != count())
        return false;
    for (int row = 0; row < count(); ++row)
        task(row)->setAttributes(*edited->task(row));
    copyListSettings(edited);
    return save();
}

int ProgramTaskList::count() const { return d->model->rowCount(); }

TaskAttributes *ProgramTaskList::taskAttributes(int row) const { return task(row); }

TaskAttributes *ProgramTaskList::appendTask(const QString &gcodeFile)
{
    return createTask(gcodeFile, -1);
}

ProgramTask *ProgramTaskList::task(int row) const
{
    const QStandardItem *item = isValidRow(row) ? d->model->item(row) : nullptr;
    // ProgramTask has two base classes, so the void pointer must be made from a ProgramTask
    // pointer, as attachTask does, and cast back to exactly that type.
    return item ? static_cast<ProgramTask *>(item->data(Qt::UserRole).value<void *>()) : nullptr;
}

int ProgramTaskList::taskRow(const ProgramTask *task) const
{
    if (!task)
        return -1;
    const auto *item = static_cast<const QStandardItem *>(
        task->property(d->itemProperty.constData()).value<void *>());
    // A task without the property gives a null item, and an item outside this model does not
    // count; both yield -1.
    return item && item->model() == d->model ? item->row() : -1;
}

QPersistentModelIndex ProgramTaskList::index(int row) const
{
    // A row outside the model gives an invalid index, so setCurrentIndex(-1) clears the current
    // row.
    return QPersistentModelIndex(d->model->index(row, 0));
}

QStandardItemModel *ProgramTaskList::model() const { return d->model; }

QPersistentModelIndex ProgramTaskList::loadedIndex() const { return d->loadedIndex; }

QPersistentModelIndex ProgramTaskList::currentIndex() const { return d->currentIndex; }

void ProgramTaskList::setCurrentIndex(int row) { d->currentIndex = index(row); }

ProgramTask *ProgramTaskList::createTask(const QString &gcodeFile, int row)
{
    if (row < 0 || row > count())
        row = count();
    auto *task = new ProgramTask(this);
    task->setGcodeFile(gcodeFile);
    // Listeners see the task with its file set but before it has a row; taskRow still returns -1
    // for it.
    Q_EMIT newTaskCreated(task);
    d->tasksChain->addExecutable(task->program(), row);
    insertTaskRow(task, row);
    return task;
}

void ProgramTaskList::insertEmptyTasks(int count, int first)
{
    if (count <= 0)
        return;
    if (first < 0 || first > this->count())
        first = this->count();
    // One announcement covers the range: 3 tasks from row 2 are reported as rows 2 to 4.
    Q_EMIT taskInsertBegin(first, first + count - 1);
    const bool nested = std::exchange(d->inserting, true);
    for (int i = 0; i < count; ++i)
        createTask(QString(), first + i);
    d->inserting = nested;
    Q_EMIT taskInsertEnd();
}

QPersistentModelIndex ProgramTaskList::insertTaskRow(ProgramTask *task, int row)
{
    if (row < 0 || row > count())
        row = count();
    const bool reported = !d->inserting;
    if (reported)
        Q_EMIT taskInsertBegin(row, row);
    auto *item = new QStandardItem;
    // Item and task are linked before the row goes in, so that a view reacting to the insertion
    // already finds the task there.
    attachTask(task, item);
    d->model->insertRow(row, item);
    if (reported)
        Q_EMIT taskInsertEnd();
    updateHasEnabledTasks();
    return index(row);
}

void ProgramTaskList::attachTask(ProgramTask *task, QStandardItem *item)
{
    // A moved task is attached a second time, to its new item. The unique connections keep its
    // signals from arriving twice.
    connect(task, &ProgramTask::loaded, this, &ProgramTaskList::onTaskLoaded, Qt::UniqueConnection);
    connect(
        task, &ProgramTask::unloaded, this, &ProgramTaskList::onTaskUnloaded, Qt::UniqueConnection);
    connect(task, &ProgramTask::enabledChanged, this, &ProgramTaskList::updateHasEnabledTasks,
        Qt::UniqueConnection);
    connect(
        task, &ProgramTask::changed, this, &ProgramTaskList::onTaskChanged, Qt::UniqueConnection);
    connect(task, &ProgramTask::aboutToDelete, this, &ProgramTaskList::onTaskAboutToDelete,
        Qt::UniqueConnection);
    task->setProperty(d->itemProperty.constData(), QVariant::fromValue<void *>(item));
    item->setData(QVariant::fromValue<void *>(task), Qt::UserRole);
}

void ProgramTaskList::openFile(const QString &fileName)
{
    if (fileName.isEmpty())
        return;
    if (isEmpty()) {
        createTask(fileName, -1);
        loadTask(0, false);
        return;
    }
    // Without a valid current row the first task takes the file. The load is forced because the
    // task may already be loaded with its former file.
    const int row = isValidRow(rowOf(d->currentIndex)) ? d->currentIndex.row() : 0;
    task(row)->setGcodeFile(fileName);
    loadTask(row, true);
}

void ProgramTaskList::addTasks(const QStringList &files, bool append)
{
    if (!append)
        clear();
    for (int i = 0; i < files.size(); ++i) {
        // clear has emptied the rows by now, since each one goes as soon as its task announces the
        // deletion. openFile therefore creates the first task and loads it.
        if (!append && i == 0)
            openFile(files.first());
        else
            createTask(files.at(i), -1);
    }
}

void ProgramTaskList::removeTasks(int first, int last)
{
    if (last < 0)
        last = first;
    if (!isValidRow(first) || !isValidRow(last) || last < first)
        return;
    // Rows close up as each task leaves, so the tasks are taken first.
    QList<ProgramTask *> tasks;
    for (int row = first; row <= last; ++row)
        tasks << task(row);
    Q_EMIT taskRemoveBegin(first, last);
    const bool nested = std::exchange(d->removing, true);
    for (ProgramTask *task : qAsConst(tasks))
        task->deleteAfterUnload();
    d->removing = nested;
    Q_EMIT taskRemoveEnd();
    if (!nested && isEmpty())
        Q_EMIT becomesEmpty();
}

void ProgramTaskList::clear()
{
    // From the last row up, so that the rows still to be visited keep their numbers.
    for (int row = count() - 1; row >= 0; --row)
        task(row)->deleteAfterUnload();
}

void ProgramTaskList::insertMovedTask(int from, int to)
{
    ProgramTask *moved = task(from);
    if (!moved)
        return;
    // Taken before the insertion, which can shift the source row. With rows A B C, moving 2 to 0
    // gives C A B and a blank task in C's old item; the caller then removes that row.
    QStandardItem *oldItem = d->model->item(from);
    auto *blank = new ProgramTask(this);
    const QPersistentModelIndex newIndex = insertTaskRow(moved, to);
    if (moved->isLoaded())
        d->loadedIndex = newIndex;
    // Removing the source row now deletes the blank task, not the moved one.
    attachTask(blank, oldItem);
    // Taking the step out and putting the blank one at its place restores the old numbering, so
    // the new row number fits. In the example the steps go from A B to A B blank and then to C A B
    // blank.
    d->tasksChain->remove(moved->program());
    d->tasksChain->addExecutable(blank->program(), from);
    d->tasksChain->addExecutable(moved->program(), newIndex.row());
}

void ProgramTaskList::loadTask(int row, bool force)
{
    if (isValidRow(row) && !d->runChain->isRunning())
        task(row)->load(force);
}

void ProgramTaskList::setAllEnabled(bool enabled)
{
    for (int row = 0; row < count(); ++row)
        task(row)->setEnabled(enabled);
}

bool ProgramTaskList::hasEnabledTasks() const { return d->hasEnabledTasks; }

Executable *ProgramTaskList::loadedTaskProgram() const
{
    const ProgramTask *loaded = task(rowOf(d->loadedIndex));
    return loaded ? loaded->program() : nullptr;
}

Executable *ProgramTaskList::executable() const { return d->runChain.get(); }

CompositeExecutable *ProgramTaskList::tasksChain() const { return d->tasksChain.get(); }

// Start positions are rows, so they go to the inner chain, whereas a repeat requeues the outer one
// that executable hands out.
void ProgramTaskList::setStartIndex(int n) { d->tasksChain->setStartIndex(n); }

void ProgramTaskList::repeat() { d->runChain->requeue(); }

QStringList ProgramTaskList::tasksSpentTime(int n) const
{
    QStringList times;
    for (int row = 0; row < std::min(n, count()); ++row)
        times << QString::number(task(row)->program()->elapsedMs());
    return times;
}

void ProgramTaskList::setTasksSpentTime(const QStringList &times)
{
    // Takes the milliseconds written by tasksSpentTime. Extra entries are ignored, rows without
    // one keep their offset, and text that is no number counts as 0.
    for (int row = 0; row < std::min(int(times.size()), count()); ++row)
        task(row)->program()->setElapsedOffset(times.at(row).toLongLong());
}

QByteArray ProgramTaskList::enabledStates() const
{
    QByteArray states;
    states.reserve(count());
    for (int row = 0; row < count(); ++row)
        states.append(task(row)->isEnabled() ? char(1) : char(0));
    return states;
}

void ProgramTaskList::setEnabledStates(const QByteArray &states)
{
    // The bytes carry no row numbers, so states from a list of another length are refused as a
    // whole. Each byte is the value 0 or 1, not a digit character.
    if (states.size() != count())
        return;
    for (int row = 0; row < count(); ++row)
        task(row)->setEnabled(states.at(row) != 0);
}

QString ProgramTaskList::tasklistDirectory() { return TaskListSettings().directory(); }

bool ProgramTaskList::loadFromFile() { return setSaved(TaskListSettings().load(this)); }

bool ProgramTaskList::save() { return setSaved(TaskListSettings().saveToFile(this)); }

bool ProgramTaskList::saveAs(const std::function<QString(const QString &)> &chooser)
{
    return setSaved(TaskListSettings().saveAs(this, chooser));
}

bool ProgramTaskList::setSaved(bool saved)
{
    // After a failure the older snapshot stays, so isSaved goes on comparing with the contents
    // last read or written.
    if (saved)
        d->snapshot = fileContents();
    return saved;
}

bool ProgramTaskList::isSaved() const { return fileContents() == d->snapshot; }

QVariantMap ProgramTaskList::fileContents() const { return TaskListSettings().save(this, true); }

QString ProgramTaskList::summaryText() const
{
    // The empty first entry makes the text begin with a line break. Disabled tasks are left out
    // but keep their number: with rows 0 and 2 enabled, the lines read Task 1 and Task 3.
    QStringList lines { QString() };
    for (int row = 0; row < count(); ++row) {
        const ProgramTask *task = this->task(row);
        if (task->isEnabled())
            lines << tr("Task %1: %2").arg(row + 1).arg(task->program()->elapsedText());
    }
    lines << tr("Repeated: %1").arg(iteration());
    lines << tr("Total: %1").arg(d->runChain->ownElapsedText());
    return lines.join(QLatin1Char('\n'));
}

void ProgramTaskList::onTaskLoaded()
{
    const int row = taskRow(qobject_cast<ProgramTask *>(sender()));
    setLoadedIndex(isValidRow(row) ? index(row) : QPersistentModelIndex());
}

void ProgramTaskList::onTaskUnloaded() { setLoadedIndex(QPersistentModelIndex()); }

void ProgramTaskList::onTaskChanged()
{
    const int row = taskRow(qobject_cast<ProgramTask *>(sender()));
    if (isValidRow(row))
        Q_EMIT taskChanged(row);
}

void ProgramTaskList::onTaskAboutToDelete()
{
    auto *task = qobject_cast<ProgramTask *>(sender());
    const int row = taskRow(task);
    if (!isValidRow(row))
        return;
    const bool reported = !d->removing;
    if (reported)
        Q_EMIT taskRemoveBegin(row, row);
    d->model->removeRow(row);
    // Removing the row has deleted the item, so the task must not keep a pointer to it. With the
    // connections cut as well, the unload that may follow no longer reaches the list.
    task->setProperty(d->itemProperty.constData(), QVariant());
    disconnect(task, nullptr, this, nullptr);
    if (reported)
        Q_EMIT taskRemoveEnd();
    updateHasEnabledTasks();
    // A removal of several rows reports the empty list after its end.
    if (reported && isEmpty())
        Q_EMIT becomesEmpty();
}

void ProgramTaskList::updateHasEnabledTasks()
{
    bool enabled = false;
    for (int row = 0; row < count() && !enabled; ++row)
        enabled = task(row)->isEnabled();
    // The signal marks a change between some and no enabled tasks, not each single switch.
    if (enabled == d->hasEnabledTasks)
        return;
    d->hasEnabledTasks = enabled;
    Q_EMIT hasEnabledTasksChanged();
}

void ProgramTaskList::setLoadedIndex(const QPersistentModelIndex &index)
{
    if (index == d->loadedIndex)
        return;
    // Read before the index is replaced; it is -1 if nothing was loaded or the loaded row has been
    // removed.
    const int previous = rowOf(d->loadedIndex);
    d->loadedIndex = index;
    Q_EMIT loadedIndexChanged(previous, rowOf(index));
}
