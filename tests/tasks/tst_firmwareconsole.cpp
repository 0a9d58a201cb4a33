#include "controller/controller.h"
#include "controller/status/cncstatus.h"
#include "firmwaresilence.h"
#include "gcode/programs/gcodeprogram.h"
#include "gui/combobox.h"
#include "machine/imainexecutor.h"
#include "scripting/macromanager.h"
#include "settings/records/macroaction.h"
#include "support/firmwarecase.h"
#include "support/firmwaresuite.h"
#include "support/gantryprogram.h"
#include "support/stationrig.h"
#include "support/waitbound.h"
#include "ui/panels/console.h"
#include "util/executable.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

#include <algorithm>
#include <memory>

using namespace firmwaresilence;
using support::FirmwareCase;
using support::StationRig;
using support::StatusReport;
using support::WireTrace;

namespace {

// The move the cases type, long enough at slowBraking to act in its midst.
const QString longMove = QStringLiteral("G0 X300");
constexpr double moveEnd = 300;
// How close to the operator's Return the typed feed hold is on the wire, s.
constexpr double holdWithinS = 0.2;

// The operator's console as the main view holds it, over the rig's station:
// lines typed into its box and sent with Return.
class TypedConsole
{
public:
    explicit TypedConsole(StationRig &rig)
    {
        rig.executor().initChild(&m_panel);
        m_panel.updateControls();
    }

    void type(const QString &line)
    {
        auto *box = m_panel.findChild<ComboBox *>(QStringLiteral("cboCommand"));
        box->setEditText(line);
        QTest::keyClick(box, Qt::Key_Return);
    }

    // The log's last line that starts with shown once it tells the line's
    // end: an answer, a refusal or the closing "."; empty when none came.
    QString endOf(const QString &shown) const
    {
        QString line;
        const bool ended = QTest::qWaitFor(
            [&] {
                line = lastLineStartingWith(shown);
                return line.contains(QLatin1String(" < ")) || line.endsWith(QLatin1Char('.'));
            },
            support::waitBoundMs);
        return ended ? line : QString();
    }

    bool logShows(const QString &line) const
    {
        return m_panel.log()->toPlainText().split(QLatin1Char('\n')).contains(line);
    }

private:
    QString lastLineStartingWith(const QString &start) const
    {
        for (QTextBlock block = m_panel.log()->document()->lastBlock(); block.isValid();
             block = block.previous()) {
            if (block.text().startsWith(start))
                return block.text();
        }
        return QString();
    }

