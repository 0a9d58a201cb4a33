#include "resetcommand.h"

#include "controller/commandcategory.h"
#include "controller/mainresponsehandler.h"
#include "controller/realtimebytes.h"

#include <QDebug>
#include <QRegularExpression>

namespace controller::command {

ResetCommand::ResetCommand(MainResponseHandler *chain, const CommandContext::Ptr &context)
    : Command(realtime::softReset, QStringLiteral("[CTRL+X]"), context)
{
    chain->bind(this, true);
    qDebug() << "ResetCommand::ResetCommand" << this;
}

ResetCommand::~ResetCommand() { qDebug() << "ResetCommand::~ResetCommand" << this; }

bool ResetCommand::isBanner(const QString &line)
{
    static const QRegularExpression banner(QStringLiteral("^GRBL|VELTRAN\\s\\d\\.\\d."));
    return banner.match(line.toUpper()).hasMatch();
}

bool ResetCommand::handleResponseLine(const QString &line)
{
    // The alarm of a reset that cut a motion (GRBL's ALARM:3) comes before
    // the banner: the controller's own reading of alarms takes it.
    if (error::CommandCategory::type(error::CommandCategory::fromResponse(line))
        == error::CommandCategory::AlarmReply)
        return false;
    if (!isBanner(line))
        return true;
    qDebug() << "ResetCommand::handleResponseLine" << this << line;
    unbind();
    addFinalResponse(line);
    return true;
}

} // namespace controller::command
