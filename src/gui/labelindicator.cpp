/*
 * Paints the lamp itself: a rounded rectangle in the current colour with the label's text over it.
 * A state change copies the on or off colour from the colour table into the current colour, and
 * painting reads that copy.
 */
#include "labelindicator.h"

#include <QPainter>

namespace {

constexpr int lampHeight = 30;
constexpr int textPointSize = 11;

} // namespace

LabelIndicator::LabelIndicator(QWidget *parent, int id, int width, int radius, const QString &text)
    : QLabel(parent)
    , m_id(id)
    , m_radius(radius)
{
    m_currentColor = m_colors[InactiveColor];
    setFixedSize(lampHeight, lampHeight);
    setFixedWidth(width);
    setAlignment(Qt::AlignCenter);
    setText(text);
}

void LabelIndicator::setColor(const QColor &color, int index)
{
    // Keeps the index within the three entries of the colour table.
    if (index >= ActiveColor && index <= TextColor)
        m_colors[index] = color;
}

void LabelIndicator::setWidth(int width) { setFixedWidth(width); }

void LabelIndicator::setBold(bool bold)
{
    setStyleSheet(bold ? QStringLiteral("font-weight: bold") : QString());
}

void LabelIndicator::setActive(bool active)
{
    m_currentColor = m_colors[active ? ActiveColor : InactiveColor];
}

bool LabelIndicator::updateState(int id, const QString &text, bool keep)
{
    if (id != m_id)
        return false;
    // An empty text with keep lights the lamp and leaves the old text standing.
    setActive(!text.isEmpty() || keep);
    if (!keep)
        setText(text);
    repaint();
    return true;
}

void LabelIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect area(0, 0, width(), height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_currentColor);
    // The radius is in pixels: 15 on a lamp of 30 by 30 makes a circle.
    painter.drawRoundedRect(area, m_radius, m_radius, Qt::AbsoluteSize);
    painter.setPen(m_colors[TextColor]);
    // The painter starts with the widget's font, so bold stays and only the size is replaced.
    QFont font = painter.font();
    font.setPointSize(textPointSize);
    painter.setFont(font);
    painter.drawText(area, Qt::AlignCenter, text());
}
