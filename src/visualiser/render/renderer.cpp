#include "renderer.h"

#include "glwidgets.h"

#include "machine/octantview.h"
#include "util/fuzzycompare.h"
#include "util/postable.h"
#include "util/threadpriority.h"
#include "visualiser/scene/adrawable.h"
#include "visualiser/scene/sceneview.h"

#include <QDebug>
#include <QEasingCurve>
#include <QGLFormat>
#include <QMatrix4x4>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QPainter>
#include <QSurfaceFormat>
#include <QTimerEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <iterator>

// Resources of a static library are registered by hand, outside any
// namespace.
static void initShaderResources() { Q_INIT_RESOURCE(shaders); }

namespace {

constexpr double maxPitch = 89.9000015258789;
constexpr double defaultDistance = 200;
constexpr float maxFieldOfView = 0.48995733f;
constexpr double animationMs = 200;
// What a busy frame's OpenGL pass may cost: a reply of the controller that
// comes meanwhile waits for it, and for the swap and the overlay after it.
constexpr double busyFrameMs = 2.0;
// Frames paint at most this share of the thread's time: the rest is the
// link's and the windows'.
constexpr double paintShare = 0.05;
// A scene still for this long, with no job streaming, is drawn whole.
constexpr int settleMs = 400;
// A thinned path keeps at least this many vertices, and only frames that
// drew as many measure the cost of one.
constexpr int minBusyVertices = 4000;
// A frame waits for the calls of a burst (the link's replies) to run, for
// at most this long.
constexpr int maxWaitForBurstMs = 50;
// A repaint asked of the widget that has not come by then is asked again:
// the window system may drop one.
constexpr int lostRepaintMs = 250;
// The longest pause between busy frames: the view keeps up with a job at
// least this often.
constexpr int maxPauseMs = 500;

QMatrix4x4 toQMatrix(const Matrix4x4 &matrix)
{
    // QMatrix4x4 reads its sixteen floats row by row.
    return QMatrix4x4(matrix.data()).transposed();
}

Vector3D mapPoint(const Matrix4x4 &m, const Vector3D &p)
{
    Vector3D result;
    for (int row = 0; row < 3; ++row)
        result[row] = m(row, 0) * p[0] + m(row, 1) * p[1] + m(row, 2) * p[2] + m(row, 3);
    return result;
}

float length(const Vector3D &v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

const GLfloat (&uniformMatrix(const Matrix4x4 &matrix))[4][4]
{
    return *reinterpret_cast<const GLfloat(*)[4][4]>(matrix.data());
}

Bounds zeroBounds()
{
    Bounds box;
    box.reset();
    return box;
}

// Copies the colours of an area of one framebuffer to the same size at a
// corner of another; both stay bound for reading and drawing.
void copyColours(QOpenGLExtraFunctions *gl, GLuint from, const QPoint &fromCorner, GLuint to,
    const QPoint &toCorner, const QSize &size)
{
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    gl->glBlitFramebuffer(fromCorner.x(), fromCorner.y(), fromCorner.x() + size.width(),
        fromCorner.y() + size.height(), toCorner.x(), toCorner.y(), toCorner.x() + size.width(),
        toCorner.y() + size.height(), GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

} // namespace

// What the drawables see of the renderer.
class Renderer::View : public SceneView
{
public:
    explicit View(Renderer *renderer)
        : m_renderer(renderer)
    { }
    void requestFrame() override { m_renderer->requestFrame(); }
    void requestOverlayFrame() override { m_renderer->requestOverlayFrame(); }
    int vertexBudget() const override { return m_renderer->m_frameBudget; }

private:
    Renderer *m_renderer;
};

Renderer::Renderer(QObject *parent)
    : QObject(parent)
    , m_sceneView(std::make_unique<View>(this))
{
    initShaderResources();
    m_clock.start();
    if (OctantView *octant = OctantView::instance()) {
        connect(octant, &OctantView::changed, this, [this] {
            updateView();
            cameraChanged();
        });
    }
    // Counts only while frames are painted: an idle view wakes nobody.
    m_fpsTimer.setInterval(1000);
    connect(&m_fpsTimer, &QTimer::timeout, this, [this] {
        m_fpsMeasured = m_framesThisSecond;
        m_framesThisSecond = 0;
        if (m_fpsMeasured == 0)
            m_fpsTimer.stop();
    });
}

Renderer::~Renderer()
{
    m_frameTimer.stop();
    m_settleTimer.stop();
    m_presentTimer.stop();
}

void Renderer::setDefaultFormat(int swapInterval, bool multisampled)
{
    QGLFormat format = QGLFormat::defaultFormat();
    format.setSampleBuffers(multisampled);
    format.setSamples(multisampled ? 8 : 0);
    format.setSwapInterval(swapInterval);
    QGLFormat::setDefaultFormat(format);
    QSurfaceFormat::setDefaultFormat(QGLFormat::toSurfaceFormat(format));
}

bool Renderer::isSoftwareRasterizer(const QByteArray &glRenderer)
{
    static const char *const names[]
        = { "llvmpipe", "softpipe", "Software Rasterizer", "swrast", "GDI Generic" };
    return std::any_of(std::begin(names), std::end(names),
        [&glRenderer](const char *name) { return glRenderer.contains(name); });
}

bool Renderer::hasSoftwareRasterizer()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface))
        return false;
    const auto *name
        = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    const bool software = isSoftwareRasterizer(QByteArray(name ? name : ""));
    context.doneCurrent();
    return software;
}

