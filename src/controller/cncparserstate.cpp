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
}

} // namespace controller
