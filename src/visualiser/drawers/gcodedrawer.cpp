#include "gcodedrawer.h"

#include "gcode/gcodemodel.h"
#include "gcode/vector3dmath.h"
#include "gui/guihelpers.h"
#include "visualiser/scene/sceneview.h"

#include <QDebug>
#include <QImage>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QTimer>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr int recolourIntervalMs = 100;
constexpr double defaultPointSize = 6.0;
constexpr int maxBatchSegments = GcodeDrawer::MaxBatchSegments;

// Vertices first .. first + count - 1 of the bound arrays, or of the bound
// index list, as lines in batches; returns the vertices drawn.
int drawLineBatches(QOpenGLFunctions *gl, int first, int count, bool indexed)
{
    constexpr int batchVertices = 2 * maxBatchSegments;
    for (int done = 0; done < count; done += batchVertices) {
        const int batch = std::min(batchVertices, count - done);
        if (indexed) {
            gl->glDrawElements(GL_LINES, batch, GL_UNSIGNED_INT,
                reinterpret_cast<const void *>(quintptr(first + done) * sizeof(GLuint)));
        } else {
            gl->glDrawArrays(GL_LINES, first + done, batch);
        }
        if (done + batch < count)
            gl->glFlush();
    }
    return std::max(count, 0);
}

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

// A feed segment's vertex in the GL buffer: a line of plain colour needs
// only its position and its colour, so it takes 16 bytes where a whole vertex
// takes 40; the shaders get the rest as constants.
struct PathVertex
{
    float x, y, z;
    quint8 rgba[4];
};
static_assert(sizeof(PathVertex) == 16, "path vertices are 16 bytes");

void packColor(quint8 (&rgba)[4], const QVector3D &color)
{
    rgba[0] = quint8(qRound(color.x() * 255));
    rgba[1] = quint8(qRound(color.y() * 255));
    rgba[2] = quint8(qRound(color.z() * 255));
    rgba[3] = 255;
}

bool samePosition(const QVector3D &a, const QVector3D &b)
{
    return a.x() == b.x() && a.y() == b.y() && a.z() == b.z();
}

// Feed segments that join, each starting exactly where the last one ended,
// share that vertex: they lie in the buffer as one strip, whose vertex after
// the first carries the colour of the segment it ends (drawn flat, the last
// vertex of a line gives its colour). A strip is cut at a batch's size.
struct StripJoiner
{
    bool enabled = false;
    QVector3D lastEnd;
    int stripVertices = 0;

    // Whether the segment continues the last strip; takes it in.
    bool take(const QVector3D &start, const QVector3D &end)
    {
        const bool joins = enabled && stripVertices > 0 && stripVertices <= maxBatchSegments
            && samePosition(start, lastEnd);
        stripVertices = joins ? stripVertices + 1 : 2;
        lastEnd = end;
        return joins;
    }
};

