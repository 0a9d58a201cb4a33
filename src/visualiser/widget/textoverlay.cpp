#include "textoverlay.h"

#include "util/textformat.h"
#include "visualiser/render/renderer.h"

#include <QFontMetrics>
#include <QPainter>

TextOverlay::TextOverlay(Renderer *renderer, QObject *parent)
    : ShaderDrawable(parent)
    , m_renderer(renderer)
{ }

TextOverlay::~TextOverlay() = default;

void TextOverlay::setRepeat(int iteration, int count)
{
    set(m_repeatIteration, iteration);
    if (count != -1)
        set(m_repeatCount, count);
}

void TextOverlay::setAnalogInputs(const QList<double> &values)
{
    QStringList texts;
    for (int i = 0; i < values.size(); ++i)
        texts << tr("AIN%1: %2 V").arg(i + 1).arg(values.at(i), 0, 'g', -1);
    set(m_analogInputTexts, texts);
}

QString TextOverlay::elapsedText() const { return msToTimeText(m_elapsedMs); }

double TextOverlay::progress() const
{
    if (m_lastLine == 0)
        return m_doneLine >= 0 ? 1.0 : 0.0;
    return qBound(0.0, double(m_doneLine) / double(m_lastLine), 1.0);
}

int TextOverlay::width() const { return m_renderer->width(); }

int TextOverlay::height() const { return m_renderer->height(); }

namespace {

// From the surface's edges, and between the bottom blocks side by side.
constexpr int margin = 10;

} // namespace

// One text where it is drawn: x is its left edge, y its base line.
struct TextOverlay::Line
{
    QString text;
    int x = 0;
    int y = 0;
    // Drawn in red.
    bool alert = false;
};

struct TextOverlay::Layout
{
    QVector<Line> lines;
    // The progress bar's outline and its filled part, when it is shown.
    QRect bar;
    QRect filled;
};

