#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

namespace remote_control {

// The USB calls this layer makes, one to one with libusb's, so that the
// layer's algorithms run unchanged on another backend (tests use a fake one).
// Return codes follow libusb: 0 or a count for success, a negative error.
// Every call but interruptEventHandler is made on the USB event thread.
class UsbBackend
{
public:
    // Opaque to the layer; each backend gives them its own meaning.
    struct Context;
    struct Device;
    struct DeviceHandle;

    enum TransferType : quint8 { Control = 0, Isochronous = 1, Bulk = 2, Interrupt = 3 };
    enum TransferStatus {
        Completed = 0,
        Error = 1,
        TimedOut = 2,
        Cancelled = 3,
        Stall = 4,
        NoDevice = 5,
        Overflow = 6,
    };
    enum HotplugEvent { DeviceArrived = 1, DeviceLeft = 2 };
    enum Capability : quint32 { HasHotplug = 1 };

    struct TransferBlock;
    using TransferCallback = void (*)(TransferBlock *transfer);
    // Called inside handleEvents; a non-zero result ends the registration.
    using HotplugCallback = int (*)(Context *context, Device *device, int event, void *userData);

    // One asynchronous transfer: what the layer fills before submitting it
    // and what the backend reports when it completes.
    struct TransferBlock
    {
        DeviceHandle *handle = nullptr;
        quint8 endpoint = 0;
        quint8 type = Control;
        unsigned timeout = 0;
        unsigned char *buffer = nullptr;
        int length = 0;
        TransferCallback callback = nullptr;
        void *userData = nullptr;
        TransferStatus status = Completed;
        int actualLength = 0;
    };

    struct DeviceDescriptor
    {
        quint16 idVendor = 0;
        quint16 idProduct = 0;
    };

    virtual ~UsbBackend();

    virtual int init(Context **context) = 0;
    virtual void exit(Context *context) = 0;
    virtual bool hasCapability(quint32 capability) = 0;
    virtual int hotplugRegisterCallback(Context *context, int events, int flags, int vendorId,
        int productId, int deviceClass, HotplugCallback callback, void *userData, int *handle)
        = 0;
    virtual void hotplugDeregisterCallback(Context *context, int handle) = 0;
    // Blocks until an event was handled or the handler was interrupted.
    virtual int handleEvents(Context *context) = 0;
    // Any thread: makes a running or the next handleEvents return.
    virtual void interruptEventHandler(Context *context) = 0;

    // The attached devices; freeDeviceList releases the list.
    virtual qint64 getDeviceList(Context *context, Device ***list) = 0;
    virtual void freeDeviceList(Device **list) = 0;
    virtual int getDeviceDescriptor(Device *device, DeviceDescriptor *descriptor) = 0;

    virtual int open(Device *device, DeviceHandle **handle) = 0;
    virtual void close(DeviceHandle *handle) = 0;
    virtual int setAutoDetachKernelDriver(DeviceHandle *handle, int enable) = 0;
    virtual int getConfiguration(DeviceHandle *handle, int *configuration) = 0;
    virtual int setConfiguration(DeviceHandle *handle, int configuration) = 0;
    virtual int claimInterface(DeviceHandle *handle, int number) = 0;
    virtual int releaseInterface(DeviceHandle *handle, int number) = 0;

    virtual TransferBlock *allocTransfer() = 0;
    virtual void freeTransfer(TransferBlock *transfer) = 0;
    virtual int submitTransfer(TransferBlock *transfer) = 0;
    virtual int cancelTransfer(TransferBlock *transfer) = 0;

    // The text of an error code.
    virtual const char *errorName(int code) = 0;

    // The backend a new Usb takes: libusb's, unless a factory was set.
    static std::shared_ptr<UsbBackend> create();
    using Factory = std::function<std::shared_ptr<UsbBackend>()>;
    // For tests that run the whole program on a fake backend; an empty
    // factory restores libusb's.
    static void setFactory(Factory factory);
};

// The backend on libusb-1.0.
std::shared_ptr<UsbBackend> createLibusbBackend();

} // namespace remote_control
