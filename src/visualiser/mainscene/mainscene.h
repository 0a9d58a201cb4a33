#pragma once

#include "services/mainproviderinheritable.h"
#include "visualiser/scene/compositedrawable.h"

#include <memory>

// The root of the 3D view: the tool, the machine's travel box, the origin
// axes, the programs on show and the task list's repeat grid, drawn in that
// order. It keeps them in step with the controller's work offset and travel
// and passes on which drawable to frame, the active program's drawer and the
// task list's passes. The children exist from the set-up on; before it the
// scene draws nothing.
class MainScene : public CompositeDrawable, public MainProviderInheritable
{
    Q_OBJECT
public:
    explicit MainScene(QObject *parent = nullptr);
    ~MainScene() override;

    // Re-reads the settings and the theme into the origin, the travel box and
    // the tool; nothing before the set-up.
    void applySettings();
    // Each call asks to frame the drawer again, even the same one.
    void focusMachineBounds();
    void focusPrograms();
    void setDrawnLine(int line);
    void setDrawnRange(int from, int to);

Q_SIGNALS:
    void focusChanged(ADrawable *drawable);
    // Sent after the origin and the tool have taken the drawable.
    void activeProgramDrawableChanged(ADrawable *drawable);
    void taskListIteration(int iteration, int count);

protected:
    void onInitDone() override;

private:
    class MainSceneImpl;
    std::unique_ptr<MainSceneImpl> d;
};
