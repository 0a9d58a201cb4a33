#include "fakemachine.h"

#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace support {

namespace {

constexpr char feedHold = '!';
constexpr char cycleStart = '~';
constexpr char softResetByte = '\x18';
constexpr char boardStopByte = '\x19';
constexpr char jogCancel = char(0x85);
constexpr char safetyDoor = char(0x84);
const char unlockMessage[] = "[MSG:'$H'|'$X' to unlock]";
// GRBL's waits after a door, for the spindle and the coolant to come back.
constexpr double spindleBackSeconds = 4;
constexpr double coolantBackSeconds = 1;
const char axisLetters[] = "XYZ";
// "$22": homing enabled.
constexpr int homingSetting = 22;

double distance(const std::array<double, 3> &from, const std::array<double, 3> &to)
{
    double sum = 0;
    for (size_t i = 0; i < from.size(); ++i)
        sum += (to[i] - from[i]) * (to[i] - from[i]);
    return std::sqrt(sum);
}

// The number after the letter in a G-code line, if the line has one.
bool wordValue(const QByteArray &text, char letter, double *value)
{
    static const QRegularExpression word(QStringLiteral("([A-Z])\\s*(-?[0-9.]+)"));
    auto words = word.globalMatch(QString::fromLatin1(text.toUpper()));
    while (words.hasNext()) {
        const QRegularExpressionMatch match = words.next();
        if (match.captured(1) == QLatin1Char(letter)) {
            *value = match.captured(2).toDouble();
            return true;
        }
    }
    return false;
}

bool hasAxisWord(const QByteArray &text)
{
    double value = 0;
    return std::any_of(std::begin(axisLetters), std::end(axisLetters) - 1,
        [&](char axis) { return wordValue(text, axis, &value); });
}

bool hasWord(const QByteArray &text, const char *word)
{
    const QByteArray upper = text.toUpper();
    const QByteArray wanted(word);
    for (int at = upper.indexOf(wanted); at >= 0; at = upper.indexOf(wanted, at + 1)) {
        const int after = at + wanted.size();
        if (after >= upper.size() || !std::isdigit(uchar(upper.at(after))))
            return true;
    }
    return false;
}

} // namespace

FakeMachine::FakeMachine(FakeController &peer, Kind kind)
    : m_peer(peer)
    , m_kind(kind)
{
    m_clock.start();
    if (kind == Kind::PlainGrbl) {
        script.answers.insert("$458", { "error:3" });
        script.answers.insert("$459", { "error:3" });
        script.answers.insert("$I", { "[VER:1.1h.20190825:]", "[OPT:V,15,128]", "ok" });
    }
    script.answers.insert("$G", { "[GC:G0 G54 G17 G21 G90 G94 M5 M9 T0 F0 S0]", "ok" });
    // The banner follows the reset's effect, sent from here.
    peer.setResetBanner({});
    peer.setResponder([this](const FakeController::Line &line) { onLine(line); });
    m_readAgain.setSingleShot(true);
    m_readAgain.setInterval(10);
    connect(&m_readAgain, &QTimer::timeout, this, &FakeMachine::readLines);
    connect(&peer, &FakeController::realtimeReceived, this, &FakeMachine::onRealtime);
}

bool FakeMachine::answerQuery(const Incoming &incoming)
{
    const QByteArray &text = incoming.line.text;
    return !incoming.foreign && text.startsWith('$') && !text.startsWith("$J=")
        && script.answer(m_peer, incoming.line);
}

void FakeMachine::answer(const Incoming &incoming, const QByteArray &text)
{
    if (!incoming.foreign)
        m_peer.reply(incoming.line, text);
}

void FakeMachine::runForeignLine(const QByteArray &text)
{
    m_unread.push_back({ { text, -1 }, true });
    readLines();
}

void FakeMachine::startHoming(const Incoming &incoming)
{
    advance();
    m_state = State::Home;
    m_homingLine = incoming;
    QTimer::singleShot(m_homingMs, this, [this, started = m_resets] {
        // A reset meanwhile cut this cycle.
        if (m_resets == started && m_state == State::Home)
            endHoming();
    });
}

