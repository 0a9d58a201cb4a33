/*
 * Implements the USB interface on top of libusb. Contexts, devices and device handles are the
 * libusb pointers themselves under another type, so they are simply cast back and forth. Transfers
 * and hotplug registrations need a record of their own, which libusb carries as user data; two
 * free functions receive the libusb callbacks, find the record and call the interface's callback.
 * Transfer completions are delivered while libusb handles events, which is what handleEvents is
 * for.
 */
#include "usbbackend.h"

#include <libusb.h>

#include <map>

namespace remote_control {

namespace {

libusb_context *raw(UsbBackend::Context *context)
{
    return reinterpret_cast<libusb_context *>(context);
}

libusb_device *raw(UsbBackend::Device *device) { return reinterpret_cast<libusb_device *>(device); }

libusb_device_handle *raw(UsbBackend::DeviceHandle *handle)
{
    return reinterpret_cast<libusb_device_handle *>(handle);
}

// Adds the libusb transfer to the block that callers fill in. Casting a block down to this type is
// valid because allocTransfer creates it as one.
struct LibusbTransfer : UsbBackend::TransferBlock
{
    libusb_transfer *transfer = nullptr;
};

// The caller's callback and its argument, kept at a fixed address for as long as libusb points to
// them.
struct HotplugRegistration
{
    UsbBackend::HotplugCallback callback = nullptr;
    void *userData = nullptr;
};

// Copies the outcome into the block first, because the callback reads it there. The callback may
// submit the same block again, so nothing touches the block afterwards.
void LIBUSB_CALL transferDone(libusb_transfer *transfer)
{
    auto *block = static_cast<LibusbTransfer *>(transfer->user_data);
    // The cast relies on both enumerations using the same numbers.
    block->status = UsbBackend::TransferStatus(transfer->status);
    block->actualLength = transfer->actual_length;
    if (block->callback)
        block->callback(block);
}

// The callback's result goes back to libusb, where 1 ends the registration.
int LIBUSB_CALL hotplugEvent(
    libusb_context *context, libusb_device *device, libusb_hotplug_event event, void *userData)
{
    const auto *registration = static_cast<HotplugRegistration *>(userData);
    return registration->callback(reinterpret_cast<UsbBackend::Context *>(context),
        reinterpret_cast<UsbBackend::Device *>(device), int(event), registration->userData);
}

// Passes libusb's result codes through unchanged: 0 is success, a negative value an error. The
// hotplug map is its only state.
class LibusbBackend : public UsbBackend
{
public:
    int init(Context **context) override
    {
        // libusb needs the address of a pointer of its own type, so the result is collected here
        // and cast afterwards.
        libusb_context *created = nullptr;
        const int result = libusb_init(&created);
        *context = reinterpret_cast<Context *>(created);
        return result;
    }
    void exit(Context *context) override { libusb_exit(raw(context)); }
    bool hasCapability(quint32 capability) override
    {
        return libusb_has_capability(capability) != 0;
    }
    int hotplugRegisterCallback(Context *context, int events, int flags, int vendorId,
        int productId, int deviceClass, HotplugCallback callback, void *userData,
        int *handle) override
    {
        // Filled in completely before the registration, since libusb can report devices already
        // present from within that call.
        auto registration = std::make_unique<HotplugRegistration>();
        registration->callback = callback;
        registration->userData = userData;
        libusb_hotplug_callback_handle registered = 0;
        const int result = libusb_hotplug_register_callback(raw(context), events, flags, vendorId,
            productId, deviceClass, &hotplugEvent, registration.get(), &registered);
        if (result == LIBUSB_SUCCESS) {
            *handle = registered;
            // Moving the pointer leaves the record at the address libusb was given. After a failed
            // registration it is not moved, and is freed on return.
            m_hotplug[registered] = std::move(registration);
        }
        return result;
    }
    void hotplugDeregisterCallback(Context *context, int handle) override
    {
        libusb_hotplug_deregister_callback(raw(context), handle);
        // Erased after the deregistration, because a live registration still points to the record.
        m_hotplug.erase(handle);
    }
    int handleEvents(Context *context) override { return libusb_handle_events(raw(context)); }
    // Wakes a thread that is blocked in handleEvents.
    void interruptEventHandler(Context *context) override
    {
        libusb_interrupt_event_handler(raw(context));
    }
    qint64 getDeviceList(Context *context, Device ***list) override
    {
        libusb_device **devices = nullptr;
        // A negative count is an error code.
        const ssize_t count = libusb_get_device_list(raw(context), &devices);
        *list = reinterpret_cast<Device **>(devices);
        return count;
    }
    void freeDeviceList(Device **list) override
    {
        // The 1 also drops the list's reference to each device; an open handle keeps its device
        // alive by itself.
        libusb_free_device_list(reinterpret_cast<libusb_device **>(list), 1);
    }
    int getDeviceDescriptor(Device *device, DeviceDescriptor *descriptor) override
    {
        // On failure the caller's descriptor keeps what it had.
        libusb_device_descriptor read {};
        const int result = libusb_get_device_descriptor(raw(device), &read);
        if (result == LIBUSB_SUCCESS) {
            descriptor->idVendor = read.idVendor;
            descriptor->idProduct = read.idProduct;
        }
        return result;
    }
    int open(Device *device, DeviceHandle **handle) override
    {
        // Stays null when the open fails, so the caller gets a null handle along with the error
        // code.
        libusb_device_handle *opened = nullptr;
        const int result = libusb_open(raw(device), &opened);
        *handle = reinterpret_cast<DeviceHandle *>(opened);
        return result;
    }
    void close(DeviceHandle *handle) override { libusb_close(raw(handle)); }
    int setAutoDetachKernelDriver(DeviceHandle *handle, int enable) override
    {
        return libusb_set_auto_detach_kernel_driver(raw(handle), enable);
    }
    int getConfiguration(DeviceHandle *handle, int *configuration) override
    {
        return libusb_get_configuration(raw(handle), configuration);
    }
    int setConfiguration(DeviceHandle *handle, int configuration) override
    {
        return libusb_set_configuration(raw(handle), configuration);
    }
    int claimInterface(DeviceHandle *handle, int number) override
    {
        return libusb_claim_interface(raw(handle), number);
    }
    int releaseInterface(DeviceHandle *handle, int number) override
    {
        return libusb_release_interface(raw(handle), number);
    }
    TransferBlock *allocTransfer() override
    {
        // The 0 reserves no isochronous packets.
        libusb_transfer *transfer = libusb_alloc_transfer(0);
        if (!transfer)
            return nullptr;
        auto *block = new LibusbTransfer;
        block->transfer = transfer;
        return block;
    }
    // libusb forbids freeing a transfer in flight, so its completion must have arrived. The block
    // must not be null.
    void freeTransfer(TransferBlock *block) override
    {
        auto *own = static_cast<LibusbTransfer *>(block);
        libusb_free_transfer(own->transfer);
        delete own;
    }
    // The fields are copied on each submit, so changes made to the block in between take effect.
    // The buffer is not copied and must stay in place until completion.
    int submitTransfer(TransferBlock *block) override
    {
        auto *own = static_cast<LibusbTransfer *>(block);
        libusb_transfer *transfer = own->transfer;
        transfer->dev_handle = raw(block->handle);
        transfer->endpoint = block->endpoint;
        transfer->type = block->type;
        transfer->timeout = block->timeout;
        transfer->buffer = block->buffer;
        transfer->length = block->length;
        transfer->callback = &transferDone;
        // The type transferDone casts back to; the caller's own userData stays in the block.
        transfer->user_data = own;
        return libusb_submit_transfer(transfer);
    }
    // Only requests the cancellation: the transfer stays in flight until transferDone reports its
    // end.
    int cancelTransfer(TransferBlock *block) override
    {
        return libusb_cancel_transfer(static_cast<LibusbTransfer *>(block)->transfer);
    }
    // Gives libusb's descriptive text, a static string that the caller must not free.
    const char *errorName(int code) override { return libusb_strerror(code); }

private:
    // Keyed by libusb's callback handle; owns the records that libusb points to.
    std::map<int, std::unique_ptr<HotplugRegistration>> m_hotplug;
};

} // namespace

std::shared_ptr<UsbBackend> createLibusbBackend() { return std::make_shared<LibusbBackend>(); }

} // namespace remote_control
