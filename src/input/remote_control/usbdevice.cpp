/*
 * Holds one device's handle, claimed interface and transfers. open() acquires the handle, sets the
 * configuration, claims the interface, prepares the transfers and calls the hook; close() gives
 * all of it back, transfers first. The USB layer cancels the transfers and waits until none is in
 * flight before it calls close(), which releases them at once. This state has no lock and belongs
 * to the event thread, which invoke() reaches from other threads.
 */
#include "usbdevice.h"

#include "transfer.h"
#include "usb.h"

#include "util/postable.h"

#include <QDebug>
#include <QPointer>

namespace remote_control {

namespace {
constexpr int deviceInterface = 0;
constexpr int deviceConfiguration = 1;
} // namespace

class UsbDevice::Impl
{
public:
    QPointer<Usb> usb;
    std::shared_ptr<UsbBackend> backend;
    const UsbDeviceId id;
    UsbBackend::DeviceHandle *handle = nullptr;
    bool claimed = false;
    // onOpened ran and onClosed is still to come.
    bool opened = false;
    std::vector<std::unique_ptr<Transfer>> transfers;
    QPointer<QObject> context = new QObject;
    std::function<void()> wake;

    Impl(Usb *usb, const UsbDeviceId &id)
        : usb(usb)
        , backend(usb->backend())
        , id(id)
    { }
};

UsbDevice::UsbDevice(Usb *usb, const UsbDeviceId &id)
    : d(std::make_unique<Impl>(usb, id))
{
    // Needs d in place: the layer reads context() and sets the wake function through it.
    usb->initDevice(this);
}

// The Usb pointer is null when the Usb was destroyed first; its own destructor has then shut the
// threads down.
UsbDevice::~UsbDevice()
{
    // Nothing of this device may run on the event thread any more.
    if (d->usb)
        d->usb->shutdown();
    d->transfers.clear();
    delete d->context.data();
}

const UsbDeviceId &UsbDevice::id() const { return d->id; }

Usb *UsbDevice::usb() const { return d->usb; }

void UsbDevice::activate()
{
    if (d->usb)
        d->usb->activateDevice(this, true);
}

// Add transfers before activating the device: the event thread walks this list without a lock, and
// open() prepares what it finds there.
void UsbDevice::addTransfer(Transfer *transfer)
{
    transfer->setBackend(d->backend);
    d->transfers.emplace_back(transfer);
}

void UsbDevice::invoke(std::function<void()> function)
{
    QObject *context = d->context.data();
    // The context is gone once the event thread has finished; the function is then dropped.
    if (!context)
        return;
    postToThread(context, std::move(function));
    if (d->wake)
        d->wake();
}

QObject *UsbDevice::context() const { return d->context.data(); }

void UsbDevice::setWakeFunction(std::function<void()> wake) { d->wake = std::move(wake); }

void UsbDevice::open(UsbBackend::Device *device)
{
    // A device that is already open stays as it is when it is activated or arrives again.
    if (d->handle || d->claimed)
        return;
    UsbBackend &backend = *d->backend;
    if (UsbDeviceId::fromDevice(backend, device) != d->id)
        return;
    int result = backend.open(device, &d->handle);
    if (result != 0) {
        d->handle = nullptr;
        qCritical() << "[rc]"
                    << "libusb_open failed" << result << backend.errorName(result);
        return;
    }
    // Set before the claim, since claiming is when a kernel driver gets detached.
    backend.setAutoDetachKernelDriver(d->handle, 1);
    int configuration = 0;
    backend.getConfiguration(d->handle, &configuration);
    if (configuration != deviceConfiguration) {
        result = backend.setConfiguration(d->handle, deviceConfiguration);
        if (result != 0) {
            qCritical().noquote() << "[rc]"
                                  << "libusb_set_configuration failed" << d->id.toString();
            return;
        }
    }
    result = backend.claimInterface(d->handle, deviceInterface);
    // A failure here leaves the handle set; close() frees it, without calling onClosed().
    if (result != 0) {
        qCritical().noquote() << "[rc]"
                              << "libusb_claim_interface failed" << d->id.toString();
        return;
    }
    d->claimed = true;
    for (const auto &transfer : d->transfers)
        transfer->prepare(d->handle);
    // The hook runs last, so it finds the interface claimed and the transfers prepared.
    d->opened = true;
    onOpened();
}

void UsbDevice::close()
{
    for (const auto &transfer : d->transfers)
        transfer->release();
    if (d->claimed) {
        d->backend->releaseInterface(d->handle, deviceInterface);
        d->claimed = false;
    }
    if (d->handle) {
        d->backend->close(d->handle);
        d->handle = nullptr;
    }
    // Only a device that was opened hears of its closing, so the hooks
    // alternate.
    if (d->opened) {
        d->opened = false;
        onClosed();
    }
}

bool UsbDevice::cancelTransfers()
{
    bool inFlight = false;
    // With cancel() left of the ||, it runs for each transfer, even after one was found in flight.
    for (const auto &transfer : d->transfers)
        inFlight = transfer->cancel() || inFlight;
    return inFlight;
}

bool UsbDevice::hasPendingTransfers() const
{
    for (const auto &transfer : d->transfers) {
        if (transfer->isInFlight())
            return true;
    }
    return false;
}

void UsbDevice::onOpened() { }

void UsbDevice::onClosed() { }

} // namespace remote_control
