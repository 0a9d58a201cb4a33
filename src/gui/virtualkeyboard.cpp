/*
 * Runs Qt's virtual keyboard in a separate top-level window and ties it to the input method.
 * Loading the QML finds the keyboard, its style and its layout loader, from which updateSize()
 * derives the window size. A visibility change of the input method leads to toggleKeyboard(),
 * which sizes, places and shows the window or hides it. The application-wide event filter records
 * whether the last press came from a real mouse, which toggleKeyboard() consults, and closes the
 * keyboard on presses elsewhere. The loaded objects and the window are held by guarded pointers,
 * since they can go before this object does.
 */
#include "virtualkeyboard.h"

#include "keyboardplacement.h"
#include "waylandpopupfocusfixer.h"

#include <QApplication>
#include <QDebug>
#include <QInputMethod>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScreen>
#include <QTextEdit>
#include <QWindow>

#include <utility>

// Resources of a static library are registered by name, outside any namespace.
static void registerKeyboardResources() { Q_INIT_RESOURCE(software_keyboard); }

namespace software_keyboard {

namespace {

const QUrl keyboardSource(QStringLiteral("qrc:/software_keyboard/SoftwareKeyboard.qml"));
const QString defaultStylePath
    = QStringLiteral("QtQuick/VirtualKeyboard/content/styles/default/style.qml");
// The style draws at three times the window's size, which keeps keys legible.
constexpr int designScale = 3;
constexpr double relativeMargin = 0.05;

bool isTextEditor(const QWidget *widget)
{
    return qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget);
}

// The style is reachable only as the item of the loader whose source ends in the default style's
// path. The result is null when no loader matches or its item is not there yet.
QObject *findDefaultStyle(QObject *keyboard)
{
    const QList<QObject *> descendants = keyboard->findChildren<QObject *>();
    for (QObject *object : descendants) {
        if (object->inherits("QQuickLoader")
            && object->property("source").toUrl().toString().contains(defaultStylePath))
            return object->property("item").value<QObject *>();
    }
    return nullptr;
}

} // namespace

VirtualKeyboard::VirtualKeyboard(QObject *parent)
    : QObject(parent)
{
    m_window = new QQuickWidget;
    m_window->setResizeMode(QQuickWidget::SizeRootObjectToView);
    m_window->setFocusPolicy(Qt::NoFocus);
    m_window->setAttribute(Qt::WA_AcceptTouchEvents);
    m_window->hide();
    // The window has no parent, so quitting the application releases it. From then on m_window is
    // null, which is why the methods test it.
    connect(qApp, &QCoreApplication::aboutToQuit, m_window.data(), &QObject::deleteLater);
    m_window->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
        | Qt::WindowDoesNotAcceptFocus);
    // Connected before setSource(), because a local source can finish loading inside that call and
    // its status change would be missed.
    connect(m_window.data(), &QQuickWidget::statusChanged, this, &VirtualKeyboard::onStatusChanged);
    qApp->installEventFilter(this);
    // The qrc address resolves only after the resources are registered.
    registerKeyboardResources();
    m_window->setSource(keyboardSource);
    connect(QGuiApplication::inputMethod(), &QInputMethod::visibleChanged, this,
        &VirtualKeyboard::toggleKeyboard);
    WaylandPopupFocusFixer::install();
}

VirtualKeyboard::~VirtualKeyboard() = default;

void VirtualKeyboard::prepareEnvironment() { qputenv("QT_IM_MODULE", "qtvirtualkeyboard"); }

void VirtualKeyboard::onStatusChanged()
{
    if (!m_window || m_window->status() != QQuickWidget::Ready)
        return;
    QObject *root = m_window->rootObject();
    if (!root)
        return;
    m_keyboard = root->findChild<QObject *>(QStringLiteral("keyboard"));
    m_style = m_keyboard ? findDefaultStyle(m_keyboard) : nullptr;
    watchShadowInput(root);
    QObject *layoutLoader = root->findChild<QObject *>(QStringLiteral("keyboardLayoutLoader"));
    if (!layoutLoader)
        return;
    // The loader is known only as a QObject, so the connection goes by signal name and
    // updateSize() has to be a slot. Another layout can need another size.
    connect(layoutLoader, SIGNAL(itemChanged()), this, SLOT(updateSize()));
    updateSize();
}

// The full-screen mode's input line, hidden unless that mode is on, blinks
// its cursor with a timer that runs while the line is hidden too: it would
// wake the idle program twice a second and change nothing on screen.
void VirtualKeyboard::watchShadowInput(QObject *root)
{
    m_shadowInput = root->findChild<QQuickItem *>(QStringLiteral("shadowInput"));
    if (!m_shadowInput)
        return;
    // A repeated status change can find the same item again; the unique connection keeps the
    // handler from running twice per change.
    connect(m_shadowInput.data(), &QQuickItem::visibleChanged, this,
        &VirtualKeyboard::runShadowInputTimers, Qt::UniqueConnection);
    runShadowInputTimers();
}