void FakeMachine::endHoming()
{
    m_position = m_parserPosition = { 0, 0, 0 };
    m_state = State::Idle;
    answer(m_homingLine, "ok");
    readLines();
}

void FakeMachine::onLine(const FakeController::Line &line)
{
    m_unread.push_back({ line, false });
    readLines();
}

bool FakeMachine::hasRoom() const
{
    return m_haltEndsAt < 0 && (m_plannerBlocks <= 0 || int(m_blocks.size()) < m_plannerBlocks);
}

bool FakeMachine::isReading() const
{
    // GRBL's suspend loop reads nothing: a settled hold until the cycle
    // start, a jog (or the board) brought to a stop until it stands, the
    // door until it resumes.
    const bool halting = m_haltEndsAt >= 0;
    return m_state != State::Home && m_state != State::Door && !(m_state == State::Hold && !halting)
        && !(m_haltDropsPlan && halting);
}

int FakeMachine::linesWaiting() const
{
    return int(m_unread.size()) + (m_inPlanner ? 1 : 0) + (m_inSync ? 1 : 0);
}

bool FakeMachine::waitsForMotion(const QByteArray &text) const
{
    if (hasWord(text, "M0") || hasWord(text, "M1") || hasWord(text, "M2") || hasWord(text, "M30")
        || hasWord(text, "G4"))
        return true;
    double speed = m_spindleSpeed;
    const bool newSpeed = wordValue(text, 'S', &speed) && int(speed) != m_spindleSpeed;
    const bool on = m_spindleSpeed > 0;
    return ((hasWord(text, "M3") || hasWord(text, "M4")) && (!on || newSpeed))
        || (on && (hasWord(text, "M5") || newSpeed))
        || (!m_coolant && (hasWord(text, "M7") || hasWord(text, "M8")))
        || (m_coolant && hasWord(text, "M9"));
}

void FakeMachine::readLines()
{
    advance();
    if (m_inPlanner && isReading() && hasRoom()) {
        const Waiting waiting = *std::exchange(m_inPlanner, std::nullopt);
        plan(waiting.block);
        answer(waiting.incoming, "ok");
    }
    if (m_inSync && isReading() && m_blocks.empty())
        execute(*std::exchange(m_inSync, std::nullopt));
    while (!m_inPlanner && !m_inSync && !m_unread.empty() && isReading()) {
        const Incoming incoming = m_unread.front();
        m_unread.pop_front();
        execute(incoming);
    }
    // Room comes as the machine runs on, and a halt ends, whether or not a
    // poll looks.
    const bool waiting = linesWaiting() > 0;
    if (waiting && (isReading() || m_haltEndsAt >= 0) && !m_readAgain.isActive())
        m_readAgain.start();
}

void FakeMachine::execute(const Incoming &incoming)
{
    const QByteArray &text = incoming.line.text;
    // Answered within this call: no report comes between.
    if (!m_holdReportsAfter.isEmpty() && text == m_holdReportsAfter) {
        m_holdReportsAfter.clear();
        m_silent = true;
    }
    if (text.startsWith('$')) {
        executeSystem(incoming);
        return;
    }
    if (text.startsWith('[')) {
        answer(incoming, "ok");
        return;
    }
    // G-code is locked out in an alarm and while jogging.
    if (m_state == State::Alarm || m_state == State::Jog) {
        answer(incoming, "error:9");
        return;
    }
    // A change of the spindle or the coolant, a program's end and a dwell
    // wait for the motion planned before them to end, and nothing behind
    // them is read: GRBL's buffer sync.
    if (!m_blocks.empty() && waitsForMotion(text)) {
        m_inSync = incoming;
        return;
    }
    // The motion mode and the feed are modal; a feed move wants a feed.
    const bool rapid = hasWord(text, "G0") || hasWord(text, "G00")          ? true
        : hasWord(text, "G1") || hasWord(text, "G2") || hasWord(text, "G3") ? false
                                                                            : m_rapid;
    double feed = m_feed;
    wordValue(text, 'F', &feed);
    if (!rapid && feed <= 0 && hasAxisWord(text)) {
        answer(incoming, "error:22");
        return;
    }
    m_rapid = rapid;
    m_feed = feed;
    if (hasWord(text, "G90"))
        m_relative = false;
    if (hasWord(text, "G91"))
        m_relative = true;
    double speed = 0;
    if (hasWord(text, "M3") || hasWord(text, "M4"))
        m_spindleSpeed = wordValue(text, 'S', &speed) ? int(speed) : qMax(m_spindleSpeed, 1000);
    if (hasWord(text, "M5"))
        m_spindleSpeed = 0;
    if (hasWord(text, "M7") || hasWord(text, "M8"))
        m_coolant = true;
    if (hasWord(text, "M9"))
        m_coolant = false;
    // The program's end puts the spindle and the coolant off.
    if (hasWord(text, "M2") || hasWord(text, "M30")) {
        m_spindleSpeed = 0;
        m_coolant = false;
    }
    Block block;
    if (parseMotion(text, false, &block))
        planOrWait(incoming, block);
    else
        answer(incoming, "ok");
}

