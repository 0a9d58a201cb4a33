/*
 * Lets a test draw with an ordinary QPainter and then ask what reached the paint engine, without
 * making pixels. QPainter announces pen and brush changes through updateState; the engine
 * remembers the latest of each and stamps it on the records that the draw calls append. Records
 * pile up over successive painters until clear() is called.
 */
#pragma once

// A paint device that keeps what was painted on it: each text with its base
// point and pen colour, and each rectangle with the brush it was filled with.
#include <QColor>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QTextItem>

#include <memory>

namespace support {

struct PaintedText
{
    QString text;
    QPointF position;
    QColor color;
};

// Only the style of the brush is kept, not its colour.
struct PaintedRect
{
    QRect rect;
    Qt::BrushStyle brush;
};

class RecordingPaintEngine : public QPaintEngine
{
public:
    // Claiming every feature makes QPainter leave transformations to the engine. This one ignores
    // them, so recorded coordinates are those given to the painter, before any translation or
    // scaling.
    RecordingPaintEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    { }

    // A false here would make QPainter::begin fail, and nothing would be painted.
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    // The state holds valid values only for what its flags mark as changed, so the other
    // remembered value is left alone.
    void updateState(const QPaintEngineState &state) override
    {
        if (state.state() & DirtyPen)
            m_pen = state.pen().color();
        if (state.state() & DirtyBrush)
            m_brush = state.brush().style();
    }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }
    // QPainter may split a string, for instance one that mixes fonts or scripts, into several
    // items; each then becomes a record of its own.
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        texts.append({ item.text(), p, m_pen });
    }
    void drawRects(const QRect *rects, int count) override
    {
        // The parameter hides the member of the same name, hence the explicit this.
        for (int i = 0; i < count; ++i)
            this->rects.append({ rects[i], m_brush });
    }
    void drawRects(const QRectF *rects, int count) override
    {
        // Rounded to whole coordinates, so fractions are lost in the record.
        for (int i = 0; i < count; ++i)
            this->rects.append({ rects[i].toRect(), m_brush });
    }
    Type type() const override { return User; }

    QList<PaintedText> texts;
    QList<PaintedRect> rects;

private:
    QColor m_pen;
    Qt::BrushStyle m_brush = Qt::NoBrush;
};

class RecordingPaintDevice : public QPaintDevice
{
public:
    RecordingPaintDevice(int width, int height)
        : m_width(width)
        , m_height(height)
    { }
    ~RecordingPaintDevice() override = default;

    QPaintEngine *paintEngine() const override { return &m_engine; }

    const QList<PaintedText> &texts() const { return m_engine.texts; }
    const QList<PaintedRect> &rects() const { return m_engine.rects; }
    // The first text that is exactly this one; null when none.
    const PaintedText *find(const QString &text) const
    {
        // The result points into the live list; do not keep it across further painting or clear().
        for (const PaintedText &painted : m_engine.texts) {
            if (painted.text == text)
                return &painted;
        }
        return nullptr;
    }
    void clear()
    {
        m_engine.texts.clear();
        m_engine.rects.clear();
    }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_width;
        case PdmHeight:
            return m_height;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        case PdmWidthMM:
            // Pixels to millimetres at 96 dpi, 25.4 / 96 in whole numbers: 960 pixels give 254 mm,
            // and 200 give 52, rounded down.
            return m_width * 254 / 960;
        case PdmHeightMM:
            return m_height * 254 / 960;
        }
        return 0;
    }

private:
    int m_width;
    int m_height;
    // Mutable because paintEngine() is const yet has to hand out an engine that painting changes.
    mutable RecordingPaintEngine m_engine;
};

} // namespace support
