#pragma once

#include "visualiser/scene/compositedrawable.h"

#include <memory>

class MainSettings;

namespace controller {
class Controller;
}

// The work origin: a small red square and the axes, X, Y and Z as arrows and,
// unless the view is rotated, the line about which A turns. Every
// applySettings builds them anew from the settings.
class OriginDrawer : public CompositeDrawable
{
    Q_OBJECT
public:
    // The controller's axes are taken now; a null controller draws no axes.
    OriginDrawer(controller::Controller *controller, QObject *parent = nullptr);
    ~OriginDrawer() override;

    void applySettings(MainSettings *settings);
    // The drawable whose bounds the A line may span; followed while it lives.
    void setBoundsSource(QObject *source);
    QObject *boundsSource() const;

private:
    class OriginDrawerImpl;
    std::unique_ptr<OriginDrawerImpl> m_impl;
};