void FakeMachine::executeSystem(const Incoming &incoming)
{
    const QByteArray &text = incoming.line.text;
    if (text.startsWith("$J=")) {
        // A jog only at rest or behind another jog.
        Block block;
        if (m_state != State::Idle && m_state != State::Jog)
            answer(incoming, "error:8");
        else if (!parseMotion(text.mid(3), true, &block))
            answer(incoming, "error:22");
        else
            planOrWait(incoming, block);
        return;
    }
    // GRBL's own commands but "$G", "$C" and "$X" want it at rest or in an
    // alarm; "$$" only not while it runs or holds. The board answers its
    // identification itself, whatever the state.
    static const QRegularExpression wantsRest(QStringLiteral("^\\$([HIN#0-9]|RST|SLP)"));
    const bool identification = m_kind == Kind::Board && (text == "$458" || text == "$459");
    const bool atRest = m_state == State::Idle || m_state == State::Alarm;
    const bool busy = m_state == State::Run || m_state == State::Hold;
    if ((!atRest && !identification && wantsRest.match(QString::fromLatin1(text)).hasMatch())
        || (busy && text == "$$")) {
        answer(incoming, "error:8");
        return;
    }
    if (text == "$X") {
        if (m_state == State::Alarm) {
            answer(incoming, "[MSG:Caution: Unlocked]");
            m_state = State::Idle;
        }
        answer(incoming, "ok");
        return;
    }
    if (text.startsWith("$H")) {
        if (setting(homingSetting, 1) == 0)
            answer(incoming, "error:5");
        else
            startHoming(incoming);
        return;
    }
    if (answerQuery(incoming))
        return;
    // A setting's number without "=" is no statement to GRBL: "$458" with a
    // frame's digits joined reads so on its plain wire.
    static const QRegularExpression bareSetting(QStringLiteral("^\\$\\d+$"));
    if (m_kind == Kind::PlainGrbl && bareSetting.match(QString::fromLatin1(text)).hasMatch()) {
        answer(incoming, "error:3");
        return;
    }
    static const QRegularExpression settingLine(QStringLiteral("^\\$(\\d+)=(-?[0-9.]+)$"));
    const QRegularExpressionMatch written = settingLine.match(QString::fromLatin1(text));
    if (written.hasMatch())
        storeSetting(written.captured(1).toInt(), text);
    answer(incoming, "ok");
}

void FakeMachine::planOrWait(const Incoming &incoming, const Block &block)
{
    // GRBL plans a line from within its reading loop: a line that finds the
    // planner full waits there, and nothing behind it is read meanwhile.
    if (!hasRoom()) {
        m_inPlanner = Waiting { incoming, block };
        return;
    }
    // The report a second sender asked for before the cycle started.
    const bool oldReport = !block.jog && m_oldReportAfterMove && m_state == State::Idle;
    const QByteArray before = oldReport ? statusReport() : QByteArray();
    plan(block);
    answer(incoming, "ok");
    if (oldReport) {
        m_oldReportAfterMove = false;
        m_peer.sendLine(before);
    }
}

