/*
 * Holds the lines on their way to the controller and writes them as its buffer has room. A pushed
 * line is checked against blocks, app mode, framing and machine state, then sent at once or put in
 * m_waiting. Sent lines stand in m_sent until their final reply; one given up on becomes an entry
 * in m_unanswered, which still takes up its bytes and its frame number. Replies enter through
 * handleResponseLine and status reports through onReport, and both can post a refill from the head
 * of m_waiting. A homing line waits there until nothing is out and the machine is at rest, for a
 * limited time.
 */
#include "sendqueue.h"

#include "actinglines.h"
#include "commandcategory.h"
#include "connection/connection.h"
#include "controller/status/cncstatus.h"
#include "executors/controllerexecutioncontext.h"
#include "executors/programexecutor.h"
#include "identificationqueries.h"
#include "machineaccount.h"
#include "sendqueuecategory.h"

#include <QDebug>

namespace controller {

using command::TCommand;

namespace {

// What the controller itself answers to a line longer than its buffer.
const QString lineOverflowReply = QStringLiteral("error:11");

const error::Error &lineOverflowError()
{
    static const error::Error error = error::CommandCategory::fromResponse(lineOverflowReply);
    return error;
}

// The lines that pass while the mobile app has control: its release and the
// Bluetooth query. An app that holds the controller from the connect on
// keeps the framing from showing, so they pass before it shows as well.
bool isMobileAppLine(const QString &text)
{
    return text == QLatin1String("$MPG=0") || text == QLatin1String("$BT");
}

} // namespace

SendQueue::SendQueue(CncStatus *status, QObject *parent)
    : SequenceNumber(parent)
    , Postable(this)
    , m_progress(new CommandProgress(this))
    , m_status(status)
{
    connect(m_status, &CncStatus::maxBufferSizeChanged, this, &SendQueue::updateBufferSize);
    connect(m_status, &CncStatus::reported, this, &SendQueue::onReport);
    connect(m_status, &CncStatus::silenceChanged, this, &SendQueue::refuseWaiting);
    connect(
        m_progress, &CommandProgress::commandChanged, events(), &QueueEvents::activeCommandChanged);
    m_homingWait.setSingleShot(true);
    m_homingWait.setInterval(homingRestWaitMs);
    connect(&m_homingWait, &QTimer::timeout, this, [this] {
        error::Error refusal
            = error::SendQueueCategory::make(error::SendQueueCategory::HomingRestNotSeen);
        // Rounds up to whole seconds: 1500 ms is told as 2, 1000 ms as 1.
        refusal.setExtra(QStringLiteral("seconds"), (m_homingWait.interval() + 999) / 1000);
        refuseWaitingHoming(refusal);
    });
}

SendQueue::~SendQueue() = default;

// Counts the lines given up on as well, for they may still fill the controller's buffer.
// m_unansweredBytes is a running sum, so each change to m_unanswered has to change it too.
int SendQueue::sentBytes() const
{
    int bytes = m_unansweredBytes;
    for (const TCommand &command : m_sent)
        bytes += wireSize(command);
    return bytes;
}

// Counts waiting lines only, not sent ones; a null context stands for all contexts.
int SendQueue::queuedCount(command::CommandContext *context) const
{
    if (!context)
        return int(m_waiting.size());
    return int(std::count_if(m_waiting.cbegin(), m_waiting.cend(),
        [context](const TCommand &command) { return command->context().data() == context; }));
}

// True means sent or waiting. False means the line will not go out; an empty one is dropped
// without an answer or a signal.
bool SendQueue::push(const TCommand &command)
{
    if (command->text().isEmpty())
        return false;
    if (isBlocked()) {
        // Refused, not kept: a line held until the block lifts would run
        // long after the operator asked for it, and a reset drops what waits.
        refuse(command, blockedRefusal());
        return false;
    }
    if (!m_status->isDesktopAppMode() && !m_status->isMobileAppMode()) {
        qWarning() << "[queue]"
                   << "Unknown app mode, ignore command [" << command->text() << "]!";
        // Clears the whole queue, not just this line; the lines already sent go through
        // keepUnanswered.
        remove(true, nullptr);
        return false;
    }
    return enqueue(command);
}

bool SendQueue::enqueue(const TCommand &command)
{
    if (!isAllowedInMode(command))
        return false;
    if (!isAllowedByFraming(command)) {
        // Refused, not held: a line kept until the framing shows would run
        // long after the operator asked for it.
        const error::Error refusal = framingRefusal();
        fail(command, QStringLiteral("error: ") + refusal.message(), refusal);
        Q_EMIT events()->commandRefused(command, refusal.message());
        return false;
    }
    error::Error refusal = actingRefusal(command);
    // The homing rules are asked only when actingRefusal has no objection, so a stop under way or
    // an unknown state is the reason given first.
    if (!refusal.isSet() && mayAct(command->text()))
        refusal
            = isHomingLine(command->text()) ? homingRefusal(command) : behindHomingRefusal(command);
    if (refusal.isSet()) {
        refuse(command, refusal);
        return false;
    }
    // Emitted for a line that goes out at once too, so receivers see it queued before they see it
    // sent.
    Q_EMIT events()->commandQueued(command);
    // The short way is open only while nothing waits, or the line would overtake those before it.
    if (m_waiting.empty() && canSend(command))
        return send(command);
    // A line longer than the whole limit would never fit, however empty the buffer, and is
    // answered here instead of blocking the head later.
    if (wireSize(command) > m_limit) {
        fail(command, lineOverflowReply, lineOverflowError());
        return false;
    }
    m_waiting.push_back(command);
    // The position noted here is what watchWaitingHoming compares with, to tell a machine that
    // still moves from one that stands.
    if (isHomingLine(command->text())) {
        m_positionSeen = m_status->machinePos();
        m_homingWait.start();
    }
    return true;
}

bool SendQueue::isAllowedInMode(const TCommand &command) const
{
    return !m_status->isMobileAppMode() || isMobileAppLine(command->text());
}

// Lines that need no frame pass in every state. Until the framing shows, only identification
// queries and the mobile app's lines go out framed, and an answer to one of them settles the
// state; once it is NotTaken, no framed line passes.
bool SendQueue::isAllowedByFraming(const TCommand &command) const
{
    if (m_framing == Framing::Taken || !needsFrame(command))
        return true;
    const QString &text = command->text();
    return m_framing == Framing::NotShown
        && (identification::isQuery(text) || isMobileAppLine(text));
}

// Empty for a line that does not act. It is asked when a line is queued, again before it leaves
// m_waiting and whenever refuseWaiting runs, because the state can change while the line waits.
error::Error SendQueue::actingRefusal(const TCommand &command) const
{
    using Category = error::SendQueueCategory;
    if (!mayAct(command->text()))
        return {};
    if (m_stop)
        return Category::make(Category::StopUnderWay);
    return MachineAccount(m_status, this).unknownStateReason();
}

// Walks from the command's own context outwards. If a program executor on the way belongs to the
// run under way, the run is the sequence; otherwise it is the outermost context, or null for a
// command without one. Callers only compare the result, to tell whether two lines belong together.
const QObject *SendQueue::sequenceOf(const command::Command &command) const
{
    const command::CommandContext *outermost = nullptr;
    for (const command::CommandContext *context = command.context().data(); context;
         context = context->parentContext().data()) {
        const auto *executor = qobject_cast<const ProgramExecutor *>(context);
        if (m_run && executor && executor->runContext() == m_run.data())
            return m_run.data();
        outermost = context;
    }
    return outermost;
}

// The flag is set only by an answer, so lines still sent, waiting or given up on are looked at as
// well.
bool SendQueue::hasMovedSinceRest() const
{
    const auto acts = [](const TCommand &command) { return mayAct(command->text()); };
    return m_movedSinceRest || std::any_of(m_sent.cbegin(), m_sent.cend(), acts)
        || std::any_of(m_waiting.cbegin(), m_waiting.cend(), acts)
        || std::any_of(m_unanswered.cbegin(), m_unanswered.cend(),
            [](const Unanswered &entry) { return entry.acts; });
}

error::Error SendQueue::notAtRestRefusal() const
{
    error::Error refusal
        = error::SendQueueCategory::make(error::SendQueueCategory::HomingNotAtRest);
    refusal.setExtra(QStringLiteral("state"), m_status->statusName());
    return refusal;
}

error::Error SendQueue::homingRefusal(const TCommand &command) const
{
    using Category = error::SendQueueCategory;
    // While a run is under way, only its own lines may home the machine.
    if (m_run && sequenceOf(*command) != m_run.data())
        return Category::make(Category::HomingDuringRun);
    // GRBL homes only from Idle or Alarm: in a hold it would wait for a
    // resume nobody asked for, in a jog for the operator to let go. A run
    // of the station's own lines ends by itself; motion that none of them
    // explains is another sender's.
    const bool ownRun = (m_status->isRun() || m_status->isHome()) && hasMovedSinceRest();
    if (!m_status->isIdleOrAlarm() && !ownRun)
        return notAtRestRefusal();
    return {};
}

// Null has two meanings: no homing is pending, or the homing line was given up on and only its
// entry in m_unanswered is left. behindHomingRefusal tells them apart with isHoming.
const command::Command *SendQueue::pendingHomingLine() const
{
    // The wait runs while a homing line waits: no line's enqueueing reads
    // the whole waiting queue.
    if (m_homingWait.isActive()) {
        for (const TCommand &command : m_waiting) {
            if (isHomingLine(command->text()))
                return command.data();
        }
    }
    if (!isHoming())
        return nullptr;
    for (const TCommand &command : m_sent) {
        if (isHomingLine(command->text()))
            return command.data();
    }
    return nullptr;
}

error::Error SendQueue::behindHomingRefusal(const TCommand &command) const
{
    const command::Command *homing = pendingHomingLine();
    // Homing is under way but its command is no longer in the queue, so the entry in m_unanswered
    // has to answer for it.
    const bool homingOut = !homing && isHoming();
    // Lines that only set modes may queue up behind a homing line.
    if ((!homing && !homingOut) || setsModesOnly(command->text()))
        return {};
    // A job that homes goes on once it is homed; nothing else waits for it.
    const QObject *run = m_run.data();
    if (run && homing && sequenceOf(*homing) == run && sequenceOf(*command) == run)
        return {};
    // The same exception for a homing line given up on: the sequence stored with its entry takes
    // the place of the dropped command's context.
    if (run && homingOut && sequenceOf(*command) == run) {
        const bool runHomes = std::any_of(m_unanswered.cbegin(), m_unanswered.cend(),
            [run](const Unanswered &entry) { return entry.homes && entry.sequence == run; });
        if (runHomes)
            return {};
    }
    return error::SendQueueCategory::make(error::SendQueueCategory::HomingUnderWay);
}

// Runs on each report. A state that cannot lead to rest refuses the homing line at once; otherwise
// the wait is renewed as long as the position changes, so that long motion before it does not use
// up its time.
void SendQueue::watchWaitingHoming()
{
    if (!m_homingWait.isActive())
        return;
    // Held, in a door's hold, checking or asleep, the machine never gets to
    // where GRBL homes.
    const bool mayGetToRest
        = m_status->isIdleOrAlarm() || m_status->isRun() || m_status->isJog() || m_status->isHome();
    if (!mayGetToRest) {
        refuseWaitingHoming(notAtRestRefusal());
        return;
    }
    // The machine runs the lines before it: the wait starts anew.
    const Vector6D &position = m_status->machinePos();
    if ((m_status->isRun() || m_status->isJog()) && position != m_positionSeen) {
        m_positionSeen = position;
        m_homingWait.start();
    }
}

// Takes out the first waiting homing line together with the acting lines of its own sequence
// behind it, which were queued to run after the homing. Lines that do not act and those of other
// sequences stay.
void SendQueue::refuseWaitingHoming(const error::Error &refusal)
{
    m_homingWait.stop();
    const auto homing = std::find_if(m_waiting.begin(), m_waiting.end(),
        [](const TCommand &command) { return isHomingLine(command->text()); });
    if (homing == m_waiting.end())
        return;
    const QObject *sequence = sequenceOf(**homing);
    QVector<TCommand> refused { *homing };
    for (auto it = m_waiting.erase(homing); it != m_waiting.end();) {
        if (mayAct((*it)->text()) && sequenceOf(**it) == sequence) {
            refused.append(*it);
            it = m_waiting.erase(it);
        } else {
            ++it;
        }
    }
    // Another sequence's homing line behind it waits on.
    if (std::any_of(m_waiting.cbegin(), m_waiting.cend(),
            [](const TCommand &command) { return isHomingLine(command->text()); }))
        m_homingWait.start();
    // Refused only once m_waiting is settled: refuse emits a signal, and a receiver may push new
    // lines into the list.
    for (const TCommand &command : qAsConst(refused))
        refuse(command, refusal);
    // What stood behind the homing line may be able to go now.
    onCommandDone();
}

// The run that sequenceOf treats as one sequence; null means that no run is under way.
void SendQueue::setRunUnderWay(ControllerExecutionContext *run) { m_run = run; }

// If the wait is running, Qt starts it anew with the new interval.
void SendQueue::setHomingRestWaitMs(int ms) { m_homingWait.setInterval(ms); }

// Unlike fail alone, this also tells the receivers of commandRefused. They hear of it before the
// command has its final error, which fail only posts.
void SendQueue::refuse(const TCommand &command, const error::Error &refusal)
{
    fail(command, QStringLiteral("error: ") + refusal.message(), refusal);
    Q_EMIT events()->commandRefused(command, refusal.message());
}

// m_acting stands for lines already answered, the two lists for those whose answer is still out.
// Waiting lines do not count here, as they do in hasMovedSinceRest.
bool SendQueue::hasActedSinceReport() const
{
    if (m_acting)
        return true;
    const auto acts = [](const TCommand &command) { return mayAct(command->text()); };
    return std::any_of(m_sent.cbegin(), m_sent.cend(), acts)
        || std::any_of(m_unanswered.cbegin(), m_unanswered.cend(),
            [](const Unanswered &entry) { return entry.acts; });
}

bool SendQueue::hasMovedSinceReport() const
{
    if (m_moving)
        return true;
    const auto moves = [](const TCommand &command) { return mayMove(command->text()); };
    return std::any_of(m_sent.cbegin(), m_sent.cend(), moves)
        || std::any_of(m_unanswered.cbegin(), m_unanswered.cend(),
            [](const Unanswered &entry) { return entry.moves; });
}

bool SendQueue::hasResumedSinceReport() const { return m_resumed; }

// A real-time byte gets no reply that could reach noteAnswered, so the flags are set here and
// their trackers start again. This is the only place that sets m_resumed.
void SendQueue::noteCycleStart()
{
    m_movedSinceRest = true;
    m_restShownSinceMoved.restart();
    m_acting = m_moving = m_resumed = true;
    m_actingShown.restart();
    m_resumeShown.restart();
}

// A homing line given up on still counts, for the controller may be carrying it out.
bool SendQueue::isHomingLineOut() const
{
    const auto homes = [](const TCommand &command) { return isHomingLine(command->text()); };
    return std::any_of(m_sent.cbegin(), m_sent.cend(), homes)
        || std::any_of(m_unanswered.cbegin(), m_unanswered.cend(),
            [](const Unanswered &entry) { return entry.homes; });
}

// A homing line may be out without the machine homing: once a report shows motion or a hold,
// onReport sets m_homingDisproved and this turns false until the next homing line is sent.
bool SendQueue::isHoming() const { return !m_homingDisproved && isHomingLineOut(); }

bool SendQueue::mayStartHoming() const
{
    // GRBL reads "$H" only once its planner has room, and refuses it unless
    // at rest; sent then, it is read at once and homes.
    return m_sent.isEmpty() && m_unanswered.isEmpty() && MachineAccount(m_status, this).hasDoneAll()
        && m_status->isIdleOrAlarm();
}

void SendQueue::noteAnswered(const QString &reply, bool acts, bool moves)
{
    // Each answer is a step of the lines a homing line may wait for.
    if (m_homingWait.isActive())
        m_homingWait.start();
    // Only an acting line answered with the first of the final prefixes sets the flags; any other
    // final reply leaves them as they are.
    if (!acts || !reply.startsWith(m_finalPrefixes.first()))
        return;
    m_movedSinceRest = true;
    m_restShownSinceMoved.restart();
    m_acting = true;
    // Added to, not replaced: an acting line that does not move must not wipe out an earlier one
    // that did.
    m_moving = m_moving || moves;
    m_actingShown.restart();
}

void SendQueue::onReport()
{
    // A homing controller reports nothing, least of all motion or a hold.
    if (!m_homingDisproved
        && (m_status->isRun() || m_status->isJog() || m_status->isHold() || m_status->isDoor())
        && isHomingLineOut())
        m_homingDisproved = true;
    // Any result but Nothing ends m_acting and m_moving, while m_movedSinceRest below ends only
    // when rest itself is shown.
    if (m_acting && m_actingShown.take(*m_status) != RestSince::Shown::Nothing)
        m_acting = m_moving = false;
    if (m_movedSinceRest && m_restShownSinceMoved.take(*m_status) == RestSince::Shown::Rest)
        m_movedSinceRest = false;
    if (m_resumed && m_resumeShown.take(*m_status) != RestSince::Shown::Nothing)
        m_resumed = false;
    // Comes before the homing check at the end, because mayStartHoming needs m_unanswered to be
    // empty.
    if (!m_unanswered.isEmpty())
        forgetUnansweredAtRest();
    watchWaitingHoming();
    // A homing cycle waits at the head for the machine at rest.
    if (!m_waiting.empty() && isHomingLine(m_waiting.front()->text()))
        onCommandDone();
}

// Several blocks can be set at once and the first in this order is named: with both
// ConnectionBlock and ResetBlock, the answer is NotConnected. An id not listed counts as a run
// being stopped.
error::Error SendQueue::blockedRefusal() const
{
    using Category = error::SendQueueCategory;
    if (m_blockers.contains(ExitBlock))
        return Category::make(Category::StationClosing);
    if (m_blockers.contains(ConnectionBlock))
        return Category::make(Category::NotConnected);
    if (m_blockers.contains(ResetBlock))
        return Category::make(Category::ResetUnderWay);
    return Category::make(Category::RunBeingStopped);
}

error::Error SendQueue::framingRefusal() const
{
    switch (m_framing) {
    case Framing::Taken:
        return {};
    case Framing::NotShown:
        return error::SendQueueCategory::make(error::SendQueueCategory::FramingNotShown);
    case Framing::NotTaken:
        break;
    }
    return error::SendQueueCategory::make(error::SendQueueCategory::FramingNotTaken);
}

// Back to the start: only queries and the mobile app's lines go out framed until an answer shows
// the framing again.
void SendQueue::forgetFraming() { setFraming(Framing::NotShown); }

void SendQueue::setFraming(Framing framing)
{
    // Called for each answered line, so only a real change may raise the signal.
    if (m_framing == framing)
        return;
    m_framing = framing;
    Q_EMIT framingChanged(framing);
}

// Acts only while the framing is unsettled, a framed line is out and the reply is a final one
// without a frame number. True means that the line is used up.
bool SendQueue::takesUnframedAnswer(const QString &line)
{
    // A frame whose line is gone (answered late, after its link's reset)
    // still shows the framing taken.
    if (m_framing != Framing::NotShown || parseNumber(line) >= 0)
        return false;
    const auto framed = [](const TCommand &command) { return needsFrame(command); };
    // A framed line given up after its time-out still waits for its answer.
    const bool framedWaiting
        = !m_unanswered.isEmpty() || std::any_of(m_sent.cbegin(), m_sent.cend(), framed);
    if (!framedWaiting || !isFinalReply(line))
        return false;
    qWarning().noquote() << "[queue]"
                         << "The controller answered a framed line with" << line
                         << "without its frame: it does not take the station's framing, and "
                            "nothing but real-time bytes goes to it on this link";
    // Set before the lines are failed, so that a framed line pushed by a receiver of the signal is
    // already refused.
    setFraming(Framing::NotTaken);
    // Their answers come, if at all, without a frame that would find them.
    const error::Error refusal = framingRefusal();
    // Copied first, since remove_if leaves the removed elements in no usable state. Lines without
    // a frame stay in both lists.
    QVector<TCommand> unanswered;
    std::copy_if(m_sent.cbegin(), m_sent.cend(), std::back_inserter(unanswered), framed);
    m_sent.erase(std::remove_if(m_sent.begin(), m_sent.end(), framed), m_sent.end());
    std::copy_if(m_waiting.cbegin(), m_waiting.cend(), std::back_inserter(unanswered), framed);
    m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(), framed), m_waiting.end());
    for (const TCommand &command : qAsConst(unanswered))
        fail(command, QStringLiteral("error: ") + refusal.message(), refusal);
    onCommandDone();
    return true;
}