    Console m_panel;
};

double xOf(const StatusReport &report) { return report.position.split(',').value(0).toDouble(); }

// Empty when the machine was left at rest at the move's end, else where.
QString leftAtTheMovesEnd(const WireTrace &wire)
{
    const StatusReport last = StatusReport::parse(wire.finalStatus);
    if (last.state == "Idle" && qAbs(xOf(last) - moveEnd) < 0.001)
        return QString();
    return QStringLiteral("the machine was left as %1, not at rest at X %2")
        .arg(QString::fromLatin1(wire.finalStatus))
        .arg(moveEnd);
}

// Empty unless the station sent a soft reset after the link's own.
QString resetsOf(const WireTrace &wire)
{
    const int resets = wire.stopBytes().count('\x18');
    return resets == 0 ? QString() : QStringLiteral("the station sent 0x18 %1 times").arg(resets);
}

// Wait until the machine runs the move, and until it has ended it; why not,
// when it does not.
QString moveRuns(StationRig &rig)
{
    if (!QTest::qWaitFor([&] { return rig.status()->isRun(); }, support::waitBoundMs))
        return QStringLiteral("the move never ran");
    return QString();
}

QString moveEnds(StationRig &rig)
{
    if (!QTest::qWaitFor([&] { return rig.status()->isIdle() || rig.status()->isAlarm(); },
            5 * support::waitBoundMs))
        return QStringLiteral("the move did not end");
    return QString();
}

QString joined(QStringList problems)
{
    problems.removeAll(QString());
    return problems.join(QStringLiteral("; "));
}

// The typed feed hold on the wire within holdWithinS of the operator's
// Return (the note written before it, which the bridge reads within a few
// milliseconds, so that the byte may come first), the machine at rest in
// the hold short of the move's end, and the typed cycle start with motion
// after it.
QString heldAndResumed(const WireTrace &wire)
{
    double typedAt = -1;
    double holdAt = -1;
    double resumeAt = -1;
    bool heldShort = false;
    bool ranAgain = false;
    QStringList problems;
    for (const WireTrace::Event &event : wire.events) {
        switch (event.kind) {
        case WireTrace::Event::Note:
            if (event.text.startsWith("- MARK typed !"))
                typedAt = event.at;
            break;
        case WireTrace::Event::Realtime:
            if (event.text == "!" && holdAt < 0)
                holdAt = event.at;
            if (event.text == "~" && holdAt >= 0 && resumeAt < 0)
                resumeAt = event.at;
            break;
        case WireTrace::Event::StationLine:
            if (event.text.trimmed().isEmpty() || event.text.trimmed() == "!"
                || event.text.trimmed() == "~")
                problems << QStringLiteral("the line \"%1\" went at %2 s")
                                .arg(QString::fromLatin1(event.text))
                                .arg(event.at, 0, 'f', 3);
            break;
        case WireTrace::Event::Report:
        case WireTrace::Event::Held: {
            const StatusReport report = StatusReport::parse(event.text);
            if (holdAt >= 0 && resumeAt < 0 && report.state == "Hold:0")
                heldShort = heldShort || xOf(report) < moveEnd - 1;
            if (resumeAt >= 0 && report.state == "Run")
                ranAgain = true;
            break;
        }
        default:
            break;
        }
    }
    if (holdAt < 0)
        problems << QStringLiteral("no feed hold went after \"!\" was typed");
    else if (typedAt < 0 || qAbs(holdAt - typedAt) > holdWithinS)
        problems << QStringLiteral("the feed hold went at %1 s, \"!\" was typed at %2 s")
                        .arg(holdAt, 0, 'f', 3)
                        .arg(typedAt, 0, 'f', 3);
    if (holdAt >= 0 && !heldShort)
        problems << QStringLiteral("no report showed the machine held short of X %1").arg(moveEnd);
    if (holdAt >= 0 && resumeAt < 0)
        problems << QStringLiteral("no cycle start went after \"~\" was typed");
    else if (resumeAt >= 0 && !ranAgain)
        problems << QStringLiteral("no report of motion after the cycle start");
    problems << wire.alarmProblems() << leftAtTheMovesEnd(wire);
    return joined(problems);
}

// The times the line went, and whether any went before the banner that
// followed the operator's reset (the link's own reset comes first). The
// fake machine's trace holds no banner: there the order goes unjudged.
struct AfterTheReset
{
    int sent = 0;
    bool beforeTheBanner = false;

    AfterTheReset(const WireTrace &wire, const QByteArray &line)
    {
        const auto isBanner = [](const WireTrace::Event &event) {
            return event.kind == WireTrace::Event::Reply && event.text.startsWith("Grbl ");
        };
        const bool bannersTraced = std::any_of(wire.events.cbegin(), wire.events.cend(), isBanner);
        int resets = 0;
        bool bannerSeen = false;
        for (const WireTrace::Event &event : wire.events) {
            if (event.kind == WireTrace::Event::Realtime && event.text == "\x18")
                ++resets;
            bannerSeen = bannerSeen || (resets >= 2 && isBanner(event));
            if (event.kind == WireTrace::Event::StationLine && event.text == line) {
                ++sent;
                beforeTheBanner = beforeTheBanner || (bannersTraced && !bannerSeen);
            }
        }
    }
};

} // namespace

