/*
 * Keeps the chosen colour, shows it through the swatch's style sheet and starts the dialog from
 * it.
 */
#include "gui/colorpicker.h"

#include <QColorDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QToolButton>

ColorPicker::ColorPicker(QWidget *parent)
    : QWidget(parent)
    , m_swatch(new QFrame(this))
    , m_button(new QToolButton(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_swatch->setFrameShape(QFrame::Box);
    layout->addWidget(m_swatch, 1);
    m_button->setText(QStringLiteral("..."));
    layout->addWidget(m_button, 0);
    connect(m_button, &QToolButton::clicked, this, &ColorPicker::chooseColor);
}

ColorPicker::~ColorPicker() = default;

void ColorPicker::setColor(const QColor &color)
{
    m_color = color;
    // name() gives "#rrggbb" without alpha, so a half-transparent red shows as plain red while
    // m_color keeps its alpha.
    m_swatch->setStyleSheet(QStringLiteral("background-color: %1").arg(color.name()));
}

void ColorPicker::chooseColor()
{
    const QColor chosen = QColorDialog::getColor(m_color, this, QString());
    // A cancelled dialog returns an invalid colour; the old one stays.
    if (!chosen.isValid())
        return;
    // Stored before the signal, so that a slot calling color() gets the new colour.
    setColor(chosen);
    Q_EMIT colorSelected(chosen);
}
