/*
 * Wires the pendant driver's actions to lambdas that look up the machine's services only when an
 * action fires, so a service that is absent at that moment drops the action. Buttons go through
 * connectControl to the control functions, while wheel moves go through connectJog, which also
 * needs the axis' maximum rate. The choice of pendant is kept in the settings alone:
 * setSelectedDevice writes it there, and the changed signal of that setting opens or closes the
 * device. The constructor only posts init, so until that has run there is no USB object and no
 * driver.
 */
#include "remotecontrol.h"

#include "app/managers.h"
#include "controller/axisid.h"
#include "controller/config/config.h"
#include "controller/workposition.h"
#include "input/remote_control/deviceactions.h"
#include "input/remote_control/joginfo.h"
#include "input/remote_control/usb.h"
#include "input/remote_control/xhcwhb04bdevice.h"
#include "machine/ijogcontroller.h"
#include "machine/imainexecutor.h"
#include "services/control/ioverriding.h"
#include "services/control/itoolcontrol.h"
#include "services/control/overriding.h"
#include "services/control/toolcontrol.h"
#include "services/icontrolfunctions.h"
#include "settings/mainsettings.h"

#include <QDebug>
#include <QHash>

#include <exception>
#include <functional>
#include <set>

namespace remote_control {

class RemoteControl::RemoteControlImpl
{
public:
    // Null until init has run, which is why the destructor and refresh test it.
    Usb *usb = nullptr;
    RemoteControl *q = nullptr;
    // The known drivers by USB id, whether attached or not; the destructor of RemoteControl
    // deletes them.
    QHash<UsbDeviceId, UsbDevice *> devices;
    QStringList deviceNames;
    // Not owned. Actions call through it until it is replaced or set to null, so it must live that
    // long.
    IControlFunctions *functionsOverride = nullptr;
    // Axes whose maximum rate could not be read, warned about once.
    std::set<int> unreadableRates;

    explicit RemoteControlImpl(RemoteControl *q)
        : q(q)
    { }

    // Hands out the setting itself, so reading, writing and watching it use one value and no copy
    // here can go stale.
    static SettingsAttribute<QString> &choice()
    {
        return Managers::mainSettings()->remoteControlDevice;
    }

    // Compares the whole name, case included, among all known drivers, so a pendant that is
    // unplugged is found too. Null if none bears the name.
    UsbDevice *deviceNamed(const QString &name) const
    {
        for (UsbDevice *device : devices) {
            if (device->name() == name)
                return device;
        }
        return nullptr;
    }

    // The order matters: drivers are registered before the remembered name is checked against
    // them, and USB starts last, when everything that listens to it is connected.
    void init()
    {
        usb = new Usb(q);
        QObject::connect(
            usb, &Usb::devices, q, [this](const TUsbDevicesId &ids) { onDevicesListed(ids); });
        auto *pendant = new XhcWhb04bDevice(usb);
        connectCommonActions(pendant);
        connectActions(pendant);
        connectDisplay(pendant);
        devices.insert(pendant->id(), pendant);
        // Forgets a remembered name that no driver bears. Before the insert above, every name
        // would look unknown; after the connection below, the reset would already run the handler.
        if (!deviceNamed(choice().value()))
            choice().setValue(QString());
        QObject::connect(
            choice().events(), &AttrEvents::changed, q, [this] { onSelectedDeviceChanged(); });
        // The signal reports later changes only, so the choice loaded from the settings is applied
        // once by hand.
        onSelectedDeviceChanged();
        usb->start();
    }

    void connectAction(
        UsbDevice *device, Action::Value value, std::function<void(const QVariant &)> call) const
    {
        // A driver may have no actions at all or lack this one; then nothing is connected and the
        // other actions still work.
        Action *action = device->actions() ? device->actions()->action(value) : nullptr;
        if (action)
            QObject::connect(action, &Action::triggered, q, std::move(call));
    }

    // A call of the control functions, looked up as the action fires.
    void connectControl(
        UsbDevice *device, Action::Value value, std::function<void(IControlFunctions *)> call) const
    {
        // The callable moves into the lambda because the connection outlives this call.
        connectAction(device, value, [this, call = std::move(call)](const QVariant &) {
            if (IControlFunctions *functions = controlFunctions())
                call(functions);
        });
    }

