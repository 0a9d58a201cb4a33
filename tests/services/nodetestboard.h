#pragma once

#include "app/application.h"
#include "app/managers.h"
#include "controller/controller.h"
#include "settings/mainsettings.h"
#include "support/boardscript.h"
#include "support/fakecontroller.h"
#include "support/markedlines.h"
#include "support/sessionstart.h"
#include "support/speedsync.h"
#include "support/tempapplicationdirectory.h"
#include "support/tempdatalocation.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

// A board on loopback that reports its settings ("$$") and a state and a
// machine position the test sets, and answers every other line with "ok".
struct NodeTestBoard
{
    support::FakeController peer;
    support::BoardScript script;
    QByteArray position = "0.000,0.000,0.000";
    // The state every status report names.
    QByteArray state = "Idle";
    // Further fields every status report carries, each with its leading "|".
    QByteArray fields;
    // While true, no poll is answered: a controller whose reports stop.
    bool reportsHeld = false;

    explicit NodeTestBoard(const QByteArray &model = "4")
    {
        script.answers.insert("$459", { "$459=" + model, "ok" });
        setSettings(
            { "$30=24000", "$31=0", "$32=0", "$130=300.000", "$131=300.000", "$132=100.000" });
        script.attach(peer);
        QObject::connect(&peer, &support::FakeController::realtimeReceived, &peer, [this](char b) {
            if (b == '?' && !reportsHeld)
                peer.sendLine("<" + state + "|MPos:" + position + fields + ">");
        });
    }

    void setSettings(QList<QByteArray> lines)
    {
        lines << "ok";
        script.answers.insert("$$", lines);
    }

    // Answers as a controller that moves: once answered, the line move makes
    // the reports say Run, a jog line Jog; a line equal to held goes
    // unanswered, in flight.
    void answerMoves(const QByteArray &move, const QByteArray &held = QByteArray())
    {
        peer.setResponder([this, move, held](const support::FakeController::Line &line) {
            if (script.answer(peer, line) || (!held.isEmpty() && line.text == held))
                return;
            if (line.text == move)
                state = "Run";
            else if (line.text.startsWith("$J="))
                state = "Jog";
            peer.reply(line, "ok");
        });
    }

    // Points the station at this board and waits for the session. Unless
    // asked for, the window's periodic parser-state reads stop for good.
    bool connect(bool parserStateReads = false)
    {
        return connectBy(parserStateReads, [this](MainSettings *settings) {
            settings->tcpIP.setValue(QStringLiteral("127.0.0.1"));
            settings->tcpPort.setValue(peer.listenTcp(32768, 60999));
            settings->connProtocol.setValue(MainSettings::TCP);
        });
    }
    // The same through a pseudo-terminal, as a serial port.
    bool connectSerial(bool parserStateReads = false)
    {
        return connectBy(parserStateReads, [this](MainSettings *settings) {
            settings->port.setValue(peer.openPty());
            settings->connProtocol.setValue(MainSettings::Serial);
        });
    }
    bool connectBy(bool parserStateReads, const std::function<void(MainSettings *)> &pointAtBoard)
    {
        if (!parserStateReads)
            support::stopParserStateReads();
        support::SessionStart start(Managers::controller(), &peer);
        pointAtBoard(Managers::mainSettings());
        return start.wait();
    }

    // The lines received since the last clear, up to a marker line that the
    // station sends once the expected lines came: everything the station sent
    // before it is in, less the spindle-speed sync's bare "S" lines.
    QList<QByteArray> linesUntilMarker(const QList<QByteArray> &expected = {})
    {
        return support::stationLinesUntilMarker(peer, expected);
    }

    // Waits until what the session start sent (the default node's
    // activation among it) is out and answered, and forgets it.
    bool settleSessionStart()
    {
        const bool marked
            = support::repliesTakenIn() && linesUntilMarker() != QList<QByteArray> { "no marker" };
        peer.clearReceived();
        return marked;
    }

    static void disconnectAll()
    {
        MainSettings *settings = Managers::mainSettings();
        settings->port.setValue(QStringLiteral("/nonexistent/tty"));
        settings->connProtocol.setValue(MainSettings::Serial);
    }
};

// Runs the suite inside a started application whose folders are temporary,
// on the platform given ("xcb": the X server that the suite runs under).
template <class Suite>
int runInApplication(int argc, char *argv[], const char *platform = "offscreen")
{
    qputenv("QT_QPA_PLATFORM", platform);
    support::TemporaryApplicationDirectory folder;
    support::TemporaryDataLocation data;
    auto application = std::make_unique<Application>(argc, argv);
    if (!application->isStarted())
        return 1;
    Suite suite;
    return QTest::qExec(&suite, argc, argv);
}
