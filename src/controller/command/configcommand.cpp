/*
 * Asks for the settings with "$$" and, on the final reply, parses all collected lines into a
 * Config.
 */
#include "configcommand.h"

#include "controller/config/config.h"

namespace controller::command {

ConfigCommand::ConfigCommand(const CommandContext::Ptr &context)
    : Command(QStringLiteral("$$"), context)
{ }

void ConfigCommand::onFinalResponse()
{
    Command::onFinalResponse();
    delete m_config;
    m_config = config::Config::fromLines(responses(), this);
}

} // namespace controller::command
