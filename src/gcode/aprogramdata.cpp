/*
 * Takes a tree of data objects through loading and unloading: a state field decides which steps
 * may run, and signals carry them from parent to child. load() fills the object through doLoad(),
 * then dataLoad sets off its children; unload() stops the users of the whole subtree and releases
 * the object, then dataUnload does the same for the children. failLoad() rolls back a load that
 * fails.
 */
#include "aprogramdata.h"

#include "util/asynctask.h"
#include "util/cancelexception.h"
#include "util/textformat.h"
#include "util/threadtask.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QScopeGuard>

#include <exception>
#include <new>

namespace {

// A child loads and unloads inside its parent's signal, possibly posted from
// another thread: whatever its own load does not catch must stop here.
template <class F> void guarded(const AProgramData *data, F step) noexcept
{
    // The function is noexcept, so an exception that got past these handlers would end the
    // process.
    try {
        step();
    } catch (const std::exception &error) {
        qWarning() << "[aprog_data]" << data << error.what();
    } catch (...) {
        qWarning() << "[aprog_data]" << data << "unknown failure";
    }
}

} // namespace

AProgramData::AProgramData(QObject *parent)
    : QObject(parent)
    , m_connectionContext(std::make_unique<QObject>())
{ }

AProgramData::AProgramData(AProgramData *parentData)
    : QObject(parentData)
    , m_parentData(parentData)
    , m_connectionContext(std::make_unique<QObject>())
{
    // The context object dies with this class's members, before the QObject base, and takes the
    // connections with it, so a late signal from the parent can't reach a half-destroyed child.
    connect(parentData, &AProgramData::dataLoad, m_connectionContext.get(),
        [this] { guarded(this, [this] { load(); }); });
    connect(parentData, &AProgramData::dataUnload, m_connectionContext.get(),
        [this] { guarded(this, [this] { unload(); }); });
    qDebug() << "[aprog_data]"
             << "AProgramData::AProgramData" << this;
}

AProgramData::~AProgramData()
{
    qDebug() << "[aprog_data]"
             << "AProgramData::~AProgramData()" << this;
    // Normally done by the subclass already; a no-op then.
    cancelUsers();
}

std::optional<QString> AProgramData::load()
{
    if (m_state != UNLOADED)
        return std::nullopt;
    QElapsedTimer timer;
    timer.start();
    // Set before any signal or doLoad(): a nested load() then returns at once, and a child
    // requested during doLoad() loads immediately and, once loaded, ignores the later dataLoad.
    m_state = LOADING;
    // Covers each way out before dismiss(), exceptions not caught below included. On an error
    // return the text is built first, then failLoad() runs, so loadEnd(false) arrives before the
    // caller has the text.
    auto failure = qScopeGuard([this] { failLoad(); });
    try {
        Q_EMIT loadStart();
        doLoad();
        qDebug() << "[aprog_data]" << this << "Load time: " << timer.elapsed() << "msec";
        timer.restart();
        Q_EMIT dataLoad();
        qDebug() << "[aprog_data]" << this << "Extra load time: " << timer.elapsed() << "msec";
    } catch (const CancelException &) {
        return tr("Canceled");
    } catch (const std::bad_alloc &) {
        // A program too large for memory is refused like any other bad file.
        qWarning() << "[aprog_data]" << this << "Out of memory while loading";
        return tr("Not enough memory to load it");
    } catch (const QString &error) {
        return error;
    }
    failure.dismiss();
    m_state = LOADED;
    Q_EMIT loadEnd(true);
    return std::nullopt;
}

void AProgramData::failLoad()
{
    doUnload();
    m_state = UNLOADED;
    Q_EMIT loadEnd(false);
}

void AProgramData::unload()
{
    if (m_state != LOADED)
        return;
    QElapsedTimer timer;
    timer.start();
    cancelUsers();
    m_state = UNLOADING;
    // Runs even if a step below throws; otherwise the object would stay in UNLOADING, where load()
    // and unload() both do nothing.
    auto finish = qScopeGuard([this] {
        m_state = UNLOADED;
        Q_EMIT unloadEnd();
    });
    Q_EMIT unloadStart();
    doUnload();
    qDebug() << "[aprog_data]" << this << "Unload time: " << timer.elapsed() << "msec";
    timer.restart();
    Q_EMIT dataUnload();
    qDebug() << "[aprog_data]" << this << "Extra unload time: " << timer.elapsed() << "msec";
}

void AProgramData::reload(bool onlyIfLoaded)
{
    switch (m_state) {
    case LOADING:
        // Rebuilt inside the load in progress, which reports the outcome.
        doUnload();
        doLoad();
        break;
    case LOADED:
        unload();
        load();
        break;
    case UNLOADING:
    case UNLOADED:
        // From UNLOADED, unload() does nothing and load() runs. During UNLOADING both return at
        // once, so the request has no effect.
        if (!onlyIfLoaded) {
            unload();
            load();
        }
        break;
    }
}

void AProgramData::addUser(QObject *task)
{
    if (!task || m_users.contains(task))
        return;
    // Forgets a task that is destroyed first, so that cancelUsers() doesn't follow a dangling
    // pointer.
    connect(task, &QObject::destroyed, this, [this, task] { m_users.removeAll(task); });
    m_users.append(task);
}

void AProgramData::cancelUsers()
{
    // Child data often reads this data's text too, so its users go first.
    for (AProgramData *child : findChildren<AProgramData *>(QString(), Qt::FindDirectChildrenOnly))
        child->cancelUsers();
    // Emptied before the loop, so a second call, such as the destructor's after a subclass has
    // made its own, finds no users.
    const QList<QObject *> users = std::exchange(m_users, {});
    for (QObject *user : users) {
        disconnect(user, nullptr, this, nullptr);
        if (auto *task = qobject_cast<AsyncTask *>(user))
            task->cancel();
        if (auto *task = qobject_cast<ThreadTask *>(user))
            task->wait();
    }
}

int AProgramData::memUsage() const { return 0; }

int AProgramData::totalMemUsage(const AProgramData *data)
{
    int total = data->memUsage();
    for (const AProgramData *child :
        data->findChildren<AProgramData *>(QString(), Qt::FindDirectChildrenOnly))
        total += totalMemUsage(child);
    return total;
}

void AProgramData::dumpMemUsage(const AProgramData *data)
{
    // Two dashes per level: depth 2 gives 4. The size printed includes the children, so the lines
    // must not be added up.
    const QString indent(2 * nestingDepth(data), QLatin1Char('-'));
    qDebug().noquote() << "[aprog_data]" << indent << data
                       << " memory usage: " << formatSize(totalMemUsage(data));
    for (const AProgramData *child :
        data->findChildren<AProgramData *>(QString(), Qt::FindDirectChildrenOnly))
        dumpMemUsage(child);
}

int AProgramData::nestingDepth(const QObject *object)
{
    int depth = 0;
    for (const QObject *ancestor = object->parent(); qobject_cast<const AProgramData *>(ancestor);
         ancestor = ancestor->parent())
        ++depth;
    return depth;
}

void AProgramData::initializeChild(quint64 type, AProgramData *child)
{
    const auto initializer = m_childInitializers.constFind(type);
    if (initializer != m_childInitializers.constEnd())
        (*initializer)(child);
}
