#pragma once

#include "support/fakecontroller.h"
#include "support/fakemachine.h"
#include "support/firmwarebackend.h"

#include <QElapsedTimer>
#include <QStringList>

#include <memory>

namespace support {

// The fake machine on loopback TCP, made to answer as the simulator bridge's
// options say: the board or plain GRBL, the axes' top rate ($110) and
// acceleration ($120), a long homing cycle where homing is on ($22=1), the
// reports held back from a station line for a while, another sender's line
// some seconds after the station came, the old state reported after the
// first move's answer, and where the machine stood when the station left.
// It takes the bridge's control actions, and more stations after the first
// ("--serve-again N") with its machine as the last one left it.
// Its trace holds the station's lines and real-time bytes, the reports as
// the machine made them (held back or not), the alarms it raised and the
// final reports.
class FakeFirmware : public FirmwareBackend
{
public:
    explicit FakeFirmware(const QStringList &options);
    ~FakeFirmware() override;

    quint16 start() override;
    bool finish(bool cycleStart) override;
    const WireTrace &trace() const override { return m_trace; }
    WireTrace traceSoFar() const override { return m_trace; }
    bool hasInjected() const override { return m_hasInjected; }
    void control(const QByteArray &action) override;
    QString error() const override { return m_error; }

private:
    void record(WireTrace::Event::Kind kind, const QByteArray &text);
    void onLine(const FakeController::Line &line);
    void onRealtime(char byte);
    void onConnected();
    void holdReports(bool held);
    void finalReport();
    // Asks where the machine stands until it stands (standsAtTheEnd) or
    // settleBoundMs ran out.
    void settle(const QByteArray &after);

    FakeController m_peer;
    std::unique_ptr<FakeMachine> m_machine;
    QElapsedTimer m_clock;
    WireTrace m_trace;
    QString m_error;
    QByteArray m_muteAfter;
    double m_muteSeconds = 3;
    bool m_muted = false;
    bool m_reportsHeld = false;
    int m_resetsInMotion = 0;
    int m_homingsCut = 0;
    double m_injectAt = -1;
    QByteArray m_injected;
    bool m_hasInjected = false;
    // Stations taken after the first, and those that have left.
    int m_serveAgain = 0;
    int m_connections = 0;
    int m_departures = 0;
    bool m_stationGone = false;
};

} // namespace support
