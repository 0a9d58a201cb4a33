#pragma once

#include "app/application.h"
#include "app/managers.h"
#include "controller/cncparserstate.h"
#include "controller/command/command.h"
#include "controller/controller.h"
#include "controller/executors/machinestop.h"
#include "controller/status/cncstatus.h"
#include "controller/status/devicestatus.h"
#include "machine/imainexecutor.h"
#include "services/icontrolfunctions.h"
#include "services/mainproviderinheritable.h"
#include "services/nodetestboard.h"
#include "settings/mainsettings.h"
#include "support/boardscript.h"
#include "support/fakecontroller.h"
#include "support/sessionstart.h"
#include "support/waitbound.h"
#include "ui/mainwindow/frmmain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

// A board on loopback for the panels: it reports the state, machine position
// and further fields the test sets, answers its settings ("$$") and the
// queries scripted, and holds back the lines the test asks it to.
struct PanelBoard
{
    using Line = support::FakeController::Line;

    support::FakeController peer;
    support::BoardScript script;
    QByteArray state = "Idle";
    QByteArray position = "0.000,0.000,0.000";
    // Appended to every report, such as "|H:1,7".
    QByteArray fields;
    // Lines for which this returns true go unanswered until released.
    std::function<bool(const QByteArray &)> hold;
    // As a GRBL 1.1 board: a "$J=" line without a feed is refused with
    // "error:22"; the refused lines are kept.
    bool refuseJogsWithoutFeed = false;
    QList<QByteArray> refused;
    QList<Line> held;
    // The real-time bytes the station wrote, status polls left out.
    QByteArray realtime;
    // While true, no poll is answered: a board whose reports stop.
    bool reportsHeld = false;

    // The rates and accelerations of a machine to jog on, for "$$".
    static QList<QByteArray> jogSettings()
    {
        return { "$22=1", "$110=3000.000", "$111=3000.000", "$112=1000.000", "$130=300.000",
            "$131=300.000", "$132=100.000" };
    }

    // settings: the "$$" lines; axes: what "$I" reports as N_AXIS.
    explicit PanelBoard(const QList<QByteArray> &settings, int axes = 3)
    {
        script.answers.insert("$$", QList<QByteArray>(settings) << "ok");
        for (QByteArray &line : script.answers["$I"]) {
            if (line.startsWith("[N_AXIS:"))
                line = "[N_AXIS:" + QByteArray::number(axes) + "]";
        }
        peer.setResetBanner(script.banner);
        answerAsScripted();
        QObject::connect(&peer, &support::FakeController::realtimeReceived, &peer, [this](char b) {
            if (b == '?') {
                if (!reportsHeld)
                    peer.sendLine("<" + state + "|MPos:" + position + fields + ">");
            } else {
                realtime.append(b);
            }
        });
    }

    // The board's own answers, back after a case scripted the peer.
    void answerAsScripted()
    {
        peer.setResponder([this](const Line &line) {
            if (script.answer(peer, line))
                return;
            if (refuseJogsWithoutFeed && line.text.startsWith("$J=") && !line.text.contains('F')) {
                refused.append(line.text);
                peer.reply(line, "error:22");
                return;
            }
            if (hold && hold(line.text)) {
                held.append(line);
                return;
            }
            peer.reply(line, "ok");
        });
    }

    // Points the station at this board and waits for the session and for
    // what the session start sent to be out. The window's periodic
    // parser-state reads stop for good.
    bool connect()
    {
        support::stopParserStateReads();
        controller::Controller *cnc = Managers::controller();
        support::SessionStart start(cnc, &peer);
        MainSettings *settings = Managers::mainSettings();
        settings->tcpIP.setValue(QStringLiteral("127.0.0.1"));
        settings->tcpPort.setValue(peer.listenTcp(32768, 60999));
        settings->connProtocol.setValue(MainSettings::TCP);
        if (!start.wait() || !reportState(state))
            return false;
        // The replies to what the session start sent are taken in before a
        // case runs: the parser state's, taken in late, would undo what the
        // case just did.
        if (!support::repliesTakenIn())
            return false;
        linesUntilMarker();
        peer.clearReceived();
        return true;
    }