void Renderer::addDrawable(ADrawable *drawable)
{
    m_drawables.append(drawable);
    drawable->setView(m_sceneView.get());
    requestFrame();
}

void Renderer::setAntialiasing(bool on)
{
    m_antialiasing = on;
    requestFrame();
}

void Renderer::setMsaa(bool on)
{
    m_msaa = on;
    requestFrame();
}

void Renderer::setZBuffer(bool on)
{
    m_zBuffer = on;
    requestFrame();
}

void Renderer::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    requestFrame();
}

void Renderer::setFps(int fps)
{
    if (fps <= 0)
        return;
    m_fps = fps;
    m_frameInterval = m_vsync ? 0 : 1000 / fps;
}

void Renderer::setUpdatesEnabled(bool on)
{
    m_updatesEnabled = on;
    // A repaint asked of a widget that went hidden never came.
    m_repaintAskedAt = -1;
    scheduleFrame();
}

void Renderer::setStreaming(bool on)
{
    if (on == m_streaming)
        return;
    m_streaming = on;
    // The whole path follows once the scene is still.
    if (!on && m_lastFrameThinned)
        m_settleTimer.start(settleMs, this);
}

void Renderer::requestFrame()
{
    const qint64 now = m_clock.elapsed();
    // A change right after a frame of the scene: the scene is moving.
    if (m_lastSceneEnd >= 0 && now - m_lastSceneEnd < settleMs)
        m_lastBusy = now;
    m_sceneChanged = true;
    m_frameWanted = true;
    scheduleFrame();
}

void Renderer::requestOverlayFrame()
{
    m_frameWanted = true;
    scheduleFrame();
}

SceneView *Renderer::sceneView() const { return m_sceneView.get(); }

int Renderer::busyVertexBudget() const
{
    if (m_msPerVertex <= 0)
        return minBusyVertices;
    return std::max(minBusyVertices, int(std::min(busyFrameMs / m_msPerVertex, 1e9)));
}

void Renderer::setPerspective(bool on)
{
    m_perspective = on;
    updateProjection();
    updateView();
    cameraChanged();
}

void Renderer::setTopView()
{
    double pitch, yaw;
    angles(pitch, yaw);
    startAnimation(90, yaw > 180 ? 360 : 0);
}

