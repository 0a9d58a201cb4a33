#include "gcodedrawer.h"

#include "gcode/gcodemodel.h"
#include "gcode/vector3dmath.h"
#include "gui/guihelpers.h"

#include <QDebug>
#include <QImage>
#include <QTimer>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int recolourIntervalMs = 100;
constexpr double defaultPointSize = 6.0;

QVector3D toQVector3D(const Vector3D &v) { return QVector3D(v[0], v[1], v[2]); }

int kindOf(const GeometryLineState &state)
{
    return (state.isRapid() ? 1 : 0) + (state.isZOnly() ? 2 : 0);
}

// The same as colorToVector3D of QColor::fromHsl(0, 0, level), which is
// level / 255 in each channel, without building the colour per line.
QVector3D greyVector(int level)
{
    const float value = float(level / 255.0);
    return QVector3D(value, value, value);
}

} // namespace

class GcodeDrawer::GcodeDrawerImpl
{
public:
    enum Slot { Normal, Drawn, Highlight, ZMovement, Start, End, SlotCount };
    static constexpr int Grey = -1;

    // How one segment is coloured: a slot, or a grey level.
    struct Shade
    {
        int slot;
        int grey;
    };

    explicit GcodeDrawerImpl(GcodeDrawer *drawer)
        : q(drawer)
    { }

    void setColor(Slot slot, const QColor &color)
    {
        colors[slot] = color;
        colorVectors[slot] = colorToVector3D(color);
    }

    Shade shade(const LineSegment &line, const LineFlags *flags) const;
    int greyLevel(double value) const;
    QColor colorOf(Shade shade) const
    {
        return shade.slot == Grey ? QColor::fromHsl(0, 0, shade.grey, 255) : colors[shade.slot];
    }
    QVector3D vectorOf(Shade shade) const
    {
        return shade.slot == Grey ? greyVector(shade.grey) : colorVectors[shade.slot];
    }
    Shade shadeAt(int i) const;

    bool prepareVectors();
    int buildVectors(VertexData *out, QVarLengthArray<VertexData, 2> &markers);
    bool updateVectors();
    bool prepareRaster();
    bool updateRaster();
    void plotLine(int i);
    double rasterScaleFor(const QSize &size);
    void finishBuild()
    {
        vertexDataReady = true;
        pending.clear();
    }
    void deleteDrawer() { delete q; }

    GcodeDrawer *q;
    GCodeGeometry ownGeometry;
    GCodeGeometry *geometry = &ownGeometry;
    int drawMode = Vectors;
    bool showG0Path = true;
    bool simplify = false;
    double simplifyPrecision = 0.0;
    bool grayscaleSegments = false;
    int grayscaleCode = SpindleSpeed;
    int grayscaleMin = 0;
    int grayscaleMax = 255;
    QColor colors[SlotCount];
    QVector3D colorVectors[SlotCount];
    bool zMovementColored = true;
    QImage rasterImage;
    Vector3D rasterLower;
    double rasterScale = 1.0;
    QVector<Range> pending;
    bool vertexDataReady = false;
};

GcodeDrawer::GcodeDrawerImpl::Shade GcodeDrawer::GcodeDrawerImpl::shade(
    const LineSegment &line, const LineFlags *flags) const
{
    if (flags && flags->isExecuted())
        return { Drawn, 0 };
    if (flags && flags->isDrawn())
        return { Highlight, 0 };
    const GeometryLineState &state = line.state();
    if (state.isRapid())
        return { Normal, 0 };
    if (zMovementColored && state.isZOnly())
        return { ZMovement, 0 };
    if (grayscaleSegments && (grayscaleCode == SpindleSpeed || grayscaleCode == StartZ)) {
        const float value = grayscaleCode == SpindleSpeed ? state.spindleSpeed() : line.start()[2];
        return { Grey, greyLevel(double(value)) };
    }
    return { Normal, 0 };
}

int GcodeDrawer::GcodeDrawerImpl::greyLevel(double value) const
{
    // An empty range gives no shading at all; in double, so that no pair of
    // ints overflows and no infinity or NaN reaches an int.
    const double range = double(grayscaleMax) - double(grayscaleMin);
    if (range == 0)
        return 0;
    const double level = 255.0 - 255.0 / range * value;
    if (std::isnan(level))
        return 0;
    return int(std::clamp(level, 0.0, 255.0));
}