bool SendQueue::isFinalReply(const QString &reply) const
{
    return std::any_of(m_finalPrefixes.cbegin(), m_finalPrefixes.cend(),
        [&reply](const QString &prefix) { return reply.startsWith(prefix); });
}

bool SendQueue::canSend(const TCommand &command) const
{
    if (isHomingLine(command->text()) && !mayStartHoming())
        return false;
    // The limit may be filled exactly: with a limit of 96 and 80 bytes out, a line of 16 goes and
    // one of 17 waits.
    return sentBytes() + wireSize(command) <= m_limit;
}

// False means that no frame could be made; the command has then been given its error by fail, and
// the caller has nothing to clean up.
bool SendQueue::send(const TCommand &command)
{
    int number = -1;
    error::Error refusal;
    const QByteArray bytes = frame(command, &number, &refusal);
    if (bytes.isEmpty()) {
        fail(command, QStringLiteral("error: ") + refusal.message(), refusal);
        return false;
    }
    connect(command.data(), &command::Command::done, this, &SendQueue::onCommandDone);
    connect(
        command.data(), &command::Command::responseTimeout, this, &SendQueue::onResponseTimeout);
    // What disproved an earlier homing says nothing about this one.
    if (isHomingLine(command->text()))
        m_homingDisproved = false;
    // Entered before actualSend, so that a reply arriving during the signal finds its command.
    m_sent.append(command);
    if (number >= 0)
        m_progress->addSentCommand(command, number);
    Q_EMIT actualSend(bytes);
    command->markSent(m_link);
    Q_EMIT events()->commandSent(command);
    // Only the first line of a batch posts the announcement; those sent before it runs just join
    // m_written.
    if (m_written.empty())
        postBatched(this, [this] { announceWritten(); });
    m_written.push_back(command);
    return true;
}

