#include "cncparserstate.h"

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

void CncParserState::parse(const QString &line)
{
    static const QRegularExpression toolPattern(QStringLiteral("\\bT(\\d+)\\b"));
    static const QRegularExpression feedPattern(QStringLiteral("\\bF(\\d+)"));
    static const QRegularExpression spindlePattern(QStringLiteral(".*S([\\d\\.]+)"));
    // In "[GC:G1 G55 ..." the first word after a blank is the coordinate system.
    static const QRegularExpression coordSystemPattern(QStringLiteral("\\s+(\\S+)"));
    static const QRegularExpression radiusPattern(QStringLiteral("\\bG4(0|1|2)\\b"));
    static const QRegularExpression unitsPattern(QStringLiteral("\\bG2(0|1)\\b"));
    // Not the arc centre's mode, G90.1 or G91.1.
    static const QRegularExpression distancePattern(QStringLiteral("\\bG9(0|1)(?![.\\d])"));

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
    if (match.hasMatch())
        m_radiusCorrection.setValue(RadiusCorrectionMode(match.capturedRef(1).toInt() + 1));
    match = unitsPattern.match(line);
    if (match.hasMatch())
        m_metric.setValue(match.capturedRef(1) == QLatin1String("1"));
    const QRegularExpressionMatch distance = distancePattern.match(line);
    if (distance.hasMatch())
        m_absolute.setValue(distance.capturedRef(1) == QLatin1String("0"));
    if (match.hasMatch() && distance.hasMatch())
        m_modalKnown.setValue(true);
}

QStringList CncParserState::inMillimetres(QStringList lines) const
{
    static const QRegularExpression statesMillimetres(
        QStringLiteral("G21(?!\\d)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression coordinate(
        QStringLiteral("[XYZABC][-+.\\d]"), QRegularExpression::CaseInsensitiveOption);
    if (lines.isEmpty())
        return lines;
    // Stated when a line says G21 before the first coordinate; a jog line's
    // units hold for the jog alone.
    bool stated = false;
    for (const QString &line : qAsConst(lines)) {
        const bool jog = line.startsWith(QLatin1String("$J="), Qt::CaseInsensitive);
        if (!jog && statesMillimetres.match(line).hasMatch()) {
            stated = true;
            break;
        }
        if (jog || coordinate.match(line).hasMatch())
            break;
    }
    if (!stated)
        lines.prepend(QStringLiteral("G21"));
    if (!isMetric())
        lines.append(QStringLiteral("G20"));
    return lines;
}

} // namespace controller
