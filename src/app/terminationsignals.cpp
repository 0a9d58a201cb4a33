/*
 * Passes a signal from its handler to the event loop through a socket pair: the handler writes to
 * end 0, and a notifier on end 1 calls onSignal. A byte written before the notifier exists stays
 * in the socket until it is read.
 */
#include "terminationsignals.h"

#include "application.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A handler may do next to nothing: it writes one byte, and the event loop
// reads it on the GUI thread.
int signalFds[2] = { -1, -1 };

void handleSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalFds[0], &byte, 1);
}

} // namespace

bool TerminationSignals::catchSignals()
{
    // Open descriptors mean the handlers are installed, so the constructor may call this again
    // after main did.
    if (signalFds[0] >= 0)
        return true;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalFds) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = &handleSignal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by the signal resume where they can, instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    return true;
}

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    if (!catchSignals())
        return;
    m_notifier = new QSocketNotifier(signalFds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::onSignal);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    // Default handling comes back before the sockets close; otherwise a late signal would write to
    // a closed or reused descriptor.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    delete m_notifier;
    ::close(signalFds[0]);
    ::close(signalFds[1]);
    // Lets a later catchSignals build a new pair.
    signalFds[0] = signalFds[1] = -1;
}

void TerminationSignals::onSignal()
{
    char byte = 0;
    [[maybe_unused]] const ssize_t read = ::read(signalFds[1], &byte, 1);
    if (Application *application = Application::instance())
        application->quitUnattended();
    else
        QCoreApplication::quit();
}
