/*
 * Follows the controller's modal state from two sources, the replies to state queries and the
 * commands put in the queue, and uses it to frame program lines. takeQueued applies a command's
 * modes ahead of its answer and counts the change in m_changesQueued. takeReply compares that
 * count with the one its caller noted earlier, so an outdated reply cannot undo newer modes.
 * inMillimetres reads the held units and distance mode to state G21 and G90 where lines need them
 * and to put the held modes back at the end.
 */
#include "cncparserstate.h"

#include "command/command.h"
#include "modalwords.h"

#include <QRegularExpression>

namespace controller {

CncParserState::CncParserState(QObject *parent)
    : QObject(parent)
{
    connect(m_tool.events(), &AttrEvents::changed, this, &CncParserState::toolChanged);
    connect(m_feed.events(), &AttrEvents::changed, this, &CncParserState::feedChanged);
    connect(
        m_spindleSpeed.events(), &AttrEvents::changed, this, &CncParserState::spindleSpeedChanged);
    connect(
        m_coordSystem.events(), &AttrEvents::changed, this, &CncParserState::coordSystemChanged);
    connect(m_radiusCorrection.events(), &AttrEvents::changed, this,
        &CncParserState::radiusCorrectionChanged);
}

CncParserState::~CncParserState() = default;

// A word missing from the line leaves its value as it was, so a partial line updates just what it
// names.
void CncParserState::parse(const QString &line)
{
    static const QRegularExpression toolPattern(QStringLiteral("\\bT(\\d+)\\b"));
    static const QRegularExpression feedPattern(QStringLiteral("\\bF(\\d+)"));
    // The leading ".*" is greedy, so the last S followed by a number is taken.
    static const QRegularExpression spindlePattern(QStringLiteral(".*S([\\d\\.]+)"));
    // In "[GC:G1 G55 ..." the first word after a blank is the coordinate system.
    static const QRegularExpression coordSystemPattern(QStringLiteral("\\s+(\\S+)"));
    static const QRegularExpression radiusPattern(QStringLiteral("\\bG4(0|1|2)\\b"));
    // The lookahead refuses longer numbers such as G210 and dotted ones such as G21.1.
    static const QRegularExpression unitsPattern(QStringLiteral("\\bG2(0|1)(?![\\d.])"));
    // Not the arc centre's mode, G90.1 or G91.1.
    static const QRegularExpression distancePattern(QStringLiteral("\\bG9(0|1)(?![\\d.])"));

    QRegularExpressionMatch match = toolPattern.match(line);
    if (match.hasMatch())
        m_tool.setValue(match.capturedRef(1).toInt());
    match = feedPattern.match(line);
    if (match.hasMatch())
        m_feed.setValue(match.capturedRef(1).toInt());
    // The attribute compares doubles with fuzzyCompare, so a speed within the
    // tolerance is no change.
    match = spindlePattern.match(line);
    if (match.hasMatch())
        m_spindleSpeed.setValue(match.capturedRef(1).toDouble());
    match = coordSystemPattern.match(line);
    if (match.hasMatch())
        m_coordSystem.setValue(match.captured(1));
    match = radiusPattern.match(line);
    // G40, G41 and G42 capture 0, 1 and 2, and become the enum values 1, 2 and 3.
    if (match.hasMatch())
        m_radiusCorrection.setValue(RadiusCorrectionMode(match.capturedRef(1).toInt() + 1));
    match = unitsPattern.match(line);
    const bool units = match.hasMatch();
    if (units)
        m_metric.setValue(match.capturedRef(1) == QLatin1String("1"));
    match = distancePattern.match(line);
    if (match.hasMatch()) {
        m_absolute.setValue(match.capturedRef(1) == QLatin1String("0"));
        // Needs both words in one line: with one of them missing, the other mode could still be
        // out of date.
        if (units)
            m_modalKnown.setValue(true);
    }
}

void CncParserState::takeReply(const command::TCommand &query, quint64 changesBefore)
{
    // Saved first because parse overwrites them. If the count was 5 for the caller and is 6 now, a
    // mode change was queued meanwhile and the reply may predate it, so these three go back. Tool,
    // feed, speed, coordinate system and radius correction are taken from the reply in either
    // case.
    const bool metric = isMetric();
    const bool absolute = isAbsolute();
    const bool known = isModalKnown();
    parse(query->responseText());
    if (changesBefore != m_changesQueued) {
        m_metric.setValue(metric);
        m_absolute.setValue(absolute);
        m_modalKnown.setValue(known);
    } else if (query->isOk()) {
        m_modalKnown.setValue(true);
    }
}

void CncParserState::takeQueued(const command::TCommand &command)
{
    const ModalWords words = modalWordsOf(command->text());
    if (!words.changesModes())
        return;
    // Raised before the modes are set, and for every line that changes modes, so a takeReply with
    // an earlier count keeps what is stored below.
    ++m_changesQueued;
    if (words.metric)
        m_metric.setValue(*words.metric);
    if (words.absolute)
        m_absolute.setValue(*words.absolute);
    if (words.resets)
        m_modalKnown.setValue(false);
    // A refused line changed nothing; one never answered may have.
    // Either way the modes held here are no longer the controller's.
    using command::Command;
    // The lambdas capture the plain pointer, since a counted reference held by the command's own
    // connections would keep it from being freed.
    Command *line = command.data();
    connect(line, &Command::receivedResponse, this, [this, line] {
        if (!line->isOk())
            m_modalKnown.setValue(false);
    });
    connect(line, &Command::done, this, [this, line] {
        if (!line->isOk() && !line->isError())
            m_modalKnown.setValue(false);
    });
}

// Works in two passes: the first adds the missing G21 and G90, the second follows the result to
// find which modes it ends in. With G20 and G91 held, a single move that states no modes comes out
// as "G21G90", the move, "G20G91".
QStringList CncParserState::inMillimetres(QStringList lines) const
{
    // Each stretch after a homing line states the modes anew: the homing
    // runs the controller's start-up lines, which may change them.
    QStringList out;
    // Room for one opening and one closing line; homing lines can call for more, and the list then
    // grows.
    out.reserve(lines.size() + 2);
    int stretchStart = 0;
    int statement = -1;
    bool unitsStated = false;
    bool distanceStated = false;
    for (const QString &line : qAsConst(lines)) {
        // In Grbl the modes in a jog line hold for that jog alone, so both passes leave such lines
        // out of the tracking.
        if (isJogLine(line)) {
            out << line;
            continue;
        }
        const ModalWords words = modalWordsOf(line);
        if (words.resets) {
            out << line;
            stretchStart = out.size();
            statement = -1;
            unitsStated = distanceStated = false;
            continue;
        }
        // The line's own words count before the test below, and G20 counts as much as G21: a move
        // that names its units gets no G21.
        unitsStated = unitsStated || words.metric;
        distanceStated = distanceStated || words.absolute;
        const bool units = words.axes && !unitsStated;
        const bool distance = words.readsDistanceMode && !distanceStated;
        if (units || distance) {
            if (statement < 0) {
                statement = stretchStart;
                // Goes in at the start of the stretch, ahead of lines already put out. Later lines
                // are appended behind it, so the index stays right until the next homing line.
                out.insert(statement, QString());
            }
            // Prepending G21 and appending G90 gives "G21G90" whichever need turns up first.
            if (units)
                out[statement].prepend(QLatin1String("G21"));
            if (distance)
                out[statement].append(QLatin1String("G90"));
            unitsStated = unitsStated || units;
            distanceStated = distanceStated || distance;
        }
        out << line;
    }

    // What the lines leave, and whether they state it after their last
    // axis word: such a statement is theirs to make.
    bool metric = isMetric();
    bool absolute = isAbsolute();
    bool unitsUnknown = false;
    bool distanceUnknown = false;
    bool axesSeen = false;
    bool unitsLeft = false;
    bool distanceLeft = false;
    for (const QString &line : qAsConst(out)) {
        if (isJogLine(line))
            continue;
        const ModalWords words = modalWordsOf(line);
        if (words.resets)
            unitsUnknown = distanceUnknown = true;
        if (words.axes) {
            // An axis word cancels earlier statements, so just a mode stated after the last move
            // counts as left on purpose. Lines that end with a lone "G91" after their moves get no
            // G90 behind it.
            axesSeen = true;
            unitsLeft = distanceLeft = false;
        }
        if (words.metric) {
            metric = *words.metric;
            unitsUnknown = false;
            unitsLeft = axesSeen && !words.axes;
        }
        if (words.absolute) {
            absolute = *words.absolute;
            distanceUnknown = false;
            distanceLeft = axesSeen && !words.axes;
        }
    }
    QString back;
    // Units are put back when they differ from the held ones, or when a homing line left them
    // unknown and nothing restated them. The distance mode follows the same rule.
    if (!unitsLeft && (unitsUnknown || metric != isMetric()))
        back += isMetric() ? QLatin1String("G21") : QLatin1String("G20");
    if (!distanceLeft && (distanceUnknown || absolute != isAbsolute()))
        back += isAbsolute() ? QLatin1String("G90") : QLatin1String("G91");
    if (!back.isEmpty())
        out << back;
    return out;
}

} // namespace controller