TextOverlay::Layout TextOverlay::layout(const QFontMetrics &fm) const
{
    const int w = width();
    const int h = fm.height();
    const int ascent = fm.ascent();
    const QRect corner(
        w - m_reservedCorner.width(), 0, m_reservedCorner.width(), m_reservedCorner.height());
    const auto top = [ascent](int baseLine) { return baseLine - ascent; };
    // Row 0 of the bottom band stands on the bottom margin; rows count up.
    const auto baseLineOfRow = [this, h](int row) { return height() - margin - row * h; };

    // The extent of the program shown.
    const Bounds &bounds = m_renderer->displayedBounds();
    const Vector3D &l = bounds.lower();
    const Vector3D &u = bounds.upper();
    const auto number = [](double value) { return QString::number(value, 'f', 3); };
    const auto size = [&l, &u](int i) { return double(u[i]) - double(l[i]); };
    QStringList left {
        QStringLiteral("X: %1 ... %2").arg(number(l[0]), number(u[0])),
        QStringLiteral("Y: %1 ... %2").arg(number(l[1]), number(u[1])),
        QStringLiteral("Z: %1 ... %2").arg(number(l[2]), number(u[2])),
        QStringLiteral("%1 / %2 / %3").arg(number(size(0)), number(size(1)), number(size(2))),
    };

    // The job, top to bottom. The progress takes two rows: its percentage
    // and, under it, its bar as wide as the time text.
    const QString time
        = msToTimeText(m_elapsedMs) + QStringLiteral(" / ") + msToTimeText(m_estimatedMs);
    const bool progressShown = m_estimatedMs != 0 && m_elapsedMs != 0;
    QStringList right;
    if (progressShown)
        right << QStringLiteral("%1%").arg(int(progress() * 100)) << QString();
    right << time;
    if (!m_bufferText.isEmpty())
        right << m_bufferText;
    QString repeat = tr("Tasklist repeat: %1").arg(m_repeatIteration);
    if (m_repeatCount != 0)
        repeat += tr(" of %1").arg(m_repeatCount);
    right << tr("Vertices: %1").arg(m_renderer->vertexCount())
          << QStringLiteral("FPS: %1").arg(m_renderer->fps()) << repeat;

    int leftWidth = 0;
    for (const QString &text : qAsConst(left))
        leftWidth = qMax(leftWidth, fm.horizontalAdvance(text));
    int rightWidth = 0;
    for (const QString &text : qAsConst(right))
        rightWidth = qMax(rightWidth, fm.horizontalAdvance(text));
    const bool sideBySide = margin + leftWidth + 2 * margin + rightWidth + margin <= w;
    // Stacked, every line may take the width between the margins.
    const int fullWidth = w - 2 * margin;
    const auto fitted = [&fm, fullWidth](const QString &text) {
        return fm.elidedText(text, Qt::ElideRight, qMax(fullWidth, 0));
    };
    const int rightBottomRow = sideBySide ? 0 : left.size();
    const auto rightRect = [&](int index) {
        const int row = rightBottomRow + right.size() - 1 - index;
        const int advance = fm.horizontalAdvance(fitted(right.at(index)));
        return QRect(w - margin - advance, top(baseLineOfRow(row)), advance, h);
    };
    // Rows that would leave the surface or reach the corner go, from the top;
    // the percentage goes with its bar.
    while (!right.isEmpty()) {
        const QRect rect = rightRect(0);
        if (rect.top() >= 0 && !rect.intersects(corner))
            break;
        right.removeFirst();
        if (!right.isEmpty() && right.first().isEmpty())
            right.removeFirst();
    }
    while (!left.isEmpty() && top(baseLineOfRow(left.size() - 1)) < 0)
        left.removeFirst();

    Layout result;
    const auto place = [&result](const QString &text, int x, int y, bool alert = false) {
        result.lines.append({ text, x, y, alert });
    };
    for (int i = 0; i < left.size(); ++i)
        place(fitted(left.at(i)), margin, baseLineOfRow(left.size() - 1 - i));
    const bool barShown = right.size() > 1 && right.at(1).isEmpty();
    for (int i = 0; i < right.size(); ++i) {
        const int baseLine = baseLineOfRow(rightBottomRow + right.size() - 1 - i);
        if (barShown && i == 1) {
            // Half a line high, from half a line under the percentage.
            const int barWidth = fm.horizontalAdvance(fitted(time));
            const int half = h / 2;
            result.bar = QRect(w - barWidth - margin, baseLine - h + half, barWidth, half);
            result.filled = QRect(result.bar.topLeft(), QSize(int(barWidth * progress()), half));
            continue;
        }
        const QString text = fitted(right.at(i));
        place(text, w - fm.horizontalAdvance(text) - margin, baseLine);
    }
    const int bandRows = sideBySide ? qMax(left.size(), right.size()) : left.size() + right.size();
    const int bandTop = bandRows > 0 ? top(baseLineOfRow(bandRows - 1)) : height() - margin;

    // The controller's state, its empty lines left out, down to half a line
    // above the bottom band.
    QVector<QPair<QString, bool>> state;
    for (const QString *text : { &m_parserStateText, &m_feedText, &m_spindleText, &m_inputsText,
             &m_outputsText, &m_extBoardInputsText, &m_extBoardOutputsText }) {
        if (!text->isEmpty())
            state.append({ *text, false });
    }
    if (m_keyboardControlShown) {
        state.append({ tr("Keyboard control: %1").arg(m_keyboardControlOn ? tr("on") : tr("off")),
            m_keyboardControlOn });
    }
    for (const QString &text : qAsConst(m_analogInputTexts))
        state.append({ text, false });
    state.append({ tr("Tool: %1, %2").arg(m_tool.first).arg(m_tool.second), false });
    if (!m_noticeText.isEmpty())
        state.append({ m_noticeText, true });
    int y = margin + ascent;
    for (const auto &line : qAsConst(state)) {
        if (top(y) + h + h / 2 > bandTop)
            break;
        int room = fullWidth;
        if (!corner.isEmpty() && top(y) <= corner.bottom())
            room = corner.left() - 2 * margin;
        if (room > 0)
            place(fm.elidedText(line.first, Qt::ElideRight, room), margin, y, line.second);
        y += h;
    }
    return result;
}

void TextOverlay::paint(QPainter *painter, const Matrix4x4 &, double)
{
    const Layout placed = layout(painter->fontMetrics());
    const QPen pen(m_textColor);
    const QPen alert { QColor(Qt::red) };
    for (const Line &line : placed.lines) {
        painter->setPen(line.alert ? alert : pen);
        painter->drawText(QPointF(line.x, line.y), line.text);
    }
    painter->setPen(pen);
    if (placed.bar.isNull())
        return;
    // The outline in the pen's colour, then the filled part; the brush stays.
    painter->drawRects(&placed.bar, 1);
    painter->setBrush(QBrush(pen.color()));
    painter->drawRects(&placed.filled, 1);
}
