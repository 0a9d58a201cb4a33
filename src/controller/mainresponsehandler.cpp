#include "mainresponsehandler.h"

namespace controller {

MainResponseHandler::MainResponseHandler()
    : m_self(std::make_shared<MainResponseHandler *>(this))
{ }

MainResponseHandler::~MainResponseHandler() = default;

void MainResponseHandler::addHandler(IResponseHandler *handler, bool front)
{
    if (front)
        m_handlers.prepend(handler);
    else
        m_handlers.append(handler);
}

void MainResponseHandler::bind(IResponseHandler *handler, bool front)
{
    std::weak_ptr<MainResponseHandler *> chain = m_self;
    handler->unbindHook = [chain](IResponseHandler *leaving) {
        if (const auto alive = chain.lock())
            (*alive)->m_handlers.removeOne(leaving);
    };
    addHandler(handler, front);
}

bool MainResponseHandler::handleResponseLine(const QString &line)
{
    // A copy, so that a handler leaving the chain while it consumes the line
    // does not pull the list from under the walk.
    const QList<IResponseHandler *> handlers = m_handlers;
    for (IResponseHandler *handler : handlers) {
        if (handler->handleResponseLine(line))
            return true;
    }
    return false;
}

} // namespace controller