GcodeDrawer::GcodeDrawerImpl::Shade GcodeDrawer::GcodeDrawerImpl::shadeAt(int i) const
{
    GeometryLineFlags &flags = geometry->lineFlags();
    return shade(*geometry->lines().at(i), i < flags.count() ? flags.at(i) : nullptr);
}

bool GcodeDrawer::GcodeDrawerImpl::prepareVectors()
{
    const int count = geometry->lines().count();
    qDebug() << "preparing vectors" << q;
    qDebug() << "lines count" << count;
    q->lines.clear();
    q->points.clear();
    q->triangles.clear();
    q->removeTexture();
    rasterImage = QImage();

    // Two vertices a line at most, and the two markers.
    const qint64 room = 2 * qint64(count) + 2;
    if (room * qint64(sizeof(VertexData)) > std::numeric_limits<int>::max()) {
        qWarning() << "Tool path too large to draw:" << count << "lines";
        finishBuild();
        return true;
    }
    QVarLengthArray<VertexData, 2> markers;
    if (VertexData *mapped = q->allocateMappedBuffer(int(room))) {
        const int written = buildVectors(mapped, markers);
        std::copy(markers.cbegin(), markers.cend(), mapped + written);
        if (q->commitMappedBuffer(mapped, 0, written, markers.size())) {
            finishBuild();
            return false;
        }
        markers.clear();
    }
    // Without a GL buffer, or when the driver lost its data: through the
    // lists, which the upload frees.
    q->lines.resize(int(room) - 2);
    q->lines.resize(buildVectors(q->lines.data(), markers));
    q->points = QVector<VertexData>(markers.cbegin(), markers.cend());
    finishBuild();
    return true;
}

int GcodeDrawer::GcodeDrawerImpl::buildVectors(
    VertexData *out, QVarLengthArray<VertexData, 2> &markers)
{
    const sequential_storage<LineSegment *> &index = geometry->lines().index();
    GeometryLineFlags &flags = geometry->lineFlags();
    const int count = index.count();
    const int records = std::min(flags.count(), count);
    const auto setVertexIndex = [&flags, records](int i, int vertex) {
        if (i < records)
            flags.setVertexIndex(i, vertex);
    };
    const QVector3D pointData = q->pointData();
    int written = 0;
    bool startPending = true;
    int i = 0;
    while (i < count) {
        const LineSegment &line = *index[i];
        const Vector3D &end = line.end();
        // A line that never drew keeps -1, so that it is never recoloured.
        if (std::isnan(end[2])) {
            setVertexIndex(i++, -1);
            continue;
        }
        if (startPending) {
            setVertexIndex(i++, -1);
            if (std::isnan(end[0]) || std::isnan(end[1]))
                continue;
            markers.append(
                VertexData { toQVector3D(end), colorVectors[Start], pointData, VertexData::Point });
            startPending = false;
            continue;
        }
        const bool rapid = line.state().isRapid();
        if (rapid && !showG0Path) {
            setVertexIndex(i++, -1);
            continue;
        }

        // A run of short lines of one kind becomes one segment that shares
        // one vertex index.
        int j = i;
        setVertexIndex(i, written);
        if (simplify && i < count - 1) {
            const int kind = kindOf(line.state());
            double length = double(v3::distance(end, line.start()));
            for (int k = j + 1; k < count; k = j + 1) {
                const LineSegment &next = *index[k];
                if (k < count - 1)
                    length += double(v3::distance(next.end(), next.start()));
                if (!(length < simplifyPrecision) || kindOf(next.state()) != kind
                    || std::isnan(next.end()[2]))
                    break;
                j = k;
                setVertexIndex(j, written);
            }
        }

        const LineSegment &last = *index[j];
        const QVector3D color = vectorOf(shade(last, j < records ? flags.at(j) : nullptr));
        const float type = rapid ? VertexData::Dash : VertexData::Line;
        const QVector3D start = toQVector3D(line.start());
        const QVector3D data = rapid ? start : QVector3D();
        out[written++] = VertexData { start, color, data, type };
        out[written++] = VertexData { toQVector3D(last.end()), color, data, type };
        if (j == count - 1) {
            markers.append(VertexData {
                toQVector3D(last.end()), colorVectors[End], pointData, VertexData::Point });
        }
        i = j + 1;
    }
    return written;
}

