#pragma once

#include <QObject>

// Tells the kind of a key or button jog at the moment it starts; the user
// interface answers from the modifiers held.
class JogDelegate : public QObject
{
    Q_OBJECT

public:
    enum JogType { ONE_MM = 0, FAST = 1, NORMAL = 2 };
    Q_ENUM(JogType)

    using QObject::QObject;

    virtual JogType jogType() const = 0;
};
