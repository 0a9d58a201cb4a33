#pragma once

#include <QPoint>
#include <QScrollArea>

// A scroll area whose content can be fitted to its width and scrolled by
// dragging with the mouse, for panels on a touch screen.
class ScrollArea : public QScrollArea
{
    Q_OBJECT
public:
    using QScrollArea::QScrollArea;

    // On: the content takes the area's width and the area is never narrower
    // than the content's minimum. Switching it off changes nothing else.
    void setFitContentWidth(bool fit);
    void setDragScroll(bool drag);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    bool m_fitContentWidth = false;
    bool m_dragScroll = false;
    // (0, 0) while no press is in progress.
    QPoint m_pressPosition;
    int m_pressValue = 0;
};
