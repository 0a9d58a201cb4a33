#pragma once

// Equipment shared by the link benchmarks: the fake controller on a thread of
// its own, so that its work is not counted as the station's, and the calling
// thread's CPU time.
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

    // Whether the peer has taken the station's connection, asked in its thread.
    bool hasClient()
    {
        bool connected = false;
        QMetaObject::invokeMethod(
            peer, [&] { connected = peer->isConnected(); }, Qt::BlockingQueuedConnection);
        return connected;
    }
};