// The operator's console and the lines of programs and macros against the
// GRBL 1.1 firmware in its simulator and against the fake machine, on the
// board and on plain GRBL behind the station's framing: no byte GRBL takes
// out of the stream goes inside a line, a real-time character typed alone
// goes as that real-time command, and a line given while a reset waits for
// its banner is answered or refused with its reason. Judged by the wire.
class tst_FirmwareConsole : public support::FirmwareSuite
{
    Q_OBJECT

private Q_SLOTS:
    void aSoftResetInsideALineGoesAsASpace_data()
    {
        FirmwareCase::addBackendColumn();
        QTest::addColumn<bool>("board");
        QTest::addColumn<bool>("typed");
        const auto rows = [](const char *name, bool board, bool typed) {
            FirmwareCase::addBackendRows(name, [=](QTestData &row) { row << board << typed; });
        };
        rows("a console line's comment, board", true, true);
        rows("a console line's comment, plain GRBL", false, true);
        rows("a job line's code, board", true, false);
    }
    // 0x18 in the comment of "(note ^X)" typed while the console's rapid
    // runs, or in the code of a job's line behind its rapid: the line is
    // answered, the rapid runs on to its end, no alarm.
    void aSoftResetInsideALineGoesAsASpace()
    {
        QFETCH(support::FirmwareBackend::Kind, backend);
        QFETCH(bool, board);
        QFETCH(bool, typed);
        const QChar softReset(0x18);
        GCodeProgram job;
        support::loadGantryProgram(&job,
            QStringLiteral("G21 G90\n%1\nG1 X%2 F3000 %3\nM30")
                .arg(longMove)
                .arg(moveEnd)
                .arg(softReset));
        WireTrace trace;
        const QString problem = FirmwareCase::run(
            backend, *m_rig, board, slowBraking,
            [&](StationRig &rig, support::FirmwareBackend &) {
                if (typed) {
                    TypedConsole console(rig);
                    console.type(longMove);
                    if (const QString missed = moveRuns(rig); !missed.isEmpty())
                        return missed;
                    console.type(QStringLiteral("(note %1)").arg(softReset));
                    const QString end = console.endOf(QStringLiteral("(NOTE "));
                    if (!end.contains(QLatin1String(" < ok")))
                        return QStringLiteral("the note was not answered \"ok\": \"%1\"").arg(end);
                    return moveEnds(rig);
                }
                QSignalSpy succeeded(job.signals(), &ExecutableSignals::doneSuccessfully);
                QSignalSpy ended(job.signals(), &ExecutableSignals::done);
                rig.executor().start(&job);
                if (!QTest::qWaitFor([&] { return !ended.isEmpty(); }, 5 * support::waitBoundMs))
                    return QStringLiteral("the job did not end");
                if (succeeded.isEmpty())
                    return QString(QStringLiteral("the job failed: ") + job.error().message());
                return moveEnds(rig);
            },
            [](const WireTrace &wire) {
                return joined(QStringList { resetsOf(wire), leftAtTheMovesEnd(wire) }
                    << wire.alarmProblems());
            },
            &trace);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void aFeedHoldTypedAloneHoldsAndACycleStartResumes_data() { boardAndPlainRows(); }
    // "!" typed alone a second into the console's rapid: the feed hold at
    // once, the machine held short of the rapid's end; "~" typed alone then
    // resumes the rapid to its end.
    void aFeedHoldTypedAloneHoldsAndACycleStartResumes()
    {
        QFETCH(support::FirmwareBackend::Kind, backend);
        QFETCH(bool, board);
        WireTrace trace;
        const QString problem = FirmwareCase::run(
            backend, *m_rig, board, slowBraking,
            [&](StationRig &rig, support::FirmwareBackend &machine) {
                TypedConsole console(rig);
                console.type(longMove);
                if (const QString missed = moveRuns(rig); !missed.isEmpty())
                    return missed;
                rig.runUntil(rig.sinceOpen() + 1);
                machine.control("MARK typed !");
                console.type(QStringLiteral("!"));
                if (!QTest::qWaitFor(
                        [&] { return rig.status()->isHold0() || rig.status()->isIdle(); },
                        support::waitBoundMs)
                    || !rig.status()->isHold0())
                    return QStringLiteral("the machine was not seen held after \"!\"");
                if (!console.logShows(QStringLiteral("! (real-time command: feed hold)")))
                    return QStringLiteral("the console did not show the feed hold");
                machine.control("MARK typed ~");
                console.type(QStringLiteral("~"));
                if (!console.logShows(QStringLiteral("~ (real-time command: cycle start)")))
                    return QStringLiteral("the console did not show the cycle start");
                if (!QTest::qWaitFor([&] { return !rig.status()->isHold(); }, support::waitBoundMs))
                    return QStringLiteral("the machine stayed held");
                return moveEnds(rig);
            },
            heldAndResumed, &trace);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void aLineGivenWhileAResetWaitsForItsBannerIsAnsweredOrRefused_data() { boardAndPlainRows(); }
    // The operator's reset, and in the same breath a line typed into the
    // console and a macro started: each is answered after the banner or
    // refused with its reason, in the console and to the macro; neither
    // goes before the banner, nor is lost.
    void aLineGivenWhileAResetWaitsForItsBannerIsAnsweredOrRefused()
    {
        QFETCH(support::FirmwareBackend::Kind, backend);
        QFETCH(bool, board);
        const QByteArray typed = "G4 P0.2";
        const QByteArray macroLine = "G4 P0.3";
        MacroManager macros;
        auto *macro = new MacroAction(QUuid::createUuid(), 0, 0, QStringLiteral("dwell"), QString(),
            QString::fromLatin1(macroLine), {});
        macros.insertMacro(macro);
        bool typedRefused = false;
        bool macroRefused = false;
        WireTrace trace;
        const QString problem = FirmwareCase::run(
            backend, *m_rig, board, {},
            [&](StationRig &rig, support::FirmwareBackend &) {
                TypedConsole console(rig);
                error::Error macroError;
                bool macroEnded = false;
                QObject context;
                QObject::connect(rig.executor().events(), &MainExecutorEvents::executionDone,
                    &context, [&](Executable *run) {
                        macroError = run->error();
                        macroEnded = true;
                    });
                rig.controller()->reset();
                console.type(QString::fromLatin1(typed));
                rig.executor().runMacro(macro->id());

                const QString end = console.endOf(QString::fromLatin1(typed));
                typedRefused = end.contains(QLatin1String(" < refused: "));
                if (!typedRefused && !end.contains(QLatin1String(" < ok")))
                    return QStringLiteral("the typed line was neither answered nor refused: "
                                          "\"%1\"")
                        .arg(end);
                if (!QTest::qWaitFor([&] { return macroEnded; }, support::waitBoundMs))
                    return QStringLiteral("the macro did not end");
                macroRefused = macroError.isSet();
                if (macroRefused && macroError.message().isEmpty())
                    return QStringLiteral("the macro failed without a reason");
                return QString();
            },
            [&](const WireTrace &wire) {
                QStringList problems;
                for (const auto &[line, refused] :
                    { std::pair { typed, typedRefused }, std::pair { macroLine, macroRefused } }) {
                    const AfterTheReset seen(wire, line);
                    if (refused && seen.sent > 0)
                        problems << QStringLiteral("%1 was refused and went")
                                        .arg(QString::fromLatin1(line));
                    if (!refused && seen.sent != 1)
                        problems << QStringLiteral("%1 was answered and went %2 times")
                                        .arg(QString::fromLatin1(line))
                                        .arg(seen.sent);
                    if (seen.beforeTheBanner)
                        problems << QStringLiteral("%1 went before the reset's banner")
                                        .arg(QString::fromLatin1(line));
                }
                return joined(problems << wire.alarmProblems());
            },
            &trace);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
};

QTEST_MAIN(tst_FirmwareConsole)
#include "tst_firmwareconsole.moc"
