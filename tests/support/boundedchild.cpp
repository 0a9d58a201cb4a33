#include "support/boundedchild.h"

#include <QByteArray>

#include <cerrno>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace support {

ChildResult runInChild(const std::function<QString()> &work, int cpuSeconds)
{
    ChildResult result;
    int fds[2];
    if (pipe(fds) != 0)
        return result;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return result;
    }
    if (pid == 0) {
        close(fds[0]);
        const rlimit cpu { rlim_t(cpuSeconds), rlim_t(cpuSeconds) };
        setrlimit(RLIMIT_CPU, &cpu);
        const QByteArray text = work().toUtf8();
        qint64 written = 0;
        while (written < text.size()) {
            const ssize_t n
                = write(fds[1], text.constData() + written, size_t(text.size() - written));
            if (n <= 0)
                _exit(2);
            written += n;
        }
        _exit(0);
    }
    close(fds[1]);
    QByteArray text;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            text.append(buffer, int(n));
        else if (errno != EINTR)
            break;
    }
    close(fds[0]);
    int status = 0;
    rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) { }
    result.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.text = QString::fromUtf8(text);
    result.peakKb = usage.ru_maxrss;
    return result;
}

} // namespace support
