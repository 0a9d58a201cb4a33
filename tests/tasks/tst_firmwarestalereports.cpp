#include "controller/controller.h"
#include "controller/status/cncstatus.h"
#include "firmwaresilence.h"
#include "support/firmwarecase.h"
#include "support/firmwaresuite.h"
#include "support/stationrig.h"
#include "support/stopverdict.h"
#include "support/waitbound.h"

#include <QTest>

#include <memory>

using namespace firmwaresilence;
using support::FirmwareCase;
using support::StationRig;
using support::WireTrace;

// Reports that came before the station's decision, against the GRBL 1.1
// firmware in its simulator and against the fake machine, on the board and
// on plain GRBL behind the station's framing: the old Idle GRBL prints
// behind a move's answer, and the reports of before a reset in a silence.
class tst_FirmwareStaleReports : public support::FirmwareSuite
{
    Q_OBJECT

private Q_SLOTS:
    void anOldIdleAfterAMovesAnswerIsNoRest_data() { boardAndPlainRows(); }
    // GRBL answers the move, the spindle on, and then reports the state
    // from before its cycle: an exit right after that old Idle stops a
    // moving machine.
    void anOldIdleAfterAMovesAnswerIsNoRest()
    {
        QFETCH(support::FirmwareBackend::Kind, backend);
        QFETCH(bool, board);
        WireTrace trace;
        const QString problem = FirmwareCase::run(
            backend, *m_rig, board, slowBraking + QStringList { "--race-after", toolRapid },
            [&](StationRig &rig, support::FirmwareBackend &) {
                const auto move = rig.controller()->send(toolRapid);
                // The first report after the answer, whatever it shows.
                QByteArray afterAnswer;
                QObject context;
                QObject::connect(rig.status(), &controller::CncStatus::reported, &context, [&] {
                    if (move->isOk() && afterAnswer.isEmpty())
                        afterAnswer = rig.status()->isIdle() ? "Idle" : "another state";
                });
                if (!QTest::qWaitFor([&] { return !afterAnswer.isEmpty() || move->isError(); },
                        support::waitBoundMs))
                    return QStringLiteral("no report after the move's answer");
                if (afterAnswer != "Idle")
                    return QString(FirmwareCase::missedSetUp
                        + QStringLiteral(
                            "the report after the move's answer was not the old Idle"));
                return rig.leave();
            },
            [&](const WireTrace &wire) { return stopOf(*m_rig, board, false).problem(wire); },
            &trace);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void aMoveAfterAResetInASilenceIsRefused_data()
    {
        FirmwareCase::addBackendColumn();
        QTest::addColumn<bool>("board");
        QTest::addColumn<double>("after");
        const auto rows = [](const char *name, bool board, double after) {
            FirmwareCase::addBackendRows(name, [=](QTestData &row) { row << board << after; });
        };
        rows("0.3 s, board", true, 0.3);
        rows("0.3 s, plain GRBL", false, 0.3);
        rows("1.8 s, board", true, 1.8);
        rows("1.8 s, plain GRBL", false, 1.8);
    }
    // The operator's Reset while the reports are silent: until a report
    // comes after the reset's banner nothing is known of the machine, and a
    // move is refused with its reason.
    void aMoveAfterAResetInASilenceIsRefused()
    {
        QFETCH(support::FirmwareBackend::Kind, backend);
        QFETCH(bool, board);
        QFETCH(double, after);
        WireTrace trace;
        const QByteArray move = "G0 X20";
        const QString problem = FirmwareCase::run(
            backend, *m_rig, board, reportsWithheld,
            [&](StationRig &rig, support::FirmwareBackend &) {
                rig.controller()->send(muteLine);
                if (!QTest::qWaitFor(
                        [&] { return rig.status()->isSilent(); }, support::waitBoundMs))
                    return QStringLiteral("the station did not find the reports silent");
                rig.controller()->reset();
                const double resetAt = rig.sinceOpen();
                rig.runUntil(resetAt + after);
                const auto sent = rig.controller()->send(QString::fromLatin1(move));
                if (!QTest::qWaitFor(
                        [&] { return sent->isOk() || sent->isError(); }, support::waitBoundMs))
                    return QStringLiteral("the move was neither sent nor refused");
                if (sent->isOk())
                    return QString(QStringLiteral("the move was taken: ") + sent->responseText());
                return rig.leave();
            },
            [&](const WireTrace &wire) {
                QStringList problems;
                if (wire.timesSent(move) > 0)
                    problems << QStringLiteral("the move went to the controller");
                for (const QByteArray &alarm : wire.alarms())
                    problems << QStringLiteral("the controller printed ")
                            + QString::fromLatin1(alarm);
                return problems.join(QStringLiteral("; "));
            },
            &trace);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
};

QTEST_MAIN(tst_FirmwareStaleReports)
#include "tst_firmwarestalereports.moc"
