/*
 * Follows which streamed line the controller is working on. addSentCommand keeps the dynamic
 * properties of sent lines in sending order, under their numbers; a "run" report looks its number
 * up and makes the properties found there the active ones. Lines that start with "$" or carry no
 * properties are not kept.
 */
#include "commandprogress.h"

#include "sequencenumber.h"

#include <QDebug>
#include <QLoggingCategory>

namespace controller {

namespace {

// These run for every streamed line and every progress report: their debug
// text is made only when debug messages go anywhere.
bool progressDebugEnabled() { return QLoggingCategory::defaultCategory()->isDebugEnabled(); }

} // namespace

QVariantMap CommandProgress::dynamicPropertiesMap(const QObject *object)
{
    QVariantMap map;
    const QList<QByteArray> names = object->dynamicPropertyNames();
    for (const QByteArray &name : names) {
        const QString &key = keyOf(name);
        if (!key.isEmpty())
            map.insert(key, object->property(name.constData()));
    }
    return map;
}

// The reference is to the cached key and holds only until a call with another name.
const QString &CommandProgress::keyOf(const QByteArray &name)
{
    // Streamed lines all carry the same names: the last key made serves.
    if (name != m_lastName || m_lastName.isNull()) {
        // The key ends at the first null byte, or at the array's size when there is none.
        const int length = int(qstrnlen(name.constData(), uint(name.size())));
        m_lastKey = QString::fromUtf8(name.constData(), length);
        m_lastName = name;
    }
    return m_lastKey;
}

CommandProgress::CommandProgress(QObject *parent)
    : QObject(parent)
{ }

void CommandProgress::addSentCommand(const command::TCommand &command, int number)
{
    if (command->text().startsWith(QLatin1Char('$')))
        return;
    QVariantMap properties = dynamicPropertiesMap(command.data());
    if (properties.isEmpty())
        return;
    m_entries.push_back({ unsigned(number), std::move(properties) });
    // Bounds the list when no reports arrive to shorten it; the oldest entry is given up first.
    if (m_entries.size() > maxEntries)
        m_entries.pop_front();
    if (progressDebugEnabled())
        qDebug() << "[cmd_run]"
                 << "addSentCommand" << number << command->text() << m_entries.size();
}

bool CommandProgress::handleResponseLine(const QString &line)
{
    if (!line.startsWith(QLatin1String("run")))
        return false;
    const int number = SequenceNumber::parseNumber(line);
    if (progressDebugEnabled())
        qDebug() << "[cmd_run]"
                 << "handleResponseLine" << line;
    // Without a usable number the line is not claimed; with one it is, even if no entry matches.
    if (number < 0)
        return false;
    setActiveCommand(number);
    return true;
}

void CommandProgress::setActiveCommand(int number)
{
    // Searches from the oldest entry, so of two with the same number the one sent first is found.
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
        [number](const Entry &entry) { return int(entry.number) == number; });
    if (found == m_entries.end()) {
        if (progressDebugEnabled())
            qDebug() << "[cmd_run]"
                     << "active command not found" << number << m_active << m_entries.size();
        return;
    }
    m_active = std::move(found->properties);
    // Lines sent earlier go too: with 5, 6 and 7 kept, a report of 6 leaves only 7, and a repeated
    // 6 then finds nothing and emits no signal.
    m_entries.erase(m_entries.begin(), std::next(found));
    if (progressDebugEnabled())
        qDebug() << "[cmd_run]"
                 << "active command changed" << number << m_active << m_entries.size();
    Q_EMIT commandChanged();
}

} // namespace controller