    // The board's "$G" names these units ("G20" or "G21"); the station reads
    // it, and the lines it took are forgotten.
    bool readParserState(const QByteArray &units)
    {
        script.answers.insert(
            "$G", { "[GC:G0 G54 G17 " + units + " G90 G94 M5 M9 T0 F0 S0]", "ok" });
        controller::Controller *cnc = Managers::controller();
        const controller::command::TCommand read = cnc->readParserState();
        QSignalSpy answered(read.data(), &controller::command::Command::receivedResponse);
        const bool taken = answered.wait(support::waitBoundMs)
            && cnc->parserState->isMetric() == (units == "G21");
        linesUntilMarker();
        return taken;
    }

    // Waits until the station has taken in a report of that state. Bounded
    // for two busy cores, where the first paint of a new main view alone
    // keeps the station from its polls for many seconds.
    bool reportState(const QByteArray &next)
    {
        state = next;
        const auto wanted = controller::DeviceStatus::fromReportText(QString::fromLatin1(next));
        return QTest::qWaitFor(
            [&] { return Managers::cncStatus()->status() == wanted; }, support::waitBoundMs);
    }
    // Waits for the given number of further reports: states the station
    // has had the chance to act on.
    bool waitReports(int count) { return peer.waitPolls(count + 1); }

    // The lines received since the last clear, up to a marker line sent
    // once the expected lines came: everything the station sent before it is
    // in, less the spindle-speed sync's bare "S" lines.
    QList<QByteArray> linesUntilMarker(const QList<QByteArray> &expected = {})
    {
        const QList<QByteArray> lines = support::stationLinesUntilMarker(peer, expected);
        peer.clearReceived();
        return lines;
    }
    bool waitForLine(const QByteArray &text)
    {
        return QTest::qWaitFor(
            [&] {
                for (const Line &line : peer.lines()) {
                    if (line.text == text)
                        return true;
                }
                return false;
            },
            support::waitBoundMs);
    }
    // The real-time bytes written since the last call.
    QByteArray takeRealtime() { return std::exchange(realtime, {}); }
    // Waits until that many have come; what came when it gives up.
    QByteArray awaitRealtime(int count)
    {
        if (!QTest::qWaitFor(
                [this, count] { return realtime.size() >= count; }, support::waitBoundMs))
            return realtime;
        return takeRealtime();
    }
    // Waits until the machine's stop has ended, which a macro's end or its
    // stop button leaves running: nothing starts while it runs.
    static bool stopEnded()
    {
        return QTest::qWaitFor(
            [] { return !controller::isStopUnderWay(Managers::controller()); }, 30000);
    }
    void releaseHeld()
    {
        hold = nullptr;
        const QList<Line> lines = std::exchange(held, {});
        for (const Line &line : lines)
            peer.reply(line, "ok");
    }
};

inline frmMain *mainWindow() { return Application::instance()->mainWindow(); }

// Ends what the main window's executor runs and lets the board answer what it
// held; true once the executor stopped and the board reports Idle again.
inline bool endRun(PanelBoard &board)
{
    IMainExecutor *executor = mainWindow()->mainExecutor();
    if (executor->isExecuting())
        executor->abort();
    board.releaseHeld();
    return QTest::qWaitFor([executor] { return !executor->isExecuting(); }, support::waitBoundMs)
        && board.reportState("Idle");
}

// Hands the main window's services to the panel, as the main view does, and
// refreshes it at every change of the machine state, as the view's refresh
// does.
template <class Panel> void serve(Panel *panel, void (Panel::*refresh)() = nullptr)
{
    mainWindow()->initChild(panel);
    if (refresh)
        panel->bindMachineStateChanges(panel, [panel, refresh] { (panel->*refresh)(); });
}

// Answers the next modal question box with button once it is open, and
// keeps its text. A modal box runs its own loop, so the answer is posted
// before the click that opens it.
inline void answerNextQuestion(QMessageBox::StandardButton button, QString *text = nullptr)
{
    QTimer::singleShot(0, qApp, [button, text] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            answerNextQuestion(button, text);
            return;
        }
        // Another box than the question, such as one left open by an
        // earlier case: named, and left for the case to fail on.
        QAbstractButton *answer = box->button(button);
        if (!answer) {
            qWarning().noquote() << "The open box has no button to answer with:" << box->text();
            return;
        }
        if (text)
            *text = box->text();
        QTest::mouseClick(answer, Qt::LeftButton);
    });
}
