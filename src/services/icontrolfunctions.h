#pragma once

class IJogController;
class IMainExecutor;

// The operator's machine operations, as panels, hot keys, the pendant and
// the visualiser reach them. For now what the service holders ask of them.
class IControlFunctions
{
public:
    virtual ~IControlFunctions() = default;

    virtual IJogController *jogController() const = 0;
    virtual IMainExecutor *mainExecutor() const = 0;
};