void Renderer::setFrontView()
{
    double pitch, yaw;
    angles(pitch, yaw);
    startAnimation(0, yaw > 180 ? 360 : 0);
}

void Renderer::setLeftView()
{
    double pitch, yaw;
    angles(pitch, yaw);
    startAnimation(0, yaw > 270 ? 450 : 90);
}

void Renderer::setIsometricView()
{
    double pitch, yaw;
    angles(pitch, yaw);
    startAnimation(45, yaw > 180 ? 405 : 45);
}

void Renderer::setDisplayedBounds(ADrawable *drawable)
{
    m_displayedBounds = drawable ? drawable->bounds() : zeroBounds();
    m_displayedLocalBounds = drawable ? drawable->localBounds() : zeroBounds();
    // The overlay prints them.
    requestFrame();
}

void Renderer::initializeGL()
{
    initializeOpenGLFunctions();
    m_program = std::make_unique<QOpenGLShaderProgram>();
    m_program->addShaderFromSourceFile(QOpenGLShader::Vertex, ":/shaders/vshader.glsl");
    m_program->addShaderFromSourceFile(QOpenGLShader::Fragment, ":/shaders/fshader.glsl");
    // Some drivers draw nothing while attribute 0 is not an array: the one
    // array every drawable has is the position.
    m_program->bindAttributeLocation("a_position", 0);
    m_program->link();
    qDebug() << "shader program created";
    const QOpenGLContext *context = QOpenGLContext::currentContext();
    const QSurfaceFormat actual = context->format();
    m_fences = context->isOpenGLES() ? actual.majorVersion() >= 3
                                     : actual.version() >= qMakePair(3, 2)
            || context->hasExtension(QByteArrayLiteral("GL_ARB_sync"));
    m_softwareRasterizer = isSoftwareRasterizer(
        QByteArray(reinterpret_cast<const char *>(glGetString(GL_RENDERER))));
    m_surfaceChanged = true;
    m_sceneChanged = true;
    m_keptScene.reset();
    // The rasteriser's threads draw on the processors that the link's
    // replies need: they take them only when the station's threads do not.
    if (m_softwareRasterizer)
        lowerThreadsNamed("llvmpipe-", 10);
    m_initialized = true;

    const QGLFormat format = QGLFormat::defaultFormat();
    const auto *driver = reinterpret_cast<const char *>(glGetString(GL_VERSION));
    qInfo() << "[opengl] Driver string:" << QString::fromLatin1(driver ? driver : "");
    qInfo().nospace() << "[opengl] Versions supported by platform: "
                      << QGLFormat::openGLVersionFlags();
    qInfo().nospace() << "[opengl] Version: " << format.majorVersion() << "."
                      << format.minorVersion();
    qInfo().nospace() << "[opengl] Profile: " << int(format.profile());
    qInfo().nospace() << "[opengl] Swap interval: " << format.swapInterval();
    qInfo().nospace() << "[opengl] Samples: " << format.samples();
    qInfo().nospace() << "[opengl] Sample buffers: " << format.sampleBuffers();
}

void Renderer::resizeGL(int width, int height)
{
    // A frame drawn for the old size is not shown on the new buffers.
    dropUnshownFrame();
    m_surfaceChanged = true;
    m_sceneChanged = true;
    glViewport(0, 0, width, height);
    updateProjection();
    // A window being resized paints at every step: thinned, like a move.
    m_lastBusy = m_clock.elapsed();
    Q_EMIT resizedGL();
}