void SendQueue::announceWritten()
{
    // Taken first: a receiver may send, which starts the next announcement.
    // The lists are handed round, so that neither allocates once grown.
    std::vector<TCommand> written;
    // After the two swaps, written holds the lines and m_written the empty spare buffer, ready for
    // lines sent by the receivers below.
    written.swap(m_writtenSpare);
    written.swap(m_written);
    for (const TCommand &command : written)
        Q_EMIT events()->commandWritten(command);
    written.clear();
    // Keeps the larger buffer as the next spare.
    if (m_writtenSpare.capacity() < written.capacity())
        m_writtenSpare.swap(written);
}

void SendQueue::onCommandDone()
{
    // One refill a turn does for any number of finished commands, and none
    // is needed while nothing waits: a push sends at once what fits.
    if (m_refillPending || m_waiting.empty())
        return;
    m_refillPending = true;
    postBatched(this, [this] {
        // Cleared before sending, so that a command finishing meanwhile can ask for another
        // refill.
        m_refillPending = false;
        sendWaiting();
    });
}

// Works strictly from the head. Each turn of the loop removes one line, by refusing, sending or
// failing it, or ends the loop.
void SendQueue::sendWaiting()
{
    while (!m_waiting.empty()) {
        // A copy, because pop_front would leave a reference dangling.
        const TCommand next = m_waiting.front();
        if (const error::Error refusal = actingRefusal(next); refusal.isSet()) {
            m_waiting.pop_front();
            refuse(next, refusal);
        } else if (canSend(next)) {
            m_waiting.pop_front();
            // The result is not needed: a line that cannot be framed has been failed, and the next
            // one gets its turn.
            send(next);
        } else if (wireSize(next) > m_limit) {
            // It would never fit and would hold back everything behind it.
            m_waiting.pop_front();
            fail(next, lineOverflowReply, lineOverflowError());
        } else {
            // The head waits for room or, as a homing line, for rest. Shorter lines behind it must
            // not overtake it.
            break;
        }
    }
    // The homing line may just have been sent or refused, and its wait must not run on.
    endHomingWaitWhenGone();
}

