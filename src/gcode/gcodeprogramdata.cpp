/*
 * Adds the G-code side of loading and editing a program. A DXF drawing is converted to program
 * text, loaded lines are searched for stray subprogram words, and feed words can be replaced
 * across the program. Loading problems are reported by throwing, so callers must be ready to
 * catch.
 */
#include "gcodeprogramdata.h"

#include "gcodelexer.h"
#include "programline.h"
#include "subprogramline.h"
#include "util/gcodetext.h"

#include "dxf/fileconverter.h"

#include <QFileDevice>
#include <QFileInfo>
#include <QRegularExpression>

GCodeProgramData::GCodeProgramData(QObject *parent, ProgramWithData *program)
    : ProgramData(parent, program)
{ }

void GCodeProgramData::setDxfSettingsProvider(DxfSettingsProvider provider)
{
    m_dxfSettingsProvider = std::move(provider);
}

// The file name alone decides whether to convert; nullopt means the content is not a drawing. A
// missing provider and one that returns no settings both end in a thrown QString.
std::optional<QString> GCodeProgramData::convertedContent(QIODevice *device)
{
    const auto *file = qobject_cast<QFileDevice *>(device);
    const QString fileName = file ? file->fileName() : QString();
    if (!dxf::FileConverter::isDxf(fileName))
        return std::nullopt;

    const std::unique_ptr<dxf::GenerationSettings> settings
        = m_dxfSettingsProvider ? m_dxfSettingsProvider() : nullptr;
    if (!settings)
        throw tr("Can't convert %1: no DXF conversion settings").arg(fileName);
    dxf::FileConverter converter(device);
    return converter.convert(
        settings.get(), tr("Converted from ") + QFileInfo(fileName).fileName());
}

void GCodeProgramData::checkLoadedLines() const
{
    GcodeWords words;
    for (int i = 0; i < lineCount(); ++i) {
        const ProgramLine *line = lineAt(i);
        // A cheap test on the raw text spares most work: only lines that pass it are split into
        // words.
        if (!line->visit([](auto text) { return subprogram::mayHoldSubprogramWord(text); }))
            continue;
        words.setLine(*line);
        const QStringView stray = subprogram::strayWord(words);
        if (!stray.isEmpty())
            throw subprogram::strayWordError(i + 1, stray);
    }
}

namespace {

// The number in Qt's 'g' form (2000, 12.5), but never in exponent form,
// which the controller reads as a feed and an E word ("F1e+06").
QString feedText(double feed)
{
    const QString shortest = QStringLiteral("%1").arg(feed, 0, 'g', -1);
    if (!shortest.contains(QLatin1Char('e')))
        return shortest;
    // 1000000 becomes "1000000.000000", then "1000000." and "1000000"; the point stops the loop
    // from eating zeros of the whole part.
    QString fixed = QString::number(feed, 'f', 6);
    while (fixed.endsWith(QLatin1Char('0')))
        fixed.chop(1);
    if (fixed.endsWith(QLatin1Char('.')))
        fixed.chop(1);
    return fixed;
}

} // namespace

void GCodeProgramData::overrideFeeds(double xyFeed, double aFeed)
{
    // A feed of -1 means leave those words alone.
    const bool overrideXy = !qFuzzyCompare(xyFeed, -1.0);
    const bool overrideA = !qFuzzyCompare(aFeed, -1.0);
    if (!overrideXy && !overrideA)
        return;
    // Digits are required and the point is a point: "(FINISH)" or a bare "F"
    // holds no feed word.
    static const QRegularExpression feedWord(QStringLiteral("F\\s*(?:\\d+(?:\\.\\d*)?|\\.\\d+)"));
    static const QRegularExpression lineNumber(QStringLiteral("N\\s*\\d*"));
    const QString xyWord = QLatin1Char('F') + feedText(xyFeed);
    const QString aWord = QLatin1Char('F') + feedText(aFeed);

    for (int i = 0; i < lineCount(); ++i) {
        const ProgramLine *line = lineAt(i);
        if (!line->visit([](auto text) { return text.contains(QLatin1Char('F')); }))
            continue;
        QString text = line->toString();
        // Match positions found in the blanked copy are used on the original text, so both must
        // have the same length.
        const QString code = blankGcodeComments(text);
        const auto feed = feedWord.match(code);
        if (!feed.hasMatch())
            continue;
        const bool movesXy = code.contains(QLatin1Char('X')) || code.contains(QLatin1Char('Y'));
        // A line such as "N10 F500", with nothing but a number and a feed, counts as an XY feed.
        const auto feedAlone = [&] {
            QString rest = code;
            return rest.remove(lineNumber).simplified() == feed.captured().simplified();
        };
        // X or Y decides first: with an XY feed of 800, "G1 X5 A90 F200" gets F800. The A feed
        // applies only to lines that name A without X or Y.
        if (overrideXy && (movesXy || feedAlone())) {
            text.replace(feed.capturedStart(), feed.capturedLength(), xyWord);
            // Whitespace is collapsed after the replacement, as doing it earlier would shift the
            // match position.
            text = text.simplified();
        } else if (overrideA && !movesXy && code.contains(QLatin1Char('A'))) {
            text.replace(feed.capturedStart(), feed.capturedLength(), aWord);
        } else {
            continue;
        }
        setLine(i, text);
    }
}