void Renderer::paintGL()
{
    if (!m_initialized)
        return;
    dropUnshownFrame();
    // The repaint came: whatever was timed for it is timed again afterwards.
    m_repaintAskedAt = -1;
    m_frameTimer.stop();
    m_frameWanted = false;
    const qint64 start = m_clock.elapsed();
    QElapsedTimer timer;
    timer.start();
    QGLWidget *presenting = presentingSurface();
    QPainter painter(paintDevice());
    painter.beginNativePainting();
    // Only the overlays changed: they are painted over the scene as it was.
    if (!m_sceneChanged && !m_wholeFrameDue && showKeptScene()) {
        painter.endNativePainting();
        paintOverlays(painter);
        painter.end();
        if (presenting)
            presenting->swapBuffers();
        finishFrame(start, double(timer.nsecsElapsed()) * 1e-6);
        return;
    }
    m_sceneChanged = false;
    // A window's own buffers take its new size when a frame is shown on
    // them: a frame drawn right after the window was made or resized may go
    // to buffers of the old size. It is not kept, and the scene is drawn
    // again once it is shown.
    const bool buffersMayLag = presenting && m_surfaceChanged;
    // While a job streams on a software rasteriser, the frame is shown once
    // drawn, and the thread takes the link's replies meanwhile. A surface
    // just made or resized shows its frame at once: its buffers are new.
    const bool showLater
        = presenting && m_fences && m_softwareRasterizer && m_streaming && !m_surfaceChanged;
    // Nothing measured yet counts as busy: a long path's first frame is thin
    // and measured. After a thin frame the next ones stay thin until the
    // view has been still for a moment; then the whole path follows.
    const bool whole = std::exchange(m_wholeFrameDue, false);
    const bool stillSinceThin = !m_lastFrameThinned || start - m_lastSceneEnd >= settleMs;
    m_movingFrame = !whole && (isBusy() || !stillSinceThin);
    m_frameBudget = m_movingFrame || (!whole && m_msPerVertex <= 0) ? busyVertexBudget() : -1;
    m_sceneView->takeThinned();
    drawScene();
    // Plain lines where smoothed ones are wanted count as thinned: the
    // whole scene follows once it is still.
    const bool thinned = m_sceneView->takeThinned() || (m_movingFrame && m_antialiasing && !m_msaa);
    // The pass is timed to its end on the GPU, or the next frame would pay;
    // a frame shown later is timed when its fence is seen signalled.
    if (!showLater)
        glFinish();
    const double passMs = double(timer.nsecsElapsed()) * 1e-6;
    m_frameBudget = -1;
    // A scene drawn whole stays the same until something asks for the scene
    // again: frames that change only the overlays paint over its copy.
    if (!showLater && !thinned && !buffersMayLag)
        keepScene();
    else
        m_keptScene.reset();
    painter.endNativePainting();
    paintOverlays(painter);
    painter.end();
    const double paintMs = double(timer.nsecsElapsed()) * 1e-6;
    if (showLater) {
        QOpenGLExtraFunctions *gl = QOpenGLContext::currentContext()->extraFunctions();
        m_frameDrawn = gl->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        if (m_frameDrawn) {
            // Sets the GL drawing while the thread takes its events.
            gl->glFlush();
            m_unshownContext = QOpenGLContext::currentContext();
            m_unshownStart = start;
            m_unshownPaintMs = paintMs;
            m_unshownSinceNs = m_clock.nsecsElapsed() - timer.nsecsElapsed();
            m_unshownThinned = thinned;
            m_presentTimer.start(1, Qt::PreciseTimer, this);
            return;
        }
    }
    if (presenting)
        presenting->swapBuffers();
    m_surfaceChanged = false;
    if (buffersMayLag) {
        m_sceneChanged = true;
        m_frameWanted = true;
    }
    finishScenePass(passMs, thinned);
    finishFrame(start, double(timer.nsecsElapsed()) * 1e-6);
}

void Renderer::finishScenePass(double passMs, bool thinned)
{
    m_lastSceneEnd = m_clock.elapsed();
    m_lastFrameMs = passMs;
    m_lastFrameThinned = thinned;
    measureFrame(passMs, m_vertexCount);
    if (thinned)
        m_settleTimer.start(settleMs, this);
}

