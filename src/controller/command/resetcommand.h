#pragma once

#include "command.h"
#include "controller/iresponsehandler.h"

namespace controller {
class MainResponseHandler;
}

namespace controller::command {

// The reset byte. From its construction until the controller's start-up
// banner it sits at the front of the reply chain and swallows every line but
// the controller's alarms, which walk on; the banner is its answer.
class ResetCommand : public Command, public IResponseHandler
{
    Q_OBJECT
public:
    ResetCommand(MainResponseHandler *chain, const CommandContext::Ptr &context);
    ~ResetCommand() override;

    bool handleResponseLine(const QString &line) override;
    static bool isBanner(const QString &line);
};

} // namespace controller::command
