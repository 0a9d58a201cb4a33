#pragma once

#include "arenderer.h"
#include "gcode/bounds.h"
#include "util/matrix4x4.h"

#include <QBasicTimer>
#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QOpenGLFunctions>
#include <QTimer>

#include <memory>

class ADrawable;
class QOpenGLFramebufferObject;
class QOpenGLShaderProgram;
class QPainter;
class QGLWidget;
class QOpenGLContext;
class SceneView;

// Draws the top-level drawables on the GL surface: one OpenGL pass with the
// built-in shader program, then one QPainter pass for overlays. Holds the
// camera's look-at centre and distance and the projection; the angles, zoom
// and pan come from the gestures.
//
// Frames are painted on change only: drawables, the camera and the overlay
// ask for one, and the frame timer paces them, at most fps a second and so
// that painting takes a small share of the thread. A frame waits for the
// batched calls of the turn, such as the replies the link is taking, so that
// it never stands between two of them. Each frame's OpenGL pass
// is timed; when drawing everything costs more than a busy frame may, frames
// that follow one another (the camera moving, a job streaming) draw the long
// paths thinned, and the whole scene follows once it has been still for a
// moment and no job streams. A frame that drew the scene whole keeps a copy
// of its image: a frame in which only the overlays change (a status text)
// paints them over that copy instead of drawing the scene again.
//
// The GL widget (GLWidget) leaves the swap to it. While a job streams on a
// software rasteriser, whose threads share the processors with the link, a
// frame there is shown once its fence says the rasteriser drew it: the thread
// takes its events meanwhile instead of waiting, and the next frame comes
// after. Every other frame, and the first after the surface was made or
// resized, is drawn to its end and swapped at once.
class Renderer : public QObject, public QOpenGLFunctions, public ARenderer
{
    Q_OBJECT
public:
    explicit Renderer(QObject *parent = nullptr);
    ~Renderer() override;

    // The default format of every GL widget and surface made afterwards:
    // the swap interval (1 for vsync) and, when multisampled, 8 samples.
    // Call before the first.
    static void setDefaultFormat(int swapInterval, bool multisampled = true);
    // Whether the GL driver's renderer string names a rasteriser that runs on
    // the CPU: it pays for every sample of a multisampled surface and for
    // smoothed lines in every frame, on the thread that flushes the frame.
    static bool isSoftwareRasterizer(const QByteArray &glRenderer);
    // Whether the GL driver of this display is one: asks a context of its
    // own. False without GL.
    static bool hasSoftwareRasterizer();

    // Not owned; drawn in the order added.
    void addDrawable(ADrawable *drawable);
    const QList<ADrawable *> &drawables() const { return m_drawables; }

    void setAntialiasing(bool on);
    void setMsaa(bool on);
    void setVsync(bool on) { m_vsync = on; }
    void setZBuffer(bool on);
    void setBackgroundColor(const QColor &color);
    // Repaints at most fps times a second, or at every buffer swap with
    // vsync; ignored when not positive.
    void setFps(int fps);
    // Milliseconds between repaints; -1 before the first setFps.
    int frameInterval() const { return m_frameInterval; }
    // The frame timer repaints only while this is on (the view is shown).
    void setUpdatesEnabled(bool on);
    // While a job streams every frame counts as busy.
    void setStreaming(bool on);
    bool isStreaming() const { return m_streaming; }

    // Asks for a frame: it comes at most fps times a second, and only while
    // updates are enabled.
    void requestFrame();
    // Asks for a frame in which only what the drawables paint over the scene
    // changed: it shows the kept image of the scene when there is one, else
    // it draws the scene as requestFrame's does.
    void requestOverlayFrame();
    // What the drawables ask frames of.
    SceneView *sceneView() const;
    // Frames painted so far, those over the kept scene included.
    int frameCount() const { return m_frameCount; }
    // A frame is on its way: timed, asked of the widget, or the whole scene
    // after thinned frames.
    bool isFrameScheduled() const
    {
        return m_frameTimer.isActive() || isRepaintAsked() || m_settleTimer.isActive()
            || m_presentTimer.isActive();
    }
    // The milliseconds of the last frame's OpenGL pass, and whether it drew
    // thinned paths.
    double lastFrameMs() const { return m_lastFrameMs; }
    bool isLastFrameThinned() const { return m_lastFrameThinned; }
    // The most vertices a drawable draws in a busy frame, by the measured
    // cost of a vertex; at least a floor that keeps a path readable, and the
    // floor while nothing is measured.
    int busyVertexBudget() const;
    void setPerspective(bool on);

    void setTopView();
    void setFrontView();
    void setLeftView();
    void setIsometricView();

    // The box the projection uses; nothing is recomputed until the next
    // projection update.
    void setDisplayedBounds(ADrawable *drawable);
    const Bounds &displayedBounds() const { return m_displayedLocalBounds; }
    int vertexCount() const { return m_vertexCount; }
    int fps() const { return m_fpsMeasured; }
    bool isInitialized() const { return m_initialized; }