void Renderer::finishFrame(qint64 start, double paintMs)
{
    ++m_framesThisSecond;
    ++m_frameCount;
    if (!m_fpsTimer.isActive())
        m_fpsTimer.start();
    m_lastFrameStart = start;
    m_lastFrameEnd = m_clock.elapsed();
    m_lastPaintMs = paintMs;
    scheduleFrame();
}

void Renderer::keepScene()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    GLint target = 0;
    GLint sampleBuffers = 0;
    GLint area[4] = {};
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target);
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    glGetIntegerv(GL_VIEWPORT, area);
    // A multisampled surface takes no copy back: it draws the scene in every
    // frame, as does a GL without the copy.
    if (!context || sampleBuffers > 0 || !QOpenGLFramebufferObject::hasOpenGLFramebufferBlit()) {
        m_keptScene.reset();
        return;
    }
    const QSize size(area[2], area[3]);
    if (!m_keptScene || m_keptContext != context || m_keptScene->size() != size) {
        m_keptScene.reset();
        m_keptScene = std::make_unique<QOpenGLFramebufferObject>(size);
        m_keptContext = context;
    }
    copyColours(context->extraFunctions(), GLuint(target), QPoint(area[0], area[1]),
        m_keptScene->handle(), QPoint(0, 0), size);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(target));
}

bool Renderer::showKeptScene()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!m_keptScene || !context || context != m_keptContext)
        return false;
    GLint target = 0;
    GLint area[4] = {};
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target);
    glGetIntegerv(GL_VIEWPORT, area);
    if (m_keptScene->size() != QSize(area[2], area[3]))
        return false;
    copyColours(context->extraFunctions(), m_keptScene->handle(), QPoint(0, 0), GLuint(target),
        QPoint(area[0], area[1]), m_keptScene->size());
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(target));
    return true;
}

QGLWidget *Renderer::presentingSurface() const
{
    // The GL widget of this view leaves the swap to the renderer.
    return dynamic_cast<BaseGLWidget<QGLWidget> *>(widget());
}

void Renderer::presentIfDrawn()
{
    QGLWidget *surface = presentingSurface();
    if (!surface) {
        // The surface went with its context, and the frame with them.
        m_presentTimer.stop();
        m_frameDrawn = nullptr;
        return;
    }
    if (!m_frameDrawn)
        return;
    QElapsedTimer timer;
    timer.start();
    // Asked while the context is current, as it stays between frames, the
    // fence costs no call to the window system.
    if (QOpenGLContext::currentContext() != m_unshownContext)
        surface->makeCurrent();
    QOpenGLContext *context = QOpenGLContext::currentContext();
    // A surface that made itself a new context lost the frame with the old.
    const bool kept = context == m_unshownContext;
    QOpenGLExtraFunctions *gl = context ? context->extraFunctions() : nullptr;
    if (kept && gl->glClientWaitSync(m_frameDrawn, 0, 0) == GL_TIMEOUT_EXPIRED)
        return;
    // The pass is timed to the GL's end as the fence saw it: the frame's
    // calls, what the rasteriser took, and the events taken meanwhile.
    const double drawnMs = double(m_clock.nsecsElapsed() - m_unshownSinceNs) * 1e-6;
    if (kept)
        gl->glDeleteSync(m_frameDrawn);
    m_frameDrawn = nullptr;
    m_presentTimer.stop();
    if (!kept) {
        m_frameWanted = true;
        scheduleFrame();
        return;
    }
    surface->swapBuffers();
    // The rasteriser's threads share the processors with this one: the
    // frames are paced by the time from the frame's start until it is
    // shown, not only by this thread's part of it.
    const double shownAfterMs = double(m_clock.nsecsElapsed() - m_unshownSinceNs) * 1e-6;
    finishScenePass(drawnMs, m_unshownThinned);
    finishFrame(m_unshownStart,
        std::max(m_unshownPaintMs + double(timer.nsecsElapsed()) * 1e-6, shownAfterMs));
}

