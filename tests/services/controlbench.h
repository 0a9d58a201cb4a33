#pragma once

#include "controller/connection/connection.h"
#include "controller/controller.h"
#include "controller/controllersession.h"
#include "controller/status/cncstatus.h"
#include "controller/status/devicestatus.h"
#include "machine/aapplication.h"
#include "machine/imainexecutor.h"
#include "scripting/scriptvars.h"
#include "services/executivenode/executivenode.h"
#include "services/executivenode/executivenodemanager.h"
#include "services/mainproviderinheritable.h"
#include "settings/mainsettings.h"
#include "support/boardscript.h"
#include "support/fakecontroller.h"
#include "support/sessionstart.h"
#include "support/stubmainexecutor.h"
#include "support/tempapplicationdirectory.h"
#include "support/waitbound.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// A scripted board on loopback that answers every status poll with the state
// and fields the test sets, and every line with "ok".
struct ControlBoard
{
    support::FakeController peer;
    support::BoardScript script;
    QByteArray state = "Idle";
    // The machine position, X Y Z and what further axes the board has.
    QByteArray position = "0.000,0.000,0.000";
    QByteArray fields = "|Ov:100,100,100";

    // settings: the "$$" lines; info: lines added to the "$I" reply.
    explicit ControlBoard(QList<QByteArray> settings, const QList<QByteArray> &info = {})
    {
        settings << "ok";
        script.answers.insert("$$", settings);
        QList<QByteArray> &identification = script.answers["$I"];
        for (const QByteArray &line : info)
            identification.insert(identification.size() - 1, line);
        script.attach(peer);
        QObject::connect(&peer, &support::FakeController::realtimeReceived, &peer, [this](char b) {
            if (b == '?')
                peer.sendLine("<" + state + "|MPos:" + position + fields + ">");
        });
    }

    // The real-time bytes received since the last clear, polls and resets left out.
    QByteArray commandBytes() const
    {
        QByteArray bytes = peer.realtimeBytes();
        bytes.replace('?', QByteArray()).replace('\x18', QByteArray());
        return bytes;
    }
    QList<QByteArray> lines() const { return peer.lineTexts(); }
    // Waits for the given number of further status polls: reports the
    // station has had the chance to act on.
    bool waitPolls(int count) { return peer.waitPolls(count); }
};

// The application base with its controller, the settings and the executive
// node manager that the control services reach through their class-wide
// accessors, and the services a parent hands them.
class ControlBench : public MainProviderInheritable
{
public:
    ControlBench()
        : m_application(std::make_unique<AApplication>(QCoreApplication::instance()))
    {
        setMainSettings(&settings);
    }
    ~ControlBench() override
    {
        setMainSettings(nullptr);
        m_application.reset();
    }

    // Waits until the base has built the controller.
    bool start()
    {
        if (!QTest::qWaitFor([this] { return cnc() != nullptr; }, support::waitBoundMs))
            return false;
        cnc()->setStatusPollInterval(10);
        return true;
    }

    controller::Controller *cnc() const { return m_application->controller(); }

    // A fresh board in place of the last one, connected with a session.
    bool connectBoard(const QList<QByteArray> &settings, const QList<QByteArray> &info = {})
    {
        auto next = std::make_unique<ControlBoard>(settings, info);
        if (!connectTo(*next))
            return false;
        board = std::move(next);
        return true;
    }
    // Connects to the board and waits for the session and a first report.
    bool connectTo(ControlBoard &board)
    {
        support::SessionStart start(cnc(), &board.peer);
        cnc()->setTcpConnection(QStringLiteral("127.0.0.1"), board.peer.listenTcp());
        if (!start.wait())
            return false;
        const bool reported = QTest::qWaitFor(
            [this, &board] {
                return cnc()->isOnlineWithValidStatus()
                    && cncStatus()->status()
                    == controller::DeviceStatus::fromReportText(QString::fromLatin1(board.state));
            },
            support::waitBoundMs);
        board.peer.clearReceived();
        return reported;
    }
    // The controller opens a new session on the same link.
    bool newSession()
    {
        support::SessionStart start(cnc(), &board->peer);
        cnc()->reset();
        return start.wait();
    }

    // Hands the executor and the script variables to the service, which then
    // initialises itself.
    void hand(MainProviderInheritable *service)
    {
        setServices(&executor, nullptr, &scriptVars, nullptr, nullptr);
        initChild(service);
    }

    // Takes ownership and makes the node active.
    executivenode::ExecutiveNode *activateNode(
        controller::Tool::ToolType type, int minimum, int maximum)
    {
        auto *node = new executivenode::ExecutiveNode(QStringLiteral("head"), type);
        node->setMinSpindleRpm(minimum);
        node->setMaxSpindleRpm(maximum);
        node->setMinLaserPower(minimum);
        node->setMaxLaserPower(maximum);
        nodes->addNode(node);
        nodes->setActiveNode(node, false);
        return node;
    }
    // A manager without nodes, for services created after it.
    void renewNodes()
    {
        nodes.reset();
        nodes = std::make_unique<ExecutiveNodeManager>(&settings);
    }

    support::TemporaryApplicationDirectory folder;
    MainSettings settings;
    std::unique_ptr<ExecutiveNodeManager> nodes = std::make_unique<ExecutiveNodeManager>(&settings);
    support::StubMainExecutor executor;
    ScriptVars scriptVars;
    std::unique_ptr<ControlBoard> board;

private:
    std::unique_ptr<AApplication> m_application;
};
