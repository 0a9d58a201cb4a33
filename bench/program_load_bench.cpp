// The load of a big program into program text data: read, decode and split
// into lines. Prints "lines=<n> ms=<t> peak_kb=<k>": the load time and the
// process's peak memory. Without an argument it writes a 1,000,000-line
// milling program (about 30 MB) into a temporary folder first.
//
// Goal on the reference machine for 1,000,000 lines: under 150 ms and under
// 160 MB.
#include "gcode/programdata.h"

#include "programbench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(dropDebugMessages);

    QTemporaryDir dir;
    const QString path = benchProgramPath(argc, argv, dir);
    if (path.isEmpty())
        return 1;

    ProgramData data;
    QElapsedTimer timer;
    timer.start();
    const auto error = data.loadFile(path);
    const qint64 ms = timer.elapsed();
    if (error) {
        std::fprintf(stderr, "%s\n", qPrintable(*error));
        return 1;
    }
    std::printf("lines=%d ms=%lld peak_kb=%ld\n", data.lineCount(), ms, peakKb());
    return 0;
}
