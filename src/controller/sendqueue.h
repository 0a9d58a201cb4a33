#pragma once

#include "commandprogress.h"
#include "iresponsehandler.h"
#include "isendqueue.h"
#include "sequencenumber.h"
#include "status/restsince.h"
#include "util/postable.h"
#include "util/vector.h"

#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVector>

#include <deque>
#include <functional>
#include <vector>

class ControllerExecutionContext;

namespace controller {

class CncStatus;

namespace connection {
class Connection;
}

// The gate to the connection. Commands leave strictly in arrival order and
// only while the bytes of everything sent and unanswered fit into the
// controller's receive buffer; replies find their command by its number.
// Until a reply carries its command's frame, only the identification queries,
// the mobile app's lines and real-time bytes pass: a controller that drops
// the frame's bytes would run its digits as part of the line.
class SendQueue : public SequenceNumber, public ISendQueue, public Postable, public IResponseHandler
{
    Q_OBJECT
public:
    static constexpr int defaultLimit = 127;
    // Reasons to hold the queue; each is lifted by its own holder only.
    // ExitBlock: the station is leaving, and nothing more may go until its
    // link is closed.
    enum BlockId { ResetBlock = 0, ConnectionBlock = 1, AbortBlock = 2, ExitBlock = 3 };
    // Whether the controller on the link takes the station's framing.
    // NotShown: no framed reply yet; Taken: a reply carried its command's
    // frame; NotTaken: a framed line was answered without it, and stays so
    // for the rest of the link.
    enum class Framing { NotShown, Taken, NotTaken };

    explicit SendQueue(CncStatus *status, QObject *parent = nullptr);
    ~SendQueue() override;

    int sentBytes() const override;
    int sentCount() const override { return m_sent.size(); }
    int queuedCount(command::CommandContext *context) const override;
    bool push(const command::TCommand &command) override;
    void remove(bool includeSent, command::CommandContext *context) override;
    void removeActing() override;
    void dump() const override;
    const QVariantMap &activeCommandProperties() const override;

    bool handleResponseLine(const QString &line) override;

    void setBlocked(bool block, bool clear, int id);
    // Lifts the blocker; the returned call puts it back as it was.
    std::function<void()> scopedUnblock(int id);
    // A blocked queue refuses every line pushed, with blockedRefusal.
    bool isBlocked() const { return !m_blockers.isEmpty(); }
    bool isBlockedBy(int id) const { return m_blockers.contains(id); }

    const QVector<command::TCommand> &sentCommands() const { return m_sent; }
    int limit() const { return m_limit; }
    // Bytes of lines that left the queue unanswered (taken out, or given up
    // after their time-out) and may still wait in the controller's buffer.
    // They count against the limit until their reply, a report of the
    // controller at rest or in check mode, or its reset. In check mode none
    // are kept.
    int droppedUnansweredBytes() const override;
    // The controller started afresh or the link is gone: nothing it held
    // is waiting any more.
    void forgetUnanswered();
    // A line that may move the machine or switch its tool is unanswered or
    // dropped unanswered, or such a line or a cycle start went out and no
    // report since shows what it does: the controller answers a line once it
    // has planned it, and may report its state from before the line's cycle
    // (RestSince).
    bool hasActedSinceReport() const;
    // The same for the lines that may move the machine (mayMove) and the
    // cycle start: a speed or a coolant line alone moves nothing.
    bool hasMovedSinceReport() const;
    // A cycle start went out, and no report since shows what it does: a
    // held machine may move again.
    bool hasResumedSinceReport() const;
    // The station wrote a cycle start ('~').
    void noteCycleStart();
    // A homing cycle of the station's is unanswered and no report since it
    // went shows motion or a hold: the controller homes, and reports nothing
    // until it is done. A homing line goes only once every line before it
    // is answered and the reports show the machine at rest (Idle or Alarm);
    // until then it waits at the head of the queue, at most
    // homingRestWaitMs without a sign of the lines before it coming to an
    // end.
    //
    // A homing line never holds a line that is not its own: it is refused
    // at once with its reason while a run is under way and it is not the
    // run's, and while the machine is held, in a door's hold, in check mode,
    // jogs, or moves without a line of the station's before it. The lines
    // before it are its own sequence's (the run's, or those typed just
    // before it while no run is under way). While it waits the machine comes
    // to a hold, or the wait runs out: it is refused then, with the lines of
    // its sequence behind it that may act. While one waits or homes, no line
    // that may act goes unless both are the run's, or the line only sets
    // modes.
    bool isHoming() const;
    static constexpr int homingRestWaitMs = 30000;

    // The run under way on this link (a job or a macro, paused or held
    // included), or null: its lines are one sequence.
    void setRunUnderWay(ControllerExecutionContext *run);
    // How long a homing line waits without a sign of the lines before it
    // coming to an end (homingRestWaitMs).
    void setHomingRestWaitMs(int ms);

    // The stop under way on this link, or null. One runs at a time; while it
    // runs, no line that may move the machine or switch its tool is sent.
    QObject *stopUnderWay() const { return m_stop; }
    void setStopUnderWay(QObject *stop);

    void updateBufferSize();

    // The link the lines go out on; their timeouts wait for what it has
    // received (Command::markSent).
    void setLink(connection::Connection *link);

