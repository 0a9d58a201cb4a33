#pragma once

#include <QImage>
#include <QSize>
#include <QSlider>

// A slider that also shows a second value, the one the controller reports,
// as an image on the groove, with that value in a tool tip.
class Slider : public QSlider
{
    Q_OBJECT
    Q_PROPERTY(QImage indicator READ indicator WRITE setIndicator)
    Q_PROPERTY(QSize indicatorSize READ indicatorSize WRITE setIndicatorSize)
public:
    explicit Slider(QWidget *parent = nullptr);

    int indicatorValue() const { return m_indicatorValue; }
    // In slider units.
    void setIndicatorValue(int value);
    QImage indicator() const { return m_indicator; }
    void setIndicator(const QImage &indicator);
    QSize indicatorSize() const { return m_indicatorSize; }
    void setIndicatorSize(const QSize &size);
    // The tool tip shows the indicator value times this factor.
    void setToolTipFactor(int factor);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRect indicatorRect() const;

    int m_indicatorValue = 250;
    QImage m_indicator;
    QSize m_indicatorSize { 16, 16 };
    int m_toolTipFactor = 1;
};
