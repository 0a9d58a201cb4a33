#pragma once

#include "usbdeviceid.h"

#include <QObject>

#include <memory>

namespace remote_control {

class UsbBackend;
class UsbDevice;

// The USB devices of the program, driven on a thread of their own ("usb
// events"): every backend call, opening, closing and transfer happens there.
// Requests from other threads are queued there and wake the thread through a
// second one ("usb signaler"); results come back as queued signals.
class Usb : public QObject
{
    Q_OBJECT
public:
    // On the backend UsbBackend::create gives (libusb's).
    explicit Usb(QObject *parent = nullptr);
    explicit Usb(std::shared_ptr<UsbBackend> backend, QObject *parent = nullptr);
    // Shuts down first when that has not happened yet.
    ~Usb() override;

    const std::shared_ptr<UsbBackend> &backend() const;

    // Starts the event thread: the backend starts, the attached devices are
    // reported and the requests made so far run.
    void start();
    // Reports the attached devices again through devices().
    void refreshDevices();
    // Closes and forgets every activated device.
    void closeDevices();
    // Registers the device, closing every other one first when exclusive, and
    // opens it once it is attached.
    void activateDevice(UsbDevice *device, bool exclusive);
    // Ends the event thread after its transfers are cancelled and its devices
    // closed, then the signaler thread. The application quitting calls it.
    void shutdown();

    class UsbImpl;

Q_SIGNALS:
    // The attached devices in the backend's order, listed on the event thread
    // and announced in the Usb's own.
    void devices(remote_control::TUsbDevicesId ids);

private:
    friend class UsbDevice;
    void initDevice(UsbDevice *device);

    std::unique_ptr<UsbImpl> d;
};

} // namespace remote_control
