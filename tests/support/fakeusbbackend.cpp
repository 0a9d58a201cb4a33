/*
 * Stands in for a USB library by queueing completions and hot-plug changes as events, which
 * handleEvents later hands to callbacks. submitTransfer marks a transfer in flight; its end,
 * whether by the test, a cancel or an unplug, goes through completeLocked, which only queues.
 * handleEvents then clears the flags and calls back with the lock released. One mutex guards the
 * shared state, and m_changed wakes handleEvents when an event or an interrupt is waiting. A call
 * that takes a context belongs between init and exit, or checkContext notes it as misuse.
 */
#include "fakeusbbackend.h"

#include <algorithm>
#include <cstring>

namespace support {

// Stays in m_devices after an unplug, with attached false, so its number and the pointers held by
// handles, transfers and events remain valid.
struct FakeUsbBackend::FakeDevice
{
    int number = 0;
    quint16 vendorId = 0;
    quint16 productId = 0;
    bool attached = true;
};

struct FakeUsbBackend::FakeHandle
{
    FakeDevice *device = nullptr;
    int configuration = 0;
    bool closed = false;
};

// Derives from TransferBlock so that the layer fills in the base part while the fake keeps its own
// state behind it; static_cast leads back from one to the other.
struct FakeUsbBackend::FakeTransfer : TransferBlock
{
    FakeDevice *device = nullptr;
    bool inFlight = false;
    bool cancelRequested = false;
    // Its completion waits in the event queue.
    bool completing = false;
    // Grows with each accepted submission; completeWrite compares it to find the oldest, since
    // m_transfers is in order of allocation.
    quint64 submission = 0;
};

// Holds either a transfer's completion or, when transfer is null, a hot-plug change of device.
struct FakeUsbBackend::Event
{
    FakeTransfer *transfer = nullptr;
    TransferStatus status = Completed;
    int actualLength = 0;
    QByteArray input;
    FakeDevice *device = nullptr;
    int hotplugEvent = 0;
};

namespace {

// The one context the fake hands out; only its address matters.
char fakeContextToken;

} // namespace

FakeUsbBackend::FakeUsbBackend() = default;

FakeUsbBackend::~FakeUsbBackend()
{
    // Only transfers the layer never freed are left here; devices and handles go with their
    // unique_ptrs.
    for (FakeTransfer *transfer : m_transfers)
        delete transfer;
}

void FakeUsbBackend::setInitResult(int result)
{
    std::lock_guard lock(m_mutex);
    m_initResult = result;
}

void FakeUsbBackend::setHotplugCapable(bool capable)
{
    std::lock_guard lock(m_mutex);
    m_hotplugCapable = capable;
}

void FakeUsbBackend::setListResult(int result)
{
    std::lock_guard lock(m_mutex);
    m_listResult = result;
}

void FakeUsbBackend::setOpenResult(int result)
{
    std::lock_guard lock(m_mutex);
    m_openResult = result;
}

void FakeUsbBackend::setCurrentConfiguration(int configuration)
{
    std::lock_guard lock(m_mutex);
    m_currentConfiguration = configuration;
}

// Takes effect at the next submission; an output transfer already in flight still waits for
// completeWrite.
void FakeUsbBackend::setAutoCompleteWrites(bool automatic)
{
    std::lock_guard lock(m_mutex);
    m_autoWrites = automatic;
}

void FakeUsbBackend::setAutoCompleteCancels(bool automatic)
{
    std::lock_guard lock(m_mutex);
    m_autoCancels = automatic;
}

int FakeUsbBackend::plug(quint16 vendorId, quint16 productId)
{
    std::lock_guard lock(m_mutex);
    auto device = std::make_unique<FakeDevice>();
    device->number = int(m_devices.size()) + 1;
    device->vendorId = vendorId;
    device->productId = productId;
    // Without a registered callback no event is queued, and the device is found through
    // getDeviceList alone.
    if (m_hotplug) {
        Event event;
        event.device = device.get();
        event.hotplugEvent = DeviceArrived;
        m_events.push_back(event);
    }
    m_devices.push_back(std::move(device));
    m_changed.notify_all();
    return int(m_devices.size());
}

void FakeUsbBackend::unplug(int number)
{
    std::lock_guard lock(m_mutex);
    // Numbers start at 1, so with two devices 1 and 2 are valid and anything else is ignored.
    if (number < 1 || number > int(m_devices.size()))
        return;
    FakeDevice *device = m_devices[size_t(number - 1)].get();
    device->attached = false;
    for (FakeTransfer *transfer : m_transfers) {
        // A transfer already completing keeps the result it was queued with; a second event would
        // call its callback twice.
        if (transfer->device == device && transfer->inFlight && !transfer->completing)
            completeLocked(transfer, NoDevice, 0);
    }
    if (m_hotplug) {
        Event event;
        event.device = device;
        event.hotplugEvent = DeviceLeft;
        m_events.push_back(event);
    }
    m_changed.notify_all();
}

bool FakeUsbBackend::deliver(int number, const QByteArray &bytes)
{
    std::lock_guard lock(m_mutex);
    for (FakeTransfer *transfer : m_transfers) {
        // The device is null until the first successful submission. Bit 0x80 of the endpoint
        // address marks input; among several matches the one allocated first gets the bytes.
        if (transfer->device && transfer->device->number == number && transfer->inFlight
            && !transfer->completing && (transfer->endpoint & 0x80)) {
            completeLocked(transfer, Completed, 0);
            // completeLocked has just pushed this transfer's event, and the lock is still held, so
            // back() is that event. handleEvents works out the length from the bytes; empty bytes
            // complete with length 0.
            m_events.back().input = bytes;
            m_changed.notify_all();
            return true;
        }
    }
    return false;
}

bool FakeUsbBackend::completeWrite()
{
    std::lock_guard lock(m_mutex);
    FakeTransfer *oldest = nullptr;
    for (FakeTransfer *transfer : m_transfers) {
        // Transfers with a cancel requested are passed over: they end as Cancelled through
        // completeCancels.
        if (transfer->inFlight && !transfer->completing && !(transfer->endpoint & 0x80)
            && !transfer->cancelRequested && (!oldest || transfer->submission < oldest->submission))
            oldest = transfer;
    }
    if (!oldest)
        return false;
    // A control transfer's buffer begins with the 8-byte setup packet, which the actual length
    // leaves out: a buffer of 10 bytes reports 2.
    const int setup = oldest->type == Control ? 8 : 0;
    completeLocked(oldest, Completed, oldest->length - setup);
    m_changed.notify_all();
    return true;
}

void FakeUsbBackend::completeCancels()
{
    std::lock_guard lock(m_mutex);
    for (FakeTransfer *transfer : m_transfers) {
        if (transfer->inFlight && transfer->cancelRequested && !transfer->completing)
            completeLocked(transfer, Cancelled, 0);
    }
    m_changed.notify_all();
}

QStringList FakeUsbBackend::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

// Matches whole records, arguments included: "open" does not count "open 1".
int FakeUsbBackend::count(const QString &call) const
{
    std::lock_guard lock(m_mutex);
    return int(m_calls.count(call));
}

QList<QByteArray> FakeUsbBackend::sent() const
{
    std::lock_guard lock(m_mutex);
    return m_sent;
}

void FakeUsbBackend::clearSent()
{
    std::lock_guard lock(m_mutex);
    m_sent.clear();
}

// A transfer whose completion is queued still counts; the count drops when handleEvents takes the
// event, just before the callback runs.
int FakeUsbBackend::inFlight() const
{
    std::lock_guard lock(m_mutex);
    return int(std::count_if(m_transfers.begin(), m_transfers.end(),
        [](const FakeTransfer *transfer) { return transfer->inFlight; }));
}

QStringList FakeUsbBackend::misuse() const
{
    std::lock_guard lock(m_mutex);
    return m_misuse;
}

int FakeUsbBackend::init(Context **context)
{
    std::lock_guard lock(m_mutex);
    record(QStringLiteral("init"));
    // On failure the context pointer is left unwritten and the state unchanged.
    if (m_initResult != 0)
        return m_initResult;
    m_contextState = 1;
    *context = reinterpret_cast<Context *>(&fakeContextToken);
    return 0;
}

void FakeUsbBackend::exit(Context *context)
{
    std::lock_guard lock(m_mutex);
    // Must come before the state changes, or even a proper exit would be noted as misuse.
    checkContext(context, "exit");
    record(QStringLiteral("exit"));
    m_contextState = 2;
}

bool FakeUsbBackend::hasCapability(quint32 capability)
{
    std::lock_guard lock(m_mutex);
    record(QStringLiteral("hasCapability %1").arg(capability));
    return capability == HasHotplug && m_hotplugCapable;
}

int FakeUsbBackend::hotplugRegisterCallback(Context *context, int events, int flags, int vendorId,
    int productId, int deviceClass, HotplugCallback callback, void *userData, int *handle)
{
    std::lock_guard lock(m_mutex);
    checkContext(context, "hotplugRegister");
    record(QStringLiteral("hotplugRegister %1 %2 %3 %4 %5")
               .arg(events)
               .arg(flags)
               .arg(vendorId)
               .arg(productId)
               .arg(deviceClass));
    // There is room for one callback, so a later registration replaces it. The events, flags and
    // ids are recorded but filter nothing: each plug and unplug is reported.
    m_hotplug = callback;
    m_hotplugData = userData;
    *handle = 7;
    return 0;
}

void FakeUsbBackend::hotplugDeregisterCallback(Context *context, int handle)
{
    std::lock_guard lock(m_mutex);
    checkContext(context, "hotplugDeregister");
    record(QStringLiteral("hotplugDeregister %1").arg(handle));
    // Hot-plug events still queued are dropped by handleEvents once no callback is set.
    m_hotplug = nullptr;
    m_hotplugData = nullptr;
}

// Blocks until there is an event or an interrupt, then delivers everything queued so far as one
// batch. Events queued by the callbacks themselves wait for the next call.
int FakeUsbBackend::handleEvents(Context *context)
{
    std::unique_lock lock(m_mutex);
    checkContext(context, "handleEvents");
    // The flag is tested before sleeping, so an interrupt that came before this call is not lost;
    // it ends one wait and is then cleared.
    m_changed.wait(lock, [this] { return m_interrupted || !m_events.empty(); });
    m_interrupted = false;
    std::deque<Event> events;
    events.swap(m_events);
    for (const Event &event : events) {
        if (event.transfer) {
            // Cleared before the callback so that the callback can submit the same transfer again;
            // submitTransfer refuses one that is in flight.
            event.transfer->inFlight = false;
            event.transfer->completing = false;
            event.transfer->cancelRequested = false;
        }
    }
    const HotplugCallback hotplug = m_hotplug;
    void *const hotplugData = m_hotplugData;
    // The callbacks may call back into the fake, and the mutex is not recursive: holding it here
    // would deadlock them.
    lock.unlock();

    for (const Event &event : events) {
        if (FakeTransfer *transfer = event.transfer) {
            int length = event.actualLength;
            if (!event.input.isEmpty()) {
                // Bytes beyond the transfer's buffer are cut off: 100 bytes delivered to a
                // transfer of length 64 give an actual length of 64.
                length = std::min(int(event.input.size()), transfer->length);
                std::memcpy(transfer->buffer, event.input.constData(), size_t(length));
            }
            transfer->status = event.status;
            transfer->actualLength = length;
            transfer->callback(transfer);
        } else if (hotplug) {
            hotplug(
                context, reinterpret_cast<Device *>(event.device), event.hotplugEvent, hotplugData);
        }
    }
    return 0;
}

void FakeUsbBackend::interruptEventHandler(Context *context)
{
    std::lock_guard lock(m_mutex);
    checkContext(context, "interruptEventHandler");
    m_interrupted = true;
    m_changed.notify_all();
}

qint64 FakeUsbBackend::getDeviceList(Context *context, Device ***list)
{
    std::lock_guard lock(m_mutex);
    checkContext(context, "getDeviceList");
    record(QStringLiteral("getDeviceList"));
    // Only a negative result is an error; otherwise the count comes from the attached devices.
    if (m_listResult < 0)
        return m_listResult;
    std::vector<Device *> attached;
    for (const auto &device : m_devices) {
        if (device->attached)
            attached.push_back(reinterpret_cast<Device *>(device.get()));
    }
    *list = new Device *[attached.size() + 1];
    std::copy(attached.begin(), attached.end(), *list);
    (*list)[attached.size()] = nullptr;
    // The count leaves out the closing null entry, for which the array has one more slot.
    return qint64(attached.size());
}

void FakeUsbBackend::freeDeviceList(Device **list) { delete[] list; }

int FakeUsbBackend::getDeviceDescriptor(Device *device, DeviceDescriptor *descriptor)
{
    std::lock_guard lock(m_mutex);
    const auto *fake = reinterpret_cast<FakeDevice *>(device);
    descriptor->idVendor = fake->vendorId;
    descriptor->idProduct = fake->productId;
    return 0;
}

int FakeUsbBackend::open(Device *device, DeviceHandle **handle)
{
    std::lock_guard lock(m_mutex);
    auto *fake = reinterpret_cast<FakeDevice *>(device);
    record(QStringLiteral("open %1").arg(fake->number));
    // The set result wins over the device's state, and the attempt is recorded either way.
    if (m_openResult != 0)
        return m_openResult;
    if (!fake->attached)
        return errorNoDevice;
    auto opened = std::make_unique<FakeHandle>();
    opened->device = fake;
    // Copied at opening, so a later setCurrentConfiguration affects only handles opened after it.
    opened->configuration = m_currentConfiguration;
    *handle = reinterpret_cast<DeviceHandle *>(opened.get());
    m_handles.push_back(std::move(opened));
    return 0;
}

void FakeUsbBackend::close(DeviceHandle *handle)
{
    std::lock_guard lock(m_mutex);
    auto *fake = reinterpret_cast<FakeHandle *>(handle);
    record(QStringLiteral("close %1").arg(fake->device->number));
    // The handle object is kept, so that a submission through it can still be recognised and
    // refused.
    fake->closed = true;
}

int FakeUsbBackend::setAutoDetachKernelDriver(DeviceHandle *, int enable)
{
    std::lock_guard lock(m_mutex);
    record(QStringLiteral("setAutoDetachKernelDriver %1").arg(enable));
    return 0;
}

int FakeUsbBackend::getConfiguration(DeviceHandle *handle, int *configuration)
{
    std::lock_guard lock(m_mutex);
    record(QStringLiteral("getConfiguration"));
    *configuration = reinterpret_cast<FakeHandle *>(handle)->configuration;
    return 0;
}

int FakeUsbBackend::setConfiguration(DeviceHandle *handle, int configuration)
{
    std::lock_guard lock(m_mutex);
    record(QStringLiteral("setConfiguration %1").arg(configuration));
    reinterpret_cast<FakeHandle *>(handle)->configuration = configuration;
    return 0;
}

int FakeUsbBackend::claimInterface(DeviceHandle *, int number)
{
    std::lock_guard lock(m_mutex);
    record(QStringLiteral("claimInterface %1").arg(number));
    return 0;
}

int FakeUsbBackend::releaseInterface(DeviceHandle *, int number)
{
    std::lock_guard lock(m_mutex);
    record(QStringLiteral("releaseInterface %1").arg(number));
    return 0;
}

remote_control::UsbBackend::TransferBlock *FakeUsbBackend::allocTransfer()
{
    std::lock_guard lock(m_mutex);
    record(QStringLiteral("allocTransfer"));
    auto *transfer = new FakeTransfer;
    m_transfers.push_back(transfer);
    return transfer;
}

void FakeUsbBackend::freeTransfer(TransferBlock *block)
{
    std::lock_guard lock(m_mutex);
    record(QStringLiteral("freeTransfer"));
    auto *transfer = static_cast<FakeTransfer *>(block);
    // A transfer whose completion is queued but not yet taken counts as in flight here too.
    if (transfer->inFlight)
        m_misuse.append(QStringLiteral("freeTransfer in flight"));
    // Drops a waiting completion, which would otherwise lead handleEvents to the deleted transfer.
    m_events.erase(std::remove_if(m_events.begin(), m_events.end(),
                       [transfer](const Event &event) { return event.transfer == transfer; }),
        m_events.end());
    // The block must come from allocTransfer and be freed once, since erase needs the search to
    // succeed.
    m_transfers.erase(std::find(m_transfers.begin(), m_transfers.end(), transfer));
    delete transfer;
}

int FakeUsbBackend::submitTransfer(TransferBlock *block)
{
    std::lock_guard lock(m_mutex);
    auto *transfer = static_cast<FakeTransfer *>(block);
    const bool input = transfer->endpoint & 0x80;
    // Recorded before the checks, so refused submissions show up in the calls as well, though not
    // in sent().
    record(QStringLiteral("submit %1 %2")
               .arg(transfer->type == Control ? QStringLiteral("control") : QStringLiteral("bulk"),
                   input ? QStringLiteral("in") : QStringLiteral("out")));
    auto *handle = reinterpret_cast<FakeHandle *>(transfer->handle);
    if (!handle || handle->closed || !handle->device->attached)
        return errorNoDevice;
    if (transfer->inFlight)
        return errorIo;
    static quint64 submissions = 0;
    transfer->inFlight = true;
    transfer->cancelRequested = false;
    transfer->device = handle->device;
    transfer->submission = ++submissions;
    if (!input) {
        m_sent.append(
            QByteArray(reinterpret_cast<const char *>(transfer->buffer), transfer->length));
        // Even an automatic completion is only queued; the callback runs in handleEvents, never
        // inside this call.
        if (m_autoWrites)
            completeLocked(
                transfer, Completed, transfer->length - (transfer->type == Control ? 8 : 0));
    }
    m_changed.notify_all();
    return 0;
}

int FakeUsbBackend::cancelTransfer(TransferBlock *block)
{
    std::lock_guard lock(m_mutex);
    auto *transfer = static_cast<FakeTransfer *>(block);
    // Nothing is left to cancel if the transfer is idle, already completing or already cancelled;
    // such a call is not recorded.
    if (!transfer->inFlight || transfer->completing || transfer->cancelRequested)
        return errorNotFound;
    record(QStringLiteral("cancel"));
    transfer->cancelRequested = true;
    if (m_autoCancels) {
        completeLocked(transfer, Cancelled, 0);
        m_changed.notify_all();
    }
    return 0;
}

const char *FakeUsbBackend::errorName(int) { return "fake error"; }

void FakeUsbBackend::record(const QString &call) { m_calls.append(call); }

// Only notes the misuse; the calling method carries on. The caller holds the mutex.
void FakeUsbBackend::checkContext(Context *context, const char *call)
{
    if (m_contextState != 1 || context != reinterpret_cast<Context *>(&fakeContextToken))
        m_misuse.append(QLatin1String(call) + QLatin1String(" without a live context"));
}

// The caller holds the mutex, has checked that the transfer is not already completing, and
// notifies m_changed afterwards. inFlight stays set until handleEvents takes the event.
void FakeUsbBackend::completeLocked(FakeTransfer *transfer, TransferStatus status, int actualLength)
{
    transfer->completing = true;
    Event event;
    event.transfer = transfer;
    event.status = status;
    event.actualLength = actualLength;
    m_events.push_back(event);
}

} // namespace support
