#pragma once

#include "services/mainproviderinheritable.h"
#include "util/vector.h"
#include "visualiser/scene/compositedrawable.h"

#include <memory>

class ToolDrawer;

// The scene node of the machine's tool: holds the one tool drawer that the
// controller's tool mode ($32) asks for, replaces it when the mode changes,
// and feeds it the live work position, the working state and the work
// offset. Its only child is the drawer in use.
class MainToolDrawer : public CompositeDrawable, public MainProviderInheritable
{
    Q_OBJECT
public:
    explicit MainToolDrawer(QObject *parent = nullptr);
    ~MainToolDrawer() override;

    // The drawer in use; an empty one until the set-up.
    ToolDrawer *toolDrawer() const;

    // Re-reads the tool's settings and rebuilds its outline.
    void applySettings();
    // The position the program drawers report: taken as it is, in check mode
    // too.
    void setToolPosition(const Vector6D &position);
    void setProgramDrawable(ADrawable *drawable);
    void setMachineBounds(const Vector3D &bounds);

protected:
    void onInitDone() override;

private:
    class Impl;
    std::unique_ptr<Impl> d;
};