// What a segment of the last build is, one byte each.
enum SegmentBits : quint8 {
    // The next segment starts where this one ends and is of its kind.
    JoinsNext = 1,
    Rapid = 2,
};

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
    ~GcodeDrawerImpl()
    {
        for (ThinIndex &index : thinIndexes) {
            if (index.buffer->isCreated())
                index.buffer->destroy();
        }
    }

    void setColor(Slot slot, const QColor &color)
    {
        store(colors[slot], color);
        colorVectors[slot] = colorToVector3D(color);
    }
    template <class T> void store(T &member, const T &value)
    {
        if (member == value)
            return;
        member = value;
        lookChanged = true;
    }

    Shade shade(
        const GeometryLineState &state, const Vector3D &start, const LineFlags *flags) const;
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
    bool prepareCompactVectors();
    template <class Writer> void buildVectors(Writer &writer);
    bool updateVectors();
    void writeColor(void *mapped, int vertex, const QVector3D &color, bool &listsChanged);
    int drawCompact(QOpenGLShaderProgram *program);
    int drawStrips(QOpenGLFunctions *gl, int firstStrip, int stripCount);
    bool resolveStripFunctions();
    bool prepareRaster();
    bool updateRaster();
    void plotLine(int i);
    double rasterScaleFor(const QSize &size);
    void finishBuild()
    {
        vertexDataReady = true;
        lookChanged = false;
        pending.clear();
        for (ThinIndex &index : thinIndexes)
            index.factor = 0;
    }
    void deleteDrawer() { delete q; }
    struct ThinIndex;
    // The index list of the thinned frame for the factor, bound; null when
    // none can be made.
    ThinIndex *bindThinIndex(int factor);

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
    // Runs only while lines are queued.
    QTimer *recolourTimer = nullptr;
    bool vertexDataReady = false;
    // A setter changed the look since the last build.
    bool lookChanged = false;
    // Per segment of the last vector build, in order: SegmentBits.
    std::vector<quint8> segments;
    // How the GL buffer holds the last vector build when compact: the feeds
    // as PathVertex from byte 0 (feedRoom vertices of room, feedVertices
    // used), then the rapids and the markers as whole vertices. A vertex
    // index below feedRoom is a feed's, the others count on from feedRoom
    // into the rapids. Not compact, the buffer or the lists hold whole
    // vertices in order.
    QVarLengthArray<VertexData, 2> markers;
    bool compact = false;
    int feedRoom = 0;
    int feedVertices = 0;
    int feedSegments = 0;
    // Compact with joined feeds as strips, where the context shades lines
    // flat: each strip's first vertex and vertex count, in buffer order.
    // Else the feeds lie as two vertices each.
    bool strips = false;
    std::vector<GLint> stripFirsts;
    std::vector<GLsizei> stripCounts;
    using ShadeModel = void(QOPENGLF_APIENTRYP)(GLenum);
    using MultiDrawArrays
        = void(QOPENGLF_APIENTRYP)(GLenum, const GLint *, const GLsizei *, GLsizei);
    ShadeModel shadeModel = nullptr;
    MultiDrawArrays multiDrawArrays = nullptr;
    int rapidVertices = 0;
    int markerCount = 0;
    // The thinned frames' index lists of the last build, one per factor
    // drawn: a budget that wavers between two factors builds each once.
    // Factor 0 is a list free for another.
    struct ThinIndex
    {
        int factor = 0;
        int count = 0;
        std::unique_ptr<QOpenGLBuffer> buffer
            = std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::IndexBuffer);
    };
    std::vector<ThinIndex> thinIndexes;
};

