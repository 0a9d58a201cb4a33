#pragma once

#include <QObject>
#include <QString>

// `$.user`: where the operator's files live and which platform runs.
class User : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString home_directory READ home_directory)
    Q_PROPERTY(int os READ os)
public:
    // The code macros test to pick "/" as the folder separator.
    static constexpr int LinuxOs = 1;

    using QObject::QObject;

    Q_INVOKABLE QString home_directory() const;
    Q_INVOKABLE int os() const { return LinuxOs; }
};
