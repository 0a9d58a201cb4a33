#pragma once

#include "visualiser/scene/shaderdrawable.h"

#include <QColor>
#include <QPair>
#include <QVector>

#include <memory>

class GCodeGeometry;

// The tool path of one program: one GL segment per geometry line (or per run
// of merged short lines), rapids dashed, a marker at the start and the end;
// or, in raster mode, one pixel per segment end on a textured rectangle.
// Progress recolours the queued lines in place, at most every 100 ms, instead
// of rebuilding. The vertices are built straight into the GL buffer and kept
// nowhere else, the feed segments as vertices of position and colour alone
// (16 bytes), the rapids, whose dashes need more, and the markers as whole
// vertices after them. Where the context can draw lines flat, feed segments
// that join share their vertex: strips whose vertices give the colour of the
// segment they end. A frame that may draw fewer vertices than the path has
// draws the feeds thinned: runs of joined segments as single segments between
// vertices of the buffer, through an index list, so they keep their colours.
class GcodeDrawer : public ShaderDrawable
{
    Q_OBJECT
public:
    enum DrawMode { Vectors = 0, Raster = 1 };
    enum GrayscaleCode { SpindleSpeed = 0, StartZ = 1 };
    // Larger images are not made: the rectangle's outline stands for them.
    static constexpr int MaxRasterSide = 8192;
    // The path is drawn in calls of at most this many segments, each handed
    // to the driver on its own: a software driver bins a whole call's
    // primitives before it rasterizes them, which for a long path costs more
    // memory than the vertices themselves.
    static constexpr int MaxBatchSegments = 1 << 15;
    // The most lines a busy frame (a job streaming, the camera moving)
    // recolours: the marks a run changes at once would hold that frame, and
    // the link's replies with it. The rest follow in the next frames.
    static constexpr int MaxBusyRecolouredLines = 1 << 12;

    // First geometry line, one past the last.
    using Range = QPair<int, int>;

    explicit GcodeDrawer(QObject *parent = nullptr);
    ~GcodeDrawer() override;

    GCodeGeometry *geometry() const;
    // Null draws the drawer's own empty geometry. The drawer deletes itself
    // when a geometry given here is destroyed or its lines or records are
    // cleared.
    void setGeometry(GCodeGeometry *geometry);

    // Queues lines first .. end - 1 for recolouring; ignored until the next
    // build after update().
    void markChanged(int first, int end);
    // Sorted; no two touch.
    const QVector<Range> &pendingRanges() const;
    bool isVertexDataReady() const;

    // Plain stores: the owner calls update(), or updateIfChanged(), when a
    // rebuild is wanted.
    void setDrawMode(const int &mode);
    void setShowG0Path(bool show);
    bool simplify() const;
    void setSimplify(bool simplify);
    double simplifyPrecision() const;
    void setSimplifyPrecision(double precision);
    bool grayscaleSegments() const;
    void setGrayscaleSegments(bool grayscale);
    int grayscaleCode() const;
    void setGrayscaleCode(const int &code);
    int grayscaleMin() const;
    void setGrayscaleMin(int min);
    int grayscaleMax() const;
    void setGrayscaleMax(int max);
    QColor colorNormal() const;
    void setColorNormal(const QColor &color);
    QColor colorDrawn() const;
    void setColorDrawn(const QColor &color);
    QColor colorHighlight() const;
    void setColorHighlight(const QColor &color);
    void setColorZMovement(const QColor &color);
    QColor colorStart() const;
    void setColorStart(const QColor &color);
    QColor colorEnd() const;
    void setColorEnd(const QColor &color);
    void setZMovementColored(bool colored);
    // Rebuilds at the next draw when a setter above changed what the path
    // looks like since the last build.
    void updateIfChanged();

    // The raster of the last raster build; null when none was made.
    const QImage &rasterImage() const;
    // How many segments a frame that may draw this many vertices joins into
    // one: 1 for none, else a power of two.
    int thinningFor(int vertexBudget) const;
    // The segments of the last vector build (first, one past the last) that
    // a thinned frame draws as one each: runs of segments that join end to
    // start and are of one kind, cut every factor segments.
    QVector<Range> thinnedSegments(int factor) const;

    QColor segmentColor(int i) const;
    QVector3D segmentColorVector(int i) const;
    // 1 for a rapid, plus 2 for a move of Z alone.
    int segmentKind(int i) const;
    // Writes the pixel at the truncated coordinates; NaN coordinates are
    // logged and, like pixels outside the image, skipped.
    static void setPixel(QImage &image, QRgb rgb, double x, double y);

    // The geometry's bounds.
    Bounds localBounds() override;
    // Drops the queued ranges: the next draw rebuilds everything.
    void update() override;
    bool updateData() override;

protected:
    // The raster's size in pixels: the geometry's image size.
    virtual QSize rasterSize();
    int drawVertices(QOpenGLShaderProgram *program) override;

private:
    class GcodeDrawerImpl;
    std::unique_ptr<GcodeDrawerImpl> d;
};
