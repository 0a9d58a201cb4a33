#pragma once

// What the one-shot program benchmarks share: the program to measure (given
// on the command line, or the generated milling program written into a
// temporary folder), quiet debug output and the process's peak memory.
#include "millingprogram.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdio>
#include <sys/resource.h>

inline long peakKb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A field of /proc/self/status in kB: VmRSS now, VmHWM the peak.
inline long statusKb(const QByteArray &field)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Debug lines would be measured too; everything else still shows.
inline void dropDebugMessages(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

// argv[1], or the milling program written into dir; empty, with the reason on
// stderr, when it cannot be written.
inline QString benchProgramPath(int argc, char *argv[], const QTemporaryDir &dir)
{
    if (argc > 1)
        return QString::fromLocal8Bit(argv[1]);
    const QString path = dir.filePath(QStringLiteral("program.nc"));
    if (!dir.isValid() || !writeMillingProgram(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return {};
    }
    return path;
}
