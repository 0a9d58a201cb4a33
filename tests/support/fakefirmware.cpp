/*
 * Builds a fake machine from the simulator bridge's command-line options and keeps a timed trace
 * of its talk with the station. The constructor sets up the machine and connects the peer's
 * signals; start then opens the port, the first connection starts the clock, and finish waits for
 * the station to leave and the machine to settle. The signal handlers and control write to one
 * trace through record, and holdReports keeps the trace's view of held reports in step with the
 * machine's.
 */
#include "fakefirmware.h"

#include "support/waitbound.h"

#include <QTest>
#include <QTimer>

#include <utility>

namespace support {

namespace {

// The homing cycle of a machine whose switches are not found: longer than
// any case.
constexpr int homingMs = 600000;
// How often the machine is asked where it stands once the station left.
constexpr int settlePollMs = 500;

} // namespace

FakeFirmware::FakeFirmware(const QStringList &options)
{
    QList<QByteArray> settings;
    double topRate = 500;
    double acceleration = 10;
    bool board = false;
    bool homing = false;
    QByteArray raceAfter;
    for (int i = 0; i < options.size(); ++i) {
        const QString &option = options[i];
        // value() gives an empty string past the end, so a last option without its value is read
        // as an empty one.
        const QByteArray next = options.value(i + 1).toLatin1();
        if (option == QLatin1String("--board")) {
            board = true;
        } else if (option == QLatin1String("--preset")) {
            // The value is skipped even when it is none of the presets known here.
            ++i;
            if (next.startsWith("$110="))
                topRate = next.mid(5).toDouble();
            else if (next.startsWith("$120="))
                acceleration = next.mid(5).toDouble();
            else if (next == "$22=1")
                homing = true;
        } else if (option == QLatin1String("--inject")) {
            // Takes two values, the seconds and the line: "--inject 2.5 G0X5" sends G0X5 2.5
            // seconds after the first connection.
            m_injectAt = next.toDouble();
            m_injected = options.value(i + 2).toLatin1();
            i += 2;
        } else if (option == QLatin1String("--mute-status-after")) {
            m_muteAfter = next;
            ++i;
        } else if (option == QLatin1String("--mute-seconds")) {
            m_muteSeconds = next.toDouble();
            ++i;
        } else if (option == QLatin1String("--race-after")) {
            raceAfter = next;
            ++i;
        } else if (option == QLatin1String("--serve-again")) {
            m_serveAgain = next.toInt();
            ++i;
        }
    }
    m_machine = std::make_unique<FakeMachine>(
        m_peer, board ? FakeMachine::Kind::Board : FakeMachine::Kind::PlainGrbl);
    m_machine->setTopRate(topRate);
    m_machine->setAcceleration(acceleration);
    // GRBL's planner: a line that finds it full waits unread.
    m_machine->setPlannerBlocks(15);
    if (homing)
        m_machine->setHomingMs(homingMs);
    if (!raceAfter.isEmpty())
        m_machine->reportOldStateAfterNextMove();
    const QByteArray rate = "=" + QByteArray::number(topRate, 'f', 3);
    const QByteArray accel = "=" + QByteArray::number(acceleration, 'f', 3);
    // The machine looks up its axis limits in this answer, so the values set how it moves as well
    // as what "$$" shows. The "ok" stays last, since new settings are inserted before the final
    // entry.
    m_machine->script.answers.insert("$$",
        { "$110" + rate, "$111" + rate, "$112" + rate, "$120" + accel, "$121" + accel,
            "$122" + accel, "ok" });
    // After the machine's own handlers: what it did is known then.
    QObject::connect(&m_peer, &FakeController::lineReceived, m_machine.get(),
        [this](const FakeController::Line &line) { onLine(line); });
    // The machine is the context of these connections. It is destroyed before m_peer, which then
    // has no handler left to call.
    QObject::connect(&m_peer, &FakeController::realtimeReceived, m_machine.get(),
        [this](char byte) { onRealtime(byte); });
    QObject::connect(
        &m_peer, &FakeController::clientConnected, m_machine.get(), [this] { onConnected(); });
    QObject::connect(&m_peer, &FakeController::clientDisconnected, m_machine.get(), [this] {
        record(WireTrace::Event::Note, "- EOF station");
        finalReport();
        // With "--serve-again 1" the first departure compares 1 > 1 and the wait goes on; the
        // second, 2 > 1, ends it.
        m_stationGone = ++m_departures > m_serveAgain;
    });
}

FakeFirmware::~FakeFirmware() = default;

quint16 FakeFirmware::start()
{
    const quint16 port = m_peer.listenTcp();
    if (port == 0)
        m_error = QStringLiteral("the fake controller found no port");
    return port;
}

bool FakeFirmware::finish(bool cycleStart)
{
    if (!QTest::qWaitFor([this] { return m_stationGone; }, waitBoundMs)) {
        m_error = QStringLiteral("the station did not leave the fake controller");
        return false;
    }
    // Settles first as the station left the machine, then, if asked, once more after a cycle
    // start, so that held motion can run out.
    settle(QByteArray());
    if (cycleStart) {
        control("RAW 0x7e");
        settle("- RAW 0x7e");
    }
    return true;
}

void FakeFirmware::settle(const QByteArray &after)
{
    QElapsedTimer clock;
    clock.start();
    // Waits before it looks, so at least one final report is made. The bound is checked between
    // rounds, so the last round may run past it.
    do {
        QTest::qWait(settlePollMs);
        finalReport();
    } while (!m_trace.standsAtTheEnd(after) && clock.elapsed() < settleBoundMs);
}

void FakeFirmware::record(WireTrace::Event::Kind kind, const QByteArray &text)
{
    WireTrace::Event event;
    // Seconds since the first connection: 1500 ms are stored as 1.5. Before that connection it is
    // 0.
    event.at = m_clock.isValid() ? m_clock.elapsed() / 1000.0 : 0;
    event.kind = kind;
    event.text = text;
    m_trace.events.append(event);
}

void FakeFirmware::onConnected()
{
    // The bridge's clock runs on for the stations after the first, which
    // find the reports no longer held.
    if (m_connections++ > 0) {
        record(WireTrace::Event::Note, "- CONNECT again");
        holdReports(false);
        return;
    }
    m_clock.start();
    record(WireTrace::Event::Note, "- CONNECT");
    if (m_injectAt >= 0) {
        QTimer::singleShot(int(m_injectAt * 1000), m_machine.get(), [this] {
            record(WireTrace::Event::Note, "- INJECT " + m_injected);
            m_machine->runForeignLine(m_injected);
            m_hasInjected = true;
        });
    }
}

// Splits at the first space: "RAW 0x7e" gives the verb "RAW" and the rest "0x7e". An unknown verb
// is recorded and does nothing more.
void FakeFirmware::control(const QByteArray &action)
{
    const int space = action.indexOf(' ');
    const QByteArray verb = space < 0 ? action : action.left(space);
    const QByteArray rest = space < 0 ? QByteArray() : action.mid(space + 1);
    record(WireTrace::Event::Note, "- " + action + " (control)");
    if (verb == "DROP") {
        m_peer.dropConnection();
    } else if (verb == "INJECT") {
        m_machine->runForeignLine(rest);
        m_hasInjected = true;
    } else if (verb == "RAW") {
        // Base 0 accepts the 0x prefix, so "0x7e" becomes 126, the byte '~'.
        m_machine->runForeignRealtime(char(rest.toInt(nullptr, 0)));
    } else if (verb == "MUTE") {
        holdReports(true);
        // The rest is in seconds; without a number it reads as 0, and the hold ends on a coming
        // turn of the event loop.
        QTimer::singleShot(
            int(rest.toDouble() * 1000), m_machine.get(), [this] { holdReports(false); });
    } else if (verb == "UNMUTE") {
        holdReports(false);
    } else if (verb == "GARBLE") {
        m_machine->garbleReports(rest.isEmpty() ? 1 : rest.toInt());
    }
}

void FakeFirmware::onLine(const FakeController::Line &line)
{
    record(WireTrace::Event::StationLine, line.text);
    // Holds the reports once per run: m_muted stays set after they return, so the same line sent
    // again changes nothing.
    if (m_muted || m_muteAfter.isEmpty() || line.text != m_muteAfter)
        return;
    m_muted = true;
    record(WireTrace::Event::Note, "- MUTE");
    holdReports(true);
    QTimer::singleShot(int(m_muteSeconds * 1000), m_machine.get(), [this] { holdReports(false); });
}

void FakeFirmware::onRealtime(char byte)
{
    record(WireTrace::Event::Realtime, QByteArray(1, byte));
    // Asks the machine for its report again rather than reading the wire, so a held report is
    // traced too. In homing the machine reports nothing, so nothing is recorded.
    if (byte == '?' && !m_machine->isHoming()) {
        record(m_reportsHeld ? WireTrace::Event::Held : WireTrace::Event::Report,
            m_machine->statusReport());
    }
    // The alarms the machine raised: a reset into motion or into homing.
    const int resetsInMotion = m_machine->resetsInMotion();
    const int homingsCut = m_machine->homingsCut();
    // exchange stores the new count and returns the old one: going from 0 to 1 records one alarm,
    // and the next byte compares 1 > 1 and records none.
    if (resetsInMotion > std::exchange(m_resetsInMotion, resetsInMotion))
        record(WireTrace::Event::Reply, "ALARM:3");
    if (homingsCut > std::exchange(m_homingsCut, homingsCut))
        record(WireTrace::Event::Reply, "ALARM:6");
}

void FakeFirmware::holdReports(bool held)
{
    m_reportsHeld = held;
    m_machine->setReportsHeld(held);
}

void FakeFirmware::finalReport()
{
    record(WireTrace::Event::Final, m_machine->statusReport());
    // Overwritten on each call, so the status from the latest poll stands while the trace keeps
    // every one.
    m_trace.finalStatus = m_machine->statusReport();
}

} // namespace support
