/*
 * Gives each outgoing line a number and leads a numbered reply back to its command. frame() takes
 * a free number, records a weak reference under it and builds the bytes; takeCommand() reads the
 * number from the reply's end and looks the command up. The caller must keep the command alive
 * meanwhile, or its number becomes free again unless reserved.
 */
#include "sequencenumber.h"

#include "sendqueuecategory.h"

#include <cstring>

namespace controller {

namespace {

constexpr char frameByte = '\xC0';
// How a frame byte reads after the line was decoded as UTF-8.
constexpr QChar decodedFrameByte = QChar::ReplacementCharacter;

// QChar::isDigit() would also accept digits of other scripts, and subtracting '0' from those gives
// no value from 0 to 9.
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
    for (int tried = 0; tried < numberCount; ++tried) {
        // The search starts after the last number given, so a freed number rests as long as
        // possible before reuse. The first number is 1, and 255 wraps to 0.
        m_lastNumber = m_lastNumber + 1 < numberCount ? m_lastNumber + 1 : 0;
        if (!isTaken(m_lastNumber))
            return m_lastNumber;
    }
    return -1;
}

QByteArray SequenceNumber::frame(const command::TCommand &command, int *number, error::Error *error)
{
    *number = -1;
    const QByteArray &data = command->data();
    if (!needsFrame(command))
        return data;
    const int lineSize = data.size() - 1;

    // A CR or LF inside the line would end it early and leave the rest, and
    // the frame, as a line of its own.
    if (memchr(data.constData(), '\r', size_t(lineSize))
        || memchr(data.constData(), '\n', size_t(lineSize))) {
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
    m_holders[size_t(taken)] = command.toWeakRef();

    // Room for the line, the frame and the closing CR: "G0X1\r" with number 7 has a lineSize of 4
    // and becomes 10 bytes, its digits padded to "007".
    m_framed.resize(lineSize + frameSize + 1);
    char *out = m_framed.data();
    memcpy(out, data.constData(), size_t(lineSize));
    out += lineSize;
    *out++ = frameByte;
    *out++ = char('0' + taken / 100);
    *out++ = char('0' + taken / 10 % 10);
    *out++ = char('0' + taken % 10);
    *out++ = frameByte;
    *out = '\r';
    return m_framed;
}

int SequenceNumber::parseNumber(const QString &reply)
{
    const int size = reply.size();
    if (size < frameSize)
        return -1;
    const QChar *end = reply.constData() + size;
    // Counted from the end, so the reply's own text does not matter: "ok" plus a frame with 007
    // has 7 characters and gives 7.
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
    // Three digits can read up to 999, beyond the table's 256 entries.
    if (number < 0 || number >= numberCount)
        return {};
    command::TCommand command = m_holders[size_t(number)].toStrongRef();
    if (command)
        reply.chop(frameSize);
    return command;
}

int SequenceNumber::numberOf(const command::Command *command) const
{
    for (int number = 0; number < numberCount; ++number) {
        if (command && m_holders[size_t(number)].toStrongRef().data() == command)
            return number;
    }
    return -1;
}

void SequenceNumber::reserve(int number, bool reserved)
{
    // Numbers out of range are ignored, so the -1 of an unframed command may be passed in.
    if (number >= 0 && number < numberCount)
        m_reserved[size_t(number)] = reserved;
}

} // namespace controller
