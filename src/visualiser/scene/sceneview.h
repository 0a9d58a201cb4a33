#pragma once

#include <QObject>

// The view that shows a scene, as its drawables see it. A drawable whose look
// changes asks it for a frame instead of being painted at every tick; the
// view paces the frames. A path too long to draw in a frame's time asks how
// many vertices the frame may draw.
class SceneView : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // What changed shows at the next frame, which comes at most at the
    // view's frame rate.
    virtual void requestFrame() = 0;
    // Only what is painted over the scene changed: the frame may show the
    // view's last image of the scene under it instead of drawing it again.
    // A whole frame where the view keeps no image.
    virtual void requestOverlayFrame() { requestFrame(); }
    // The vertices a drawable may draw in this frame; negative for all of
    // them. Only a view that is busy (the camera moving, the scene changing
    // frame after frame) and cannot draw everything in time sets a bound.
    virtual int vertexBudget() const = 0;

    // A drawable that kept to the budget by drawing less than it has says so:
    // the view draws everything once it is still.
    void noteThinned() { m_thinned = true; }
    // Whether a drawable did since the last call.
    bool takeThinned()
    {
        const bool thinned = m_thinned;
        m_thinned = false;
        return thinned;
    }

private:
    bool m_thinned = false;
};