// From here on actingRefusal turns down acting lines, and those already waiting are refused at
// once. Null ends the stop.
void SendQueue::setStopUnderWay(QObject *stop)
{
    m_stop = stop;
    refuseWaiting();
}

void SendQueue::refuseWaiting()
{
    QVector<TCommand> refused;
    // Takes the lines out before any is refused, since a receiver of the refusal may change
    // m_waiting.
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (actingRefusal(*it).isSet()) {
            refused.append(*it);
            it = m_waiting.erase(it);
        } else {
            ++it;
        }
    }
    for (const TCommand &command : qAsConst(refused))
        refuse(command, actingRefusal(command));
    endHomingWaitWhenGone();
}

void SendQueue::fail(const TCommand &command, const QString &reply, const error::Error &error)
{
    qWarning() << "[queue]"
               << "Command not sent:" << command->text() << reply;
    // Answered on a later turn, as a reply from the controller would be.
    post([command, reply, error] { command->addFinalError(reply, error); });
}

void SendQueue::onResponseTimeout(const TCommand &command)
{
    // Given up on, not forgotten: a controller that holds its buffer (a
    // feed hold) answers it later, and until then it fills the buffer.
    if (m_sent.removeOne(command))
        keepUnanswered(command);
}

void SendQueue::keepUnanswered(const TCommand &command)
{
    // A controller checking lines without moving reads its buffer at once.
    const int number = m_status->isCheck() ? -1 : numberOf(command.data());
    // Without a number no late reply could be matched to the line.
    if (number < 0)
        return;
    // One entry for each number, or its bytes would be counted twice.
    for (const Unanswered &entry : qAsConst(m_unanswered)) {
        if (entry.number == number)
            return;
    }
    // The number stays taken: given to a new line, it would let the late reply pass for that
    // line's answer.
    reserve(number, true);
    const int bytes = wireSize(command);
    // The entry keeps what the line does and not the command, so the questions about motion and
    // homing can still be answered once the command is gone.
    m_unanswered.append({ number, bytes, m_status->reportCount(), mayAct(command->text()),
        mayMove(command->text()), isHomingLine(command->text()), sequenceOf(*command) });
    m_unansweredBytes += bytes;
}