    void connectCommonActions(UsbDevice *device) const
    {
        connectControl(device, Action::SPINDLE_ON_OFF, [](IControlFunctions *functions) {
            if (ToolControl *tool = functions->toolControl())
                tool->toolToggle();
        });
        connectControl(device, Action::RESET, [](IControlFunctions *f) { f->reset(); });
        connectControl(device, Action::STOP, [](IControlFunctions *f) { f->stop(); });
        connectControl(device, Action::START_PAUSE, [](IControlFunctions *functions) {
            if (IMainExecutor *executor = functions->mainExecutor())
                executor->startOrContinue();
        });
        connectControl(device, Action::W_HOME, [](IControlFunctions *f) { f->goToWorkZero(); });
        connectControl(device, Action::M_HOME, [](IControlFunctions *f) { f->goToMachineZero(); });
        connectControl(
            device, Action::SAFE_Z, [](IControlFunctions *f) { f->moveToSafePosition(); });
        connectControl(device, Action::PROBE_Z, [](IControlFunctions *f) { f->probeZ(); });
    }

    // The two flags pick the value and the direction: feed true with up true ends in
    // feed()->increase(), feed false with up false in spindle()->decrease(). How far one press
    // goes is left to the override.
    void connectOverride(UsbDevice *device, Action::Value value, bool feed, bool up) const
    {
        connectControl(device, value, [feed, up](IControlFunctions *functions) {
            Overriding *overriding = functions->overriding();
            AOverridingValue *override
                = overriding ? (feed ? overriding->feed() : overriding->spindle()) : nullptr;
            if (!override)
                return;
            if (up)
                override->increase();
            else
                override->decrease();
        });
    }

    void connectActions(UsbDevice *device)
    {
        connectOverride(device, Action::FEED_MINUS, true, false);
        connectOverride(device, Action::FEED_PLUS, true, true);
        connectOverride(device, Action::SPINDLE_MINUS, false, false);
        connectOverride(device, Action::SPINDLE_PLUS, false, true);
        for (int value = Action::MACRO1; value <= Action::MACRO10; ++value) {
            // Macros count from 0 for the executor: MACRO1 gives 0 and MACRO10 gives 9. The
            // enumerators must stay consecutive for this and for the loop.
            const int index = value - Action::MACRO1;
            connectControl(device, Action::Value(value), [index](IControlFunctions *functions) {
                if (IMainExecutor *executor = functions->mainExecutor())
                    executor->toggleMacro(index);
            });
        }
        // The feed is a percentage of the axis' maximum rate: with a rate of 3000 and a feed of 50
        // the jog runs at 1500. The step is passed on unscaled.
        connectJog(device, Action::JOG_STEP,
            [](IJogController *jog, controller::AxisId axis, const JogInfo &info, double rate) {
                jog->stepJog(axis, info.step, info.feed * rate / 100);
            });
        connectJog(device, Action::JOG_CONTINUOUS_START,
            [](IJogController *jog, controller::AxisId axis, const JogInfo &info, double rate) {
                jog->continuousJogStart(axis, rate * info.feed / 100);
            });
        connectJog(device, Action::JOG_CONTINUOUS_CONTINUE,
            [](IJogController *jog, controller::AxisId axis, const JogInfo &info, double rate) {
                jog->continuousJogContinue(axis, rate * info.feed / 100);
            });
        connectJog(device, Action::JOG_CONTINUOUS_STOP,
            [](IJogController *jog, controller::AxisId axis, const JogInfo &info, double rate) {
                jog->continuousJogStop(axis, rate * info.feed / 100);
            });
    }

    using JogCall
        = std::function<void(IJogController *, controller::AxisId, const JogInfo &, double)>;

    // Shared entry of the four jog actions: it unpacks the argument and finds the controller and
    // the rate, so the callbacks above get a non-null controller and a rate above 0.
    void connectJog(UsbDevice *device, Action::Value value, JogCall call)
    {
        connectAction(device, value, [this, call = std::move(call)](const QVariant &argument) {
            // Directly, by conversion, or zeros.
            const JogInfo info = argument.value<JogInfo>();
            IJogController *jog = jogController();
            double rate = 0;
            if (!jog || !maxRate(info.axis, &rate))
                return;
            // The cast to AxisId holds here because maxRate has refused every number outside X to
            // C.
            call(jog, controller::AxisId(info.axis), info, rate);
        });
    }

    // Looked up as an action fires: the main window may come and go.
    IControlFunctions *controlFunctions() const
    {
        return functionsOverride ? functionsOverride : Managers::controlFunctions();
    }

    // Null when there are no control functions, or when they have no jog controller to give.
    IJogController *jogController() const
    {
        IControlFunctions *functions = controlFunctions();
        return functions ? functions->jogController() : nullptr;
    }

