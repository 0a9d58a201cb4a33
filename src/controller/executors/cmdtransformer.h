#pragma once

#include <QObject>
#include <QString>

namespace controller {

// Rewrites a program line before it becomes a command; an empty result drops
// the line. A transformer belongs to the executor whose list holds it.
class CmdTransformer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QString transform(const QString &line) = 0;
};

} // namespace controller
