#pragma once

#include <memory>

namespace controller::config {

class Config;

// Turns any number of writes into one configuration into at most one
// `changed`, carrying exactly the keys whose values really changed. Scopes are
// not counted: the end of any scope switches tracking back on.
class ConfigChangeScope
{
public:
    // The change is marked as coming from the controller when the source is.
    explicit ConfigChangeScope(Config *target, const Config *source = nullptr);
    ~ConfigChangeScope();

    ConfigChangeScope(const ConfigChangeScope &) = delete;
    ConfigChangeScope &operator=(const ConfigChangeScope &) = delete;

private:
    Config *m_target;
    std::unique_ptr<Config> m_snapshot;
};

} // namespace controller::config