bool FakeMachine::parseMotion(const QByteArray &text, bool jog, Block *block) const
{
    const bool relative = jog ? hasWord(text, "G91") : m_relative;
    Position target = m_parserPosition;
    bool moves = false;
    for (int axis = 0; axis < 3; ++axis) {
        double value = 0;
        if (!wordValue(text, axisLetters[axis], &value))
            continue;
        target[size_t(axis)] = relative ? target[size_t(axis)] + value : value;
        moves = true;
    }
    // A jog's feed is its own; a move's is the modal one.
    double feed = jog ? 0 : m_feed;
    if (jog && !wordValue(text, 'F', &feed))
        return false;
    if (!moves)
        return false;
    const bool rapid = !jog && m_rapid;
    Position direction;
    for (size_t i = 0; i < direction.size(); ++i)
        direction[i] = target[i] - m_parserPosition[i];
    const double topRate = alongAxes(direction, 110, m_topRate);
    *block = { target, rapid ? topRate : qMin(feed, topRate), jog };
    return true;
}

double FakeMachine::setting(int number, double fallback) const
{
    const QByteArray prefix = "$" + QByteArray::number(number) + "=";
    for (const QByteArray &line : script.answers.value("$$")) {
        bool ok = false;
        const double value = line.mid(prefix.size()).toDouble(&ok);
        if (line.startsWith(prefix) && ok)
            return value;
    }
    return fallback;
}

void FakeMachine::storeSetting(int number, const QByteArray &line)
{
    // Kept where "$$" reads it, in place of the old value.
    const QByteArray prefix = "$" + QByteArray::number(number) + "=";
    BoardScript::Reply &settings = script.answers["$$"];
    if (settings.isEmpty())
        settings << "ok";
    const auto old = std::find_if(settings.begin(), settings.end(),
        [&](const QByteArray &kept) { return kept.startsWith(prefix); });
    if (old != settings.end())
        *old = line;
    else
        settings.insert(settings.size() - 1, line);
}

double FakeMachine::alongAxes(const Position &direction, int firstSetting, double fallback) const
{
    // GRBL limits a move so that no axis exceeds its own limit.
    const double length = distance({ 0, 0, 0 }, direction);
    double most = std::numeric_limits<double>::max();
    for (size_t i = 0; i < direction.size(); ++i) {
        const double share = length > 0 ? std::abs(direction[i]) / length : 1;
        if (share > 1e-9)
            most = std::min(most, setting(firstSetting + int(i), fallback) / share);
    }
    return most;
}

void FakeMachine::plan(const Block &block)
{
    advance();
    m_parserPosition = block.target;
    if (m_blocks.empty()) {
        m_headStart = m_position;
        m_headStartedAt = now();
    }
    m_blocks.push_back(block);
    if (m_state == State::Idle)
        m_state = block.jog ? State::Jog : State::Run;
}

