/*
 * Turns macro source into the lines that are sent. The commands provider hands out queued script
 * output first and takes a source line only when that queue is empty. processLine gathers source
 * lines until their braces balance, then posts evaluateBlock, which runs new includes, evaluates
 * the block and queues its result. Evaluations pass through evaluate(), where a watchdog limits
 * computing time, and a synchronous send waits in a nested event loop. The queue,
 * evaluationPending, syncLoop and exitRequested together decide in canSendNext whether a line may
 * go out, so they must change in step.
 */
#include "evaluableexecutor.h"

#include "controller/command/command.h"
#include "controller/status/devicestatus.h"
#include "gcode/programs/programexecutioncontext.h"
#include "localscriptvars.h"
#include "util/autodeleteconnection.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QMetaEnum>
#include <QPointer>
#include <QRegularExpression>
#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptValue>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace {

const QRegularExpression &includePattern()
{
    // An include stands in a script comment, such as // include "probe", so the engine itself
    // ignores the line; the lazy group ends at the first closing quote.
    static const QRegularExpression pattern(QStringLiteral("^\\s*//\\s*include\\s*\"(.*?)\""));
    return pattern;
}

// A balanced group of braces, nesting allowed.
const QRegularExpression &bracePattern()
{
    // (?0) recurses into the whole pattern, so in X{a{b}c} the match is the outer {a{b}c}. The
    // atomic group keeps the engine from backtracking into characters already taken.
    static const QRegularExpression pattern(QStringLiteral("\\{(?:(?>[^\\{\\}])|(?0))*\\}"));
    return pattern;
}

const QRegularExpression &trailingZerosPattern()
{
    // Relies on text that has a decimal point: 2.5000 becomes 2.5 and 100.0000 becomes 100, but a
    // bare 100 would shrink to 1.
    static const QRegularExpression pattern(QStringLiteral("\\.?0*$"));
    return pattern;
}

QString expressionText(const QScriptValue &value)
{
    // An expression without a value leaves nothing in the line, rather than the word "undefined".
    if (value.isUndefined())
        return QString();
    if (value.isNumber()) {
        // Fixed notation keeps exponents out of the line: 0.00001 becomes 0.0000 and then 0.
        QString text = QString::number(value.toNumber(), 'f', 4);
        return text.remove(trailingZerosPattern());
    }
    return value.toString();
}

// The engine lets events through this often while a script computes, so
// that the station stays responsive and a script that runs too long is
// stopped.
constexpr int EventsInterval = 100;

std::atomic<int> evaluationLimitMs { EvaluableExecutor::DefaultEvaluationLimit };

} // namespace

class EvaluableExecutor::EvaluableExecutorImpl
{
public:
    explicit EvaluableExecutorImpl(EvaluableExecutor *owner)
        : owner(owner)
        , engine(new QScriptEngine(owner))
    {
        // The engine's event passes are what deliver the watchdog's timeout while a script
        // computes; without them the timer would wait for the script to end.
        engine->setProcessEventsInterval(EventsInterval);
        watchdog.setInterval(EventsInterval);
        QObject::connect(&watchdog, &QTimer::timeout, owner, [this] { watch(); });
    }

    void setUpEngine();
    // Every evaluation goes through here, under the time limit; one that
    // runs past it is aborted, with timedOut set and the run failed.
    QScriptValue evaluate(const QString &text, int lineNumber);
    void watch();
    // False, with the run failed, when the includes nest too deep or grow
    // too large.
    bool collectIncludes(const QString &name, int level);
    bool evaluateIncludes();
    void evaluateBlock();
    // The text to send for a one-line block; false when the run must fail.
    bool lineText(QString text, QString &result);
    void fail(int code, const QString &text);

    void onSend(const QString &command, int mode);
    void onResult(const QString &value);
    void onExit(const QString &value);
    void waitForQueue();

