#include "comboboxkey.h"

#include <QKeyEvent>

ComboBoxKey::ComboBoxKey(QWidget *parent)
    : QComboBox(parent)
{ }

QSize ComboBoxKey::sizeHint() const { return QComboBox::sizeHint() + QSize(4, 0); }

void ComboBoxKey::hidePopup()
{
    QComboBox::hidePopup();
    // A pick from the list is no typing.
    returnFocusToWindow();
}

void ComboBoxKey::returnFocusToWindow()
{
    if (hasFocus())
        window()->setFocus(Qt::OtherFocusReason);
}

void ComboBoxKey::keyPressEvent(QKeyEvent *event)
{
    // Left accepted: the key neither selects an item nor reaches the parent.
    if (!ignoresKey(event))
        QComboBox::keyPressEvent(event);
}

void ComboBoxKey::keyReleaseEvent(QKeyEvent *event)
{
    if (!ignoresKey(event))
        QComboBox::keyReleaseEvent(event);
}

bool ComboBoxKey::ignoresKey(const QKeyEvent *event) const
{
    const int key = event->key();
    return !isEditable() && key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_ScrollLock;
}
