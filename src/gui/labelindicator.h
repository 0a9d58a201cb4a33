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

    // The lamp is width by 30 pixels. The defaults, a round lamp of id 0
    // without text, are what a designer form makes.
    explicit LabelIndicator(QWidget *parent = nullptr, int id = 0, int width = 30, int radius = 15,
        const QString &text = QString());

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