void Renderer::dropUnshownFrame()
{
    m_presentTimer.stop();
    if (!m_frameDrawn)
        return;
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (context && context == m_unshownContext)
        context->extraFunctions()->glDeleteSync(m_frameDrawn);
    m_frameDrawn = nullptr;
}

void Renderer::fitDrawable(ADrawable *drawable)
{
    m_animating = false;
    if (drawable) {
        setDisplayedBounds(drawable);
        fitDistance();
        m_center = m_displayedBounds.center();
    } else {
        m_center = Vector3D(0, 0, 0);
        m_distance = defaultDistance;
        m_displayedBounds = m_displayedLocalBounds = zeroBounds();
    }
    resetZoomPan();
    updateProjection();
    updateView();
    requestFrame();
}

void Renderer::updateView()
{
    double pitch, yaw;
    angles(pitch, yaw);
    const double p = qBound(-maxPitch, pitch, maxPitch) * M_PI / 180;
    const double y = yaw * M_PI / 180;
    const double scale = m_perspective ? m_distance : 1.0;
    const Vector3D direction(float(std::sin(y) * std::cos(p) * scale), float(std::sin(p) * scale),
        float(std::cos(p) * std::cos(y) * scale));

    Matrix4x4 orientation;
    if (OctantView *octant = OctantView::instance())
        std::copy(octant->matrix().begin(), octant->matrix().end(), &orientation(0, 0));
    const Vector3D turned = mapPoint(orientation, direction);
    const Vector3D eye(turned[0] + m_center[0], turned[1] + m_center[1], turned[2] + m_center[2]);
    Vector3D up = mapPoint(orientation, Vector3D(0, 1, 0));
    const float upLength = length(up);
    if (upLength != 0)
        up = Vector3D(up[0] / upLength, up[1] / upLength, up[2] / upLength);

    m_view = Matrix4x4();
    m_view.lookAt(eye, m_center, up);
    if (m_perspective) {
        const float zoom = float(this->zoom());
        m_view.translate(m_center[0], m_center[1], m_center[2]);
        Matrix4x4 scaling;
        scaling(0, 0) = scaling(1, 1) = scaling(2, 2) = zoom;
        m_view = m_view * scaling;
        m_view.translate(-m_center[0], -m_center[1], -m_center[2]);
    }

    const QMatrix4x4 inverse = (toQMatrix(m_projection) * toQMatrix(m_view)).inverted();
    const QVector3D bottom = inverse.map(QVector3D(0, 0, float(m_depth)));
    const QVector3D top = inverse.map(QVector3D(0, 1, float(m_depth)));
    m_viewScale = 2.0 * double(bottom.distanceToPoint(top));
}

void Renderer::onZoomChanged()
{
    updateProjection();
    updateView();
    cameraChanged();
}

void Renderer::onPanChanged()
{
    updateProjection();
    cameraChanged();
}

void Renderer::onRotationChanged()
{
    m_animating = false;
    updateView();
    cameraChanged();
    Q_EMIT rotationChanged();
}

void Renderer::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_frameTimer.timerId()) {
        m_frameTimer.stop();
        onFrameTimer();
    } else if (event->timerId() == m_presentTimer.timerId()) {
        presentIfDrawn();
    } else if (event->timerId() == m_settleTimer.timerId()) {
        m_settleTimer.stop();
        // Still since the thinned frame: the whole scene, once.
        if (!m_streaming && m_lastFrameThinned && !isBusy()) {
            m_frameWanted = true;
            m_wholeFrameDue = true;
            scheduleFrame();
        } else if (!m_streaming && m_lastFrameThinned) {
            m_settleTimer.start(settleMs, this);
        }
    } else {
        QObject::timerEvent(event);
    }
}

void Renderer::cameraChanged()
{
    m_sceneChanged = true;
    m_lastBusy = m_clock.elapsed();
    m_frameWanted = true;
    scheduleFrame();
}