    EvaluableExecutor *owner;
    // Borrowed: evaluateIncludes points it at scriptLines before collectIncludes reads it at level
    // 0.
    const QStringList *blockLines = nullptr;
    QStringList includeOrder;
    // Kept from block to block, unlike includeOrder, so an include named again by a later block is
    // neither read nor evaluated a second time.
    QHash<QString, QString> includeContents;
    // Characters of every include read so far.
    qint64 includedSize = 0;
    // Set only while waitForQueue is waiting; the loop itself lives on that method's stack.
    QPointer<QEventLoop> syncLoop;
    bool exitRequested = false;
    QString resultText;
    QScriptEngine *engine;
    ScriptVars *scriptVars = nullptr;
    LocalScriptVars *vars = nullptr;
    // Opening minus closing braces over the gathered lines; the block is complete once this falls
    // below 1.
    int braceDepth = 0;
    QStringList scriptLines;
    QStringList sendQueue;
    // Written by the provider with each line it hands out and read by processLine, which sees only
    // the text and could not tell a script's output from source.
    bool lineIsSource = true;
    // True from the moment a block is posted until it has been evaluated; meanwhile no further
    // source line is read.
    bool evaluationPending = false;
    // The time a script has computed in its evaluation, counted at the ticks
    // of the watchdog that the engine's event passes let through.
    QTimer watchdog;
    QElapsedTimer sinceTick;
    qint64 busyMs = 0;
    int evaluationLoopLevel = 0;
    int evaluationDepth = 0;
    // Stays set once the limit is passed; the callers of evaluate() check it before they look at
    // the returned value.
    bool timedOut = false;
};

QScriptValue EvaluableExecutor::EvaluableExecutorImpl::evaluate(const QString &text, int lineNumber)
{
    // Only the outermost evaluation starts and stops the clock, so a nested one draws on the same
    // time budget instead of renewing it.
    if (evaluationDepth++ == 0) {
        busyMs = 0;
        // watch() compares against this level to tell ticks of the script's own computing from
        // ticks inside a nested wait.
        evaluationLoopLevel = QThread::currentThread()->loopLevel();
        sinceTick.start();
        watchdog.start();
    }
    const QScriptValue value = engine->evaluate(text, QString(), lineNumber);
    if (--evaluationDepth == 0)
        watchdog.stop();
    return value;
}

void EvaluableExecutor::EvaluableExecutorImpl::watch()
{
    // Restarted before the early return, so time spent in a wait is dropped and not charged to the
    // next tick that counts.
    const qint64 elapsed = sinceTick.restart();
    // A tick in a loop of its own is a wait for the controller or for the
    // operator, which the script does not spend computing.
    if (evaluationDepth == 0 || timedOut
        || QThread::currentThread()->loopLevel() != evaluationLoopLevel)
        return;
    // With the default limit of 10000 ms and ticks about 100 ms apart, the script is stopped after
    // roughly a hundred counted ticks.
    busyMs += elapsed;
    if (busyMs < evaluationLimitMs.load())
        return;
    // Set before the abort, so that when evaluate() returns, its callers see the timeout and do
    // not report a second, different error.
    timedOut = true;
    qWarning() << "[ev_exec]"
               << "Script evaluation stopped after" << busyMs << "ms" << owner;
    fail(error::ScriptCategory::EvaluationTooLong,
        QString::number(double(evaluationLimitMs.load()) / 1000));
    engine->abortEvaluation();
}

void EvaluableExecutor::EvaluableExecutorImpl::setUpEngine()
{
    scriptVars = ProgramExecutionContext::entry<ScriptVars>(owner->context());
    vars = new LocalScriptVars(scriptVars, owner);
    engine->globalObject().setProperty(QStringLiteral("$"), engine->newQObject(vars));

    // Copies the keys of an enum into dynamic properties of an object, which the engine exposes to
    // scripts, so that a script can write SendMode.SYNC instead of a number.
    const auto publish = [this](const QMetaEnum &keys, const QString &name) {
        auto *object = new QObject(owner);
        for (int i = 0; i < keys.keyCount(); ++i)
            object->setProperty(keys.key(i), keys.value(i));
        engine->globalObject().setProperty(name, engine->newQObject(object));
    };
    publish(QMetaEnum::fromType<LocalScriptVars::SendMode>(), QStringLiteral("SendMode"));
    publish(QMetaEnum::fromType<controller::DeviceStatus::Status>(), QStringLiteral("Status"));

    QObject::connect(
        vars, &LocalScriptVars::exit, owner, [this](const QString &value) { onExit(value); });
    QObject::connect(
        vars, &LocalScriptVars::retval, owner, [this](const QString &value) { onResult(value); });
    QObject::connect(vars, &LocalScriptVars::send, owner,
        [this](const QString &command, int mode) { onSend(command, mode); });
}

