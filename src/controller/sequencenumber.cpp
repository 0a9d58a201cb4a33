#include "sequencenumber.h"

#include "sendqueuecategory.h"

namespace controller {

namespace {

constexpr char frameByte = '\xC0';
// How a frame byte reads after the line was decoded as UTF-8.
constexpr QChar decodedFrameByte = QChar::ReplacementCharacter;

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

} // namespace

SequenceNumber::SequenceNumber(QObject *parent)
    : QObject(parent)
{ }

bool SequenceNumber::needsFrame(const command::TCommand &command)
{
    return command->data().endsWith('\r');
}

int SequenceNumber::frameOverhead(const command::TCommand &command)
{
    return needsFrame(command) ? frameSize : 0;
}

int SequenceNumber::wireSize(const command::TCommand &command)
{
    return command->data().size() + frameOverhead(command);
}

int SequenceNumber::nextNumber()
{
    if (m_inUse.size() >= numberCount)
        return -1;
    do {
        m_lastNumber = m_lastNumber + 1 < numberCount ? m_lastNumber + 1 : 0;
    } while (m_inUse.contains(m_lastNumber));
    return m_lastNumber;
}

QByteArray SequenceNumber::frame(const command::TCommand &command, int *number, error::Error *error)
{
    *number = -1;
    QByteArray bytes = command->data();
    if (!needsFrame(command))
        return bytes;
    bytes.chop(1);

    // A CR or LF inside the line would end it early and leave the rest, and
    // the frame, as a line of its own.
    if (bytes.contains('\r') || bytes.contains('\n')) {
        if (error)
            *error = error::SendQueueCategory::make(error::SendQueueCategory::LineBreakInCommand);
        return {};
    }
    const int taken = nextNumber();
    if (taken < 0) {
        if (error)
            *error = error::SendQueueCategory::make(error::SendQueueCategory::NoFreeSequenceNumber);
        return {};
    }

    *number = taken;
    m_inUse.insert(taken, command.toWeakRef());
    connect(command.data(), &command::Command::done, this, [this, taken] {
        // A command is done when its last strong reference went, so its own
        // entry reads null here; a live entry belongs to a newer command.
        const auto found = m_inUse.constFind(taken);
        if (found != m_inUse.cend() && found->isNull())
            m_inUse.erase(found);
    });

    bytes.append(frameByte);
    bytes.append(QByteArray::number(taken).rightJustified(3, '0'));
    bytes.append(frameByte);
    bytes.append('\r');
    return bytes;
}

int SequenceNumber::parseNumber(const QString &reply)
{
    const int size = reply.size();
    if (size < frameSize)
        return -1;
    const QChar *end = reply.constData() + size;
    if (end[-1] != decodedFrameByte || end[-5] != decodedFrameByte)
        return -1;
    if (!isAsciiDigit(end[-4]) || !isAsciiDigit(end[-3]) || !isAsciiDigit(end[-2]))
        return -1;
    return (end[-4].unicode() - '0') * 100 + (end[-3].unicode() - '0') * 10
        + (end[-2].unicode() - '0');
}

command::TCommand SequenceNumber::takeCommand(QString &reply)
{
    const int number = parseNumber(reply);
    const auto found = m_inUse.constFind(number);
    if (number < 0 || found == m_inUse.cend())
        return {};
    reply.chop(frameSize);
    return found->toStrongRef();
}

} // namespace controller
