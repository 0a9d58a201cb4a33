/*
 * Extends the stock combo box at two points: key presses, where it makes room in a full history
 * and settles who handles Return, and painting, which it does wholly itself to swap in the
 * placeholder and the fonts. The setters only store a value and ask for a repaint when it differs.
 */
#include "combobox.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionComboBox>

namespace {

// Stores value and tells whether it changed.
template <typename T> bool assign(T &stored, const T &value)
{
    if (stored == value)
        return false;
    stored = value;
    return true;
}

} // namespace

ComboBox::ComboBox(QWidget *parent)
    : QComboBox(parent)
{ }

ComboBox::~ComboBox() = default;

void ComboBox::setRemoveLastWhenFull(bool remove) { m_removeLastWhenFull = remove; }

void ComboBox::addCurrentTextToHistory()
{
    // Room comes first, since a full box refuses insertions. With a limit of 3 and entries c, b,
    // a, adding d drops a and leaves d, c, b.
    removeLastIfFull();
    insertItem(0, currentText());
    // Also empties the line of an editable box and lets the placeholder show.
    setCurrentIndex(-1);
}

void ComboBox::setPlaceholderShown(bool shown)
{
    if (assign(m_placeholderShown, shown))
        update();
}

void ComboBox::setPlaceholder(const QString &placeholder)
{
    if (assign(m_placeholder, placeholder))
        update();
}

void ComboBox::setPlaceholderFont(const std::optional<QFont> &font)
{
    if (assign(m_placeholderFont, font))
        update();
}

void ComboBox::setTextFont(const std::optional<QFont> &font)
{
    if (assign(m_textFont, font))
        update();
}

void ComboBox::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // A full editable box would refuse the new entry.
    if (key == Qt::Key_Return)
        removeLastIfFull();
    // The list of completions hands the key on to the box and then, unless
    // the box took it, puts its current entry into the line once more.
    QAbstractItemView *completions = completer() ? completer()->popup() : nullptr;
    // Read before the base class handles the key, which may change the list's current entry.
    const bool picked = completions && completions->currentIndex().isValid();
    QComboBox::keyPressEvent(event);
    if (!enter)
        return;
    // Sent after the base class is done, so that slots see the box as the key left it.
    Q_EMIT returnPressed();
    if (picked) {
        // The completer stops at an accepted key and may leave its list open, hence the explicit
        // hide.
        completions->hide();
        event->accept();
    }
}

void ComboBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().brush(QPalette::Current, QPalette::Text).color());
    QStyleOptionComboBox option;
    initStyleOption(&option);
    if (m_textFont)
        painter.setFont(*m_textFont);
    if (m_placeholderShown && currentIndex() == -1) {
        // Changes only the text in the style option; the items and the current text stay as they
        // are. The placeholder's font is set after the text font and so wins when both are given.
        option.currentText = m_placeholder;
        if (m_placeholderFont)
            painter.setFont(*m_placeholderFont);
    }
    style()->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, this);
    style()->drawControl(QStyle::CE_ComboBoxLabel, &option, &painter, this);
}

void ComboBox::removeLastIfFull()
{
    if (m_removeLastWhenFull && count() == maxCount())
        removeItem(maxCount() - 1);
}