// Walks the includes depth first and lists each one after those it includes itself: if the block
// includes A and A includes B, the order is B, A. Level 0 is the block, which is neither stored
// nor listed.
bool EvaluableExecutor::EvaluableExecutorImpl::collectIncludes(const QString &name, int level)
{
    if (includeContents.contains(name))
        return true;
    // Macros come from the machine database, which another installation or
    // a backup may bring: a chain of them must not take the stack or the
    // memory with it.
    if (level > MaxIncludeDepth) {
        fail(error::ScriptCategory::IncludesTooDeep, name);
        return false;
    }
    const QString text
        = level == 0 ? blockLines->join(QLatin1Char('\n')) : owner->includeContent(name);
    if (level > 0) {
        // Only included text counts towards the limit, and it is checked before the text is stored
        // or its own includes are followed.
        includedSize += text.size();
        if (includedSize > MaxIncludedSize) {
            fail(error::ScriptCategory::IncludesTooLarge, name);
            return false;
        }
    }
    QStringList names;
    for (const QStringRef &line : text.splitRef(QLatin1Char('\n'))) {
        // A cheap substring test that spares most lines the regular expression.
        if (!line.contains(QLatin1String("include")))
            continue;
        const QRegularExpressionMatch match = includePattern().match(line);
        if (!match.hasMatch())
            continue;
        const QString included = match.captured(1).trimmed();
        if (!included.isEmpty())
            names << included;
    }
    // Stored before its own includes are followed, so a cycle ends here.
    if (level > 0)
        includeContents.insert(name, text);
    for (const QString &included : qAsConst(names)) {
        if (!collectIncludes(included, level + 1))
            return false;
    }
    if (level > 0)
        includeOrder << name;
    return true;
}

bool EvaluableExecutor::EvaluableExecutorImpl::evaluateIncludes()
{
    blockLines = &scriptLines;
    includeOrder.clear();
    if (!collectIncludes(QString(), 0))
        return false;
    for (const QString &name : qAsConst(includeOrder)) {
        const QString text = includeContents.value(name);
        // A missing or empty include is logged and skipped; the block is still evaluated.
        if (text.isEmpty()) {
            qWarning() << "[ev_exec]"
                       << "Can't find script content for include" << name << owner;
            continue;
        }
        const QScriptValue value = evaluate(text, 1);
        if (timedOut)
            return false;
        if (value.isError())
            qWarning() << "[ev_exec]"
                       << "Error in script evaluate: " << name << value.toString() << owner;
        // An error inside an include is only logged and does not fail the run; it is cleared here
        // so that the next evaluation starts without it.
        engine->clearExceptions();
    }
    return true;
}

// Replaces the first brace group by its value, pass after pass, until none is left. For G1
// X{1+1.5} the group yields 2.5, formatted as 2.5000 and trimmed, so the result is G1 X2.5.
bool EvaluableExecutor::EvaluableExecutorImpl::lineText(QString text, QString &result)
{
    result.clear();
    // A comment line succeeds with an empty result, so a line that only names an include sends
    // nothing.
    if (text.trimmed().startsWith(QLatin1String("//")))
        return true;
    for (int pass = 0;; ++pass) {
        const QRegularExpressionMatch match = bracePattern().match(text);
        if (!match.hasMatch())
            break;
        // Passes count from 0, so 1000 substitutions are allowed and a brace group still left
        // after them fails the run.
        if (pass >= MaxSubstitutionPasses) {
            fail(error::ScriptCategory::SubstitutionUnbounded, text.left(200));
            return false;
        }
        const QScriptValue value = evaluate(match.captured(0), 1);
        if (timedOut)
            return false;
        if (value.isError()) {
            qWarning() << "[ev_exec]"
                       << "Error in script evaluate: "
                       << "root" << value.toString() << owner;
            fail(error::ScriptCategory::EvaluationFailed, value.toString());
            return false;
        }
        // The search restarts on the changed text, so braces within the inserted value are
        // evaluated too; the length check below bounds a value that keeps growing.
        text.replace(match.capturedStart(0), match.capturedLength(0), expressionText(value));
        if (text.size() > MaxSubstitutedLength) {
            fail(error::ScriptCategory::SubstitutionUnbounded, text.left(200));
            return false;
        }
    }
    result = text;
    return true;
}

void EvaluableExecutor::EvaluableExecutorImpl::fail(int code, const QString &text)
{
    // Nothing of a failed script goes out, not even what it queued before.
    sendQueue.clear();
    owner->setError(error::scriptError(code, text));
}

