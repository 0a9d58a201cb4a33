// Reading a program and building its tool path on one thread: lexing,
// interpreting, arcs and the line index. Prints
// "lines=<n> pieces=<n> ms=<t> peak_kb=<k>": the time of the read and the
// build, and the process's peak memory, then why the path stops early, if it
// does. Without a file it writes a 1,000,000-line milling program first: G1
// moves, and on every tenth line a quarter arc of radius 0.5 mm (8 pieces at
// the default step of 0.1 mm). "--view rotary" or "--view lathe" (S1000 when
// the program has no S word) builds that view instead of the plain one, and
// "--flags" adds the per-piece display records, as the 3D view's build does.
//
// Goal on the reference machine for 1,000,000 lines: under 350 ms and under
// 250 MB. A program that spends the pieces budget stops in under 3 s and
// 400 MB in every view.
#include "gcode/gcodemodel.h"
#include "gcode/gcodeviewparse.h"
#include "gcode/programdata.h"
#include "gcode/programdatareader.h"

#include "programbench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(dropDebugMessages);

    int mode = GcodeViewParse::Plain;
    bool flags = false;
    QStringList arguments = app.arguments().mid(1);
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--flags")) {
            flags = true;
            arguments.removeAt(i--);
        } else if (arguments.at(i) == QLatin1String("--view") && i + 1 < arguments.size()) {
            const QString view = arguments.at(i + 1);
            mode = view == QLatin1String("rotary") ? GcodeViewParse::Rotary
                : view == QLatin1String("lathe")   ? GcodeViewParse::Lathe
                                                   : GcodeViewParse::Plain;
            arguments.erase(arguments.begin() + i, arguments.begin() + i + 2);
            --i;
        }
    }
    QTemporaryDir dir;
    QByteArray file = arguments.value(0).toLocal8Bit();
    char *fileArgv[] = { argv[0], file.data() };
    const QString path = benchProgramPath(arguments.isEmpty() ? 1 : 2, fileArgv, dir);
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
    view.setMode(mode);
    view.setRotaryAxisVector(1, 0, 0);
    view.setSpindleSpeed(1000);
    const std::unique_ptr<GCodeModel> model(view.parse(&reader));
    if (flags)
        model->geometry()->lineFlags().build(model->geometry()->lines().count());
    const qint64 ms = timer.elapsed();

    std::fprintf(stderr, "read=%lld ms, build=%lld ms\n", readMs, ms - readMs);
    std::printf("lines=%d pieces=%d ms=%lld peak_kb=%ld\n", data.lineCount(),
        model->geometry()->lines().count(), ms, peakKb());
    if (!model->stopReason().isEmpty())
        std::printf("%s\n", qPrintable(model->stopReason()));
    return 0;
}
