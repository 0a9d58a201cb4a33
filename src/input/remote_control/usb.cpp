/*
 * Runs all USB work in one loop on the event thread: handle backend events, run calls posted from
 * other threads, then run queued commands in order. Other threads post their work to eventsContext
 * and then a wake to signalerContext, whose thread interrupts the blocking handleEvents. The
 * device table and the command queue are touched on the event thread alone and need no lock. A
 * command that finds transfers in flight stays at the head of the queue until their completions
 * have arrived.
 */
#include "usb.h"

#include "usbbackend.h"
#include "usbdevice.h"

#include "util/postable.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QPointer>
#include <QThread>
#include <mutex>

#include <atomic>
#include <deque>

namespace remote_control {

enum class UsbCommandKind { ActivateDevice = 0, CloseAll = 1, DeviceArrived = 2, DeviceLeft = 3 };

// The device is null for CloseAll, so only the other kinds may use it.
struct UsbCommand
{
    UsbCommandKind kind;
    UsbDevice *device;
};

namespace {

// Arrived and left, any vendor, product and class.
constexpr int hotplugEvents = UsbBackend::DeviceArrived | UsbBackend::DeviceLeft;
constexpr int hotplugAny = -1;

} // namespace

class Usb::UsbImpl
{
public:
    UsbImpl(Usb *q, std::shared_ptr<UsbBackend> backend)
        : q(q)
        , backend(std::move(backend))
    { }

    Usb *const q;
    const std::shared_ptr<UsbBackend> backend;
    std::unique_ptr<QThread> eventsThread = std::make_unique<QThread>();
    std::unique_ptr<QThread> signalerThread = std::make_unique<QThread>();
    // Both contexts are made without a parent, because an object with one cannot be moved to
    // another thread.
    QPointer<QObject> signalerContext = new QObject;
    QPointer<QObject> eventsContext = new QObject;
    // Written on the event thread; the lock keeps a late wake on the
    // signaler thread off a context that was already exited.
    std::mutex contextLock;
    UsbBackend::Context *context = nullptr;
    int hotplugHandle = 0;
    bool hotplugRegistered = false;
    std::atomic_bool quit { false };
    // Set by the event thread as its last step and read after the wait for
    // it, so that the order shows to ThreadSanitizer, which Qt's wait hides.
    std::atomic_bool eventsEnded { false };
    std::atomic_bool signalerEnded { false };
    std::atomic_bool shutDown { false };
    // The event thread's own.
    QHash<UsbDeviceId, UsbDevice *> devices;
    std::deque<UsbCommand> commands;

    bool onEventThread() const { return QThread::currentThread() == eventsThread.get(); }

    // Does nothing before run() has stored a context or after cleanUp() has taken it away.
    void interrupt()
    {
        std::lock_guard lock(contextLock);
        if (context)
            backend->interruptEventHandler(context);
    }

    void wake()
    {
        if (onEventThread()) {
            interrupt();
            return;
        }
        if (shutDown)
            return;
        postToThread(signalerContext.data(), [this] { interrupt(); });
    }

    // Runs the work on the event thread: at once there, queued from others.
    void onEvents(PostedCall work)
    {
        if (onEventThread()) {
            work();
        } else {
            if (shutDown)
                return;
            postToThread(eventsContext.data(), std::move(work));
        }
        // The wake follows the work: woken first, the loop could pass processEvents() before the
        // call was queued and then block with it waiting. On the event thread it keeps the next
        // handleEvents from blocking on a command just queued.
        wake();
    }

    void queue(UsbCommandKind kind, UsbDevice *device)
    {
        onEvents([this, kind, device] { commands.push_back({ kind, device }); });
    }

    // Hands the attached devices to the visitor; false when they cannot be
    // listed.
    template <class Visit> bool forAttached(Visit visit)
    {
        UsbBackend::Device **list = nullptr;
        const qint64 count = backend->getDeviceList(context, &list);
        if (count < 0) {
            qCritical() << "[rc]"
                        << "libusb_get_device_list failed" << count;
            return false;
        }
        for (qint64 i = 0; i < count; ++i)
            visit(list[i]);
        backend->freeDeviceList(list);
        return true;
    }

    // A list that cannot be read is reported as an empty one, so receivers get an answer either
    // way.
    void reportDevices()
    {
        TUsbDevicesId ids;
        if (!forAttached([&](UsbBackend::Device *device) {
                ids.append(UsbDeviceId::fromDevice(*backend, device));
            }))
            ids.clear();
        // Handed to the Usb's own thread, whose receivers take it from there.
        postToThread(q, [q = q, ids] { Q_EMIT q->devices(ids); });
    }

