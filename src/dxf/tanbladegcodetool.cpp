#include "tanbladegcodetool.h"

#include "dxfline.h"
#include "generationsettings.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace dxf {

namespace {

constexpr double degreesPerRadian = 57.29577951308232;
constexpr double radiansPerDegree = 0.017453292519943295;
// What a task's blade settings hold until they are first applied.
constexpr int neverSet = -1;

enum BladeDriver { CommandDriven = 0, AxisDriven = 1 };

// Cutting coordinates and blade angles: the number rounded to three
// decimals, as QString::number (value, 'f', 3) writes it, appended to the
// text. That is done for every chord, so ordinary values are rounded here,
// in integers and without an allocation of their own; near a tie, where the
// product's own rounding could decide, and for 0 (which may keep its sign)
// Qt's exact conversion does it.
void appendFixed(QString &text, double value)
{
    // The product's error stays below 1e-7 here.
    constexpr double fastLimit = 1e6;
    constexpr double tieMargin = 1e-6;
    const double thousandths = value * 1000;
    const double rounded = std::round(thousandths);
    if (!(std::abs(value) < fastLimit) || rounded == 0
        || std::abs(std::abs(thousandths - rounded) - 0.5) < tieMargin) {
        text += QString::number(value, 'f', 3);
        return;
    }
    const qint64 whole = qint64(std::abs(rounded));
    char digits[24];
    int start = int(std::size(digits));
    qint64 rest = whole;
    for (int i = 0; i < 3; ++i, rest /= 10)
        digits[--start] = char('0' + rest % 10);
    digits[--start] = '.';
    do {
        digits[--start] = char('0' + rest % 10);
        rest /= 10;
    } while (rest > 0);
    if (rounded < 0)
        digits[--start] = '-';
    text += QLatin1String(digits + start, int(std::size(digits)) - start);
}

// Rapid coordinates, Z values and the diving rate: six significant digits,
// but never in exponent form, which G-code does not have. Tiny values keep
// six decimals at most; huge ones their whole digits.
QString shortNumber(double value)
{
    const QString text = QString::number(value, 'g', 6);
    if (!text.contains(QLatin1Char('e')))
        return text == QLatin1String("-0") ? QStringLiteral("0") : text;
    if (std::abs(value) >= 1)
        return QString::number(value, 'f', 0);
    QString small = QString::number(value, 'f', 6);
    while (small.endsWith(QLatin1Char('0')))
        small.chop(1);
    if (small.endsWith(QLatin1Char('.')))
        small.chop(1);
    return small == QLatin1String("-0") ? QStringLiteral("0") : small;
}

// Within 1e-12 of each other where either is 0, else relatively so.
bool sameCoordinate(double a, double b)
{
    if (a == 0 || b == 0)
        return qFuzzyIsNull(a - b);
    return qFuzzyCompare(a, b);
}

} // namespace

TanBladeGcodeTool::TanBladeGcodeTool(const GenerationSettings *settings, QObject *parent)
    : GcodeTool(settings, parent)
{ }

QString TanBladeGcodeTool::lift()
{
    QString text;
    appendLift(text);
    return text;
}

void TanBladeGcodeTool::appendLift(QString &text)
{
    m_lifted = true;
    switch (m_settings->bladeDriver()) {
    case AxisDriven:
        text += QLatin1String("G0 ") % m_settings->verticalAxis()
            % shortText(m_safeZ, m_settings->safeZ()) % QLatin1String(" \n");
        break;
    case CommandDriven:
        text += m_settings->liftCommand() % QLatin1Char('\n');
        break;
    default:
        break;
    }
}

QString TanBladeGcodeTool::dive()
{
    QString text;
    appendDive(text);
    return text;
}

void TanBladeGcodeTool::appendDive(QString &text)
{
    m_lifted = false;
    switch (m_settings->bladeDriver()) {
    case AxisDriven: {
        const QString &feed = feedWord(Feed::Dive);
        text += QLatin1String("G1 ") % m_settings->verticalAxis()
            % shortText(m_cutZ, m_settings->surfaceZ() - m_settings->cutDepth()) % QLatin1Char(' ')
            % feed % QLatin1Char('\n');
        break;
    }
    case CommandDriven:
        text += m_settings->diveCommand() % QLatin1Char('\n');
        break;
    default:
        break;
    }
}

QString TanBladeGcodeTool::cutTo(double x, double y, double bladeAngle)
{
    QString text;
    appendCut(text, x, y, bladeAngle == 0 ? std::nullopt : std::optional(bladeAngle));
    return text;
}

void TanBladeGcodeTool::appendCut(
    QString &text, double x, double y, std::optional<double> bladeAngle)
{
    // One of these for every chord: written straight into the text,
    // without parsing a pattern or making strings of its own.
    if (m_lifted)
        appendDive(text);
    const QString &feed = feedWord(Feed::Cutting);
    text += QLatin1String("G1 X");
    appendFixed(text, x);
    text += QLatin1String(" Y");
    appendFixed(text, y);
    if (bladeAngle) {
        m_bladeAngle = *bladeAngle;
        text += QLatin1Char(' ');
        text += m_settings->rotaryAxis();
        appendFixed(text, *bladeAngle);
        text += QLatin1Char(' ');
    } else {
        text += QLatin1String("  ");
    }
    text += feed;
    text += QLatin1Char('\n');
    m_current = { x, y };
}

