#pragma once

#include <QString>

#include <functional>

namespace controller {

// Something that takes reply lines of the controller. A chain offers each line
// to its handlers in turn until one consumes it.
class IResponseHandler
{
public:
    using UnbindHook = std::function<void(IResponseHandler *)>;

    IResponseHandler() = default;
    IResponseHandler(const IResponseHandler &) = delete;
    IResponseHandler &operator=(const IResponseHandler &) = delete;

    virtual ~IResponseHandler() { unbind(); }

    // Leaves the chain the handler was bound to, if any; runs the hook once.
    void unbind()
    {
        if (!unbindHook)
            return;
        const UnbindHook hook = std::move(unbindHook);
        unbindHook = nullptr;
        hook(this);
    }

    // True when the line was consumed; it is then offered to nobody else.
    virtual bool handleResponseLine(const QString &line) = 0;

    // Set by whoever binds the handler into a chain; removes it from there.
    UnbindHook unbindHook;
};

} // namespace controller