GcodeDrawer::GcodeDrawerImpl::Shade GcodeDrawer::GcodeDrawerImpl::shade(
    const GeometryLineState &state, const Vector3D &start, const LineFlags *flags) const
{
    if (flags && flags->isExecuted())
        return { Drawn, 0 };
    if (flags && flags->isDrawn())
        return { Highlight, 0 };
    if (state.isRapid())
        return { Normal, 0 };
    if (zMovementColored && state.isZOnly())
        return { ZMovement, 0 };
    if (grayscaleSegments && (grayscaleCode == SpindleSpeed || grayscaleCode == StartZ)) {
        const float value = grayscaleCode == SpindleSpeed ? state.spindleSpeed() : start[2];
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
    const GeometryLines &lines = geometry->lines();
    return shade(lines.state(i), lines.start(i), i < flags.count() ? flags.at(i) : nullptr);
}

namespace {

// Whole vertices in order, each segment's two where the last one ended: the
// lists, or a buffer that cannot take the compact layout.
struct ListWriter
{
    VertexData *out;
    int written = 0;

    int add(const VertexData &start, const VertexData &end, bool)
    {
        const int vertex = written;
        out[written++] = start;
        out[written++] = end;
        return vertex;
    }
};

// Counts what the compact layout of a build takes, writing nothing.
struct CountingWriter
{
    StripJoiner joiner;
    qint64 feedVertices = 0;
    qint64 rapidVertices = 0;

    int add(const VertexData &start, const VertexData &end, bool rapid)
    {
        if (rapid)
            rapidVertices += 2;
        else
            feedVertices += joiner.take(start.position, end.position) ? 1 : 2;
        return -1;
    }
};

// The compact layout: feeds as PathVertex from the start of the buffer,
// rapids as whole vertices after the feeds' room. A feed's vertex index is
// that of its start.
struct CompactWriter
{
    PathVertex *feeds;
    VertexData *rapids;
    int feedRoom;
    StripJoiner joiner;
    std::vector<GLint> *stripFirsts;
    std::vector<GLsizei> *stripCounts;
    int feedVertices = 0;
    int feedSegments = 0;
    int rapidVertices = 0;

    static PathVertex compact(const VertexData &vertex)
    {
        PathVertex result { vertex.position.x(), vertex.position.y(), vertex.position.z(), {} };
        packColor(result.rgba, vertex.color);
        return result;
    }
    int add(const VertexData &start, const VertexData &end, bool rapid)
    {
        if (rapid) {
            const int vertex = feedRoom + rapidVertices;
            rapids[rapidVertices++] = start;
            rapids[rapidVertices++] = end;
            return vertex;
        }
        ++feedSegments;
        if (joiner.take(start.position, end.position)) {
            feeds[feedVertices++] = compact(end);
            ++stripCounts->back();
            return feedVertices - 2;
        }
        if (joiner.enabled) {
            stripFirsts->push_back(feedVertices);
            stripCounts->push_back(2);
        }
        const int vertex = feedVertices;
        feeds[feedVertices++] = compact(start);
        feeds[feedVertices++] = compact(end);
        return vertex;
    }
};

} // namespace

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
    compact = false;
    strips = false;

    // Two vertices a line at most, and the two markers.
    const qint64 room = 2 * qint64(count) + 2;
    if (room * qint64(sizeof(VertexData)) > std::numeric_limits<int>::max()) {
        qWarning() << "Tool path too large to draw:" << count << "lines";
        finishBuild();
        return true;
    }
    if (prepareCompactVectors())
        return false;
    // Without a GL buffer, or when the driver lost its data: through the
    // lists, which the upload frees.
    q->lines.resize(int(room) - 2);
    ListWriter writer { q->lines.data() };
    buildVectors(writer);
    q->lines.resize(writer.written);
    q->points = QVector<VertexData>(markers.cbegin(), markers.cend());
    finishBuild();
    return true;
}

bool GcodeDrawer::GcodeDrawerImpl::prepareCompactVectors()
{
    // The buffer is allocated at its exact size: a pass that counts first.
    const bool joined = resolveStripFunctions();
    CountingWriter counter;
    counter.joiner.enabled = joined;
    buildVectors(counter);
    const qint64 room = counter.feedVertices;
    const qint64 wholeVertices = counter.rapidVertices + markers.size();
    const qint64 bytes
        = room * qint64(sizeof(PathVertex)) + wholeVertices * qint64(sizeof(VertexData));
    stripFirsts.clear();
    stripCounts.clear();
    auto *mapped = static_cast<uchar *>(q->allocateMappedBuffer(bytes));
    if (!mapped)
        return false;
    auto *rapids = reinterpret_cast<VertexData *>(mapped + room * qint64(sizeof(PathVertex)));
    CompactWriter writer { reinterpret_cast<PathVertex *>(mapped), rapids, int(room), {},
        &stripFirsts, &stripCounts };
    writer.joiner.enabled = joined;
    buildVectors(writer);
    std::copy(markers.cbegin(), markers.cend(), rapids + writer.rapidVertices);
    // Counted as lines of two vertices each, as the path is drawn.
    if (!q->commitMappedBuffer(
            mapped, 0, 2 * writer.feedSegments + writer.rapidVertices, markers.size())) {
        markers.clear();
        stripFirsts.clear();
        stripCounts.clear();
        return false;
    }
    stripFirsts.shrink_to_fit();
    stripCounts.shrink_to_fit();
    compact = true;
    strips = joined;
    feedRoom = int(room);
    feedSegments = writer.feedSegments;
    feedVertices = writer.feedVertices;
    rapidVertices = writer.rapidVertices;
    markerCount = markers.size();
    finishBuild();
    return true;
}

