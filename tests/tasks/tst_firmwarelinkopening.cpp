#include "controller/commandcategory.h"
#include "controller/connection/connection.h"
#include "controller/controller.h"
#include "controller/status/cncstatus.h"
#include "firmwaresilence.h"
#include "support/firmwarecase.h"
#include "support/firmwaresuite.h"
#include "support/openingverdict.h"
#include "support/stationrig.h"
#include "support/waitbound.h"

#include <QTest>

#include <memory>

using namespace firmwaresilence;
using support::FirmwareCase;
using support::OpeningVerdict;
using support::StationRig;
using support::WireTrace;

namespace {

// The controller takes the station once more, its machine as it was left.
const QStringList servedAgain { "--serve-again", "1" };

// Whether the machine moved when the station's link opened again: a report
// of motion, or the alarm of a reset that cut one.
class MotionAtOpening : public QObject
{
public:
    explicit MotionAtOpening(StationRig &rig)
    {
        connect(rig.controller()->connection.object(), &controller::connection::Connection::opened,
            this, [this] { m_opened = true; });
        const controller::CncStatus *status = rig.status();
        connect(status, &controller::CncStatus::reported, this, [this, status] {
            m_moving = m_moving
                || (m_opened
                    && (status->isRun() || status->isJog() || status->isHold1()
                        || status->isDoorMoving()));
        });
        connect(rig.controller(), &controller::Controller::responseError, this,
            [this](const error::Error &error) {
                m_moving = m_moving
                    || (m_opened && error.code() == 3
                        && error::CommandCategory::type(error)
                            == error::CommandCategory::AlarmReply);
            });
    }
    // Empty when it moved, else the set-up's miss.
    QString missed() const
    {
        return m_moving ? QString()
                        : FirmwareCase::missedSetUp
                + QStringLiteral("the machine stood when the station's link opened again");
    }

private:
    bool m_opened = false;
    bool m_moving = false;
};

// The first link opened onto a machine at rest, the one after it onto a
// moving machine; the machine left where the second link's reset found it.
QString openingsProblem(const WireTrace &trace)
{
    OpeningVerdict first;
    first.atRestFromTheStart = true;
    first.leftWhereReset = false;
    OpeningVerdict again;
    again.link = 2;
    QStringList problems;
    for (const OpeningVerdict &verdict : { first, again }) {
        if (const QString problem = verdict.problem(trace); !problem.isEmpty())
            problems << QStringLiteral("link %1: %2").arg(verdict.link).arg(problem);
    }
    return problems.join(QStringLiteral("; "));
}

// The station's link opens again to the same controller: its own
// reconnect, or with remake its start. The machine must move then. Empty
// once the station has left again, else why not.
QString reopenOntoMotion(StationRig &rig, bool board, bool remake)
{
    const MotionAtOpening opening(rig);
    if (!rig.reopen(board, remake))
        return QStringLiteral("the station's link did not come up again");
    const QString missed = opening.missed();
    return missed.isEmpty() ? rig.leave() : missed;
}

} // namespace

// The opening of a link against the GRBL 1.1 firmware in its simulator and
// against the fake machine, on the board and on plain GRBL behind the
// station's framing: the station's reconnect after its link broke, and its
// start again onto a machine that moves. It polls first and resets the
// controller only once a report shows the machine at rest, after its stop
// where the machine moves: no ALARM:3, and the position kept. Judged by the
// bytes on the wire and where the machine stood once the station had left.
class tst_FirmwareLinkOpening : public support::FirmwareSuite
{
    Q_OBJECT

private Q_SLOTS:
    void aLinkThatBrokeReopensOntoTheMoveWithoutCuttingIt_data() { boardAndPlainRows(); }
    // The link breaks under the station's own console rapid at speed, and
    // the station opens it again by itself a second later.
    void aLinkThatBrokeReopensOntoTheMoveWithoutCuttingIt()
    {
        QFETCH(bool, board);
        judgeOpenings(board, slowBraking, [&](StationRig &rig, support::FirmwareBackend &machine) {
            rig.controller()->send(QStringLiteral("G0 X400"));
            if (!QTest::qWaitFor(
                    [&] { return rig.status()->isRun() && rig.status()->feedRate() >= 1500; },
                    support::waitBoundMs))
                return QStringLiteral("the rapid did not come to speed");
            machine.control("DROP");
            return reopenOntoMotion(rig, board, false);
        });
    }

    void aStartOntoAnotherSendersRapidWaitsForRest_data() { boardAndPlainRows(); }
    // The station leaves, another sender's rapid starts, and the station
    // starts again a second into it.
    void aStartOntoAnotherSendersRapidWaitsForRest()
    {
        QFETCH(bool, board);
        judgeOpenings(board, slowBraking, [&](StationRig &rig, support::FirmwareBackend &machine) {
            const QString left = rig.leave();
            if (!left.isEmpty())
                return left;
            machine.control("INJECT " + foreignMove.toLatin1());
            if (!QTest::qWaitFor([&] { return machine.hasInjected(); }, support::waitBoundMs))
                return QStringLiteral("the other sender's rapid did not go out");
            // Unseen by anyone: the rapid takes eight seconds.
            QTest::qWait(1000);
            return reopenOntoMotion(rig, board, true);
        });
    }

    void aStartRightAfterASilentExitWaitsForTheDoorsRest_data()
    {
        FirmwareCase::addBackendColumn();
        FirmwareCase::addBackendRows("plain GRBL", [](QTestData &) {});
    }
    // Reports withheld, another sender's long rapid: the exit's stop sends
    // the feed hold and the safety door and ends, the state unknown, while
    // the machine still brakes; the station starts again at once, onto the
    // machine braking in the door's hold.
    void aStartRightAfterASilentExitWaitsForTheDoorsRest()
    {
        // A rapid that the firmware still speeds up when the exit comes,
        // nine seconds into it, and then brakes for as long; long enough
        // that the fake, which runs at its top rate at once, brakes ten
        // seconds before its end.
        const QStringList rapid { "--preset", "$110=6000", "--preset", "$120=10", "--inject",
            QString::number(foreignMoveAt), "G0 X3000" };
        judgeOpenings(false, rapid + reportsWithheld,
            [&](StationRig &rig, support::FirmwareBackend &machine) {
                const double muteAt = foreignMoveAt - 1;
                if (rig.sinceOpen() > muteAt)
                    return QString(FirmwareCase::missedSetUp
                        + QStringLiteral("the session came later than the silence"));
                rig.runUntil(muteAt);
                rig.controller()->send(muteLine);
                if (!QTest::qWaitFor([&] { return machine.hasInjected(); }, support::waitBoundMs))
                    return QStringLiteral("the other sender's rapid did not go out");
                rig.runUntil(foreignMoveAt + 9);
                const QString left = rig.leave();
                return left.isEmpty() ? reopenOntoMotion(rig, false, true) : left;
            });
    }

private:
    // Runs the case on the row's backend, the controller taking the station
    // once more, and judges both openings.
    void judgeOpenings(bool board, const QStringList &options, const FirmwareCase::Act &act)
    {
        QFETCH(support::FirmwareBackend::Kind, backend);
        WireTrace trace;
        const QString problem = FirmwareCase::run(
            backend, *m_rig, board, options + servedAgain, act, openingsProblem, &trace);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
};

QTEST_MAIN(tst_FirmwareLinkOpening)
#include "tst_firmwarelinkopening.moc"