// Evaluates the gathered lines and puts the outcome in the queue. Whichever way evaluation ends,
// the gathered lines and the brace depth are reset, so that the next block starts empty.
void EvaluableExecutor::EvaluableExecutorImpl::evaluateBlock()
{
    if (!owner->canContinue() || braceDepth > 0 || scriptLines.isEmpty())
        return;
    if (!evaluateIncludes()) {
        scriptLines.clear();
        braceDepth = 0;
        return;
    }
    const QString text = scriptLines.join(QLatin1Char('\n'));
    resultText.clear();
    QString line;
    bool ok = true;
    // A single line is text with brace expressions in it. Several lines are one script, whose last
    // value is ignored: only what it passed to retval or exit becomes a line.
    if (scriptLines.size() == 1) {
        ok = lineText(text, line);
    } else {
        const QScriptValue value = evaluate(text, 1);
        // Also true after retval or exit, which leave the script by throwing, so this is merely
        // logged. What fails the run is the isError test below, which a thrown string does not
        // meet.
        if (engine->hasUncaughtException()) {
            qDebug() << "[ev_exec]"
                     << "Error in string:" << engine->uncaughtExceptionLineNumber();
            qDebug() << "[ev_exec]"
                     << "Description:" << engine->uncaughtException().toString();
        }
        // Comes first because watch() has already failed the run with its own error.
        if (timedOut) {
            ok = false;
        } else if (value.isError()) {
            qWarning() << "[ev_exec]"
                       << "Error in script evaluate: "
                       << "root" << value.toString() << owner;
            fail(error::ScriptCategory::EvaluationFailed, value.toString());
            ok = false;
        } else {
            line = resultText;
        }
    }
    engine->clearExceptions();
    scriptLines.clear();
    resultText.clear();
    braceDepth = 0;
    line = line.trimmed();
    // Appended last, so the result follows the commands the script queued while it ran.
    if (ok && !line.isEmpty())
        sendQueue << line;
}

// Queues a script's command. Without SYNC it goes out during a later synchronous wait or after the
// block has been evaluated, since canSendNext holds lines back until then.
void EvaluableExecutor::EvaluableExecutorImpl::onSend(const QString &command, int mode)
{
    if (!owner->canContinue())
        return;
    const QString text = command.trimmed();
    if (!text.isEmpty())
        sendQueue << text;
    if (mode == int(LocalScriptVars::SendMode::SYNC))
        waitForQueue();
}

void EvaluableExecutor::EvaluableExecutorImpl::waitForQueue()
{
    // Nothing queued makes no command whose answer could end the wait.
    if (sendQueue.isEmpty())
        return;
    // Only the lines made while it waits end the wait: a line made before
    // may be answered before these are. Outlives the loop's connections.
    QSet<const controller::command::Command *> made;
    QEventLoop loop;
    // Lets canSendNext release queued lines although the evaluation is still pending; without it
    // the wait below would never see a command made.
    syncLoop = &loop;
    auto *failed = new AutoDeleteConnection(&loop);
    failed->setConnection(QObject::connect(
        owner->signals(), &ExecutableSignals::errorOccurred, &loop, &QEventLoop::quit));
    auto *created = new AutoDeleteConnection(&loop);
    created->setConnection(QObject::connect(owner, &ProgramExecutor::cmdCreated, &loop,
        [&made](const controller::command::TCommand &command) { made.insert(command.data()); }));
    auto *lineDone = new AutoDeleteConnection(&loop);
    lineDone->setConnection(QObject::connect(owner, &ProgramExecutor::commandDone, &loop,
        [this, &loop, &made](const controller::command::Command *command) {
            // Both conditions matter: with two lines queued, the first answer may arrive while the
            // second is still in the queue, and the script must go on only after the last one.
            if (made.remove(command) && syncLoop && sendQueue.isEmpty())
                loop.quit();
        }));
    // Called once the connections stand, so that a command created right away is recorded in made.
    owner->sendNext();
    loop.exec();
    syncLoop = nullptr;
    // The run failed or was aborted during the wait. Throwing keeps the script from going on after
    // the send, and the empty result leaves no line to queue.
    if (!owner->canContinue()) {
        resultText.clear();
        if (QScriptContext *context = engine->currentContext())
            context->throwValue(QString());
    }
}

// Throwing leaves the script at the point of the call. A multi-line block picks the value up from
// resultText, while in a one-line block evaluate() returns the thrown string, which lineText
// inserts in place of the brace group.
void EvaluableExecutor::EvaluableExecutorImpl::onResult(const QString &value)
{
    resultText = value;
    if (QScriptContext *context = engine->currentContext())
        context->throwValue(value);
}

void EvaluableExecutor::EvaluableExecutorImpl::onExit(const QString &value)
{
    // Never cleared: from here on canSendNext answers false, even during a synchronous wait.
    exitRequested = true;
    onResult(value);
}

