/*
 * Draws a switch whose knob position is an animated property, kept apart from the checked state.
 * The owner reports a state through updateState, which sets it and starts the slide; each
 * animation step then goes through setOffset, which repaints.
 */
#include "toggleswitch.h"

#include <QPainter>
#include <QPropertyAnimation>

namespace {

constexpr int switchWidth = 74;
constexpr int switchHeight = 30;
constexpr int knobMargin = 3;
constexpr int slideMs = 150;
constexpr int textLeft = 10;

} // namespace

ToggleSwitch::ToggleSwitch(QWidget *parent)
    : QAbstractButton(parent)
    , m_offset(knobMargin)
    , m_animation(new QPropertyAnimation(this, "offset", this))
{
    setCheckable(true);
    setFixedSize(switchWidth, switchHeight);
    setCursor(Qt::PointingHandCursor);
    m_animation->setDuration(slideMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
}

ToggleSwitch::ToggleSwitch(int id, QWidget *parent)
    : ToggleSwitch(parent)
{
    m_id = id;
}

void ToggleSwitch::setCheckedColor(const QColor &color) { m_checkedColor = color; }

void ToggleSwitch::setOffset(int offset)
{
    m_offset = offset;
    update();
}

int ToggleSwitch::knobOffset(bool checked) const
{
    // At 74 by 30 the knob rests at 3 when off and at 74 - 30 + 3 = 47 when on; being 24 wide, it
    // ends at 71, again 3 from the edge.
    return checked ? width() - height() + knobMargin : knobMargin;
}

void ToggleSwitch::setCheckedAnimated(bool checked)
{
    setChecked(checked);
    // With no start value set, the animation takes the current offset when it leaves the stopped
    // state, so stopping first lets a reversed slide begin where the knob is.
    m_animation->stop();
    m_animation->setEndValue(knobOffset(checked));
    m_animation->start();
}

bool ToggleSwitch::updateState(int id, const QString &text, bool keep)
{
    if (id != m_id)
        return false;
    const bool checked = !text.isEmpty() || keep;
    if (text != m_checkedText) {
        m_checkedText = text;
        update();
    }
    // A state that stays neither slides again nor repaints on every frame of
    // a slide.
    const bool sliding = m_animation->state() == QAbstractAnimation::Running;
    if (checked != isChecked() || (!sliding && m_offset != knobOffset(checked)))
        setCheckedAnimated(checked);
    return true;
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? m_checkedColor : m_uncheckedColor);
    painter.drawRoundedRect(QRect(0, 0, w, h), h / 2, h / 2);
    painter.setPen(Qt::white);
    // The text gets 74 - 30 - 1 - 10 = 33 pixels from x = 10, which ends before the resting knob
    // at 47.
    if (isChecked())
        painter.drawText(
            QRect(textLeft, 0, w - h - 1 - textLeft, h), Qt::AlignCenter, m_checkedText);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRect(m_offset, knobMargin, h - 2 * knobMargin, h - 2 * knobMargin));
}

// The owner decides the state; a click only reports.
void ToggleSwitch::nextCheckState() { }