// Replies to a dropped line are used up here even when they are not final; only a final one frees
// the number and the bytes.
bool SendQueue::takeUnansweredReply(const QString &line)
{
    const int number = parseNumber(line);
    if (number < 0)
        return false;
    const auto entry = std::find_if(m_unanswered.begin(), m_unanswered.end(),
        [number](const Unanswered &unanswered) { return unanswered.number == number; });
    if (entry == m_unanswered.end())
        return false;
    if (isFinalReply(line)) {
        qDebug().noquote() << "[queue]"
                           << "Late reply of a dropped line:" << line.chopped(frameSize);
        // Reads the entry, so it has to come before the erase.
        noteAnswered(line, entry->acts, entry->moves);
        reserve(number, false);
        m_unansweredBytes -= entry->bytes;
        m_unanswered.erase(entry);
        onCommandDone();
    }
    return true;
}

void SendQueue::forgetUnansweredAtRest()
{
    // A controller at rest, or checking lines without moving, has read its
    // buffer; a report asked for after the drop (the second one from it)
    // says so.
    if (!m_status->isIdleAlarmOrCheck())
        return;
    const quint64 reports = m_status->reportCount();
    const auto read
        = [reports](const Unanswered &entry) { return reports >= entry.reportsBefore + 2; };
    // A line dropped at report 10 is forgotten from report 12 on; report 11 may have been under
    // way before the drop.
    for (const Unanswered &entry : qAsConst(m_unanswered)) {
        if (read(entry)) {
            reserve(entry.number, false);
            m_unansweredBytes -= entry.bytes;
        }
    }
    m_unanswered.erase(
        std::remove_if(m_unanswered.begin(), m_unanswered.end(), read), m_unanswered.end());
    onCommandDone();
}

