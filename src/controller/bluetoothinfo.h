#pragma once

#include <QObject>
#include <QStringList>

namespace controller {

// The controller's Bluetooth module as its "$BT" reply describes it. Two
// informations are the same when their reply lines are, whatever was parsed.
class BluetoothInfo : public QObject
{
    Q_OBJECT

public:
    explicit BluetoothInfo(QObject *parent = nullptr);
    // Parses "[KEY:value]" lines; other lines are ignored.
    explicit BluetoothInfo(const QStringList &lines, QObject *parent = nullptr);

    bool isOn() const { return m_on; }
    const QString &name() const { return m_name; }
    const QString &pin() const { return m_pin; }
    int errorCode() const { return m_errorCode; }

    bool operator==(const BluetoothInfo &other) const { return m_lines == other.m_lines; }
    bool operator!=(const BluetoothInfo &other) const { return !(*this == other); }

    // Takes the other's lines and fields; changed() only when the lines differ.
    void assign(const BluetoothInfo &other);

Q_SIGNALS:
    void changed();

private:
    void parse();

    QStringList m_lines;
    bool m_on = false;
    QString m_name;
    QString m_pin;
    qint32 m_errorCode = 0;
};

} // namespace controller
