#include "jogvaluebox.h"

#include <QApplication>
#include <QDebug>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QTimer>
#include <QToolTip>

#include <functional>
#include <limits>
#include <utility>

namespace {

// A refused text is logged and shown this long at most.
constexpr int shownLength = 40;

// Calls back once the mouse button that is down now is released.
class ReleaseWatch : public QObject
{
public:
    ReleaseWatch(QObject *parent, std::function<void()> released)
        : QObject(parent)
        , m_released(std::move(released))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && m_released) {
            // After the release is delivered, which would hide what the
            // call back shows.
            QTimer::singleShot(0, parent(), std::exchange(m_released, nullptr));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> m_released;
};

QString shortened(const QString &text)
{
    return text.size() > shownLength ? text.left(shownLength) + QStringLiteral("...") : text;
}

} // namespace

JogValueBox::JogValueBox(QWidget *parent)
    : ComboBoxKey(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // What is typed is the value: no item's text completes it.
    setCompleter(nullptr);
    connect(this, &QComboBox::currentTextChanged, this, &JogValueBox::onTextChanged);
    // Picked again, the value shown is taken anew.
    connect(this, &QComboBox::textActivated, this, &JogValueBox::take);
}

void JogValueBox::setRange(double bottom, double top)
{
    m_bottom = bottom;
    m_top = top;
}

double JogValueBox::numberOf(const QString &text) const
{
    if (!isGood(text) || text == m_specialText)
        return 0;
    return QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

bool JogValueBox::setValue(const QString &text)
{
    if (!isGood(text)) {
        showRefusal(text);
        showValue();
        return false;
    }
    const bool changed = text != m_value;
    m_value = text;
    showValue();
    if (changed)
        Q_EMIT valueChanged(m_value);
    return true;
}

QString JogValueBox::finestItem() const
{
    QString finest;
    double smallest = std::numeric_limits<double>::infinity();
    for (int i = 0; i < count(); ++i) {
        const double number = numberOf(itemText(i));
        if (number > 0 && number < smallest) {
            smallest = number;
            finest = itemText(i);
        }
    }
    return finest;
}

bool JogValueBox::takeTyped(bool duringClick)
{
    const QScopedValueRollback<bool> click(m_duringClick, duringClick);
    return finishTyping();
}

void JogValueBox::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (isEditable() && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        finishTyping();
        returnFocusToWindow();
        event->accept();
        return;
    }
    if (isEditable() && key == Qt::Key_Escape) {
        // What was typed goes; the value in force shows again.
        lineEdit()->setModified(false);
        showValue();
        event->accept();
        return;
    }
    ComboBoxKey::keyPressEvent(event);
}

void JogValueBox::focusOutEvent(QFocusEvent *event)
{
    // A list or menu opened over the field does not leave it.
    if (event->reason() != Qt::PopupFocusReason && !QApplication::activePopupWidget()) {
        const QScopedValueRollback<bool> click(
            m_duringClick, event->reason() == Qt::MouseFocusReason);
        finishTyping();
    }
    ComboBoxKey::focusOutEvent(event);
}

bool JogValueBox::isGood(const QString &text) const
{
    if (!m_specialText.isEmpty() && text == m_specialText)
        return true;
    // Digits with one decimal point or comma; no sign, exponent or blank.
    static const QRegularExpression plainNumber(
        QStringLiteral("^([0-9]+([.,][0-9]*)?|[.,][0-9]+)$"));
    if (!plainNumber.match(text).hasMatch())
        return false;
    const double number = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    return number >= m_bottom && number <= m_top;
}

bool JogValueBox::take(const QString &text)
{
    if (!setValue(text))
        return false;
    if (m_refused) {
        m_refused = false;
        setToolTip(m_plainToolTip);
    }
    return true;
}

void JogValueBox::onTextChanged(const QString &text)
{
    // A typed text waits for Return or the leaving; an emptied list has no
    // value to give.
    const QLineEdit *edit = lineEdit();
    if (m_showing || text.isEmpty() || (edit && edit->isModified()))
        return;
    take(text);
}

bool JogValueBox::finishTyping()
{
    QLineEdit *edit = lineEdit();
    if (!edit || !edit->isModified())
        return true;
    edit->setModified(false);
    return take(edit->text());
}

void JogValueBox::showValue()
{
    const QScopedValueRollback<bool> showing(m_showing, true);
    const int index = findText(m_value);
    if (index >= 0 && index != currentIndex())
        setCurrentIndex(index);
    if (isEditable() && currentText() != m_value)
        setEditText(m_value);
}

void JogValueBox::showRefusal(const QString &text)
{
    const QString shown = shortened(text);
    qWarning().noquote() << "[jog]" << objectName() << "refused" << shown << "and kept" << m_value;
    if (!m_refused)
        m_plainToolTip = toolTip();
    m_refused = true;
    const QString range
        = tr("a number from %1 to %2").arg(QString::number(m_bottom), QString::number(m_top));
    setToolTip(m_specialText.isEmpty()
            ? tr("\"%1\" was refused: this box takes %2.").arg(shown, range)
            : tr("\"%1\" was refused: this box takes %2 or \"%3\".")
                  .arg(shown, range, m_specialText));
    // Shown once the focus has settled, or the click that took it is over:
    // a tool tip goes at a focus change and a mouse release.
    if (m_duringClick)
        new ReleaseWatch(this, [this] { popUpRefusal(); });
    else
        QTimer::singleShot(0, this, &JogValueBox::popUpRefusal);
}

void JogValueBox::popUpRefusal()
{
    if (m_refused && isVisible())
        QToolTip::showText(mapToGlobal(QPoint(0, height())), toolTip(), this);
}
