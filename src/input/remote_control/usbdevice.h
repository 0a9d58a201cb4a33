#pragma once

#include "basedevice.h"
#include "usbbackend.h"
#include "usbdeviceid.h"

#include <functional>
#include <memory>

class QObject;

namespace remote_control {

class Transfer;
class Usb;

// A driver of one USB device model: its transfers, opened and closed by the
// USB layer on its event thread. The device must outlive its Usb's running
// threads (it shuts them down itself otherwise).
class UsbDevice : public BaseDevice
{
public:
    UsbDevice(Usb *usb, const UsbDeviceId &id);
    virtual ~UsbDevice();

    UsbDevice(const UsbDevice &) = delete;
    UsbDevice &operator=(const UsbDevice &) = delete;

    const UsbDeviceId &id() const;
    Usb *usb() const;
    // Closes every other device of the layer and opens this one when it is
    // attached (or when it arrives).
    void activate();
    // Takes ownership; transfers are prepared in the order added.
    void addTransfer(Transfer *transfer);
    // Any thread: runs the function on the USB event thread, later.
    void invoke(std::function<void()> function);
    QObject *context() const;
    // Set by the layer when the device registers.
    void setWakeFunction(std::function<void()> wake);

    // USB event thread only.
    void open(UsbBackend::Device *device);
    void close();
    bool cancelTransfers();
    bool hasPendingTransfers() const;

protected:
    virtual void onOpened();
    virtual void onClosed();

private:
    class Impl;
    std::unique_ptr<Impl> d;
};

} // namespace remote_control
