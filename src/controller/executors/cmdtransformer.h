#pragma once

#include "util/error.h"

#include <QObject>
#include <QString>

#include <utility>

namespace controller {

// Rewrites a program line before it becomes a command; an empty result drops
// the line. A line known wrong is refused instead: the executor then stops
// its run with the refusal, and nothing of that line or after it is sent. A
// transformer belongs to the executor whose list holds it.
class CmdTransformer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QString transform(const QString &line) = 0;
    // Why the line transformed last must not be sent, or no error; asked
    // once per line.
    error::Error takeRefusal() { return std::exchange(m_refusal, error::Error()); }

protected:
    void refuse(const error::Error &error) { m_refusal = error; }

private:
    error::Error m_refusal;
};

} // namespace controller