    // The axis' maximum rate from the controller's settings. A board without
    // the axis, or settings not read yet, leave the jog undone: the setting
    // is missing or 0, and a jog needs a rate to move at.
    bool maxRate(int axis, double *rate)
    {
        const controller::config::Config *config = Managers::config();
        // The axis arrives as a plain number from the action's argument, so its range is checked
        // before it is cast and looked up.
        const bool known = axis >= int(controller::AxisId::X) && axis <= int(controller::AxisId::C);
        try {
            if (config && known) {
                *rate = config->axisMaxRate(controller::AxisId(axis));
                // A rate of 0 or less falls through to the warning, just like a missing
                // configuration or an exception.
                if (*rate > 0) {
                    // Once the rate can be read the axis is forgotten, so a later failure is
                    // warned about again.
                    unreadableRates.erase(axis);
                    return true;
                }
            }
        } catch (const std::exception &) { }
        // The insert succeeds only for an axis not yet in the set: fifty dropped wheel steps on
        // one axis log one line, not fifty.
        if (unreadableRates.insert(axis).second) {
            qWarning() << "[rc]"
                       << "Jog dropped: no maximum rate for axis" << axis;
        }
        return false;
    }

    void connectDisplay(UsbDevice *device)
    {
        // A driver need not have a display; one that does not implement RCDisplay is left alone.
        auto *display = dynamic_cast<RCDisplay *>(device);
        if (!display)
            return;
        // The display pulls its data: the provider reads the work position afresh on each call,
        // and without one it returns the data as constructed.
        display->setDataProvider([] {
            RCDisplayData data;
            if (const controller::WorkPosition *work = Managers::workPosition()) {
                const Vector6D &position = work->position();
                // The size of the display's array decides how many axes are copied, starting from
                // the first.
                for (size_t i = 0; i < data.values.size(); ++i)
                    data.values[i] = float(position[int(i)]);
            }
            return data;
        });
        // The signal only asks for a redraw, and the values come through the provider above. This
        // connection is made once, to the work position that exists during init.
        if (controller::WorkPosition *work = Managers::workPosition()) {
            QObject::connect(work, &controller::WorkPosition::changed, q,
                [display] { display->requestDisplayUpdate(); });
        }
    }

    // Rebuilds the names in the order of the reported ids and skips ids without a driver. The
    // signal goes out even if the list is the same as before, so a listener that asked for a
    // refresh gets its answer.
    void onDevicesListed(const TUsbDevicesId &ids)
    {
        deviceNames.clear();
        for (const UsbDeviceId &id : ids) {
            if (UsbDevice *device = devices.value(id, nullptr))
                deviceNames.append(device->name());
        }
        Q_EMIT q->devicesUpdated();
    }

    // An empty or unknown name means no pendant, and then the USB devices are closed.
    void onSelectedDeviceChanged()
    {
        if (UsbDevice *device = deviceNamed(choice().value()))
            device->activate();
        else
            usb->closeDevices();
    }
};

RemoteControl::RemoteControl(QObject *parent)
    : QObject(parent)
    , Postable(this)
    , d(std::make_unique<RemoteControlImpl>(this))
{
    // The lambda runs from the event loop, after this constructor has returned, and needs d to be
    // in place by then.
    post([this] { d->init(); });
}

RemoteControl::~RemoteControl()
{
    // The drivers' transfers and contexts belong to the USB event thread
    // until it ends.
    if (d->usb)
        d->usb->shutdown();
    qDeleteAll(d->devices);
    d->devices.clear();
}

const QStringList &RemoteControl::deviceNames() const { return d->deviceNames; }

QString RemoteControl::selectedDevice() const { return RemoteControlImpl::choice().value(); }

void RemoteControl::setSelectedDevice(const QString &name)
{
    // A name no driver bears is stored as none, the same rule init applies to a remembered name.
    // Drivers are known only after init, so a name can be chosen only from then on.
    const QString chosen = d->deviceNamed(name) ? name : QString();
    // Writing only a real change keeps an Apply with the same pendant from touching the setting.
    // The device is opened by the setting's changed signal, not here.
    if (chosen != RemoteControlImpl::choice().value())
        RemoteControlImpl::choice().setValue(chosen);
}

void RemoteControl::refresh()
{
    if (d->usb)
        d->usb->refreshDevices();
}

void RemoteControl::setControlFunctions(IControlFunctions *functions)
{
    // Takes effect with the next action, since each one looks the functions up as it fires;
    // nothing has to be reconnected.
    d->functionsOverride = functions;
}

} // namespace remote_control
