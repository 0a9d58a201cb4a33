#pragma once

#include <QColor>
#include <QWidget>

class QFrame;
class QToolButton;

// A colour swatch with a "..." button that opens the colour dialog.
class ColorPicker : public QWidget
{
    Q_OBJECT
public:
    explicit ColorPicker(QWidget *parent = nullptr);
    ~ColorPicker() override;

    // Invalid until set or chosen.
    QColor color() const { return m_color; }
    // Paints the swatch; emits nothing.
    void setColor(const QColor &color);

Q_SIGNALS:
    // Only after the operator chose a colour in the dialog.
    void colorSelected(QColor color);

private:
    void chooseColor();

    QFrame *m_swatch;
    QToolButton *m_button;
    QColor m_color;
};
