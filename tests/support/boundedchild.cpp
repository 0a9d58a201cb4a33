/*
 * Forks a child that runs a function under a processor time cap and returns its text through a
 * pipe. startChild() hands out the process id and the read end; finishChild() has to follow, as it
 * closes that end and reaps the process.
 */
#include "support/boundedchild.h"

#include <QByteArray>

#include <cerrno>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace support {

RunningChild startChild(const std::function<QString()> &work, int cpuSeconds)
{
    RunningChild child;
    int fds[2];
    if (pipe(fds) != 0)
        return child;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return child;
    }
    if (pid == 0) {
        close(fds[0]);
        const rlimit cpu { rlim_t(cpuSeconds), rlim_t(cpuSeconds) };
        setrlimit(RLIMIT_CPU, &cpu);
        const QByteArray text = work().toUtf8();
        qint64 written = 0;
        while (written < text.size()) {
            // write() may take only part of the text, so the loop goes on from what was written.
            const ssize_t n
                = write(fds[1], text.constData() + written, size_t(text.size() - written));
            if (n <= 0)
                _exit(2);
            written += n;
        }
        // _exit() skips the exit handlers and buffered output copied from the parent.
        _exit(0);
    }
    // While the parent held this write end, its read loop would never see the end of the data.
    close(fds[1]);
    child.pid = pid;
    child.output = fds[0];
    return child;
}

ChildResult finishChild(RunningChild &child)
{
    ChildResult result;
    if (child.pid < 0)
        return result;
    QByteArray text;
    char buffer[4096];
    // Reads before waiting: a child with more text than the pipe holds blocks until someone reads,
    // so waiting first could hang both.
    for (ssize_t n; (n = read(child.output, buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            text.append(buffer, int(n));
        else if (errno != EINTR)
            break;
    }
    close(child.output);
    int status = 0;
    rusage usage {};
    while (wait4(child.pid, &status, 0, &usage) < 0 && errno == EINTR) { }
    // Back to pid -1, so finishing the same child twice returns an unfinished result.
    child = RunningChild();
    result.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.text = QString::fromUtf8(text);
    result.peakKb = usage.ru_maxrss;
    return result;
}

ChildResult runInChild(const std::function<QString()> &work, int cpuSeconds)
{
    RunningChild child = startChild(work, cpuSeconds);
    return finishChild(child);
}

} // namespace support
