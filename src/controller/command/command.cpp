#include "command.h"

#include "controller/commandcategory.h"
#include "controller/connection/connection.h"
#include "controller/realtimebytes.h"
#include "util/textformat.h"

#include <QTimer>

namespace controller::command {

namespace {

const QString commandKey = QStringLiteral("command");

// Commands travel in signals (queued ones and spies too) and, as weak
// references, inside errors.
const int metaTypes = [] {
    qRegisterMetaType<TCommand>("controller::command::TCommand");
    qRegisterMetaType<TCommand>("TCommand");
    return qRegisterMetaType<QWeakPointer<Command>>();
}();

// The line as Latin-1 with its "\r", made in one go: this runs for every
// streamed line. The controller takes its real-time bytes out of the stream
// wherever they stand (a feed hold, a soft reset, a coolant toggle), so none
// of them may come from a line: they go out as a space, which GRBL skips in
// code and which costs a comment nothing. "À" upper-cases to the byte that
// frames sequence numbers on the wire; it goes out as its plain letter.
QByteArray lineBytes(const QString &upperText)
{
    const int size = upperText.size();
    QByteArray bytes(size + 1, Qt::Uninitialized);
    char *out = bytes.data();
    const QChar *in = upperText.constData();
    for (int i = 0; i < size; ++i) {
        const ushort c = in[i].unicode();
        out[i] = c == 0xC0 ? 'A' : realtime::isTakenFromLines(c) ? ' ' : char(c);
    }
    out[size] = '\r';
    return bytes;
}

QString hexAddress(const void *address)
{
    return QStringLiteral("0x%1").arg(
        reinterpret_cast<quintptr>(address), 16, 16, QLatin1Char('0'));
}

} // namespace

Command::Command(const QByteArray &data, const QString &text, const CommandContext::Ptr &context)
    : m_text(text)
    , m_context(context)
    , m_data(data)
{
    if (m_context)
        m_context->addCommand(this);
}

Command::Command(const QString &text, const CommandContext::Ptr &context)
    : m_text(text.toUpper())
    , m_context(context)
    , m_data(lineBytes(m_text))
{
    if (m_context)
        m_context->addCommand(this);
}

Command::Command(char byte, const QString &text, const CommandContext::Ptr &context)
    : Command(QByteArray(1, byte), text, context)
{ }

Command::~Command() = default;

TCommand Command::create(const QString &text, const CommandContext::Ptr &context)
{
    return makeShared<Command>(text, context);
}

QString Command::responseText() const { return m_responses.join(QStringLiteral("; ")); }

QString Command::firstResponse() const { return m_responses.value(0); }

bool Command::isOk() const
{
    return !m_responses.isEmpty()
        && m_responses.last().startsWith(QLatin1String("ok"), Qt::CaseInsensitive);
}

bool Command::isError() const
{
    return !m_responses.isEmpty()
        && m_responses.last().startsWith(QLatin1String("error:"), Qt::CaseInsensitive);
}

QString Command::dumpText() const
{
    QString text = QStringLiteral("this = %1, ").arg(hexAddress(this))
        + QStringLiteral("context = %1, ").arg(hexAddress(m_context.data()))
        + QStringLiteral("command = %1, ").arg(m_text)
        + QStringLiteral("sent = %1, ").arg(m_sent ? 1 : 0);
    if (m_sent)
        text += QStringLiteral("elapsed = %1, ").arg(msToTimeText(m_elapsed.elapsed()));
    return text + QStringLiteral("response = %1").arg(responseText());
}

void Command::markSent(connection::Connection *link)
{
    if (m_sent)
        return;
    m_sent = true;
    m_link = link;
    m_elapsed.start();
    startResponseTimer();
    const TCommand self = sharedFromThis();
    if (m_context)
        m_context->commandSent(self);
    Q_EMIT sent(self);
}

void Command::setResponseTimeout(int ms)
{
    ms = qMax(0, ms);
    if (ms == m_responseTimeout)
        return;
    m_responseTimeout = ms;
    if (!m_sent)
        return;
    stopResponseTimer();
    startResponseTimer();
}

void Command::addResponse(const QString &line) { m_responses.append(line); }

void Command::addFinalResponse(const QString &line)
{
    m_responses.append(line);
    onFinalResponse();
    const TCommand self = sharedFromThis();
    if (m_context)
        m_context->commandAnswered(self);
    Q_EMIT receivedResponse(self);
}

void Command::addFinalError(const QString &reply, const error::Error &error)
{
    m_finalError = error;
    addFinalResponse(reply);
}

void Command::onFinalResponse() { stopResponseTimer(); }

void Command::release()
{
    stopResponseTimer();
    if (m_context)
        m_context->commandDone(this);
    Q_EMIT done();
    m_context.reset();
    SharedPtrDelayedDelete::release();
}

void Command::startResponseTimer()
{
    if (m_responseTimeout <= 0)
        return;
    const qint64 left = m_responseTimeout - m_elapsed.elapsed();
    m_responseTimer = std::make_unique<QTimer>();
    m_responseTimer->setSingleShot(true);
    connect(m_responseTimer.get(), &QTimer::timeout, this, [this] {
        m_timeoutDue = true;
        // A loop held up past the time may not have read the answer yet.
        if (m_link)
            m_link->afterInputRead(this, [this] { declareTimeout(); });
        else
            declareTimeout();
    });
    m_responseTimer->start(int(qMax<qint64>(0, left)));
}

void Command::stopResponseTimer()
{
    m_responseTimer.reset();
    m_timeoutDue = false;
}

void Command::declareTimeout()
{
    if (std::exchange(m_timeoutDue, false))
        Q_EMIT responseTimeout(sharedFromThis());
}

error::Error makeCommandError(const TCommand &command)
{
    error::Error error = command->finalError().isSet()
        ? command->finalError()
        : error::CommandCategory::fromResponse(command->responseText());
    if (error.isSet())
        error.setExtra(commandKey, QVariant::fromValue(command.toWeakRef()));
    return error;
}

TCommand commandFromError(const error::Error &error)
{
    const QVariant stored = error.extra(commandKey);
    if (stored.userType() != qMetaTypeId<QWeakPointer<Command>>())
        return {};
    return stored.value<QWeakPointer<Command>>().toStrongRef();
}

} // namespace controller::command
