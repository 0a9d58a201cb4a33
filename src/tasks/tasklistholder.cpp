/*
 * Replaces the open task list as a whole: a creator registered with the factory deletes the old
 * list, builds and loads the new one and then announces it. A list that runs empty leads back to
 * create with no file name.
 */
#include "tasks/tasklistholder.h"

#include "tasks/programtasklist.h"
#include "util/genericfactory.h"
#include "util/postable.h"

#include <QPointer>

class TaskListHolder::Impl
{
public:
    ProgramTaskList *taskList = nullptr;
    GenericFactory<ProgramTaskList> factory;
};

TaskListHolder::TaskListHolder(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Impl>())
{
    d->factory.registerCreator<ProgramTaskList, QString>([this](const QString &fileName) {
        // The old list goes first: two lists never exist at once.
        delete std::exchange(d->taskList, nullptr);
        auto *list = new ProgramTaskList(this);
        d->taskList = list;
        if (!fileName.isEmpty()) {
            list->setFileName(fileName);
            list->loadFromFile();
        }
        // Connected after the load, so a list that reports itself empty while loading isn't
        // replaced.
        connect(list, &ProgramTaskList::becomesEmpty, this, [this, list] {
            // Later, so that a clear followed by new tasks in the same turn
            // keeps its list.
            postToThread(this, [this, alive = QPointer<ProgramTaskList>(list)] {
                if (alive && alive == d->taskList && alive->isEmpty())
                    create(QString());
            });
        });
        Q_EMIT created(list);
        Q_EMIT newCreated(list);
        return list;
    });
}

// The list is a child of this object; left to QObject's destructor it would outlive d.
TaskListHolder::~TaskListHolder() { delete std::exchange(d->taskList, nullptr); }

ProgramTaskList *TaskListHolder::create(const QString &fileName)
{
    return d->factory.create<ProgramTaskList>(fileName);
}

ProgramTaskList *TaskListHolder::taskList() const { return d->taskList; }