template <class Writer> void GcodeDrawer::GcodeDrawerImpl::buildVectors(Writer &writer)
{
    GeometryLines::Reader lines(geometry->lines());
    GeometryLineFlags &flags = geometry->lineFlags();
    const int count = geometry->lines().count();
    const int records = std::min(flags.count(), count);
    const auto setVertexIndex = [&flags, records](int i, int vertex) {
        if (i < records)
            flags.setVertexIndex(i, vertex);
    };
    const QVector3D pointData = q->pointData();
    bool startPending = true;
    markers.clear();
    segments.clear();
    QVector3D previousEnd;
    float previousType = -1;
    int i = 0;
    while (i < count) {
        lines.moveTo(i);
        const Vector3D &end = lines.end();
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
        const bool rapid = lines.state().isRapid();
        const Vector3D &lineStart = lines.start();
        if (rapid && !showG0Path) {
            setVertexIndex(i++, -1);
            continue;
        }

        // A run of short lines of one kind becomes one segment that shares
        // one vertex index.
        int j = i;
        if (simplify && i < count - 1) {
            const int kind = kindOf(lines.state());
            double length = double(v3::distance(end, lineStart));
            for (int k = j + 1; k < count; k = j + 1) {
                lines.moveTo(k);
                if (k < count - 1)
                    length += double(v3::distance(lines.end(), lines.start()));
                if (!(length < simplifyPrecision) || kindOf(lines.state()) != kind
                    || std::isnan(lines.end()[2]))
                    break;
                j = k;
            }
        }

        lines.moveTo(j);
        const QVector3D color
            = vectorOf(shade(lines.state(), lines.start(), j < records ? flags.at(j) : nullptr));
        const float type = rapid ? VertexData::Dash : VertexData::Line;
        const QVector3D start = toQVector3D(lineStart);
        const QVector3D data = rapid ? start : QVector3D();
        const QVector3D segmentEnd = toQVector3D(lines.end());
        if (!segments.empty() && type == previousType && start == previousEnd)
            segments.back() |= JoinsNext;
        segments.push_back(rapid ? Rapid : 0);
        previousEnd = segmentEnd;
        previousType = type;
        const int vertex = writer.add(VertexData { start, color, data, type },
            VertexData { segmentEnd, color, data, type }, rapid);
        for (int k = i; k <= j; ++k)
            setVertexIndex(k, vertex);
        if (j == count - 1) {
            markers.append(
                VertexData { segmentEnd, colorVectors[End], pointData, VertexData::Point });
        }
        i = j + 1;
    }
}

bool GcodeDrawer::GcodeDrawerImpl::updateVectors()
{
    const int count = geometry->lines().count();
    GeometryLineFlags &flags = geometry->lineFlags();
    const int records = std::min(flags.count(), count);
    // The lists hold the vertices only where no GL buffer took them.
    void *mapped = q->lines.isEmpty() ? q->mapBuffer() : nullptr;
    bool listsChanged = false;
    const SceneView *shownBy = q->view();
    int budget = shownBy && shownBy->vertexBudget() > 0 ? MaxBusyRecolouredLines
                                                        : std::numeric_limits<int>::max();
    QVector<Range> left;
    GeometryLines::Reader lines(geometry->lines());
    for (const Range &range : qAsConst(pending)) {
        const int first = std::max(range.first, 0);
        const int end = std::min(range.second, records);
        const int stop = end - first > budget ? first + budget : end;
        budget -= std::max(stop - first, 0);
        if (stop < end)
            left.append(Range(stop, range.second));
        for (int i = first; i < stop; ++i) {
            const LineFlags *record = flags.at(i);
            const int vertex = record->vertexIndex();
            if (vertex < 0)
                continue;
            lines.moveTo(i);
            const QVector3D color = vectorOf(shade(lines.state(), lines.start(), record));
            // A strip's vertex before the end is the end of the segment
            // before, and gives that one its colour.
            if (!(strips && vertex < feedRoom))
                writeColor(mapped, vertex, color, listsChanged);
            writeColor(mapped, vertex + 1, color, listsChanged);
        }
    }
    pending.swap(left);
    if (!pending.isEmpty())
        recolourTimer->start();
    if (mapped && !q->unmapBuffer(static_cast<VertexData *>(mapped))) {
        // The driver lost the buffer's contents: build them again.
        q->update();
        return false;
    }
    return listsChanged;
}

