/*
 * Keeps one tool drawer at a time and passes on to it what the machine reports. Until onInitDone()
 * that is an empty drawer; then, given a controller, the signals are connected and the drawer for
 * the configured mode is made. When the tool mode changes, replaceDrawer() makes another and hands
 * it the program drawable, machine bounds and work offset, which are stored here for that purpose.
 * Live positions are passed on outside check mode only, while setToolPosition() does not look at
 * the mode.
 */
#include "maintooldrawer.h"

#include "controller/axes.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/controller.h"
#include "controller/status/cncstatus.h"
#include "controller/workposition.h"
#include "services/control/toolcontrol.h"
#include "settings/mainsettings.h"
#include "toollathedrawer.h"
#include "toolshapes.h"

#include <QDebug>
#include <QPointer>

#include <exception>

namespace {

constexpr double millimetresPerInch = 25.4;

} // namespace

class MainToolDrawer::Impl
{
public:
    explicit Impl(MainToolDrawer *q)
        : q(q)
        , current(new ToolEmptyDrawer)
    { }

    bool isCheck() const
    {
        const controller::Controller *cnc = controller();
        // Without a controller this counts as not checking.
        return cnc && cnc->status.object()->isCheck();
    }

    // The controller's work position in millimetres. Rotary axes are in
    // degrees whatever the units, so only linear ones are converted.
    Vector6D livePosition() const
    {
        Vector6D position = workPosition()->position();
        const MainSettings *settings = mainSettings();
        if (!settings || settings->units.value() == 0)
            return position;
        // The controller is not tested here: the callers run after onInitDone() has found one.
        const controller::Axes *axes = controller()->axes.object();
        for (int i = 0; i < Vector6D::size; ++i) {
            const controller::Axis *axis = axes ? axes->at(i) : nullptr;
            // An axis that is not known counts as linear, so its value is converted: 2 inches
            // become 50.8.
            if (!axis || axis->isLinear())
                position[i] = float(position[i] * millimetresPerInch);
        }
        return position;
    }

    // A failed read gives None, for which createDrawer() makes an empty drawer, so the exception
    // does not reach the signal's sender. The flag is never reset, so one warning is given in the
    // life of this node.
    controller::Tool::ToolType toolMode()
    {
        try {
            return config()->toolMode();
        } catch (const std::exception &e) {
            if (!toolModeMissingReported)
                qWarning() << "Tool mode not read, no tool drawn:" << e.what();
            toolModeMissingReported = true;
            return controller::Tool::None;
        }
    }

    ToolDrawer *createDrawer(controller::Tool::ToolType mode) const
    {
        MainSettings *settings = mainSettings();
        switch (mode) {
        case controller::Tool::Milling:
            return new ToolMillDrawer(settings);
        case controller::Tool::Laser:
            return new ToolLaserDrawer(settings);
        case controller::Tool::Lathe:
            return new ToolLatheDrawer(settings);
        case controller::Tool::TangentialBlade:
            return new ToolBladeDrawer(settings);
        case controller::Tool::Plasma:
            return new ToolPlasmaDrawer(settings);
        case controller::Tool::None:
            break;
        }
        // Reached for None and for a value outside the enumeration, so the caller never gets null.
        return new ToolEmptyDrawer;
    }

    void replaceDrawer()
    {
        const controller::Tool::ToolType mode = toolMode();
        // Taken from the children first, because the deletion comes later and the old drawer must
        // not be drawn until then.
        q->removeChild(current);
        // It may be the sender of what is being handled.
        current->deleteLater();
        current = createDrawer(mode);
        // Pending deletions go with this node too.
        current->setParent(q);
        // In check mode the new drawer stays where it starts until it is given a position.
        if (!isCheck())
            current->setPosition(livePosition());
        current->setProgramDrawable(programDrawable.data());
        current->setMachineBounds(machineBounds);
        current->setWorkOffset(workOffset);
        q->children().append(current);
    }

    void onLivePosition()
    {
        if (!isCheck())
            current->setPosition(livePosition());
    }

    void onWorkingChanged() { current->setWorking(toolWorkingFromStatus(controller())); }

    void onWorkOffsetChanged()
    {
        // Stored as well as passed on, for the drawer that may replace this one.
        workOffset = cncStatus()->workOffset();
        current->setWorkOffset(workOffset);
    }

    void onConfigChanged(const controller::config::Config::SPtr &difference)
    {
        if (difference && difference->contains(controller::config::ConfigKeys::TOOL_MODE))
            replaceDrawer();
    }

    MainToolDrawer *q;
    ToolDrawer *current;
    // Becomes null when the drawable is deleted, so a drawer made later is not given a dangling
    // pointer.
    QPointer<ADrawable> programDrawable;
    Vector3D machineBounds;
    Vector6D workOffset;
    bool toolModeMissingReported = false;
};

MainToolDrawer::MainToolDrawer(QObject *parent)
    : CompositeDrawable(parent)
    , d(std::make_unique<Impl>(this))
{
    // Gets a parent but is not appended to children() here; replaceDrawer() does that for the
    // drawers it makes.
    d->current->setParent(this);
}

// Deleted by hand while the base class is still whole; QObject would delete its children only
// after that part is gone.
MainToolDrawer::~MainToolDrawer() { delete d->current; }

ToolDrawer *MainToolDrawer::toolDrawer() const { return d->current; }

void MainToolDrawer::applySettings()
{
    // The settings have to be read first, as the rebuild works from them.
    d->current->applySettings();
    d->current->update();
}

void MainToolDrawer::setToolPosition(const Vector6D &position)
{
    d->current->setPosition(position);
}

void MainToolDrawer::setProgramDrawable(ADrawable *drawable)
{
    d->programDrawable = drawable;
    d->current->setProgramDrawable(drawable);
}

void MainToolDrawer::setMachineBounds(const Vector3D &bounds)
{
    d->machineBounds = bounds;
    d->current->setMachineBounds(bounds);
}

void MainToolDrawer::onInitDone()
{
    if (!controller())
        return;
    connect(
        workPosition(), &controller::WorkPosition::changed, this, [this] { d->onLivePosition(); });
    // One handler serves both signals, since it works out the state from the whole status each
    // time.
    const auto working = [this] { d->onWorkingChanged(); };
    connect(cncStatus(), &controller::CncStatus::toolWorkingChanged, this, working);
    connect(cncStatus(), &controller::CncStatus::inputsChanged, this, working);
    connect(cncStatus(), &controller::CncStatus::workOffsetChanged, this,
        [this] { d->onWorkOffsetChanged(); });
    connect(config(), &controller::config::Config::changed, this,
        [this](const controller::config::Config::SPtr &difference) {
            d->onConfigChanged(difference);
        });

    // The signals tell of later changes only, so the present state is fetched once. The drawer
    // comes first because the other two calls feed it.
    d->replaceDrawer();
    d->onWorkingChanged();
    d->onWorkOffsetChanged();
}
