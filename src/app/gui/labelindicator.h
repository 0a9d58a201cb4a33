#pragma once

#include <QColor>
#include <QLabel>

// A rounded lamp with a short centred text that shows one controller signal,
// on (active colour) or off (inactive colour).
class LabelIndicator : public QLabel
{
    Q_OBJECT

public:
    enum ColorIndex { ActiveColor = 0, InactiveColor = 1, TextColor = 2 };

    // The lamp is width by 30 pixels.
    LabelIndicator(QWidget *parent, int id, int width, int radius, const QString &text);

    // Shows from the next state change on; other indexes are ignored.
    void setColor(const QColor &color, int index);
    void setId(int id) { m_id = id; }
    int id() const { return m_id; }
    void setWidth(int width);
    void setBold(bool bold);
    // Does not repaint; callers update afterwards.
    void setActive(bool active);
    void setInactive() { setActive(false); }
    // Takes the state when the id is this lamp's: on with a text or keep, the
    // text replaced unless keep. Repaints at once. False for another id.
    bool updateState(int id, const QString &text, bool keep);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_currentColor;
    QColor m_colors[3] = { Qt::red, Qt::gray, Qt::white };
    int m_id;
    int m_radius;
};