void VirtualKeyboard::runShadowInputTimers()
{
    if (!m_shadowInput)
        return;
    if (m_shadowInput->isVisible()) {
        // Those that ran before the line was hidden go on.
        for (const QPointer<QObject> &timer : std::exchange(m_pausedShadowTimers, {})) {
            if (timer)
                timer->setProperty("running", true);
        }
        return;
    }
    const QList<QObject *> children = m_shadowInput->children();
    for (QObject *child : children) {
        // Only running timers are stopped and remembered, so one that was already stopped is not
        // started on showing. A second call while hidden finds none running and adds no
        // duplicates.
        if (child->inherits("QQmlTimer") && child->property("running").toBool()) {
            child->setProperty("running", false);
            m_pausedShadowTimers.append(child);
        }
    }
}

void VirtualKeyboard::updateSize()
{
    const QString layoutType
        = m_keyboard ? m_keyboard->property("layoutType").toString() : QString();
    // Stored even when no style was found, since toggleKeyboard() refuses to open the window until
    // this size is valid.
    m_keyboardSize = keyboardSize(layoutType);
    if (!m_style)
        return;
    // The design size is a multiple of the window's: a width of 800 gives 2400.
    m_style->setProperty(
        "keyboardDesignWidth", static_cast<float>(m_keyboardSize.width() * designScale));
    m_style->setProperty(
        "keyboardDesignHeight", static_cast<float>(m_keyboardSize.height() * designScale));
    for (const char *margin : { "keyboardRelativeLeftMargin", "keyboardRelativeRightMargin",
             "keyboardRelativeTopMargin", "keyboardRelativeBottomMargin" })
        m_style->setProperty(margin, relativeMargin);
}

bool VirtualKeyboard::eventFilter(QObject *watched, QEvent *event)
{
    // A press synthesized from a touch counts as touch here, whether Qt, the platform or the
    // application made it. The filter only observes, so the press still reaches its receiver.
    if (event->type() == QEvent::MouseButtonPress) {
        m_lastPressByMouse
            = static_cast<QMouseEvent *>(event)->source() == Qt::MouseEventNotSynthesized;
        if (QGuiApplication::inputMethod()->isVisible())
            hideOnClick(watched);
    }
    return false;
}

void VirtualKeyboard::hideOnClick(QObject *object)
{
    // The same press can pass here for a window and then for a widget; only the widget tells
    // whether it fell on the keyboard.
    if (!object || !object->isWidgetType() || !m_window)
        return;
    auto *widget = static_cast<QWidget *>(object);
    if (widget == m_window || m_window->isAncestorOf(widget))
        return;
    qDebug() << "[vk] Hide on click post";
    // Queued, so that the press is delivered before the keyboard goes. With this object as
    // context, the call is dropped if the object is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            qDebug() << "[vk] Hide on click inside post";
            hide();
        },
        Qt::QueuedConnection);
}

void VirtualKeyboard::toggleKeyboard()
{
    const bool visible = QGuiApplication::inputMethod()->isVisible();
    qDebug() << "[vk] toggleKeyboard" << visible << m_lastPressByMouse
             << QGuiApplication::focusWindow();
    if (!m_window)
        return;
    if (!visible) {
        hide();
        return;
    }
    if (!QApplication::focusWidget())
        return;
    // The keyboard is for fingers; and without a loaded panel there is
    // nothing to show.
    if (m_lastPressByMouse || !m_keyboardSize.isValid()) {
        // Hiding also tells the input method to hide, which may bring control back here with
        // visible false; that merely hides once more.
        hide();
        return;
    }
    // Size and place come before show(), so the window does not appear at its former spot first.
    m_window->setFixedSize(m_keyboardSize);
    updatePosition();
    show();
}

void VirtualKeyboard::updatePosition()
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !m_window)
        return;
    QWidget *top = focus->window();
    QRect anchor(focus->mapTo(top, QPoint(0, 0)), focus->size());
    const bool textEditor = isTextEditor(focus);
    if (textEditor) {
        // An editor can be tall, so the keyboard is placed by the text cursor; without a valid
        // cursor rectangle the whole widget remains the anchor.
        const QRect cursor = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        if (cursor.isValid())
            anchor = QRect(focus->mapTo(top, cursor.topLeft()), cursor.size());
    }
    // From window to screen coordinates: a cursor at (10, 200) in an editor at (100, 50) is at
    // (110, 250) in the window, and at (410, 350) on screen if the window's origin is (300, 100).
    anchor.translate(top->mapToGlobal(QPoint(0, 0)));

    QRect screen(0, 0, 0, 0);
    screen.setRight(-1);
    screen.setBottom(-1);
    // Without a native window or a screen, keyboardPosition() gets an empty rectangle.
    if (QWindow *window = top->windowHandle()) {
        if (QScreen *s = window->screen())
            screen = s->availableGeometry();
    }
    const QPoint position = keyboardPosition(anchor, screen, m_keyboardSize, textEditor);
    m_window->move(position);
    qDebug() << "[vk] updatePosition" << position;
}

void VirtualKeyboard::show()
{
    qDebug() << "[vk] show";
    QGuiApplication::inputMethod()->show();
    if (m_window) {
        m_window->show();
        m_window->raise();
    }
}

void VirtualKeyboard::hide()
{
    qDebug() << "[vk] hide";
    QGuiApplication::inputMethod()->hide();
    if (m_window)
        m_window->hide();
}

} // namespace software_keyboard