    double distance() const { return m_distance; }
    const Vector3D &center() const { return m_center; }
    const Matrix4x4 &projection() const { return m_projection; }
    const Matrix4x4 &view() const { return m_view; }
    double viewScale() const { return m_viewScale; }

    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;

public Q_SLOTS:
    // Frames the drawable; null centres the origin at distance 200.
    void fitDrawable(ADrawable *drawable);
    void updateView();

Q_SIGNALS:
    void rotationChanged();
    void resizedGL();

protected:
    void onZoomChanged() override;
    void onPanChanged() override;
    void onRotationChanged() override;
    void timerEvent(QTimerEvent *event) override;

private:
    class View;

    void updateProjection();
    void fitDistance();
    void startAnimation(double pitch, double yaw);
    void stepAnimation();
    void drawScene();
    void paintOverlays(QPainter &painter);
    // The camera moved: a busy moment, and a frame.
    void cameraChanged();
    void scheduleFrame();
    void onFrameTimer();
    void measureFrame(double ms, int vertices);
    // What a frame leaves once it is on screen; a frame that drew the scene
    // leaves what its OpenGL pass measured first.
    void finishScenePass(double passMs, bool thinned);
    void finishFrame(qint64 start, double paintMs);
    // Copies the scene just drawn out of the surface's framebuffer, or
    // forgets the copy where that framebuffer cannot be copied.
    void keepScene();
    // Puts the kept scene into the surface's framebuffer; false when none is
    // kept for this surface and size.
    bool showKeptScene();
    // The surface that leaves the swap to the renderer; null when it swaps
    // as the painter ends.
    QGLWidget *presentingSurface() const;
    // Shows the frame whose fence signalled; nothing while the GL draws it.
    void presentIfDrawn();
    // Forgets a frame drawn but not shown, which a newer one replaces.
    void dropUnshownFrame();
    bool isBusy() const;
    bool isRepaintAsked() const;

    double m_startPitch = 0;
    double m_startYaw = 0;
    double m_targetPitch = 90;
    double m_targetYaw = 0;
    Vector3D m_center;
    Bounds m_displayedBounds;
    Bounds m_displayedLocalBounds;
    double m_distance = 100.0;
    int m_framesThisSecond = 0;
    int m_fpsMeasured = 0;
    int m_fps = 60;
    int m_frameInterval = -1;
    int m_vertexCount = 0;
    int m_frameCount = 0;
    // Milliseconds on m_clock: the animation's start, the start and end of
    // the last frame, the last busy moment (a camera change, a frame
    // requested right after another).
    QElapsedTimer m_clock;
    qint64 m_animationStart = 0;
    qint64 m_lastFrameStart = -1;
    qint64 m_lastFrameEnd = -1;
    // The end of the last frame that drew the scene.
    qint64 m_lastSceneEnd = -1;
    qint64 m_lastBusy = -1;
    qint64 m_waitingForBurstSince = -1;
    double m_lastFrameMs = 0;
    double m_lastPaintMs = 0;
    // Measured cost of a vertex in the OpenGL pass, from frames that drew
    // many; 0 before the first.
    double m_msPerVertex = 0;
    // The budget of the frame being drawn, and whether it is one of a
    // moving scene or a streaming job.
    int m_frameBudget = -1;
    bool m_movingFrame = false;
    bool m_lastFrameThinned = false;
    // The next frame draws everything: the scene is still after thinned ones.
    bool m_wholeFrameDue = false;
    bool m_frameWanted = false;
    // Something the OpenGL pass draws changed since its last frame.
    bool m_sceneChanged = true;
    // When the widget was asked to repaint, -1 once it did.
    qint64 m_repaintAskedAt = -1;
    bool m_streaming = false;
    bool m_antialiasing = false;
    bool m_msaa = false;
    bool m_vsync = false;
    bool m_zBuffer = false;
    bool m_perspective = false;
    bool m_animating = false;
    bool m_updatesEnabled = false;
    bool m_initialized = false;
    QBasicTimer m_frameTimer;
    QBasicTimer m_settleTimer;
    // Polls the fence of the frame drawn but not shown yet.
    QBasicTimer m_presentTimer;
    bool m_fences = false;
    bool m_softwareRasterizer = false;
    // Made or resized since its last frame was shown.
    bool m_surfaceChanged = true;
    GLsync m_frameDrawn = nullptr;
    const QOpenGLContext *m_unshownContext = nullptr;
    // The frame waiting for its fence: its start, the time its painting
    // took, when it began, and whether it was thinned.
    qint64 m_unshownStart = -1;
    double m_unshownPaintMs = 0;
    qint64 m_unshownSinceNs = 0;
    bool m_unshownThinned = false;
    QTimer m_fpsTimer;
    // The image of the last OpenGL pass when it drew the scene whole, and the
    // context it belongs to.
    std::unique_ptr<QOpenGLFramebufferObject> m_keptScene;
    const QOpenGLContext *m_keptContext = nullptr;
    std::unique_ptr<View> m_sceneView;
    QList<ADrawable *> m_drawables;
    std::unique_ptr<QOpenGLShaderProgram> m_program;
    Matrix4x4 m_projection;
    Matrix4x4 m_view;
    double m_depth = 0;
    double m_viewScale = 0;
    QColor m_backgroundColor;
};