bool GcodeDrawer::GcodeDrawerImpl::updateVectors()
{
    const int count = geometry->lines().count();
    GeometryLineFlags &flags = geometry->lineFlags();
    const int records = std::min(flags.count(), count);
    VertexData *mapped = q->mapBuffer();
    // The lists hold the vertices only where no GL buffer took them.
    const bool inLists = !mapped && !q->lines.isEmpty();
    const int available = inLists ? q->lines.size() : q->drawnLineCount();
    bool listsChanged = false;
    for (const Range &range : qAsConst(pending)) {
        const int end = std::min(range.second, records);
        for (int i = std::max(range.first, 0); i < end; ++i) {
            const LineFlags *record = flags.at(i);
            const int vertex = record->vertexIndex();
            if (vertex < 0 || vertex + 1 >= available)
                continue;
            const QVector3D color = vectorOf(shade(*geometry->lines().at(i), record));
            if (mapped) {
                mapped[vertex].color = color;
                mapped[vertex + 1].color = color;
            } else if (inLists) {
                q->lines[vertex].color = color;
                q->lines[vertex + 1].color = color;
                listsChanged = true;
            } else {
                constexpr int stride = int(sizeof(VertexData));
                constexpr int colorOffset = int(offsetof(VertexData, color));
                q->writeBuffer(vertex * stride + colorOffset, &color, int(sizeof(color)));
                q->writeBuffer((vertex + 1) * stride + colorOffset, &color, int(sizeof(color)));
            }
        }
    }
    pending.clear();
    if (mapped && !q->unmapBuffer(mapped)) {
        // The driver lost the buffer's contents: build them again.
        q->update();
        return false;
    }
    return listsChanged;
}

double GcodeDrawer::GcodeDrawerImpl::rasterScaleFor(const QSize &size)
{
    const double shortest = geometry->minLineLength();
    const Vector3D extent = geometry->info().bounds().size();
    const double width = std::trunc(double(extent[0]) / shortest + 1);
    const double height = std::trunc(double(extent[1]) / shortest + 1);
    if (width <= size.width() && height <= size.height())
        return shortest;
    // A raster smaller than one cell per shortest line: the extent is spread
    // over the cells it has.
    return std::max(double(extent[0]) / std::max(1, size.width() - 1),
        double(extent[1]) / std::max(1, size.height() - 1));
}

void GcodeDrawer::GcodeDrawerImpl::plotLine(int i)
{
    const Vector3D &end = geometry->lines().at(i)->end();
    if (std::isnan(v3::length(end)))
        return;
    setPixel(rasterImage, colorOf(shadeAt(i)).rgb(),
        (double(end[0]) - rasterLower[0]) / rasterScale,
        (double(end[1]) - rasterLower[1]) / rasterScale);
}

bool GcodeDrawer::GcodeDrawerImpl::prepareRaster()
{
    qDebug() << "preparing raster" << q;
    const QSize size = q->rasterSize();
    rasterScale = rasterScaleFor(size);
    rasterLower = geometry->info().bounds().lower();
    qDebug() << "image info" << size << rasterScale;
    rasterImage = QImage();
    if (size.width() <= MaxRasterSide && size.height() <= MaxRasterSide) {
        rasterImage = QImage(size, QImage::Format_RGB888);
        if (!rasterImage.isNull()) {
            rasterImage.fill(Qt::white);
            const int count = geometry->lines().count();
            qDebug() << "lines count" << count;
            for (int i = 0; i < count; ++i)
                plotLine(i);
        }
    }
    q->lines.clear();
    q->points.clear();
    q->triangles.clear();
    q->removeTexture();

    const Bounds box = q->bounds();
    const Vector3D &l = box.lower();
    const Vector3D &u = box.upper();
    const QVector3D red(1, 0, 0);
    const auto corner = [&](float x, float y, float s, float t) {
        return VertexData { QVector3D(x, y, l[2]), red, QVector3D(0, s, t), VertexData::Triangle };
    };
    QVector<VertexData> corners { corner(l[0], l[1], 0, 0), corner(u[0], u[1], 1, 1),
        corner(l[0], u[1], 0, 1), corner(l[0], l[1], 0, 0), corner(u[0], l[1], 1, 0),
        corner(u[0], u[1], 1, 1) };
    if (!rasterImage.isNull()) {
        q->setTexture(rasterImage);
        q->triangles = corners;
    } else {
        // The outline's diagonal and sides stand for an image too large.
        for (VertexData &vertex : corners)
            vertex.data = QVector3D();
        q->lines = corners;
    }
    finishBuild();
    return true;
}

