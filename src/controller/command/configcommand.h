#pragma once

#include "command.h"

namespace controller::config {
class Config;
}

namespace controller::command {

// "$$": its answer becomes a configuration, a child of the command.
class ConfigCommand : public Command
{
    Q_OBJECT
public:
    explicit ConfigCommand(const CommandContext::Ptr &context);

    config::Config *config() const { return m_config; }

protected:
    void onFinalResponse() override;

private:
    config::Config *m_config = nullptr;
};

} // namespace controller::command
