#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into the application's unattended quit, so that a
// service manager or a terminal ends the program as its own Quit would: a
// running job stopped, asking nothing. One per process.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    // Takes the signals over; first thing in main, so that none arriving
    // during the start is lost. Until an object exists, they wait.
    static bool catchSignals();

    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

private:
    void onSignal();

    QSocketNotifier *m_notifier = nullptr;
};
