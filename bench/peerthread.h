#pragma once

// Equipment shared by the link benchmarks: the fake controller on a thread of
// its own, so that its work is not counted as the station's, and the calling
// thread's CPU time.
#include "support/boardscript.h"
#include "support/fakecontroller.h"

#include <QMetaObject>
#include <QThread>

#include <ctime>

inline double threadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The fake controller listening on loopback in its own thread. It keeps no
// record of what it receives: a long stream would only pile it up.
struct PeerThread
{
    QThread thread;
    support::FakeController *peer = new support::FakeController;
    quint16 port = 0;

    PeerThread()
    {
        peer->setRecording(false);
        peer->moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(
            peer, [this] { port = peer->listenTcp(); }, Qt::BlockingQueuedConnection);
    }
    ~PeerThread()
    {
        QMetaObject::invokeMethod(
            peer, [this] { delete peer; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }

    // What the peer answers to the reset byte, set in its thread.
    void setResetBanner(const QByteArray &banner)
    {
        QMetaObject::invokeMethod(
            peer, [this, banner] { peer->setResetBanner(banner); }, Qt::BlockingQueuedConnection);
    }

    // The peer answers as a board does after its reset, so that the station
    // streams to it as to a real one: the banner, the identification in the
    // station's framing and the settings as the script says, every status
    // poll with a report at rest, and every other line with "ok" in its
    // frame (after a notice that the line runs, when asked for). Without
    // the framed identification and a report, the station's send queue
    // refuses every line of a program.
    void answerAsBoard(const support::BoardScript &script, bool noticesRunningLines = false)
    {
        support::FakeController *board = peer;
        QMetaObject::invokeMethod(
            board,
            [board, script, noticesRunningLines] {
                board->setResetBanner(script.banner);
                board->setResponder([board, script, noticesRunningLines](
                                        const support::FakeController::Line &line) {
                    if (script.answer(*board, line))
                        return;
                    if (noticesRunningLines && line.number >= 0)
                        board->sendLine("run" + support::FakeController::frame(line.number));
                    board->reply(line, "ok");
                });
                QObject::connect(
                    board, &support::FakeController::realtimeReceived, board, [board](char byte) {
                        if (byte == '?')
                            board->sendLine("<Idle|MPos:0.000,0.000,0.000|FS:0,0>");
                    });
            },
            Qt::BlockingQueuedConnection);
    }

    // Whether the peer has taken the station's connection, asked in its thread.
    bool hasClient()
    {
        bool connected = false;
        QMetaObject::invokeMethod(
            peer, [&] { connected = peer->isConnected(); }, Qt::BlockingQueuedConnection);
        return connected;
    }
};
