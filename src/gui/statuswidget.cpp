#include "statuswidget.h"

#include "statecolors.h"

#include "controller/connection/connection.h"
#include "controller/controller.h"
#include "controller/controllersession.h"
#include "controller/status/cncstatus.h"

#include <QPointer>

class StatusWidget::Impl : public QObject
{
public:
    explicit Impl(StatusWidget *widget)
        : m_widget(widget)
    { }

    void setConnection(controller::Controller *controller);
    void refresh();

private:
    void followSession(controller::ControllerSession *session);
    void show(const QString &text, const QString &styleSheet);

    StatusWidget *m_widget;
    // Receiver of every connection to the controller: replacing it drops them.
    QObject *m_context = nullptr;
    QPointer<controller::Controller> m_controller;
};

void StatusWidget::Impl::setConnection(controller::Controller *controller)
{
    delete m_context;
    m_context = new QObject(this);
    m_controller = controller;
    controller::connection::Connection *connection = controller->connection.object();
    const auto refresh = [this] { this->refresh(); };
    connect(connection, &controller::connection::Connection::opened, m_context, refresh);
    connect(connection, &controller::connection::Connection::closed, m_context, refresh);
    connect(connection, &controller::connection::Connection::openError, m_context, refresh);
    connect(controller->status.object(), &controller::CncStatus::statusChanged, m_context, refresh);
    connect(controller, &controller::Controller::newSession, m_context,
        [this](controller::ControllerSession *session) {
            followSession(session);
            this->refresh();
        });
    followSession(controller->session());
    refresh();
}

void StatusWidget::Impl::followSession(controller::ControllerSession *session)
{
    if (session)
        connect(session, &QObject::destroyed, m_context, [this] { refresh(); });
}

void StatusWidget::Impl::refresh()
{
    static const QString neutral
        = QStringLiteral("background-color: palette(button); color: palette(text);");
    if (!m_controller)
        return;
    controller::connection::Connection *connection = m_controller->connection.object();
    if (!connection || !connection->isOpen()) {
        show(StatusWidget::tr("Disconnected"), neutral);
        return;
    }
    if (!m_controller->session()) {
        show(StatusWidget::tr("Connected"), neutral);
        return;
    }
    const controller::CncStatus *status = m_controller->status.object();
    show(status->statusName(), stateStyleSheet(status->status()));
}

void StatusWidget::Impl::show(const QString &text, const QString &styleSheet)
{
    // A style sheet set again is parsed and polished again, and the line
    // laid out anew: most reports change neither.
    if (m_widget->text() != text)
        m_widget->setText(text);
    if (m_widget->styleSheet() != styleSheet)
        m_widget->setStyleSheet(styleSheet);
}

StatusWidget::StatusWidget(QWidget *parent)
    : QLineEdit(parent)
    , m_impl(std::make_unique<Impl>(this))
{ }

StatusWidget::~StatusWidget() = default;

void StatusWidget::setConnection(controller::Controller *controller)
{
    m_impl->setConnection(controller);
}
