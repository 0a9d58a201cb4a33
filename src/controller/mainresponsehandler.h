#pragma once

#include "iresponsehandler.h"

#include <QList>

#include <memory>

namespace controller {

// The chain every reply line walks until a handler consumes it. It does not
// own its handlers; bound handlers leave it when they are destroyed.
class MainResponseHandler : public IResponseHandler
{
public:
    MainResponseHandler();
    ~MainResponseHandler() override;

    // For handlers that live as long as the chain.
    void addHandler(IResponseHandler *handler, bool front);
    // Sets the handler's unbind hook so that it leaves this chain when it is
    // destroyed or unbinds itself.
    void bind(IResponseHandler *handler, bool front);

    bool handleResponseLine(const QString &line) override;

    const QList<IResponseHandler *> &handlers() const { return m_handlers; }

private:
    QList<IResponseHandler *> m_handlers;
    // Hooks of handlers that outlive the chain see it expired and do nothing.
    std::shared_ptr<MainResponseHandler *> m_self;
};

} // namespace controller
