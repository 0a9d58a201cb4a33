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

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <sys/resource.h>

namespace {

constexpr int GeneratedLines = 1000000;

// Written in small pieces, so the input costs the peak nothing.
bool writeProgram(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block = "G21 G90 G17\r\nM3 S12000\r\nG0 Z5\r\nG1 Z-1.25 F1200\r\n";
    double x = 0;
    double y = 0;
    for (int i = 4; i < GeneratedLines; ++i) {
        if (i % 10 == 0) {
            // Counter-clockwise quarter about a centre 0.5 mm to the left.
            block += "G3 X" + QByteArray::number(x - 0.5, 'f', 4) + " Y"
                + QByteArray::number(y + 0.5, 'f', 4) + " I-0.5 J0\r\n";
            x -= 0.5;
            y += 0.5;
        } else {
            x = 100.0 + (i % 9000) * 0.0137;
            y = -50.0 + (i % 7000) * 0.0113;
            block += "G1 X" + QByteArray::number(x, 'f', 4) + " Y" + QByteArray::number(y, 'f', 4)
                + " Z-1.250\r\n";
        }
        if (block.size() > 65536) {
            file.write(block);
            block.clear();
        }
    }
    file.write(block);
    return file.error() == QFileDevice::NoError;
}

long peakKb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void dropDebugMessages(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(dropDebugMessages);

    QTemporaryDir dir;
    QString path;
    if (argc > 1) {
        path = QString::fromLocal8Bit(argv[1]);
    } else {
        path = dir.filePath(QStringLiteral("program.nc"));
        if (!dir.isValid() || !writeProgram(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }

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
