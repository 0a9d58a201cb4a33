/*
 * Walks the thread entries under /proc/self/task, matches each thread's name against the prefix
 * and raises the niceness of those below the given value.
 */
#include "threadpriority.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#ifdef __linux__
#include <sys/resource.h>
#endif

int lowerThreadsNamed(const QByteArray &prefix, int niceness)
{
    int lowered = 0;
#ifdef __linux__
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        // A thread that ended after the listing can no longer be read and is skipped.
        if (!comm.open(QIODevice::ReadOnly) || !comm.readLine().startsWith(prefix))
            continue;
        bool ok = false;
        const id_t thread = id_t(task.toLongLong(&ok));
        // Each thread of Linux has its own niceness, set by its id.
        errno = 0;
        // A niceness of -1 is valid and also the error return, so only errno, cleared just before,
        // tells them apart.
        const int current = getpriority(PRIO_PROCESS, thread);
        if (ok && errno == 0 && current < niceness
            && setpriority(PRIO_PROCESS, thread, niceness) == 0)
            ++lowered;
    }
#else
    (void)prefix;
    (void)niceness;
#endif
    return lowered;
}
