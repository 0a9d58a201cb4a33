#pragma once

class QWidget;

// The camera state that mouse, wheel and touch on the GL surface change:
// orbit angles in degrees, zoom, and pan in widget sizes. After a change it
// calls the hook that matches, for the renderer to recompute its matrices.
class RendererGestures
{
public:
    RendererGestures();
    virtual ~RendererGestures();
    RendererGestures(const RendererGestures &) = delete;
    RendererGestures &operator=(const RendererGestures &) = delete;

    // Becomes w's event filter; mouse and wheel events pass on, touches are
    // consumed unless they begin on a child widget lying over the surface.
    void setWidget(QWidget *w);

    void angles(double &pitch, double &yaw) const;
    void setAngles(double pitch, double yaw);
    double zoom() const;
    void pan(double &x, double &y) const;
    void resetZoomPan();

protected:
    virtual void onZoomChanged() { }
    virtual void onPanChanged() { }
    virtual void onRotationChanged() { }

private:
    class Impl;
    Impl *m_impl;
};
