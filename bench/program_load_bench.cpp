// The load of a big program into program text data: read, decode and split
// into lines. Prints "lines=<n> ms=<t> peak_kb=<k>": the load time and the
// process's peak memory. Without an argument it writes a 1,000,000-line
// program (about 33 MB) into a temporary folder first.
//
// Goal on the reference machine for 1,000,000 lines: under 150 ms and under
// 160 MB.
#include "gcode/programdata.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr int GeneratedLines = 1000000;

// Written in small pieces, so the input costs the peak nothing.
bool writeProgram(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block;
    for (int i = 0; i < GeneratedLines; ++i) {
        block += "G1 X";
        block += QByteArray::number(100.0 + (i % 9000) * 0.0137, 'f', 4);
        block += " Y";
        block += QByteArray::number(-50.0 + (i % 7000) * 0.0113, 'f', 4);
        block += " Z-1.250\r\n";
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