int SendQueue::droppedUnansweredBytes() const { return m_unansweredBytes; }

void SendQueue::setLink(connection::Connection *link) { m_link = link; }

// Frees the numbers and bytes without waiting for replies and clears the flags for motion and
// resuming. Lines in m_sent are left alone.
void SendQueue::forgetUnanswered()
{
    for (const Unanswered &entry : qAsConst(m_unanswered))
        reserve(entry.number, false);
    m_unanswered.clear();
    m_unansweredBytes = 0;
    m_acting = m_moving = m_resumed = false;
    m_movedSinceRest = false;
    onCommandDone();
}

// A null context takes every line. Removing gives no command an error and emits no refusal.
void SendQueue::remove(bool includeSent, command::CommandContext *context)
{
    if (!context) {
        removeIf(includeSent, [](const TCommand &) { return true; });
        return;
    }
    removeIf(includeSent,
        [context](const TCommand &command) { return command->context().data() == context; });
}

void SendQueue::removeActing()
{
    removeIf(true, [](const TCommand &command) { return mayAct(command->text()); });
}

// The condition is asked twice for each sent line, first to keep it as unanswered and then to
// erase it, so it has to give the same answer both times.
void SendQueue::removeIf(bool includeSent, const std::function<bool(const TCommand &)> &taken)
{
    if (includeSent) {
        for (const TCommand &command : qAsConst(m_sent)) {
            // Dropping a sent line does not take it out of the controller's buffer, so it goes on
            // counting there.
            if (taken(command))
                keepUnanswered(command);
        }
        m_sent.erase(std::remove_if(m_sent.begin(), m_sent.end(), taken), m_sent.end());
    }
    m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(), taken), m_waiting.end());
    endHomingWaitWhenGone();
}

