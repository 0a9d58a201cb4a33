// The job-time estimate of a program on one thread: the walk, arcs cut into
// pieces, and the motion planner with its default settings. Prints
// "lines=<n> blocks=<n> minutes=<m> ms=<t> peak_kb=<k>": the blocks planned,
// the estimate, the time it took (the program already loaded) and the
// process's peak memory from the loaded program on; stderr shows the memory
// of the loaded program and what the estimate adds to it. Without a program
// argument it writes the 1,000,000-line milling program of
// gcode_geometry_bench first. "--window N" sets the planner's look-ahead
// depth (default 15), to see what a deep window costs per block.
//
// Goal on the reference machine for that program: well under a second (aim
// 700 ms), and under 40 MB on top of the loaded program.
#include "gcode/programdata.h"

#include "jobtimeestimate.h"
#include "programbench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// A field of /proc/self/status in kB, -1 when missing.
long statusKb(const char *field)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Lets VmHWM measure from here on, so loading the program does not hide
// what the estimate adds.
void resetPeak()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly))
        file.write("5");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(dropDebugMessages);

    int window = 0;
    if (argc > 2 && qstrcmp(argv[1], "--window") == 0) {
        window = QByteArray(argv[2]).toInt();
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }

    QTemporaryDir dir;
    const QString path = benchProgramPath(argc, argv, dir);
    if (path.isEmpty())
        return 1;

    ProgramData data;
    const auto error = data.loadFile(path);
    if (error) {
        std::fprintf(stderr, "%s\n", qPrintable(*error));
        return 1;
    }
    resetPeak();
    const long loadedKb = statusKb("VmRSS");

    QElapsedTimer timer;
    timer.start();
    ProgramDataReader reader(&data, nullptr);
    const JobTimeEstimate estimate = estimateJobTime(reader, window);
    const double minutes = estimate.minutes;
    const qint64 ms = timer.elapsed();

    const long peak = peakKb();
    std::fprintf(stderr, "loaded_kb=%ld added_kb=%ld duration_ms=%lld\n", loadedKb, peak - loadedKb,
        jobDurationMs(minutes));
    std::printf("lines=%d window=%d blocks=%lld minutes=%.4f ms=%lld peak_kb=%ld\n",
        data.lineCount(), estimate.window, estimate.blocks, minutes, ms, peak);
    return 0;
}