bool GcodeDrawer::GcodeDrawerImpl::updateRaster()
{
    if (!rasterImage.isNull()) {
        const int count = geometry->lines().count();
        for (const Range &range : qAsConst(pending)) {
            const int end = std::min(range.second, count);
            for (int i = std::max(range.first, 0); i < end; ++i)
                plotLine(i);
        }
        q->updateTexture(rasterImage);
    }
    pending.clear();
    return false;
}

GcodeDrawer::GcodeDrawer(QObject *parent)
    : ShaderDrawable(parent)
    , d(std::make_unique<GcodeDrawerImpl>(this))
{
    setPointSize(defaultPointSize);
    // The GL buffer keeps the only copy of the vertices.
    setKeepsLists(false);
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] {
        // Marks dirty without dropping the queued ranges, unlike update().
        if (!d->pending.isEmpty())
            ShaderDrawable::update();
    });
    timer->start(recolourIntervalMs);
}

GcodeDrawer::~GcodeDrawer() = default;

GCodeGeometry *GcodeDrawer::geometry() const { return d->geometry; }

void GcodeDrawer::setGeometry(GCodeGeometry *geometry)
{
    GCodeGeometry *next = geometry ? geometry : &d->ownGeometry;
    if (next == d->geometry)
        return;
    GCodeGeometry *previous = d->geometry;
    if (previous != &d->ownGeometry) {
        disconnect(previous, nullptr, this, nullptr);
        disconnect(previous->lines().events(), nullptr, this, nullptr);
        disconnect(previous->lineFlags().events(), nullptr, this, nullptr);
    }
    d->geometry = next;
    if (next != &d->ownGeometry) {
        // Its lines go away or are rebuilt: nothing here would be valid.
        const auto deleteDrawer = [this] { d->deleteDrawer(); };
        connect(next, &QObject::destroyed, this, deleteDrawer);
        connect(next->lines().events(), &GeometryEvents::cleared, this, deleteDrawer);
        connect(next->lineFlags().events(), &GeometryEvents::cleared, this, deleteDrawer);
    }
    update();
}

void GcodeDrawer::markChanged(int first, int end)
{
    if (!d->vertexDataReady || end <= first)
        return;
    // The entries stay sorted; the new range absorbs every entry that it
    // overlaps or touches.
    Range added(first, end);
    QVector<Range> &pending = d->pending;
    auto from = std::lower_bound(pending.begin(), pending.end(), first,
        [](const Range &entry, int value) { return entry.second < value; });
    auto to = from;
    while (to != pending.end() && to->first <= added.second) {
        added.first = std::min(added.first, to->first);
        added.second = std::max(added.second, to->second);
        ++to;
    }
    if (from == to) {
        pending.insert(from, added);
        return;
    }
    *from = added;
    pending.erase(from + 1, to);
}

const QVector<GcodeDrawer::Range> &GcodeDrawer::pendingRanges() const { return d->pending; }

bool GcodeDrawer::isVertexDataReady() const { return d->vertexDataReady; }

void GcodeDrawer::setDrawMode(const int &mode) { d->drawMode = mode; }

void GcodeDrawer::setShowG0Path(bool show) { d->showG0Path = show; }

bool GcodeDrawer::simplify() const { return d->simplify; }

void GcodeDrawer::setSimplify(bool simplify) { d->simplify = simplify; }

double GcodeDrawer::simplifyPrecision() const { return d->simplifyPrecision; }