void FakeMachine::advance()
{
    const double time = now();
    if (m_haltEndsAt >= 0) {
        const double t = std::min(time, m_haltEndsAt) - m_haltStartedAt;
        const double deceleration = m_haltRate / (m_haltEndsAt - m_haltStartedAt);
        double along = m_haltFrom + m_haltRate * t - deceleration * t * t / 2;
        m_position = alongPath(along);
        if (time < m_haltEndsAt)
            return;
        m_haltEndsAt = -1;
        // The blocks run through while braking are done.
        while (!m_blocks.empty() && distance(m_headStart, m_blocks.front().target) <= along) {
            along -= distance(m_headStart, m_blocks.front().target);
            m_headStart = m_blocks.front().target;
            m_blocks.pop_front();
        }
        m_state = m_afterHalt;
        if (m_haltDropsPlan) {
            m_blocks.clear();
            m_parserPosition = m_position;
            // The cancel made room: the line that waited for it is planned
            // to its old target, and those behind it follow.
            QMetaObject::invokeMethod(this, &FakeMachine::readLines, Qt::QueuedConnection);
        }
        // The door's hold and the board's stop, once complete, switch the
        // tool off.
        if (m_state == State::Door || m_haltSwitchesToolOff)
            switchToolOff();
        return;
    }
    if (m_state == State::Door && m_restoreEndsAt >= 0) {
        if (time >= m_coolantBackAt)
            m_coolant = m_restoreCoolant;
        if (time < m_restoreEndsAt)
            return;
        m_state = m_blocks.empty() ? State::Idle : State::Run;
        m_headStart = m_position;
        m_headStartedAt = m_restoreEndsAt;
        m_restoreEndsAt = -1;
        QMetaObject::invokeMethod(this, &FakeMachine::readLines, Qt::QueuedConnection);
    }
    if (m_state != State::Run && m_state != State::Jog)
        return;
    while (!m_blocks.empty()) {
        const Block &head = m_blocks.front();
        const double seconds = distance(m_headStart, head.target) / (head.feed / 60.0);
        if (time < m_headStartedAt + seconds) {
            const double done = seconds > 0 ? (time - m_headStartedAt) / seconds : 1.0;
            for (size_t i = 0; i < m_position.size(); ++i)
                m_position[i] = m_headStart[i] + (head.target[i] - m_headStart[i]) * done;
            return;
        }
        m_headStartedAt += seconds;
        m_headStart = head.target;
        m_position = head.target;
        m_blocks.pop_front();
        // Room for the line that waited, planned as the block ended; those
        // behind it are read from the event loop.
        if (m_inPlanner) {
            const Waiting waiting = *std::exchange(m_inPlanner, std::nullopt);
            m_parserPosition = waiting.block.target;
            m_blocks.push_back(waiting.block);
            answer(waiting.incoming, "ok");
            QMetaObject::invokeMethod(this, &FakeMachine::readLines, Qt::QueuedConnection);
        }
    }
    m_state = State::Idle;
}

FakeMachine::Position FakeMachine::alongPath(double along) const
{
    Position from = m_headStart;
    for (const Block &block : m_blocks) {
        const double length = distance(from, block.target);
        if (along <= length) {
            Position at = from;
            for (size_t i = 0; i < at.size(); ++i)
                at[i] += length > 0 ? (block.target[i] - from[i]) * along / length : 0;
            return at;
        }
        along -= length;
        from = block.target;
    }
    return from;
}

double FakeMachine::currentFeed()
{
    advance();
    if (m_blocks.empty())
        return 0;
    if (m_haltEndsAt >= 0) {
        // GRBL reports the rate of the step its planner prepared last, so
        // reports close together may give the same rate while it brakes.
        const double step = 0.15;
        const double t = std::floor((now() - m_haltStartedAt) / step) * step;
        const double left = std::max(0.0, 1 - t / (m_haltEndsAt - m_haltStartedAt));
        // Over the last steps it reports no rate while the position still
        // creeps on.
        return left < 0.1 ? 0 : m_haltRate * 60 * left;
    }
    if (m_state == State::Run || m_state == State::Jog)
        return m_blocks.front().feed;
    return 0;
}

void FakeMachine::halt(State after)
{
    advance();
    if (m_silentFromHalt)
        m_silent = true;
    const double rate = m_blocks.empty() ? 0 : m_blocks.front().feed / 60;
    Position direction { 0, 0, 0 };
    if (!m_blocks.empty()) {
        for (size_t i = 0; i < direction.size(); ++i)
            direction[i] = m_blocks.front().target[i] - m_headStart[i];
    }
    const double acceleration = alongAxes(direction, 120, m_acceleration);
    double left = 0;
    Position from = m_headStart;
    for (const Block &block : m_blocks) {
        left += distance(from, block.target);
        from = block.target;
    }
    m_haltFrom = distance(m_headStart, m_position);
    left -= m_haltFrom;
    // v / a, or sooner when the path ends first: the planner brakes for it
    // already.
    double seconds = acceleration > 0 ? rate / acceleration : 0;
    if (rate > 0 && rate * seconds / 2 > left)
        seconds = 2 * left / rate;
    m_haltStartedAt = now();
    m_haltRate = rate;
    m_haltEndsAt = m_haltStartedAt + std::max(seconds, 1e-3);
    m_lastHaltMs = qRound(1000 * (m_haltEndsAt - m_haltStartedAt));
    m_afterHalt = after;
    // A jog's hold flushes what was planned.
    m_haltDropsPlan = m_state == State::Jog;
    m_haltSwitchesToolOff = false;
}