QString TanBladeGcodeTool::cutLine(const Chord &segment)
{
    QString text;
    const QPointF start = segment.start();
    const QPointF end = segment.end();
    if (!isAt(start))
        text += rapidTo(start.x(), start.y());
    text += turnToward(end.x(), end.y());
    text += cutTo(end.x(), end.y(), 0);
    return text;
}

QString TanBladeGcodeTool::cutChain(const SegmentList &segments)
{
    if (segments.isEmpty())
        return {};
    QString text;
    // With the turns and lifts between them, chords take about this much
    // text each.
    text.reserve(segments.size() * 64);
    appendChain(text, segments);
    return text;
}

void TanBladeGcodeTool::appendChain(QString &text, const SegmentList &segments)
{
    if (segments.isEmpty())
        return;
    const QPointF first = segments.first().start();
    if (!isAt(first))
        text += rapidTo(first.x(), first.y());
    for (const Chord &segment : segments) {
        const QPointF end = segment.end();
        const double newAngle = m_bladeAngle + turnDelta(end.x(), end.y());
        if (angleBetween(m_bladeAngle, newAngle) > m_settings->activationAngle()) {
            appendLiftAndTurnTo(text, newAngle);
            appendCut(text, end.x(), end.y(), std::nullopt);
        } else {
            // Turning back to exactly 0 is a turn all the same; only a blade
            // that already stands at 0 may leave the angle out.
            const bool stays = newAngle == 0 && m_bladeAngle == 0;
            appendCut(text, end.x(), end.y(), stays ? std::nullopt : std::optional(newAngle));
        }
    }
}

QString TanBladeGcodeTool::cutElement(DxfElement *element, double originX, double originY)
{
    QString text;
    appendElement(text, element, originX, originY);
    return text;
}

void TanBladeGcodeTool::appendElement(
    QString &text, DxfElement *element, double originX, double originY)
{
    const SegmentList &segments = element->shiftedSegments(originX, originY);
    if (element->type() != DxfElement::Line)
        appendChain(text, segments);
    // A LINE that was never read has nothing to cut.
    else if (!segments.isEmpty())
        text += cutLine(segments.first());
}

QString TanBladeGcodeTool::finish()
{
    QString text;
    if (!m_lifted)
        text += lift();
    text += rapidTo(0, 0);
    text += resetBladeAngle();
    return text;
}

QString TanBladeGcodeTool::resetBladeAngle()
{
    return QStringLiteral("G0 %1%2\n").arg(m_settings->rotaryAxis(), QString::number(0));
}

QString TanBladeGcodeTool::rapidTo(double x, double y)
{
    QString text;
    if (!m_lifted)
        text += lift();
    text += turnToward(x, y);
    text += QLatin1String("G0 X") % shortNumber(x) % QLatin1String(" Y") % shortNumber(y)
        % QLatin1Char('\n');
    m_current = { x, y };
    return text;
}

QString TanBladeGcodeTool::turnTo(double bladeAngle)
{
    QString text;
    appendTurnTo(text, bladeAngle);
    return text;
}

void TanBladeGcodeTool::appendTurnTo(QString &text, double bladeAngle)
{
    m_bladeAngle = bladeAngle;
    const QString &feed = feedWord(Feed::Turn);
    text += QLatin1String("G1 ");
    text += m_settings->rotaryAxis();
    appendFixed(text, bladeAngle);
    text += QLatin1Char(' ') % feed % QLatin1String(" \n");
}

QString TanBladeGcodeTool::liftAndTurnTo(double bladeAngle)
{
    QString text;
    appendLiftAndTurnTo(text, bladeAngle);
    return text;
}

void TanBladeGcodeTool::appendLiftAndTurnTo(QString &text, double bladeAngle)
{
    if (!m_lifted)
        appendLift(text);
    appendTurnTo(text, bladeAngle);
}