    void openAttached(UsbDevice *device)
    {
        forAttached([&](UsbBackend::Device *attached) {
            if (UsbDeviceId::fromDevice(*backend, attached) == device->id())
                device->open(attached);
        });
    }

    bool cancelAll()
    {
        // cancelTransfers() stands left of the ||, so one device in flight does not keep the
        // devices after it from being cancelled.
        bool inFlight = false;
        for (UsbDevice *device : qAsConst(devices))
            inFlight = device->cancelTransfers() || inFlight;
        return inFlight;
    }

    bool anyPending() const
    {
        for (UsbDevice *device : devices) {
            if (device->hasPendingTransfers())
                return true;
        }
        return false;
    }

    // False when the command has to wait for cancelled transfers.
    bool execute(const UsbCommand &command)
    {
        switch (command.kind) {
        case UsbCommandKind::ActivateDevice:
            // Registered whether or not it is attached: the hotplug callback looks devices up in
            // this table, so a later arrival can open it.
            devices.insert(command.device->id(), command.device);
            openAttached(command.device);
            return true;
        case UsbCommandKind::CloseAll:
            // With a transfer in flight, the first try only cancels and the command stays queued.
            // Once the completions are in, cancelAll() returns false and the same command closes
            // and forgets the devices.
            if (cancelAll())
                return false;
            for (UsbDevice *device : qAsConst(devices))
                device->close();
            devices.clear();
            return true;
        case UsbCommandKind::DeviceArrived:
            // A CloseAll ahead in the queue may have forgotten the device since the callback
            // looked it up.
            if (devices.contains(command.device->id()))
                openAttached(command.device);
            return true;
        case UsbCommandKind::DeviceLeft:
            // The device stays registered, so that its return reopens it.
            if (devices.contains(command.device->id())) {
                if (command.device->cancelTransfers())
                    return false;
                command.device->close();
            }
            return true;
        }
        return true;
    }

    void processCommands()
    {
        while (!commands.empty()) {
            const UsbCommand command = commands.front();
            // A waiting command stays at the front and holds back those behind it, which keeps
            // their order.
            if (!execute(command))
                return;
            commands.pop_front();
        }
    }

    static int hotplugCallback(
        UsbBackend::Context *, UsbBackend::Device *device, int event, void *userData)
    {
        auto *self = static_cast<UsbImpl *>(userData);
        // Only queued: nothing may be opened inside the backend's callback.
        UsbDevice *registered
            = self->devices.value(UsbDeviceId::fromDevice(*self->backend, device), nullptr);
        if (!registered)
            return 0;
        if (event == UsbBackend::DeviceArrived)
            self->commands.push_back({ UsbCommandKind::DeviceArrived, registered });
        else if (event == UsbBackend::DeviceLeft)
            self->commands.push_back({ UsbCommandKind::DeviceLeft, registered });
        else
            qWarning() << "[rc]"
                       << "Unhandled hotplug event" << event;
        self->wake();
        // Zero keeps the callback registered.
        return 0;
    }

    void run()
    {
        UsbBackend::Context *created = nullptr;
        const int result = backend->init(&created);
        if (result != 0) {
            qCritical() << "[rc]"
                        << "libusb_init failed" << result;
            cleanUp();
            return;
        }
        {
            std::lock_guard lock(contextLock);
            context = created;
        }
        if (backend->hasCapability(UsbBackend::HasHotplug)) {
            // The flags of 0 ask for no events about devices already attached; those are found by
            // listing them.
            int handle = 0;
            if (backend->hotplugRegisterCallback(context, hotplugEvents, 0, hotplugAny, hotplugAny,
                    hotplugAny, &UsbImpl::hotplugCallback, this, &handle)
                != 0) {
                qCritical() << "[rc]"
                            << "libusb_hotplug_register_callback failed";
                cleanUp();
                return;
            }
            hotplugHandle = handle;
            hotplugRegistered = true;
        }
        reportDevices();
        // Started once there is a context to interrupt. Wakes posted earlier have waited in its
        // queue and are delivered now.
        signalerThread->start(QThread::InheritPriority);

        bool wasQuitting = false;
        for (;;) {
            // A transfer in flight keeps the loop going even when quitting: handleEvents has to
            // deliver its completion before cleanUp() may release it.
            if (quit.load() && !anyPending())
                break;
            backend->handleEvents(context);
            // Read once per pass, so that cancelling and skipping commands agree. The first
            // quitting pass cancels the transfers; later ones wait for the completions.
            const bool quitting = quit.load();
            if (quitting && !wasQuitting)
                cancelAll();
            wasQuitting = quitting;
            QCoreApplication::processEvents();
            // No command runs while quitting, so none can open a device on the way out.
            if (!quitting)
                processCommands();
        }
        cleanUp();
    }