bool Renderer::isRepaintAsked() const
{
    return m_repaintAskedAt >= 0 && m_clock.elapsed() - m_repaintAskedAt < lostRepaintMs;
}

bool Renderer::isBusy() const
{
    return m_streaming || m_animating
        || (m_lastBusy >= 0 && m_clock.elapsed() - m_lastBusy < settleMs);
}

void Renderer::scheduleFrame()
{
    const bool paint = m_frameWanted && m_updatesEnabled;
    // A frame not shown yet asks for the next one once it is.
    if (m_frameTimer.isActive() || m_presentTimer.isActive() || (!paint && !m_animating))
        return;
    qint64 delay = 0;
    if (isRepaintAsked()) {
        // Looked at again when it should have come.
        m_frameTimer.start(
            int(m_repaintAskedAt + lostRepaintMs - m_clock.elapsed()), Qt::PreciseTimer, this);
        return;
    }
    if (m_lastFrameStart >= 0) {
        const qint64 now = m_clock.elapsed();
        // At most fps frames a second, and busy frames pause long enough to
        // keep painting to its share of the time. A whole frame, drawn once
        // the scene is still, says nothing of the frames that follow it.
        const qint64 byRate = m_lastFrameStart + std::max(m_frameInterval, 0);
        const double pause = m_lastFrameThinned || isBusy()
            ? std::min(m_lastPaintMs * (1 - paintShare) / paintShare, double(maxPauseMs))
            : 0;
        const qint64 byShare = m_lastFrameEnd + qint64(pause);
        delay = std::max<qint64>(0, std::max(byRate, byShare) - now);
    }
    m_frameTimer.start(int(delay), Qt::PreciseTimer, this);
}

void Renderer::onFrameTimer()
{
    // Replies that wait to be taken come first: a frame never stands
    // between them.
    const qint64 now = m_clock.elapsed();
    if (batchedCallsWaiting()) {
        if (m_waitingForBurstSince < 0)
            m_waitingForBurstSince = now;
        if (now - m_waitingForBurstSince < maxWaitForBurstMs) {
            m_frameTimer.start(1, Qt::PreciseTimer, this);
            return;
        }
    }
    m_waitingForBurstSince = -1;
    if (m_animating) {
        stepAnimation();
        m_frameWanted = true;
    }
    if (m_frameWanted && m_updatesEnabled && !isRepaintAsked() && widget()) {
        m_repaintAskedAt = now;
        ARenderer::update();
    }
    // An animation steps on while nothing paints it; a lost repaint is
    // asked again.
    if (m_animating || (m_frameWanted && m_updatesEnabled))
        scheduleFrame();
}

void Renderer::measureFrame(double ms, int vertices)
{
    // Frames of few vertices cost mostly what every frame costs.
    if (vertices >= minBusyVertices / 2)
        m_msPerVertex = ms / vertices;
}

void Renderer::updateProjection()
{
    double panX, panY;
    pan(panX, panY);
    const double zoom = this->zoom();
    const int w = width();
    const int h = height();
    m_projection = Matrix4x4();
    if (m_perspective) {
        const double aspect = double(w) / h;
        m_projection.frustum(float((panX - 0.5) * aspect), float((panX + 0.5) * aspect),
            float(panY - 0.5), float(panY + 0.5), 2, float(10 * m_distance));
        const double middle
            = (double(m_displayedBounds.lower()[2]) + m_displayedBounds.upper()[2]) * 0.5;
        const double z = middle * zoom + m_distance;
        m_depth = (1 / z - 0.5) / (1 / (10 * m_distance) - 0.5) * 2 - 1;
        return;
    }
    Vector3D size = m_displayedBounds.size();
    if (length(size) <= 0.00001f)
        size = Vector3D(76.92308f, 76.92308f, 0);
    // So that 100 scene units span the smaller side of an empty view.
    const double unitsPerPixel = qMax(double(size[0]) / w, double(size[1]) / h) * 1.3;
    const float extent = length(size);
    const float nearPlane = extent > 1000 ? -extent : -1000;
    const float farPlane = extent > 1000 ? extent : 1000;
    const int hw = w / 2;
    const int hh = h / 2;
    m_projection.ortho(float((w * panX - hw) * unitsPerPixel / zoom),
        float((w * panX + hw) * unitsPerPixel / zoom),
        float((h * panY - hh) * unitsPerPixel / zoom),
        float((h * panY + hh) * unitsPerPixel / zoom), nearPlane, farPlane);
    m_depth = 0;
}

