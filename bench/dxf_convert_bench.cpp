// The conversion of a big drawing into a blade program. Prints
// "entities=<n> chords=<c> ms=<t> peak_kb=<k>": the median time of three
// conversions, the cutting moves of the program (one per chord) and the
// process's peak memory. The argument sets the entity count (default
// 100,000): five parts LINE, two ARC (radius 5, 90 degrees), one CIRCLE
// (radius 3), one closed 6-vertex LWPOLYLINE with two bulges and one cubic
// SPLINE of 7 control points with knots, at arc tolerance 0.05.
//
// Goal on the reference machine (Release, one core) for 100,000 entities:
// under 1 s and under 300 MB; 200,000 take at most 2.2 times both.
#include "dxf/fileconverter.h"
#include "dxf/generationsettings.h"
#include "support/bladesettings.h"
#include "support/dxfwriter.h"

#include "programbench.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace {

QByteArray drawing(int entities)
{
    DxfWriter writer;
    const QVector<double> knots { 0, 0, 0, 0, 0.25, 0.5, 0.75, 1, 1, 1, 1 };
    for (int i = 0; i < entities; ++i) {
        const double x = (i % 200) * 20;
        const double y = (i / 200) * 20;
        switch (i % 10) {
        case 0:
        case 1:
            writer.arc({ x, y }, 5, 0, 90);
            break;
        case 2:
            writer.circle({ x + 5, y + 5 }, 3);
            break;
        case 3:
            writer.lwpolyline(
                { { { x, y }, 0.4 }, { { x + 6, y } }, { { x + 9, y + 5 } },
                    { { x + 6, y + 10 }, -0.3 }, { { x, y + 10 } }, { { x - 3, y + 5 } } },
                true);
            break;
        case 4:
            writer.spline(3,
                { { x, y }, { x + 2, y + 6 }, { x + 5, y - 2 }, { x + 8, y + 7 }, { x + 11, y },
                    { x + 13, y + 5 }, { x + 15, y + 1 } },
                knots);
            break;
        default:
            writer.line({ x, y }, { x + 12, y + 7 });
        }
    }
    return writer.bytes();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(dropDebugMessages);
    const int entities = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    if (entities <= 0) {
        std::fprintf(stderr, "usage: %s [entities]\n", argv[0]);
        return 1;
    }
    QByteArray bytes = drawing(entities);
    const dxf::GenerationSettings settings = bladesettings::axisBlade();

    qint64 times[3];
    int chords = 0;
    for (qint64 &ms : times) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QElapsedTimer timer;
        timer.start();
        QString program;
        try {
            program = dxf::FileConverter(&buffer).convert(&settings, QStringLiteral("bench"));
        } catch (const QString &reason) {
            std::fprintf(stderr, "%s\n", qPrintable(reason));
            return 1;
        }
        ms = timer.elapsed();
        chords = program.count(QLatin1String("\nG1 X"));
    }
    std::sort(std::begin(times), std::end(times));
    std::printf(
        "entities=%d chords=%d ms=%lld peak_kb=%ld\n", entities, chords, times[1], peakKb());
    return 0;
}