    // Also runs after a failed start, so it checks what was set up. Devices close before the
    // context they were opened in is exited.
    void cleanUp()
    {
        for (UsbDevice *device : qAsConst(devices))
            device->close();
        devices.clear();
        if (hotplugRegistered) {
            backend->hotplugDeregisterCallback(context, hotplugHandle);
            hotplugRegistered = false;
        }
        UsbBackend::Context *exited = nullptr;
        {
            std::lock_guard lock(contextLock);
            exited = std::exchange(context, nullptr);
        }
        // The pointer was cleared under the lock first, so a wake arriving during the exit finds
        // null and makes no backend call.
        if (exited)
            backend->exit(exited);
    }
};

Usb::Usb(QObject *parent)
    : Usb(UsbBackend::create(), parent)
{ }

Usb::Usb(std::shared_ptr<UsbBackend> backend, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<UsbImpl>(this, std::move(backend)))
{
    // Both spellings are registered, because a queued connection looks the type up by the name
    // written in the signature.
    qRegisterMetaType<TUsbDevicesId>("TUsbDevicesId");
    qRegisterMetaType<TUsbDevicesId>("remote_control::TUsbDevicesId");

    d->eventsThread->setObjectName(QStringLiteral("usb events"));
    d->signalerThread->setObjectName(QStringLiteral("usb signaler"));
    d->signalerContext->moveToThread(d->signalerThread.get());
    d->eventsContext->moveToThread(d->eventsThread.get());
    connect(d->signalerThread.get(), &QThread::finished, d->signalerContext.data(),
        &QObject::deleteLater);
    connect(
        d->eventsThread.get(), &QThread::finished, d->eventsContext.data(), &QObject::deleteLater);
    connect(
        d->signalerThread.get(), &QThread::finished, d->signalerContext.data(),
        [impl = d.get()] { impl->signalerEnded.store(true); }, Qt::DirectConnection);
    // The thread ends as soon as the loop returns.
    connect(
        d->eventsThread.get(), &QThread::started, d->eventsContext.data(),
        [impl = d.get(), thread = d->eventsThread.get()] {
            // Runs inside the started signal, on the new thread and before its own event loop.
            // Posted calls are therefore delivered by processEvents() in run().
            impl->run();
            thread->quit();
            impl->eventsEnded.store(true);
        },
        Qt::DirectConnection);
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &Usb::shutdown);
}

Usb::~Usb() { shutdown(); }

const std::shared_ptr<UsbBackend> &Usb::backend() const { return d->backend; }

void Usb::start()
{
    if (!d->shutDown && !d->eventsThread->isRunning() && !d->eventsThread->isFinished())
        d->eventsThread->start(QThread::InheritPriority);
}

void Usb::refreshDevices()
{
    d->onEvents([this] { d->reportDevices(); });
}

void Usb::closeDevices() { d->queue(UsbCommandKind::CloseAll, nullptr); }

void Usb::activateDevice(UsbDevice *device, bool exclusive)
{
    // Commands run in order, so the old devices are closed before this one opens.
    if (exclusive)
        d->queue(UsbCommandKind::CloseAll, nullptr);
    d->queue(UsbCommandKind::ActivateDevice, device);
}

void Usb::shutdown()
{
    if (d->shutDown)
        return;
    // The order matters. The quit flag comes before the wake, so that the woken loop sees it.
    // shutDown comes after, since wake() posts nothing once it is set and the event thread could
    // stay in handleEvents. The signaler thread ends last because it has to deliver that wake.
    d->quit.store(true);
    d->wake();
    d->shutDown = true;
    d->eventsThread->wait();
    d->eventsEnded.load();
    d->signalerThread->quit();
    d->signalerThread->wait();
    d->signalerEnded.load();
    // Contexts of threads that never ran were never deleted by them.
    delete d->eventsContext.data();
    delete d->signalerContext.data();
}

void Usb::initDevice(UsbDevice *device)
{
    device->setWakeFunction([impl = d.get()] { impl->wake(); });
    // Functions given to the device's invoke() run in the thread its context lives in, so the
    // context moves to the event thread and is deleted when that thread finishes.
    device->context()->moveToThread(d->eventsThread.get());
    connect(d->eventsThread.get(), &QThread::finished, device->context(), &QObject::deleteLater);
}

} // namespace remote_control