void Renderer::fitDistance()
{
    m_distance = defaultDistance;
    const float radius = length(m_displayedBounds.size()) * 0.5f * 1.0499999523162842f;
    if (radius > 0) {
        const float aspect = float(width()) / float(height());
        float fieldOfView = float(2 * std::atan(aspect * 0.2500000033773452));
        fieldOfView = qMin(fieldOfView, maxFieldOfView);
        if (fieldOfView > 0)
            m_distance = radius / std::tan(fieldOfView / 2);
    }
    if (fuzzyCompare(m_distance, 0))
        m_distance = defaultDistance;
}

void Renderer::startAnimation(double pitch, double yaw)
{
    angles(m_startPitch, m_startYaw);
    m_targetPitch = pitch;
    m_targetYaw = yaw;
    m_animating = true;
    m_animationStart = m_clock.elapsed();
    scheduleFrame();
}

void Renderer::stepAnimation()
{
    // By the clock: frames come only as fast as they can be drawn.
    const double t = double(m_clock.elapsed() - m_animationStart) / animationMs;
    if (t >= 1)
        m_animating = false;
    const double e = QEasingCurve(QEasingCurve::OutExpo).valueForProgress(qBound(0.0, t, 1.0));
    setAngles(m_startPitch + (m_targetPitch - m_startPitch) * e,
        m_startYaw + (m_targetYaw - m_startYaw) * e);
    updateView();
    m_sceneChanged = true;
    m_lastBusy = m_clock.elapsed();
}

void Renderer::drawScene()
{
    m_vertexCount = 0;
    glClearColor(float(m_backgroundColor.redF()), float(m_backgroundColor.greenF()),
        float(m_backgroundColor.blueF()), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_PROGRAM_POINT_SIZE);
    if (m_antialiasing) {
        if (m_msaa) {
            glEnable(GL_MULTISAMPLE);
        } else if (!m_movingFrame) {
            // Smoothed lines cost a rasteriser that emulates them several
            // times the lines themselves: a frame of a moving scene or of a
            // streaming job draws them plain.
            glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
            glEnable(GL_LINE_SMOOTH);
            glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
            glEnable(GL_POINT_SMOOTH);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glEnable(GL_BLEND);
        }
    }
    if (m_zBuffer)
        glEnable(GL_DEPTH_TEST);
    if (m_program) {
        m_program->bind();
        m_program->setUniformValue("p_matrix", uniformMatrix(m_projection));
        m_program->setUniformValue("v_matrix", uniformMatrix(m_view));
        for (ADrawable *drawable : qAsConst(m_drawables))
            m_vertexCount += drawable->draw(m_program.get(), m_viewScale);
        m_program->release();
    }
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_MULTISAMPLE);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_BLEND);
}

void Renderer::paintOverlays(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const int hw = width() / 2;
    const int hh = height() / 2;
    Matrix4x4 toWidget;
    toWidget(0, 0) = hw;
    toWidget(0, 3) = hw;
    toWidget(1, 1) = -hh;
    toWidget(1, 3) = hh;
    const Matrix4x4 screen = toWidget * m_projection * m_view;
    const double pixelScale = height() / m_viewScale;
    for (ADrawable *drawable : qAsConst(m_drawables))
        drawable->paint(&painter, screen, pixelScale);
}
