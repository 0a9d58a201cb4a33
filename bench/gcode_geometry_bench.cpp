// Reading a program and building its plain-view tool path on one thread:
// lexing, interpreting, arcs and the line index. Prints
// "lines=<n> pieces=<n> ms=<t> peak_kb=<k>": the time of the read and the
// build, and the process's peak memory. Without an argument it writes a
// 1,000,000-line milling program first: G1 moves, and on every tenth line a
// quarter arc of radius 0.5 mm (8 pieces at the default step of 0.1 mm).
//
// Goal on the reference machine for 1,000,000 lines: under 350 ms and under
// 250 MB.
#include "gcode/gcodemodel.h"
#include "gcode/gcodeviewparse.h"
#include "gcode/programdata.h"
#include "gcode/programdatareader.h"

#include "programbench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(dropDebugMessages);

    QTemporaryDir dir;
    const QString path = benchProgramPath(argc, argv, dir);
    if (path.isEmpty())
        return 1;

    QElapsedTimer timer;
    timer.start();
    ProgramData data;
    const auto error = data.loadFile(path);
    if (error) {
        std::fprintf(stderr, "%s\n", qPrintable(*error));
        return 1;
    }
    const qint64 readMs = timer.elapsed();
    ProgramDataReader reader(&data, nullptr);
    GcodeViewParse view;
    view.setAxisSigns(1, 1, 1);
    const std::unique_ptr<GCodeModel> model(view.parse(&reader));
    const qint64 ms = timer.elapsed();

    std::fprintf(stderr, "read=%lld ms, build=%lld ms\n", readMs, ms - readMs);
    std::printf("lines=%d pieces=%d ms=%lld peak_kb=%ld\n", data.lineCount(),
        model->geometry()->lines().count(), ms, peakKb());
    return 0;
}