QString TanBladeGcodeTool::refusal() const
{
    // Each of these would give a program that the controller refuses in the
    // middle of the job, or one that travels with the blade in the sheet.
    const GenerationSettings &settings = *m_settings;
    // Rates come from a task list, which may hold any number: a whole number
    // that fits the controller's integers.
    constexpr double maxRate = std::numeric_limits<int>::max();
    const auto number = [](double value) { return QString::number(value, 'f', 0); };
    // -1 is what a task holds until its blade settings are applied: the
    // operator needs the field to fill in, not the value.
    const auto notSet = [](const QString &what, const char *field) {
        return tr("%1 is not set: fill in \"%2\" of the DXF to G code settings in the task's "
                  "settings")
            .arg(what, tr(field));
    };
    if (settings.feedRate() == neverSet)
        return notSet(tr("the blade's cutting feed"), QT_TR_NOOP("Feed rate, mm/min"));
    if (!(settings.feedRate() > 0))
        return tr("the blade's cutting feed is %1 mm/min; it must be above 0")
            .arg(number(settings.feedRate()));
    if (settings.feedRate() > maxRate)
        return tr("the blade's cutting feed is %1 mm/min; it must be at most %2")
            .arg(number(settings.feedRate()), number(maxRate));
    if (settings.turnRate() == neverSet)
        return notSet(tr("the blade's turn rate"), QT_TR_NOOP("Tool rotation rate, grad/min"));
    if (!(settings.turnRate() > 0))
        return tr("the blade's turn rate is %1 degrees/min; it must be above 0")
            .arg(number(settings.turnRate()));
    if (settings.turnRate() > maxRate)
        return tr("the blade's turn rate is %1 degrees/min; it must be at most %2")
            .arg(number(settings.turnRate()), number(maxRate));
    if (settings.rotaryAxis().isEmpty())
        return tr("the tool head names no rotary axis that turns the blade");
    if (settings.bladeDriver() == AxisDriven) {
        if (settings.verticalAxis().isEmpty())
            return tr("the tool head names no vertical axis that lifts the blade");
        if (settings.divingRate() == neverSet)
            return notSet(tr("the diving rate"), QT_TR_NOOP("Diving rate, mm/min"));
        if (!(settings.divingRate() > 0))
            return tr("the diving rate is %1 mm/min; it must be above 0")
                .arg(settings.divingRate());
    }
    if (settings.bladeDriver() == CommandDriven) {
        if (settings.liftCommand().isEmpty())
            return tr("the tool head has no command that lifts the blade");
        if (settings.diveCommand().isEmpty())
            return tr("the tool head has no command that lowers the blade");
    }
    const std::pair<double, QString> numbers[] = {
        { settings.surfaceZ(), tr("the workpiece surface Z") },
        { settings.cutDepth(), tr("the cut depth") },
        { settings.divingRate(), tr("the diving rate") },
        { settings.safeZ(), tr("the safe Z") },
        { settings.arcTolerance(), tr("the arc tolerance") },
    };
    for (const auto &[value, name] : numbers) {
        if (!qIsFinite(value))
            return tr("%1 is %2, not a number").arg(name).arg(value);
    }
    return {};
}

double TanBladeGcodeTool::directionAngle(double x1, double y1, double x2, double y2)
{
    // x - x is +0, and atan2 (+0, +0) is 0: the same point has direction 0.
    return std::atan2(y2 - y1, x2 - x1) * degreesPerRadian;
}

double TanBladeGcodeTool::angleBetween(double a, double b)
{
    const double ra = a * radiansPerDegree;
    const double rb = b * radiansPerDegree;
    // Rounding can carry the cosine just past 1 or -1, where acos has no value.
    const double cosine
        = std::clamp(std::cos(ra) * std::cos(rb) + std::sin(ra) * std::sin(rb), -1.0, 1.0);
    return std::acos(cosine) * degreesPerRadian;
}

double TanBladeGcodeTool::turnDelta(double x, double y) const
{
    const double direction = directionAngle(m_current.x(), m_current.y(), x, y);
    const double a = m_bladeAngle;
    const double base = 360 * std::trunc(a / 360);
    const double candidates[]
        = { base + direction - a, base + 360 + direction - a, base - 360 + direction - a };
    double turn = candidates[0];
    for (double candidate : candidates) {
        if (std::abs(candidate) < std::abs(turn))
            turn = candidate;
    }
    return turn;
}

QString TanBladeGcodeTool::turnToward(double x, double y)
{
    const double turn = turnDelta(x, y);
    m_bladeAngle += turn;
    const double magnitude = std::abs(turn);
    if (magnitude > m_settings->activationAngle())
        return liftAndTurnTo(m_bladeAngle);
    if (magnitude > 0)
        return turnTo(m_bladeAngle);
    return {};
}

const QString &TanBladeGcodeTool::feedWord(Feed kind)
{
    static const QString none;
    if (m_lastFeed == kind)
        return none;
    m_lastFeed = kind;
    // The feeds change back and forth at every turn of the blade: their
    // words are made once.
    QString &word = m_feedWords[int(kind)];
    if (word.isEmpty()) {
        switch (kind) {
        case Feed::Cutting:
            word = QLatin1Char('F') + QString::number(m_settings->feedRate(), 'f', 0);
            break;
        case Feed::Turn:
            word = QLatin1Char('F') + QString::number(m_settings->turnRate(), 'f', 0);
            break;
        case Feed::Dive:
            word = QLatin1Char('F') + shortText(m_divingRate, m_settings->divingRate());
            break;
        case Feed::None:
            break;
        }
    }
    return word;
}

const QString &TanBladeGcodeTool::shortText(NumberText &cache, double value)
{
    if (!(cache.value == value)) {
        cache.value = value;
        cache.text = shortNumber(value);
    }
    return cache.text;
}

bool TanBladeGcodeTool::isAt(const QPointF &point) const
{
    return sameCoordinate(m_current.x(), point.x()) && sameCoordinate(m_current.y(), point.y());
}

} // namespace dxf