void SendQueue::endHomingWaitWhenGone()
{
    // Several homing lines can wait, so the timer stops only when the last is gone;
    // pendingHomingLine searches m_waiting only while it runs.
    if (m_homingWait.isActive()
        && std::none_of(m_waiting.cbegin(), m_waiting.cend(),
            [](const TCommand &command) { return isHomingLine(command->text()); }))
        m_homingWait.stop();
}

void SendQueue::dump() const
{
    qDebug() << "[queue]"
             << "SendQueue::dump() start";
    qDebug() << "[queue]"
             << "Sent command count: " << m_sent.size();
    for (const TCommand &command : m_sent)
        qDebug().noquote() << "[queue]"
                           << "Cmd: " << command->dumpText();
    qDebug() << "[queue]"
             << "Commands in queue: " << m_waiting.size();
    for (const TCommand &command : m_waiting)
        qDebug().noquote() << "[queue]"
                           << "Cmd: " << command->dumpText();
    qDebug() << "[queue]"
             << "SendQueue::dump() end";
}

const QVariantMap &SendQueue::activeCommandProperties() const
{
    return m_progress->activeCommandProperties();
}

// Asks in turn the progress handler, the commands still known, the check for a missing frame and
// the lines given up on. False leaves the reply to the next handler in the chain.
bool SendQueue::handleResponseLine(const QString &line)
{
    if (m_progress->handleResponseLine(line))
        return true;
    if (m_sent.isEmpty() && m_unanswered.isEmpty())
        return false;
    // Works on a copy: takeUnansweredReply and takesUnframedAnswer need the line as it came, with
    // its frame number.
    QString reply = line;
    const TCommand command = takeCommand(reply);
    if (!command)
        return takesUnframedAnswer(line) || (!m_unanswered.isEmpty() && takeUnansweredReply(line));
    // An answer that was matched to its command shows that the controller takes the framing.
    setFraming(Framing::Taken);
    if (isFinalReply(reply)) {
        // A command still held elsewhere after the queue dropped it.
        if (!m_sent.removeOne(command) && !m_unanswered.isEmpty())
            takeUnansweredReply(line);
        // Noted before the command is told, so that whoever reacts to its end finds the flags up
        // to date.
        noteAnswered(reply, mayAct(command->text()), mayMove(command->text()));
        command->addFinalResponse(reply);
    } else {
        command->addResponse(reply);
    }
    return true;
}

