/*
 * Reads the bracketed lines of a Bluetooth reply into fields and copies a later result into an
 * existing object. Unknown keys are skipped, and when a key repeats, the last line wins.
 */
#include "bluetoothinfo.h"

#include <QRegularExpression>

namespace controller {

BluetoothInfo::BluetoothInfo(QObject *parent)
    : QObject(parent)
{ }

BluetoothInfo::BluetoothInfo(const QStringList &lines, QObject *parent)
    : QObject(parent)
    , m_lines(lines)
{
    parse();
}

void BluetoothInfo::parse()
{
    // The key is greedy: it runs up to the last colon of the line.
    static const QRegularExpression linePattern(QStringLiteral("^\\[(.+):(.+)\\]$"));
    for (const QString &line : qAsConst(m_lines)) {
        const QRegularExpressionMatch match = linePattern.match(line);
        if (!match.hasMatch())
            continue;
        // "[Err Code: 12]" becomes the key "ERR CODE" and the value "12". Only the key is
        // uppercased, so names and pins keep their case.
        const QString key = match.captured(1).trimmed().toUpper();
        const QString value = match.captured(2).trimmed();
        if (key == QLatin1String("BLUETOOTH"))
            m_on = value.toUpper() == QLatin1String("ON");
        else if (key == QLatin1String("NAME"))
            m_name = value;
        else if (key == QLatin1String("PIN"))
            m_pin = value;
        else if (key == QLatin1String("ERR CODE"))
            m_errorCode = value.toInt(nullptr, 10);
    }
}

void BluetoothInfo::assign(const BluetoothInfo &other)
{
    if (*this == other)
        return;
    m_lines = other.m_lines;
    m_on = other.m_on;
    m_name = other.m_name;
    m_pin = other.m_pin;
    m_errorCode = other.m_errorCode;
    // Emitted after the last field is copied, so slots see a consistent set.
    Q_EMIT changed();
}

} // namespace controller