    Framing framing() const { return m_framing; }
    // Why a line does not go now; the empty error once the framing is taken.
    error::Error framingRefusal() const;
    // A new link: nothing is known of its controller's framing.
    void forgetFraming();

Q_SIGNALS:
    void actualSend(const QByteArray &bytes);
    void framingChanged(controller::SendQueue::Framing framing);

private:
    bool enqueue(const command::TCommand &command);
    bool isAllowedInMode(const command::TCommand &command) const;
    bool isAllowedByFraming(const command::TCommand &command) const;
    // Why a line that may act does not go now, else the empty error: while
    // the controller's reports are silent the machine's state is unknown
    // until they come back, and while a stop is under way nothing may start.
    error::Error actingRefusal(const command::TCommand &command) const;
    // Why a homing line may not wait for its turn, else the empty error.
    error::Error homingRefusal(const command::TCommand &command) const;
    // Why a line that may act may not go behind a homing line that waits
    // or homes, else the empty error.
    error::Error behindHomingRefusal(const command::TCommand &command) const;
    error::Error notAtRestRefusal() const;
    // Why a blocked queue refuses a line: the weightiest of its blockers.
    error::Error blockedRefusal() const;
    // The run under way when the line is one of its lines, else the
    // outermost context it was sent in. Compared only.
    const QObject *sequenceOf(const command::Command &command) const;
    // A line that may act is unanswered or waits here, or one was answered
    // or a cycle start went out since the reports last showed the machine
    // at rest: the station's lines may explain a motion.
    bool hasMovedSinceRest() const;
    // The homing line waiting here or homing, or null.
    const command::Command *pendingHomingLine() const;
    // On a report: a homing line waiting here meets a hold or sees the
    // machine on its way.
    void watchWaitingHoming();
    // Refuses the homing line waiting here, and the lines of its sequence
    // behind it that may act.
    void refuseWaitingHoming(const error::Error &refusal);
    void endHomingWaitWhenGone();
    void onReport();
    // Refuses the waiting lines that may act and may not go now, in their
    // order: they would not go before the reason is gone.
    void refuseWaiting();
    void refuse(const command::TCommand &command, const error::Error &refusal);
    // A final reply to a line that may act: it was planned, unless refused.
    void noteAnswered(const QString &reply, bool acts, bool moves);
    // "ok" or "error:", the replies that end a command.
    bool isFinalReply(const QString &reply) const;
    // An unframed final reply while a framed line waits for its answer.
    bool takesUnframedAnswer(const QString &line);
    void setFraming(Framing framing);
    bool canSend(const command::TCommand &command) const;
    bool isHomingLineOut() const;
    // Whether a homing line sent now would be read and taken at once.
    bool mayStartHoming() const;
    bool send(const command::TCommand &command);
    void onCommandDone();
    void sendWaiting();
    void announceWritten();
    void onResponseTimeout(const command::TCommand &command);
    // Keeps the bytes and number of a sent command that leaves unanswered.
    void keepUnanswered(const command::TCommand &command);
    void removeIf(bool includeSent, const std::function<bool(const command::TCommand &)> &taken);
    bool takeUnansweredReply(const QString &line);
    void forgetUnansweredAtRest();
    void fail(const command::TCommand &command, const QString &reply, const error::Error &error);

    CommandProgress *m_progress;
    CncStatus *m_status;
    QVector<command::TCommand> m_sent;
    std::deque<command::TCommand> m_waiting;
    // A sendWaiting is posted and has not run yet.
    bool m_refillPending = false;
    // Sent and not yet announced as written; announceWritten is posted.
    std::vector<command::TCommand> m_written;
    std::vector<command::TCommand> m_writtenSpare;
    const QStringList m_finalPrefixes { QStringLiteral("ok"), QStringLiteral("error:") };
    QSet<int> m_blockers;
    int m_limit = defaultLimit;
    Framing m_framing = Framing::NotShown;

    struct Unanswered
    {
        int number;
        int bytes;
        // The status's report count when the line was dropped.
        quint64 reportsBefore;
        // The line may move the machine or switch its tool.
        bool acts;
        // The line may move the machine.
        bool moves;
        // The line starts a homing cycle.
        bool homes;
        // Its sequence (sequenceOf); compared only.
        const QObject *sequence;
    };
    // At most one per sequence number.
    QVector<Unanswered> m_unanswered;
    int m_unansweredBytes = 0;
    // A line that may act was answered, or a cycle start went out, and the
    // reports have not shown since what it does.
    bool m_acting = false;
    // The same for a line that may move the machine, or a cycle start.
    bool m_moving = false;
    RestSince m_actingShown;
    // A line that may act was answered, or a cycle start went out, since
    // the reports last showed the machine at rest.
    bool m_movedSinceRest = false;
    RestSince m_restShownSinceMoved;
    // The same for a cycle start alone.
    bool m_resumed = false;
    RestSince m_resumeShown;
    QPointer<QObject> m_stop;
    // A report since the last homing line went showed motion or a hold.
    bool m_homingDisproved = false;
    // The run under way (a ControllerExecutionContext).
    QPointer<QObject> m_run;
    // The wait of a homing line for the machine at rest; restarted while
    // the lines before it are answered or the machine moves on. It runs
    // exactly while a homing line waits in m_waiting.
    QTimer m_homingWait;
    Vector6D m_positionSeen;
    QPointer<connection::Connection> m_link;
};

} // namespace controller
