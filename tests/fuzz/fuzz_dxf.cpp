// libFuzzer target: any bytes as a drawing, through the reader, the entities'
// chords and the blade's program, with fixed sound settings. A refusal is a
// fine answer; a program must consist of plain G-code lines only. A few
// numbers make a curve of a million chords, which takes seconds under the
// sanitizers; the drawing's chord limit is lowered so that an input's time
// stays that of its text, and the suites test the limit itself.
#include "dxf/dxftogcode.h"
#include "dxf/generationsettings.h"
#include "support/bladesettings.h"
#include "support/programlines.h"

#include <QBuffer>
#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int maxChords = 50000;

void dropMessages(QtMsgType, const QMessageLogContext &, const QString &) { }

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    qInstallMessageHandler(dropMessages);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    static const dxf::GenerationSettings settings = bladesettings::axisBlade();
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), int(size));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QString program;
    try {
        dxf::DxfToGcode conversion(&buffer);
        conversion.setMaxChords(maxChords);
        program = conversion.convert(&settings, QStringLiteral("Converted from fuzz.dxf"));
    } catch (const QString &) {
        return 0;
    }
    const QString strange = programlines::firstStrangeLine(program);
    if (!strange.isNull()) {
        std::fprintf(stderr, "not a program line: \"%s\"\n", qPrintable(strange));
        std::abort();
    }
    return 0;
}
