#include "unexpectedwindows.h"

#include "modalanswers.h"

#include <QApplication>
#include <QDialog>
#include <QProgressDialog>
#include <QTest>

namespace support {

UnexpectedWindows::UnexpectedWindows() { qApp->installEventFilter(this); }

UnexpectedWindows::~UnexpectedWindows() { qApp->removeEventFilter(this); }

bool UnexpectedWindows::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    auto *window = static_cast<QWidget *>(watched);
    if (!window->isWindow() || window->windowModality() != Qt::ApplicationModal)
        return false;
    // Looked at once the window's own event loop runs: a dialog closed while
    // it is being shown would start its loop afterwards and wait for good.
    const QPointer<QWidget> shown(window);
    QMetaObject::invokeMethod(
        this, [this, shown] { closeIfUnexpected(shown); }, Qt::QueuedConnection);
    return false;
}

void UnexpectedWindows::closeIfUnexpected(const QPointer<QWidget> &window)
{
    // A progress window closes itself once its work is done.
    if (!window || !window->isVisible() || qobject_cast<QProgressDialog *>(window)
        || ModalAnswers::expects(window))
        return;
    const QString text = shownText(window);
    m_texts << text;
    // Rejected, as Escape would: a box without a Cancel or No button ignores
    // a close.
    if (auto *dialog = qobject_cast<QDialog *>(window))
        dialog->reject();
    else
        window->close();
    const QString failure = QStringLiteral("A window nobody expected was closed: \"%1\"").arg(text);
    QTest::qFail(qPrintable(failure), __FILE__, __LINE__);
}

} // namespace support