QByteArray FakeMachine::state()
{
    advance();
    switch (m_state) {
    case State::Idle:
        return "Idle";
    case State::Run:
        return "Run";
    case State::Jog:
        return "Jog";
    case State::Hold:
        return m_haltEndsAt >= 0 ? "Hold:1" : "Hold:0";
    case State::Alarm:
        return "Alarm";
    case State::Home:
        return "Home";
    case State::Door:
        // Braking, then closed and ready to resume, or resuming.
        return m_haltEndsAt >= 0 ? "Door:2" : m_restoreEndsAt >= 0 ? "Door:3" : "Door:0";
    }
    return "Idle";
}

double FakeMachine::x()
{
    advance();
    return m_position[0];
}

bool FakeMachine::isAtRestAndOff()
{
    const QByteArray now = state();
    // A settled hold or door reads no line until a cycle start.
    return ((now == "Idle" && linesWaiting() == 0) || now == "Hold:0" || now == "Door:0")
        && !isSpindleOn() && !m_coolant;
}

QByteArray FakeMachine::statusReport()
{
    const QByteArray name = state();
    const double feed = currentFeed();
    QByteArray report = "<" + name + "|MPos:";
    for (size_t i = 0; i < m_position.size(); ++i)
        report += (i ? "," : "") + QByteArray::number(m_position[i], 'f', 3);
    report += "|FS:" + QByteArray::number(qRound(feed)) + "," + QByteArray::number(m_spindleSpeed)
        + "|Ov:100,100,100";
    if (m_spindleSpeed > 0 || m_coolant)
        report += QByteArray("|A:") + (m_spindleSpeed > 0 ? "S" : "") + (m_coolant ? "F" : "");
    return report + ">";
}

void FakeMachine::cutHoming(const QByteArray &alarm)
{
    ++m_resets;
    ++m_homingsCut;
    m_unread.clear();
    m_state = State::Alarm;
    m_peer.sendLine(alarm);
    answer(m_homingLine, "ok");
    sendBanner();
}

void FakeMachine::sendBanner()
{
    // GRBL begins its banner on a line of its own, and asks for an unlock
    // when it starts in an alarm.
    m_peer.sendLine({});
    m_peer.sendLine(script.banner);
    if (m_state == State::Alarm)
        m_peer.sendLine(unlockMessage);
}

void FakeMachine::switchToolOff()
{
    m_restoreSpindle = std::exchange(m_spindleSpeed, 0);
    m_restoreCoolant = std::exchange(m_coolant, false);
}

void FakeMachine::openDoor()
{
    m_peer.sendLine("[MSG:Check Door]");
    const bool underWay = (m_state == State::Run || m_state == State::Jog) && m_haltEndsAt < 0;
    if (m_state == State::Door)
        return;
    if (m_state == State::Jog) {
        // The jog is cancelled first; the door's hold follows once it stands.
        if (underWay)
            halt(State::Door);
        m_afterHalt = State::Door;
    } else if (underWay || m_haltEndsAt >= 0) {
        m_state = State::Door;
        if (underWay)
            halt(State::Door);
        m_afterHalt = State::Door;
    } else {
        m_state = State::Door;
        switchToolOff();
    }
}

void FakeMachine::closeDoorAndResume()
{
    // The spindle comes back, then the coolant, each after its wait, and
    // then the motion that was held goes on.
    const double at = now();
    m_spindleSpeed = m_restoreSpindle;
    m_coolantBackAt = at + (m_restoreSpindle > 0 ? spindleBackSeconds : 0);
    m_restoreEndsAt = m_coolantBackAt + (m_restoreCoolant ? coolantBackSeconds : 0);
    advance();
}