EvaluableExecutor::EvaluableExecutor(const controller::command::CommandContext::Ptr &parent)
    : StringExecutor(parent)
    , m_impl(std::make_unique<EvaluableExecutorImpl>(this))
{
    setSequential(true);
    connect(signals(), &ExecutableSignals::started, this, [this] { m_impl->setUpEngine(); });
}

EvaluableExecutor::~EvaluableExecutor() = default;

int EvaluableExecutor::evaluationLimit() { return ::evaluationLimitMs.load(); }

void EvaluableExecutor::setEvaluationLimit(int milliseconds)
{
    evaluationLimitMs.store(milliseconds);
}

QString EvaluableExecutor::includeContent(const QString &name) const
{
    Q_UNUSED(name)
    return QString();
}

void EvaluableExecutor::setCommandsProvider(const LineProvider &provider)
{
    StringExecutor::setCommandsProvider([this, provider]() -> std::optional<QString> {
        EvaluableExecutorImpl &d = *m_impl;
        // Script output must pass processLine unchanged; treated as source it would be gathered
        // and evaluated again.
        d.lineIsSource = d.sendQueue.isEmpty();
        if (!d.lineIsSource)
            return d.sendQueue.takeFirst();
        if (d.evaluationPending)
            return std::nullopt;
        return provider ? provider() : std::nullopt;
    });
}

// Returns script output as it is, but an empty string for source, whose result comes later through
// the queue. For the lines "{", "if (a) {", "}" and "}" the depth runs 1, 2, 1, 0, so the block is
// posted after the fourth; a line without braces is a block of its own.
QString EvaluableExecutor::processLine(const QString &line)
{
    EvaluableExecutorImpl &d = *m_impl;
    if (!canContinue())
        return QString();
    if (!d.lineIsSource)
        return line;
    d.braceDepth += line.count(QLatin1Char('{')) - line.count(QLatin1Char('}'));
    d.scriptLines << line;
    if (d.braceDepth < 1) {
        // Set before posting, so that no source line is read between now and the evaluation.
        d.evaluationPending = true;
        post([this] {
            EvaluableExecutorImpl &impl = *m_impl;
            impl.evaluateBlock();
            impl.evaluationPending = false;
            // Sending stood still while the evaluation was pending, so it has to be started again
            // here, after the flag is cleared.
            sendNext();
        });
    }
    return QString();
}

bool EvaluableExecutor::canSendNext() const
{
    if (!StringExecutor::canSendNext())
        return false;
    // The one case where lines go out during an evaluation: the script is waiting for exactly
    // these.
    if (m_impl->syncLoop && !m_impl->sendQueue.isEmpty())
        return !m_impl->exitRequested;
    if (m_impl->exitRequested)
        return false;
    return !m_impl->evaluationPending;
}

void EvaluableExecutor::doAbort(bool force)
{
    StringExecutor::doAbort(force);
    // A script may be computing or waiting in waitForQueue; the abort stops the first, and
    // quitting the loop below ends the second.
    m_impl->engine->abortEvaluation();
    if (m_impl->syncLoop)
        m_impl->syncLoop->quit();
}

namespace error {

const ScriptCategory *ScriptCategory::instance()
{
    static const ScriptCategory category;
    return &category;
}

QString ScriptCategory::message(const Error &error) const
{
    // What the text holds depends on the code: the engine's description, the start of the line,
    // the limit in seconds or the name of the include.
    const QString text = error.extra(QStringLiteral("text")).toString();
    switch (error.code()) {
    case EvaluationFailed:
        return tr("Script error: %1").arg(text);
    case SubstitutionUnbounded:
        return tr("Brace expressions do not end: %1").arg(text);
    case EvaluationTooLong:
        return tr("Script ran longer than %1 s and was stopped").arg(text);
    case IncludesTooDeep:
        // The name is filled in last, so a percent marker inside it is not taken for a
        // placeholder.
        return tr("Includes nest deeper than %1 levels at \"%2\"")
            .arg(EvaluableExecutor::MaxIncludeDepth)
            .arg(text);
    case IncludesTooLarge:
        return tr("Included scripts pass %1 characters at \"%2\"")
            .arg(EvaluableExecutor::MaxIncludedSize)
            .arg(text);
    default:
        return tr("Error");
    }
}

Error scriptError(int code, const QString &text)
{
    Error error(code, ScriptCategory::instance());
    error.setExtra(QStringLiteral("text"), text);
    return error;
}

} // namespace error
