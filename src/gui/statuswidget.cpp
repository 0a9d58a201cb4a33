#include "statuswidget.h"

#include "statecolors.h"

#include "controller/connection/connection.h"
#include "controller/controller.h"
#include "controller/controllersession.h"
#include "controller/status/cncstatus.h"
#include "controller/status/devicestatus.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

#include <cmath>

namespace {

// Below this a text is no longer read at a glance.
constexpr qreal smallestPointSize = 6;

} // namespace

class StatusWidget::Impl : public QObject
{
public:
    explicit Impl(StatusWidget *widget)
        : m_widget(widget)
    {
        // The silence's length, as it grows.
        m_silenceTicker.setInterval(1000);
        connect(&m_silenceTicker, &QTimer::timeout, this, [this] { refresh(); });
    }

    void setConnection(controller::Controller *controller);
    void refresh();
    // The state's colours again, with the font size that fits the text to
    // the field as it is now.
    void fit();

private:
    void followSession(controller::ControllerSession *session);
    void show(const QString &text, const QString &styleSheet, const QString &toolTip = {});
    // The font size that shows text whole, as a style sheet rule; empty when
    // the field's own size does.
    QString fittingFontSize(const QString &text) const;

    StatusWidget *m_widget;
    // Receiver of every connection to the controller: replacing it drops them.
    QObject *m_context = nullptr;
    QPointer<controller::Controller> m_controller;
    // Why the last identification failed; empty while none did since the
    // last reset.
    QString m_unidentified;
    // Why the controller on this link is never identified: it answered
    // without the station's framing. Kept through its resets.
    QString m_framingRefusal;
    // The link was open once: a closed one is lost, not yet made.
    bool m_wasOpen = false;
    QString m_linkError;
    QTimer m_silenceTicker;
    // The colours of the state shown, without the fitting font size.
    QString m_stateSheet;
};

void StatusWidget::Impl::setConnection(controller::Controller *controller)
{
    delete m_context;
    m_context = new QObject(this);
    m_controller = controller;
    controller::connection::Connection *connection = controller->connection.object();
    m_wasOpen = connection->isOpen();
    m_linkError.clear();
    m_unidentified.clear();
    m_framingRefusal.clear();
    const auto refresh = [this] { this->refresh(); };
    const auto linkFailed = [this](const QString &error) {
        if (!error.isEmpty())
            m_linkError = error;
        this->refresh();
    };
    connect(connection, &controller::connection::Connection::opened, m_context, [this] {
        m_wasOpen = true;
        m_linkError.clear();
        m_framingRefusal.clear();
        this->refresh();
    });
    connect(connection, &controller::connection::Connection::closed, m_context, linkFailed);
    connect(connection, &controller::connection::Connection::openError, m_context, linkFailed);
    connect(controller, &controller::Controller::reseting, m_context, [this] {
        m_unidentified.clear();
        this->refresh();
    });
    connect(controller, &controller::Controller::identificationFailed, m_context,
        [this](const QString &reason) {
            m_unidentified = reason.isEmpty() ? StatusWidget::tr("No answer") : reason;
            this->refresh();
        });
    connect(controller, &controller::Controller::framingRefused, m_context,
        [this](const QString &reason) {
            m_framingRefusal = reason;
            this->refresh();
        });
    connect(controller->status.object(), &controller::CncStatus::statusChanged, m_context, refresh);
    connect(
        controller->status.object(), &controller::CncStatus::silenceChanged, m_context, refresh);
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
    using controller::DeviceStatus;
    controller::connection::Connection *connection = m_controller->connection.object();
    const controller::CncStatus *status = m_controller->status.object();
    const bool silent = connection && connection->isOpen() && status->isSilent();
    if (silent != m_silenceTicker.isActive()) {
        if (silent)
            m_silenceTicker.start();
        else
            m_silenceTicker.stop();
    }
    if (!connection || !connection->isOpen()) {
        if (!m_wasOpen) {
            show(StatusWidget::tr("Disconnected"), neutral, m_linkError);
            return;
        }
        show(StatusWidget::tr("Link lost"), stateStyleSheet(DeviceStatus::DISCONECTED),
            m_linkError.isEmpty() ? StatusWidget::tr("The link to the controller closed")
                                  : m_linkError);
        return;
    }
    // The last report is no state any more, whatever else the controller
    // answers.
    if (silent) {
        const int seconds = status->silentMs() / 1000;
        show(StatusWidget::tr("No report for %1 s").arg(seconds),
            stateStyleSheet(DeviceStatus::UNKNOWN),
            StatusWidget::tr("The controller has sent no status report for %1 s: the machine's "
                             "state is unknown, and no line that may move it is sent")
                .arg(seconds));
        return;
    }
    if (!m_controller->session()) {
        const QString &why = m_framingRefusal.isEmpty() ? m_unidentified : m_framingRefusal;
        if (!why.isEmpty()) {
            show(StatusWidget::tr("Not identified"), stateStyleSheet(DeviceStatus::UNKNOWN), why);
            return;
        }
        show(StatusWidget::tr("Connected"), neutral);
        return;
    }
    show(status->statusName(), stateStyleSheet(status->status()));
}

void StatusWidget::Impl::show(
    const QString &text, const QString &styleSheet, const QString &toolTip)
{
    if (m_widget->toolTip() != toolTip)
        m_widget->setToolTip(toolTip);
    // A style sheet set again is parsed and polished again, and the line
    // laid out anew: most reports change neither.
    if (m_widget->text() != text)
        m_widget->setText(text);
    m_stateSheet = styleSheet;
    fit();
}

void StatusWidget::Impl::fit()
{
    // Nothing shown yet: the form's own style stands.
    if (!m_controller)
        return;
    const QString styleSheet = m_stateSheet + fittingFontSize(m_widget->text());
    if (m_widget->styleSheet() != styleSheet)
        m_widget->setStyleSheet(styleSheet);
}

QString StatusWidget::Impl::fittingFontSize(const QString &text) const
{
    // The field's own font may be a fitted one: the size to fit from is the
    // one around it.
    const QWidget *around = m_widget->parentWidget();
    QFont font = around ? around->font() : QApplication::font();
    const qreal room = m_widget->textRoom();
    const qreal size = font.pointSizeF();
    const qreal wide = QFontMetricsF(font).horizontalAdvance(text);
    if (room <= 0 || size <= 0 || wide <= room)
        return {};
    // In half points; glyphs do not shrink quite in proportion.
    qreal fitted = std::floor(2 * size * room / wide) / 2;
    for (; fitted > smallestPointSize; fitted -= 0.5) {
        font.setPointSizeF(fitted);
        if (QFontMetricsF(font).horizontalAdvance(text) <= room)
            break;
    }
    return QStringLiteral(" font-size: %1pt;").arg(qMax(fitted, smallestPointSize));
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

void StatusWidget::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    m_impl->fit();
}

int StatusWidget::textRoom() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const QMargins margins = textMargins();
    // The line edit keeps two pixels clear on either side of its text.
    constexpr int lineEditMargin = 2;
    return contents.width() - margins.left() - margins.right() - 2 * lineEditMargin;
}