// One vertex's colour, where the last build put the vertex: the lists where
// no GL buffer took them, else the mapped buffer, or the buffer written
// bytewise when it cannot be mapped.
void GcodeDrawer::GcodeDrawerImpl::writeColor(
    void *mapped, int vertex, const QVector3D &color, bool &listsChanged)
{
    if (!q->lines.isEmpty()) {
        if (vertex < q->lines.size()) {
            q->lines[vertex].color = color;
            listsChanged = true;
        }
        return;
    }
    int offset = 0;
    if (compact && vertex < feedRoom) {
        if (vertex >= feedVertices)
            return;
        PathVertex compactVertex {};
        packColor(compactVertex.rgba, color);
        offset = vertex * int(sizeof(PathVertex)) + int(offsetof(PathVertex, rgba));
        if (mapped)
            std::memcpy(static_cast<uchar *>(mapped) + offset, compactVertex.rgba, 4);
        else
            q->writeBuffer(offset, compactVertex.rgba, 4);
        return;
    }
    if (compact) {
        if (vertex - feedRoom >= rapidVertices)
            return;
        offset = feedRoom * int(sizeof(PathVertex)) + (vertex - feedRoom) * int(sizeof(VertexData))
            + int(offsetof(VertexData, color));
    } else {
        if (vertex >= q->drawnLineCount())
            return;
        offset = vertex * int(sizeof(VertexData)) + int(offsetof(VertexData, color));
    }
    if (mapped)
        std::memcpy(static_cast<uchar *>(mapped) + offset, &color, sizeof(color));
    else
        q->writeBuffer(offset, &color, int(sizeof(color)));
}

GcodeDrawer::GcodeDrawerImpl::ThinIndex *GcodeDrawer::GcodeDrawerImpl::bindThinIndex(int factor)
{
    const auto with = [this](int wanted) {
        return std::find_if(thinIndexes.begin(), thinIndexes.end(),
            [wanted](const ThinIndex &index) { return index.factor == wanted; });
    };
    auto index = with(factor);
    if (index != thinIndexes.end())
        return index->buffer->bind() ? &*index : nullptr;
    index = with(0);
    if (index == thinIndexes.end()) {
        thinIndexes.emplace_back();
        index = thinIndexes.end() - 1;
    }
    if ((!index->buffer->isCreated() && !index->buffer->create()) || !index->buffer->bind())
        return nullptr;
    std::vector<GLuint> indexes;
    if (strips) {
        // Every factor segments of a strip as one, from vertex to vertex.
        indexes.reserve(size_t(2 * (feedSegments / factor + stripFirsts.size())));
        for (size_t strip = 0; strip < stripFirsts.size(); ++strip) {
            const int first = stripFirsts[strip];
            const int last = first + stripCounts[strip] - 1;
            for (int from = first; from < last; from += factor) {
                indexes.push_back(GLuint(from));
                indexes.push_back(GLuint(std::min(from + factor, last)));
            }
        }
    } else {
        // The feeds are numbered among themselves: the rapids lie elsewhere.
        const QVector<Range> runs = q->thinnedSegments(factor);
        indexes.reserve(size_t(2 * runs.size()));
        int feed = 0;
        for (const Range &run : runs) {
            if (segments[size_t(run.first)] & Rapid)
                continue;
            indexes.push_back(GLuint(2 * feed));
            feed += run.second - run.first;
            indexes.push_back(GLuint(2 * feed - 1));
        }
    }
    index->buffer->allocate(indexes.data(), int(indexes.size() * sizeof(GLuint)));
    index->factor = factor;
    index->count = int(indexes.size());
    return &*index;
}

