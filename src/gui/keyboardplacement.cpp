/*
 * Sizes the keyboard window and finds its place by scoring. The left edge follows the anchor,
 * shifted to stay on the screen, while four heights are candidates: under and over the anchor, and
 * the screen's bottom and top. Penalties add up for each candidate, the lowest sum wins, and the
 * result is then clamped to the screen.
 */
#include "keyboardplacement.h"

#include <QVector>

#include <climits>

namespace software_keyboard {

namespace {

// Between the keyboard and what it must not cover.
constexpr int gap = 5;
constexpr int offScreenPenalty = 1000;
constexpr int coversAnchorPenalty = 500;
// A keyboard just under a text cursor hides the lines the operator reads on.
constexpr int underCursorPenalty = 50;
constexpr int underCursorReach = 149;

} // namespace

QSize keyboardSize(const QString &layoutType)
{
    if (layoutType == QLatin1String("digits"))
        return { 300, 300 };
    if (layoutType == QLatin1String("numbers"))
        return { 550, 300 };
    return { 700, 250 };
}

QPoint keyboardPosition(
    const QRect &anchor, const QRect &screen, const QSize &size, bool textEditor)
{
    const int kw = size.width();
    const int kh = size.height();
    int x = qMax(anchor.left(), screen.left());
    if (x + kw > screen.right())
        x = screen.right() - kw;

    const int above = anchor.top() - kh - gap;
    const int below = anchor.bottom() + gap;
    QVector<int> candidates;
    if (textEditor)
        candidates << above << below;
    else
        candidates << below << above;
    candidates << screen.bottom() - kh << screen.top();

    int bestY = candidates.first();
    int bestScore = INT_MAX;
    for (int i = 0; i < candidates.size(); ++i) {
        const QRect keyboard(x, candidates.at(i), kw, kh);
        // Ten per place in the list is at most 30, less than the smallest penalty, so the order
        // decides only between equal penalties. For a text cursor from y 100 to 120, a screen from
        // 0 to 1079 and height 300, above scores 1000, below 60, the bottom 20 and the top 530: y
        // becomes 779.
        int score = 10 * i;
        if (screen.top() > keyboard.top() || screen.bottom() < keyboard.bottom())
            score += offScreenPenalty;
        if (keyboard.intersects(anchor))
            score += coversAnchorPenalty;
        if (textEditor && keyboard.top() >= anchor.bottom()
            && keyboard.top() <= anchor.bottom() + underCursorReach)
            score += underCursorPenalty;
        if (score < bestScore) {
            bestScore = score;
            bestY = keyboard.top();
        }
    }

    int y = bestY;
    if (y < screen.top())
        y = screen.top();
    if (y + kh > screen.bottom())
        y = screen.bottom() - kh;
    return { x, y };
}

} // namespace software_keyboard
