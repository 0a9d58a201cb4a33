/*
 * Connects each signal the watched object's class declares to one slot, which asks Qt who sent it
 * and appends that signal's name to a list.
 */
#include "signalrecorder.h"

#include <QMetaMethod>

namespace support {

SignalRecorder::SignalRecorder(QObject *watched)
{
    const QMetaObject *meta = watched->metaObject();
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("record()"));
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal)
            connect(watched, method, this, slot);
    }
}

QStringList SignalRecorder::take()
{
    QStringList names;
    names.swap(m_names);
    return names;
}

void SignalRecorder::record()
{
    // Qt gives a sender and index only while a signal is running this slot.
    m_names.append(QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name()));
}

} // namespace support
