#pragma once

#include <QObject>

#include <memory>

namespace controller {

class BackgroundTasks;
class Controller;

// One session with an identified controller: it lives from the end of the
// identification until the connection closes, and owns what runs only while
// the controller is known, such as the background tasks. The application
// registers its own subclass in the controller's session factory.
class ControllerSession : public QObject
{
    Q_OBJECT
public:
    explicit ControllerSession(Controller *controller);
    ~ControllerSession() override;

    Controller *controller() const;
    BackgroundTasks *backgroundTasks() const;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace controller
