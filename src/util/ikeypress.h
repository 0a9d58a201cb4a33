#pragma once

#include <QObject>

// Carries a key's press and release to whoever follows a hot-key action.
class IKeyPress : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    void pressed();
    void released();
};
