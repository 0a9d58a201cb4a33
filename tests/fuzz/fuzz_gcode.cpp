// libFuzzer target: any bytes as a G-code program, through the lexer, the
// interpreter, the program walk and the plain view with its arcs. Arcs are cut
// in 10 degree steps so that no input can ask for more than 36 pieces per arc.
#include "gcode/gcodemodel.h"
#include "gcode/gcodeparser.h"
#include "gcode/gcodeviewparse.h"
#include "gcode/programdata.h"
#include "gcode/programdatareader.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

void dropMessages(QtMsgType, const QMessageLogContext &, const QString &) { }

constexpr qint64 MaxPieces = 20000;
constexpr qint64 MaxRepeatedLines = 100000;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    qInstallMessageHandler(dropMessages);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(bytes), int(size));

    // Line by line straight through the interpreter.
    GcodeParser parser;
    for (const QStringRef &line : text.splitRef(QLatin1Char('\n'))) {
        parser.parseLine(line);
        while (parser.moves().next())
            (void)parser.moves().current().position();
    }

    // The whole program walked and drawn.
    ProgramData data;
    if (data.loadText(text))
        return 0;
    ProgramDataReader reader(&data, nullptr);
    GcodeViewParse view;
    view.setAxisSigns(1, size % 2 ? -1 : 1, 1);
    view.setArcSegment(10, true);
    // The station's budgets take a second or two of an optimised build;
    // with sanitizers and coverage they take minutes, past the run's
    // five-second limit. Smaller ones keep each input well under it, and
    // reaching them is walked all the same.
    view.setMaxPieces(MaxPieces);
    view.setMaxRepeatedLines(MaxRepeatedLines);
    const std::unique_ptr<GCodeModel> model(view.parse(&reader));
    (void)model->geometry()->imageSize();
    for (int line = 0; line < data.lineCount(); ++line)
        (void)model->lineGeometryRange(line);
    return 0;
}
