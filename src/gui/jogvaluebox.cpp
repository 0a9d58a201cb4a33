#include "jogvaluebox.h"

#include "input/hotkey/keyfilter.h"

#include <QApplication>
#include <QDebug>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>

namespace {

// A refused text is logged this long at most.
constexpr int loggedLength = 40;

} // namespace

JogValueBox::JogValueBox(QWidget *parent)
    : ComboBoxKey(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // What is typed is the value: no item's text completes it.
    setCompleter(nullptr);
    hotkey::KeyFilter::markJogInput(this);
    connect(this, &QComboBox::currentTextChanged, this, &JogValueBox::onTextChanged);
}

double JogValueBox::number() const
{
    return QString(m_value).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

bool JogValueBox::setValue(const QString &text)
{
    if (!isGood(text)) {
        qWarning().noquote() << "[jog]" << objectName() << "refused"
                             << text.left(loggedLength) + (text.size() > loggedLength ? "..." : "")
                             << "and kept" << m_value;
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

void JogValueBox::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (isEditable() && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        finishTyping();
        returnFocusToWindow();
        event->accept();
        return;
    }
    ComboBoxKey::keyPressEvent(event);
}

void JogValueBox::focusOutEvent(QFocusEvent *event)
{
    // A list or menu opened over the field does not leave it.
    if (event->reason() != Qt::PopupFocusReason && !QApplication::activePopupWidget())
        finishTyping();
    ComboBoxKey::focusOutEvent(event);
}

bool JogValueBox::isGood(const QString &text) const
{
    if (text.isEmpty())
        return false;
    if (text == m_specialText)
        return true;
    const QValidator *check = validator();
    if (!check)
        return true;
    QString checked = text;
    int position = 0;
    return check->validate(checked, position) == QValidator::Acceptable;
}

void JogValueBox::onTextChanged(const QString &text)
{
    // A typed text waits for Return or the leaving; an emptied list has no
    // value to give.
    const QLineEdit *edit = lineEdit();
    if (text.isEmpty() || (edit && edit->isModified()))
        return;
    setValue(text);
}

void JogValueBox::finishTyping()
{
    QLineEdit *edit = lineEdit();
    if (!edit || !edit->isModified())
        return;
    edit->setModified(false);
    setValue(edit->text());
}

void JogValueBox::showValue()
{
    const int index = findText(m_value);
    if (index >= 0 && index != currentIndex())
        setCurrentIndex(index);
    if (isEditable() && currentText() != m_value)
        setEditText(m_value);
}
