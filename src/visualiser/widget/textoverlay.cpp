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
    m_repeatIteration = iteration;
    if (count != -1)
        m_repeatCount = count;
}

void TextOverlay::setAnalogInputs(const QList<double> &values)
{
    m_analogInputTexts.clear();
    for (int i = 0; i < values.size(); ++i)
        m_analogInputTexts << tr("AIN%1: %2 V").arg(i + 1).arg(values.at(i), 0, 'g', -1);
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

void TextOverlay::paint(QPainter *painter, const Matrix4x4 &, double)
{
    const int w = width();
    const QFontMetrics fm = painter->fontMetrics();
    const int h = fm.height();
    const QPen pen(m_textColor);
    painter->setPen(pen);

    const double yb = height() - 4 * h - 10;

    // The extent of the program shown.
    const Bounds &bounds = m_renderer->displayedBounds();
    const Vector3D &l = bounds.lower();
    const Vector3D &u = bounds.upper();
    const auto number = [](double value) { return QString::number(value, 'f', 3); };
    const auto size = [&l, &u](int i) { return double(u[i]) - double(l[i]); };
    painter->drawText(
        QPointF(10, yb), QStringLiteral("X: %1 ... %2").arg(number(l[0]), number(u[0])));
    painter->drawText(
        QPointF(10, int(h + yb)), QStringLiteral("Y: %1 ... %2").arg(number(l[1]), number(u[1])));
    painter->drawText(QPointF(10, int(2 * h + yb)),
        QStringLiteral("Z: %1 ... %2").arg(number(l[2]), number(u[2])));
    painter->drawText(QPointF(10, int(3 * h + yb)),
        QStringLiteral("%1 / %2 / %3").arg(number(size(0)), number(size(1)), number(size(2))));

    // The controller's state; empty texts keep their line.
    int y = h + 10;
    const auto line = [painter, &y, h](const QString &text) {
        painter->drawText(QPointF(10, y), text);
        y += h;
    };
    for (const QString *text : { &m_parserStateText, &m_feedText, &m_spindleText, &m_inputsText,
             &m_outputsText, &m_extBoardInputsText, &m_extBoardOutputsText })
        line(*text);
    if (m_keyboardControlShown) {
        if (m_keyboardControlOn)
            painter->setPen(QPen(QColor(Qt::red)));
        line(tr("Keyboard control: %1").arg(m_keyboardControlOn ? tr("on") : tr("off")));
        if (m_keyboardControlOn)
            painter->setPen(pen);
    }
    for (const QString &text : qAsConst(m_analogInputTexts))
        line(text);
    line(tr("Tool: %1, %2").arg(m_tool.first).arg(m_tool.second));

    // The right column ends 10 pixels from the right edge.
    const auto right = [painter, &fm, w](const QString &text, double atY) {
        painter->drawText(QPointF(w - fm.horizontalAdvance(text) - 10, atY), text);
    };
    right(tr("Vertices: %1").arg(m_renderer->vertexCount()), int(2 * h + yb));
    right(QStringLiteral("FPS: %1").arg(m_renderer->fps()), int(3 * h + yb));
    QString repeat = tr("Tasklist repeat: %1").arg(m_repeatIteration);
    if (m_repeatCount != 0)
        repeat += tr(" of %1").arg(m_repeatCount);
    right(repeat, int(4 * h + yb));
    const QString time
        = msToTimeText(m_elapsedMs) + QStringLiteral(" / ") + msToTimeText(m_estimatedMs);
    right(time, yb);
    drawProgress(painter, fm.horizontalAdvance(time), yb - 2 * h);
    right(m_bufferText, int(h + yb));
}

void TextOverlay::drawProgress(QPainter *painter, int barWidth, double y)
{
    if (m_estimatedMs == 0 || m_elapsedMs == 0)
        return;
    const QFontMetrics fm = painter->fontMetrics();
    const int half = fm.height() / 2;
    const int top = int(half + y);
    const int left = width() - barWidth - 10;
    const QRect outline(left, top, barWidth, half);
    painter->drawRects(&outline, 1);
    painter->setBrush(QBrush(painter->pen().color()));

    const double p = progress();
    const QString percent = QStringLiteral("%1%").arg(int(p * 100));
    painter->drawText(QPointF(width() - fm.horizontalAdvance(percent) - 10, int(y)), percent);
    const QRect fill(left, top, int(barWidth * p), half);
    painter->drawRects(&fill, 1);
}