void FakeMachine::stopBoard()
{
    // It drops what it holds of the station's lines, unanswered, brakes as
    // the feed hold does and then drops what it had planned.
    m_inPlanner.reset();
    m_inSync.reset();
    m_unread.clear();
    m_restoreEndsAt = -1;
    const bool underWay = (m_state == State::Run || m_state == State::Jog) && m_haltEndsAt < 0;
    if (underWay) {
        if (m_state == State::Run)
            m_state = State::Hold;
        halt(State::Idle);
    }
    if (m_haltEndsAt >= 0) {
        m_afterHalt = State::Idle;
        m_haltDropsPlan = true;
        m_haltSwitchesToolOff = true;
        return;
    }
    m_blocks.clear();
    m_parserPosition = m_position;
    switchToolOff();
    if (m_state != State::Alarm)
        m_state = State::Idle;
}

void FakeMachine::softReset()
{
    if (m_state == State::Home) {
        cutHoming("ALARM:6");
        return;
    }
    advance();
    const bool moving = m_state == State::Run || m_state == State::Jog || m_haltEndsAt >= 0;
    ++m_resets;
    if (moving)
        ++m_resetsInMotion;
    m_unread.clear();
    m_blocks.clear();
    m_haltEndsAt = -1;
    m_restoreEndsAt = -1;
    m_parserPosition = m_position;
    m_relative = false;
    m_rapid = true;
    m_feed = 0;
    m_spindleSpeed = 0;
    m_coolant = false;
    // A reset does not clear an alarm.
    m_state = moving || m_state == State::Alarm ? State::Alarm : State::Idle;
    if (moving)
        m_peer.sendLine("ALARM:3");
    // The line that waited for room inside the planner returns once the
    // reset stops it, and is answered; the lines behind it are dropped.
    if (m_inPlanner)
        answer(std::exchange(m_inPlanner, std::nullopt)->incoming, "ok");
    if (m_inSync)
        answer(*std::exchange(m_inSync, std::nullopt), "ok");
    sendBanner();
}

void FakeMachine::onRealtime(char byte)
{
    int &ignored = m_ignored[uchar(byte)];
    if (ignored > 0) {
        --ignored;
        return;
    }
    // Homing reads no real-time byte but the reset and the door, which cut
    // it, and reports nothing.
    if (m_state == State::Home) {
        if (byte == softResetByte)
            softReset();
        else if (byte == safetyDoor)
            cutHoming("ALARM:7");
        return;
    }
    actOn(byte);
    readLines();
}

void FakeMachine::actOn(char byte)
{
    advance();
    const bool underWay = (m_state == State::Run || m_state == State::Jog) && m_haltEndsAt < 0;
    switch (byte) {
    case '?':
        if (!m_silent) {
            QByteArray report = statusReport();
            if (m_garbled > 0 && report.size() > 3) {
                --m_garbled;
                report[2] = char(report[2] ^ 0x28);
            }
            m_peer.sendLine(report);
        }
        if (m_holdPending)
            actOn(feedHold);
        return;
    case feedHold:
        if (m_holdAfterNextReport && !m_holdPending) {
            m_holdPending = true;
            return;
        }
        m_holdPending = false;
        if (underWay && m_keepsRunning)
            return;
        if (m_state == State::Jog && underWay)
            halt(State::Idle);
        else if (m_state == State::Run && underWay) {
            m_state = State::Hold;
            halt(State::Hold);
        } else if (m_state == State::Idle) {
            m_state = State::Hold;
        }
        return;
    case safetyDoor:
        if (m_state != State::Alarm)
            openDoor();
        return;
    case cycleStart:
        if (m_state == State::Door && m_haltEndsAt < 0 && m_restoreEndsAt < 0)
            closeDoorAndResume();
        if (m_state == State::Hold && m_haltEndsAt < 0) {
            m_state = m_blocks.empty() ? State::Idle : State::Run;
            m_headStart = m_position;
            m_headStartedAt = now();
        }
        return;
    case jogCancel:
        if (m_state == State::Jog && underWay)
            halt(State::Idle);
        return;
    case softResetByte:
        softReset();
        return;
    case boardStopByte:
        if (m_kind == Kind::Board && !(underWay && m_keepsRunning))
            stopBoard();
        return;
    default:
        return;
    }
}

} // namespace support
