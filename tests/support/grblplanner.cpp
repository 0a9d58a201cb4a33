#include "grblplanner.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace support {

namespace {

constexpr char jogCancel = char(0x85);
const char axisLetters[] = "XYZABC";

double distance(const GrblPlanner::Position &from, const GrblPlanner::Position &to)
{
    double sum = 0;
    for (int i = 0; i < from.size(); ++i)
        sum += (to[i] - from[i]) * (to[i] - from[i]);
    return std::sqrt(sum);
}

} // namespace

GrblPlanner::GrblPlanner(
    FakeController *peer, const QVector<double> &maxRates, FakeController::Responder otherLines)
    : m_peer(peer)
    , m_maxRates(maxRates)
    , m_otherLines(std::move(otherLines))
    , m_start(maxRates.size(), 0.0)
    , m_parserPosition(maxRates.size(), 0.0)
{
    m_clock.start();
    m_room.setSingleShot(true);
    m_room.setTimerType(Qt::PreciseTimer);
    connect(&m_room, &QTimer::timeout, this, &GrblPlanner::readLines);
    peer->setResponder([this](const FakeController::Line &line) { onLine(line); });
    connect(peer, &FakeController::realtimeReceived, this, &GrblPlanner::onRealtime);
}

void GrblPlanner::advance()
{
    const double time = now();
    while (!m_blocks.empty() && time >= m_headStarted + m_blocks.front().seconds) {
        m_headStarted += m_blocks.front().seconds;
        m_start = m_blocks.front().target;
        m_blocks.pop_front();
    }
}

GrblPlanner::Position GrblPlanner::position()
{
    advance();
    if (m_blocks.empty())
        return m_start;
    const Block &head = m_blocks.front();
    const double done = std::clamp((now() - m_headStarted) / head.seconds, 0.0, 1.0);
    Position at = m_start;
    for (int i = 0; i < at.size(); ++i)
        at[i] += (head.target[i] - m_start[i]) * done;
    return at;
}

bool GrblPlanner::isMoving()
{
    advance();
    return !m_blocks.empty();
}

QByteArray GrblPlanner::statusReport()
{
    const Position at = position();
    QByteArray report = m_blocks.empty() ? "<Idle|MPos:" : "<Jog|MPos:";
    for (int i = 0; i < at.size(); ++i)
        report += (i ? "," : "") + QByteArray::number(at[i], 'f', 3);
    const double rate = m_blocks.empty() ? 0 : m_blocks.front().rate;
    return report + "|FS:" + QByteArray::number(qRound(rate)) + ",0>";
}

void GrblPlanner::onLine(const FakeController::Line &line)
{
    m_unread.append(line);
    readLines();
}

std::optional<GrblPlanner::Jog> GrblPlanner::parse(
    const FakeController::Line &line, QByteArray *refusal) const
{
    static const QRegularExpression word(QStringLiteral("([A-Z])([-+]?[0-9]*\\.?[0-9]+)"));
    const QString text = QString::fromLatin1(line.text.mid(3));
    bool relative = false;
    double scale = 1;
    std::optional<double> feed;
    Position words(m_maxRates.size(), std::nan(""));
    for (auto match = word.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch next = match.next();
        const QChar letter = next.captured(1).at(0);
        const double value = next.captured(2).toDouble();
        if (letter == QLatin1Char('G')) {
            relative = value == 91 ? true : value == 90 ? false : relative;
            scale = value == 20 ? 25.4 : value == 21 ? 1 : scale;
        } else if (letter == QLatin1Char('F')) {
            feed = value;
        } else if (const char *axis = std::strchr(axisLetters, letter.toLatin1());
                   axis && axis - axisLetters < words.size()) {
            words[int(axis - axisLetters)] = value;
        }
    }
    if (!feed || !(*feed > 0)) {
        *refusal = "error:22";
        return std::nullopt;
    }
    Jog jog { line, m_parserPosition, *feed * scale };
    for (int i = 0; i < words.size(); ++i) {
        if (!std::isnan(words[i]))
            jog.target[i] = (relative ? m_parserPosition[i] : 0) + words[i] * scale;
    }
    return jog;
}

void GrblPlanner::plan(const Jog &jog)
{
    advance();
    const Position from = m_blocks.empty() ? m_start : m_blocks.back().target;
    const double length = distance(from, jog.target);
    if (length > 0) {
        double rate = jog.feed;
        for (int i = 0; i < from.size(); ++i) {
            const double share = std::abs(jog.target[i] - from[i]) / length;
            if (share > 0 && m_maxRates[i] > 0)
                rate = std::min(rate, m_maxRates[i] / share);
        }
        if (m_blocks.empty())
            m_headStarted = now();
        m_blocks.push_back({ jog.target, rate, length / rate * 60 });
        m_mostPlanned = std::max(m_mostPlanned, int(m_blocks.size()));
        ++m_plannedCount;
        if (m_cancelCount > 0)
            ++m_plannedAfterCancel;
    }
    m_parserPosition = jog.target;
    m_peer->reply(jog.line, "ok");
}

void GrblPlanner::readLines()
{
    advance();
    if (m_waiting) {
        if (int(m_blocks.size()) >= capacity) {
            scheduleRoom();
            return;
        }
        plan(*std::exchange(m_waiting, std::nullopt));
    }
    while (!m_unread.isEmpty()) {
        const FakeController::Line line = m_unread.takeFirst();
        if (!line.text.startsWith("$J=")) {
            if (m_otherLines)
                m_otherLines(line);
            continue;
        }
        QByteArray refusal;
        const std::optional<Jog> jog = parse(line, &refusal);
        if (!jog) {
            m_peer->reply(line, refusal);
            continue;
        }
        if (int(m_blocks.size()) >= capacity) {
            m_waiting = jog;
            ++m_waitedForRoom;
            scheduleRoom();
            return;
        }
        plan(*jog);
    }
}

void GrblPlanner::scheduleRoom()
{
    const double left = m_headStarted + m_blocks.front().seconds - now();
    m_room.start(std::max(0, int(std::ceil(left * 1000))));
}

void GrblPlanner::onRealtime(char byte)
{
    if (byte != jogCancel)
        return;
    m_start = position();
    m_blocks.clear();
    m_parserPosition = m_start;
    m_room.stop();
    m_plannedAfterCancel = 0;
    ++m_cancelCount;
    // The line that waited for room is planned now, to where it was parsed
    // to go, and what came after it runs from here.
    readLines();
}

} // namespace support