// Blocks are kept by id, and the queue is blocked as long as one is left. With two set, lifting
// one changes nothing for receivers and emits nothing.
void SendQueue::setBlocked(bool block, bool clear, int id)
{
    const bool wasBlocked = isBlocked();
    if (block)
        m_blockers.insert(id);
    else
        m_blockers.remove(id);
    // Done before the signal, so that its receivers find the queue already cleared.
    if (clear)
        remove(true, nullptr);
    if (wasBlocked != isBlocked())
        Q_EMIT events()->blockedChanged(isBlocked());
}

// Lifts one block and returns the function that puts it back as it was. Other ids still block
// meanwhile, and the function must not be called after the queue is gone.
std::function<void()> SendQueue::scopedUnblock(int id)
{
    const bool wasBlocked = m_blockers.contains(id);
    m_blockers.remove(id);
    return [this, id, wasBlocked] { setBlocked(wasBlocked, false, id); };
}

void SendQueue::updateBufferSize()
{
    if (m_status->isValid()) {
        // Uses three quarters of the buffer: 128 bytes give 96. While the status is valid the
        // limit only grows, so a later report of 100 bytes, which gives 75, leaves it at 96.
        const int candidate = int(0.75f * float(m_status->maxBufferSize()));
        m_limit = qMax(m_limit, candidate);
    } else {
        m_limit = defaultLimit;
    }
    qDebug() << "[queue]"
             << "SendQueue::updateBufferSize" << m_limit;
}

} // namespace controller
