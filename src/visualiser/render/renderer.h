#pragma once

#include "arenderer.h"
#include "gcode/bounds.h"
#include "util/matrix4x4.h"

#include <QBasicTimer>
#include <QColor>
#include <QList>
#include <QObject>
#include <QOpenGLFunctions>
#include <QTimer>

#include <memory>

class ADrawable;
class QOpenGLShaderProgram;
class QPainter;

// Draws the top-level drawables on the GL surface: one OpenGL pass with the
// built-in shader program, then one QPainter pass for overlays. Holds the
// camera's look-at centre and distance and the projection; the angles, zoom
// and pan come from the gestures.
class Renderer : public QObject, public QOpenGLFunctions, public ARenderer
{
    Q_OBJECT
public:
    explicit Renderer(QObject *parent = nullptr);
    ~Renderer() override;

    // The default format of every GL widget and surface made afterwards:
    // 8 samples and the swap interval (1 for vsync). Call before the first.
    static void setDefaultFormat(int swapInterval);

    // Not owned; drawn in the order added.
    void addDrawable(ADrawable *drawable);
    const QList<ADrawable *> &drawables() const { return m_drawables; }

    void setAntialiasing(bool on) { m_antialiasing = on; }
    void setMsaa(bool on) { m_msaa = on; }
    void setVsync(bool on) { m_vsync = on; }
    void setZBuffer(bool on) { m_zBuffer = on; }
    void setBackgroundColor(const QColor &color) { m_backgroundColor = color; }
    // Repaints fps times a second, or at every buffer swap with vsync;
    // ignored when not positive.
    void setFps(int fps);
    // Milliseconds between repaints; -1 before the first setFps.
    int frameInterval() const { return m_frameInterval; }
    // The frame timer repaints only while this is on (the view is shown).
    void setUpdatesEnabled(bool on) { m_updatesEnabled = on; }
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
    void updateProjection();
    void fitDistance();
    void startAnimation(double pitch, double yaw);
    void stepAnimation();
    void drawScene();
    void paintOverlays(QPainter &painter);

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
    int m_animationFrame = 0;
    int m_frameInterval = -1;
    int m_vertexCount = 0;
    bool m_antialiasing = false;
    bool m_msaa = false;
    bool m_vsync = false;
    bool m_zBuffer = false;
    bool m_perspective = false;
    bool m_animating = false;
    bool m_updatesEnabled = false;
    bool m_initialized = false;
    QBasicTimer m_frameTimer;
    QTimer m_fpsTimer;
    QList<ADrawable *> m_drawables;
    std::unique_ptr<QOpenGLShaderProgram> m_program;
    Matrix4x4 m_projection;
    Matrix4x4 m_view;
    double m_depth = 0;
    double m_viewScale = 0;
    QColor m_backgroundColor;
};