int GcodeDrawer::GcodeDrawerImpl::drawCompact(QOpenGLShaderProgram *program)
{
    QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
    QOpenGLBuffer *buffer = q->vertexBuffer();
    if (!buffer->bind())
        return 0;
    const int position = program->attributeLocation("a_position");
    const int color = program->attributeLocation("a_color");
    const int data = program->attributeLocation("a_data");
    const int type = program->attributeLocation("a_type");
    constexpr int stride = int(sizeof(PathVertex));
    // The feeds: position and colour from the buffer, plain lines.
    if (position >= 0)
        program->setAttributeBuffer(position, GL_FLOAT, 0, 3, stride);
    if (color >= 0) {
        program->setAttributeBuffer(
            color, GL_UNSIGNED_BYTE, int(offsetof(PathVertex, rgba)), 4, stride);
    }
    if (data >= 0) {
        program->disableAttributeArray(data);
        program->setAttributeValue(data, 0.0f, 0.0f, 0.0f);
    }
    if (type >= 0) {
        program->disableAttributeArray(type);
        program->setAttributeValue(type, float(VertexData::Line));
    }
    gl->glLineWidth(float(q->lineWidth()));

    int drawn = 0;
    SceneView *shownBy = q->view();
    const int factor = q->thinningFor(shownBy ? shownBy->vertexBudget() : -1);
    // A strip's segments take the colour of their last vertex.
    if (strips)
        shadeModel(GL_FLAT);
    ThinIndex *thin = factor > 1 ? bindThinIndex(factor) : nullptr;
    if (thin) {
        drawn += drawLineBatches(gl, 0, thin->count, true);
        thin->buffer->release();
        shownBy->noteThinned();
    } else if (strips) {
        drawn += drawStrips(gl, 0, int(stripFirsts.size()));
    } else if (feedVertices > 0) {
        drawn += drawLineBatches(gl, 0, feedVertices, false);
    }
    if (strips)
        shadeModel(GL_SMOOTH);

    // The rapids and the markers: whole vertices after the feeds' room.
    ShaderDrawable::bindAttributes(program, feedRoom * stride);
    drawLineBatches(gl, 0, rapidVertices, false);
    if (markerCount > 0)
        gl->glDrawArrays(GL_POINTS, rapidVertices, markerCount);
    drawn += rapidVertices + markerCount;
    // As every other draw of this buffer expects it.
    ShaderDrawable::bindAttributes(program);
    buffer->release();
    return drawn;
}

int GcodeDrawer::GcodeDrawerImpl::drawStrips(QOpenGLFunctions *gl, int firstStrip, int stripCount)
{
    // In batches of whole strips, each at most a batch long.
    int drawnSegments = 0;
    int batchStart = firstStrip;
    int batchSegments = 0;
    const int end = firstStrip + stripCount;
    for (int strip = firstStrip; strip <= end; ++strip) {
        const int segments = strip < end ? stripCounts[size_t(strip)] - 1 : 0;
        if (strip == end || batchSegments + segments > maxBatchSegments) {
            if (strip > batchStart) {
                multiDrawArrays(GL_LINE_STRIP, stripFirsts.data() + batchStart,
                    stripCounts.data() + batchStart, strip - batchStart);
                if (strip < end)
                    gl->glFlush();
            }
            batchStart = strip;
            batchSegments = 0;
        }
        batchSegments += segments;
        drawnSegments += segments;
    }
    // Counted as lines of two vertices each, as the budget counts them.
    return 2 * drawnSegments;
}

bool GcodeDrawer::GcodeDrawerImpl::resolveStripFunctions()
{
    // Flat lines need the compatibility context's shading model.
    QOpenGLContext *context = QOpenGLContext::currentContext();
    shadeModel = nullptr;
    multiDrawArrays = nullptr;
    if (!context || context->isOpenGLES()
        || context->format().profile() == QSurfaceFormat::CoreProfile)
        return false;
    shadeModel = reinterpret_cast<ShadeModel>(context->getProcAddress("glShadeModel"));
    multiDrawArrays
        = reinterpret_cast<MultiDrawArrays>(context->getProcAddress("glMultiDrawArrays"));
    return shadeModel && multiDrawArrays;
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
    const Vector3D &end = geometry->lines().end(i);
    if (std::isnan(v3::length(end)))
        return;
    setPixel(rasterImage, colorOf(shadeAt(i)).rgb(),
        (double(end[0]) - rasterLower[0]) / rasterScale,
        (double(end[1]) - rasterLower[1]) / rasterScale);
}