void GcodeDrawer::setSimplifyPrecision(double precision) { d->simplifyPrecision = precision; }

bool GcodeDrawer::grayscaleSegments() const { return d->grayscaleSegments; }

void GcodeDrawer::setGrayscaleSegments(bool grayscale) { d->grayscaleSegments = grayscale; }

int GcodeDrawer::grayscaleCode() const { return d->grayscaleCode; }

void GcodeDrawer::setGrayscaleCode(const int &code) { d->grayscaleCode = code; }

int GcodeDrawer::grayscaleMin() const { return d->grayscaleMin; }

void GcodeDrawer::setGrayscaleMin(int min) { d->grayscaleMin = min; }

int GcodeDrawer::grayscaleMax() const { return d->grayscaleMax; }

void GcodeDrawer::setGrayscaleMax(int max) { d->grayscaleMax = max; }

QColor GcodeDrawer::colorNormal() const { return d->colors[GcodeDrawerImpl::Normal]; }

void GcodeDrawer::setColorNormal(const QColor &color)
{
    d->setColor(GcodeDrawerImpl::Normal, color);
}

QColor GcodeDrawer::colorDrawn() const { return d->colors[GcodeDrawerImpl::Drawn]; }

void GcodeDrawer::setColorDrawn(const QColor &color) { d->setColor(GcodeDrawerImpl::Drawn, color); }

QColor GcodeDrawer::colorHighlight() const { return d->colors[GcodeDrawerImpl::Highlight]; }

void GcodeDrawer::setColorHighlight(const QColor &color)
{
    d->setColor(GcodeDrawerImpl::Highlight, color);
}

void GcodeDrawer::setColorZMovement(const QColor &color)
{
    d->setColor(GcodeDrawerImpl::ZMovement, color);
}

QColor GcodeDrawer::colorStart() const { return d->colors[GcodeDrawerImpl::Start]; }

void GcodeDrawer::setColorStart(const QColor &color) { d->setColor(GcodeDrawerImpl::Start, color); }

QColor GcodeDrawer::colorEnd() const { return d->colors[GcodeDrawerImpl::End]; }

void GcodeDrawer::setColorEnd(const QColor &color) { d->setColor(GcodeDrawerImpl::End, color); }

void GcodeDrawer::setZMovementColored(bool colored) { d->zMovementColored = colored; }

const QImage &GcodeDrawer::rasterImage() const { return d->rasterImage; }

QColor GcodeDrawer::segmentColor(int i) const { return d->colorOf(d->shadeAt(i)); }

QVector3D GcodeDrawer::segmentColorVector(int i) const { return d->vectorOf(d->shadeAt(i)); }

int GcodeDrawer::segmentKind(int i) const { return kindOf(d->geometry->lines().at(i)->state()); }

void GcodeDrawer::setPixel(QImage &image, QRgb rgb, double x, double y)
{
    if (std::isnan(x) || std::isnan(y)) {
        qDebug() << "Error updating pixel" << x << y;
        return;
    }
    if (image.format() != QImage::Format_RGB888)
        return;
    // Rounding at the upper bound may land one past the last pixel.
    const double column = std::trunc(x);
    const double row = std::trunc(y);
    if (column < 0 || row < 0 || column >= image.width() || row >= image.height())
        return;
    uchar *pixel = image.scanLine(int(row)) + 3 * int(column);
    pixel[0] = uchar(qRed(rgb));
    pixel[1] = uchar(qGreen(rgb));
    pixel[2] = uchar(qBlue(rgb));
}

Bounds GcodeDrawer::localBounds() { return d->geometry->info().bounds(); }

void GcodeDrawer::update()
{
    d->pending.clear();
    d->vertexDataReady = false;
    ShaderDrawable::update();
}

bool GcodeDrawer::updateData()
{
    const bool recolour = !d->pending.isEmpty() && d->vertexDataReady;
    switch (d->drawMode) {
    case Vectors:
        return recolour ? d->updateVectors() : d->prepareVectors();
    case Raster:
        return recolour ? d->updateRaster() : d->prepareRaster();
    default:
        return true;
    }
}

QSize GcodeDrawer::rasterSize() { return d->geometry->imageSize(); }
