#pragma once

#include <QObject>
#include <QStringList>

namespace support {

// Records, in emission order, the names of the signals that the watched
// object's own class declares (not those of its base classes), so a test can
// check which signals one action gives and in what order.
class SignalRecorder : public QObject
{
    Q_OBJECT

public:
    explicit SignalRecorder(QObject *watched);

    QStringList names() const { return m_names; }
    // The names recorded so far, forgetting them.
    QStringList take();

private Q_SLOTS:
    void record();

private:
    QStringList m_names;
};

} // namespace support
