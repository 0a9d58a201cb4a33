#pragma once

#include "util/typeid.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Data derived from a program: its text, its line table, the visualiser's
// tool path. All share one load life cycle, and data that depends on other
// data is its child: a child loads right after its parent has loaded and
// unloads right after its parent has released its own data.
//
// Background tasks that read the data register as users; the data cancels
// them and waits for their threads before it releases anything, on unload and
// on destruction alike.
class AProgramData : public QObject
{
    Q_OBJECT

public:
    enum State { LOADING = 0, LOADED = 1, UNLOADING = 2, UNLOADED = 3 };
    Q_ENUM(State)

    // Top-level data.
    explicit AProgramData(QObject *parent = nullptr);
    // Child data: owned by the parent data and loaded and unloaded with it.
    explicit AProgramData(AProgramData *parentData);
    ~AProgramData() override;

    State state() const { return m_state; }
    bool isLoaded() const { return m_state == LOADED; }
    bool isUnloaded() const { return m_state == UNLOADED; }
    bool isLoadingOrLoaded() const { return m_state < UNLOADING; }

    // Acts only on unloaded data. The error text of a failed load, or nothing
    // after a success or when nothing was done.
    std::optional<QString> load();
    // Acts only on loaded data.
    void unload();
    void reload(bool onlyIfLoaded);

    // Registers a background task (an AsyncTask) that works on the data.
    void addUser(QObject *task);

    // Estimated memory of the data itself, in bytes.
    virtual int memUsage() const;

    // The memory of the data and of all its child data.
    static int totalMemUsage(const AProgramData *data);
    // One log line per data object of the tree, each after its parent's.
    static void dumpMemUsage(const AProgramData *data);
    // How many consecutive ancestors of the object are program data.
    static int nestingDepth(const QObject *object);

    // The function given receives each child of class T that
    // findOrCreateChild creates.
    template <class T, class F> void setChildInitializer(F initializer)
    {
        m_childInitializers.insert(
            typeId<T>(), [initializer = std::move(initializer)](AProgramData *child) {
                initializer(static_cast<T *>(child));
            });
    }

    template <class T> bool hasChildInitializer() const
    {
        return m_childInitializers.contains(typeId<T>());
    }

    // The child data of class T, created on first demand and loaded when this
    // data is loading or loaded.
    template <class T> T *findOrCreateChild()
    {
        T *child = findChild<T *>();
        if (!child) {
            child = new T(this);
            initializeChild(typeId<T>(), child);
            Q_EMIT childCreated(child);
        }
        if (isLoadingOrLoaded())
            child->load();
        return child;
    }

Q_SIGNALS:
    void loadStart();
    void dataLoad();
    void loadEnd(bool success);
    void unloadStart();
    void dataUnload();
    void unloadEnd();
    void childCreated(AProgramData *child);

protected:
    // Loads the data itself; reports failure by throwing a QString or a
    // CancelException.
    virtual void doLoad() = 0;
    // Releases the data itself; also called after a partial load.
    virtual void doUnload() = 0;

    AProgramData *parentData() const { return m_parentData; }

    // Cancels the users of this data and of every data below it and waits for
    // their threads. A subclass calls it first thing in its destructor, before
    // it frees what the users read.
    void cancelUsers();

private:
    void initializeChild(quint64 type, AProgramData *child);
    void failLoad();

    QPointer<AProgramData> m_parentData;
    std::unique_ptr<QObject> m_connectionContext;
    State m_state = UNLOADED;
    QHash<quint64, std::function<void(AProgramData *)>> m_childInitializers;
    QList<QObject *> m_users;
};

// Data made of lines. Its signals work like the begin and end notifications of
// an item model; the insert, remove and line-changed signals stay silent while
// the data is loading.
class AProgramDataLines : public AProgramData
{
    Q_OBJECT

public:
    using AProgramData::AProgramData;

Q_SIGNALS:
    void resetStart();
    void resetEnd();
    void insertStart(int i, int count);
    void insertEnd();
    void removeStart(int i, int count);
    void removeEnd();
    void lineChanged(int i);
};