bool GcodeDrawer::GcodeDrawerImpl::prepareRaster()
{
    qDebug() << "preparing raster" << q;
    compact = false;
    segments.clear();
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
    // The first queued line starts it.
    d->recolourTimer = new QTimer(this);
    d->recolourTimer->setSingleShot(true);
    d->recolourTimer->setInterval(recolourIntervalMs);
    connect(d->recolourTimer, &QTimer::timeout, this, [this] {
        // Marks dirty without dropping the queued ranges, unlike update().
        if (!d->pending.isEmpty())
            ShaderDrawable::update();
    });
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
    if (!d->recolourTimer->isActive())
        d->recolourTimer->start();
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

void GcodeDrawer::setDrawMode(const int &mode) { d->store(d->drawMode, mode); }

void GcodeDrawer::setShowG0Path(bool show) { d->store(d->showG0Path, show); }

bool GcodeDrawer::simplify() const { return d->simplify; }

void GcodeDrawer::setSimplify(bool simplify) { d->store(d->simplify, simplify); }

double GcodeDrawer::simplifyPrecision() const { return d->simplifyPrecision; }

void GcodeDrawer::setSimplifyPrecision(double precision)
{
    d->store(d->simplifyPrecision, precision);
}

bool GcodeDrawer::grayscaleSegments() const { return d->grayscaleSegments; }

void GcodeDrawer::setGrayscaleSegments(bool grayscale)
{
    d->store(d->grayscaleSegments, grayscale);
}

int GcodeDrawer::grayscaleCode() const { return d->grayscaleCode; }

void GcodeDrawer::setGrayscaleCode(const int &code) { d->store(d->grayscaleCode, code); }

int GcodeDrawer::grayscaleMin() const { return d->grayscaleMin; }

void GcodeDrawer::setGrayscaleMin(int min) { d->store(d->grayscaleMin, min); }

int GcodeDrawer::grayscaleMax() const { return d->grayscaleMax; }

void GcodeDrawer::setGrayscaleMax(int max) { d->store(d->grayscaleMax, max); }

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

void GcodeDrawer::setZMovementColored(bool colored) { d->store(d->zMovementColored, colored); }

void GcodeDrawer::updateIfChanged()
{
    if (d->lookChanged || !d->vertexDataReady)
        update();
}

const QImage &GcodeDrawer::rasterImage() const { return d->rasterImage; }

QVector<GcodeDrawer::Range> GcodeDrawer::thinnedSegments(int factor) const
{
    // Each run of joined segments, cut every factor segments, becomes one.
    QVector<Range> runs;
    const std::vector<quint8> &segments = d->segments;
    const int count = int(segments.size());
    runs.reserve(count / std::max(factor, 1) + 1);
    for (int s = 0; s < count; ++s) {
        const int runStart = s;
        while (s - runStart + 1 < factor && s + 1 < count && (segments[size_t(s)] & JoinsNext))
            ++s;
        runs.append(Range(runStart, s + 1));
    }
    return runs;
}

int GcodeDrawer::thinningFor(int vertexBudget) const
{
    const int vertices = 2 * int(d->segments.size());
    if (vertexBudget <= 0 || vertices <= vertexBudget || d->drawMode != Vectors)
        return 1;
    // Powers of two, so that a budget that wavers does not rebuild the list.
    int factor = 2;
    while (qint64(vertices) > qint64(vertexBudget) * factor)
        factor *= 2;
    return factor;
}

QColor GcodeDrawer::segmentColor(int i) const { return d->colorOf(d->shadeAt(i)); }

QVector3D GcodeDrawer::segmentColorVector(int i) const { return d->vectorOf(d->shadeAt(i)); }

int GcodeDrawer::segmentKind(int i) const { return kindOf(d->geometry->lines().state(i)); }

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

int GcodeDrawer::drawVertices(QOpenGLShaderProgram *program)
{
    if (d->compact && d->drawMode == Vectors)
        return d->drawCompact(program);
    return ShaderDrawable::drawVertices(program);
}
