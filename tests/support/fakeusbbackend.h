#pragma once

#include "input/remote_control/usbbackend.h"

#include <QByteArray>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace support {

// A USB bus in memory behind the USB layer's backend interface. The test
// plugs and unplugs devices, feeds input transfers and completes output
// transfers; the fake records every call the layer makes ("open 1",
// "submit control", "cancel", ...) and every packet it sends. Events reach
// the layer inside handleEvents, on the layer's thread, as with libusb.
// Every method is safe from any thread.
class FakeUsbBackend : public remote_control::UsbBackend
{
public:
    static constexpr int errorIo = -1;
    static constexpr int errorAccess = -3;
    static constexpr int errorNoDevice = -4;
    static constexpr int errorNotFound = -5;

    FakeUsbBackend();
    ~FakeUsbBackend() override;

    // Before the layer starts.
    void setInitResult(int result);
    void setHotplugCapable(bool capable);
    void setListResult(int result);
    void setOpenResult(int result);
    // The configuration a newly opened device reports.
    void setCurrentConfiguration(int configuration);
    // Output transfers complete at once unless told otherwise.
    void setAutoCompleteWrites(bool automatic);
    // Cancelled transfers complete at once unless told otherwise.
    void setAutoCompleteCancels(bool automatic);

    // A device appears; its number names it in the records ("open 2").
    int plug(quint16 vendorId, quint16 productId);
    // Its transfers in flight fail, and a hot-plug event tells the layer.
    void unplug(int device);

    // Completes the device's input transfer in flight with the bytes; false
    // when none is in flight.
    bool deliver(int device, const QByteArray &bytes);
    // Completes the oldest output transfer in flight; false when none is.
    bool completeWrite();
    // Completes every cancelled transfer.
    void completeCancels();

    QStringList calls() const;
    int count(const QString &call) const;
    // The buffers of the output transfers submitted, setup packets included.
    QList<QByteArray> sent() const;
    void clearSent();
    int inFlight() const;
    // Calls that reached a context after exit, or a transfer freed in flight.
    QStringList misuse() const;

    int init(Context **context) override;
    void exit(Context *context) override;
    bool hasCapability(quint32 capability) override;
    int hotplugRegisterCallback(Context *context, int events, int flags, int vendorId,
        int productId, int deviceClass, HotplugCallback callback, void *userData,
        int *handle) override;
    void hotplugDeregisterCallback(Context *context, int handle) override;
    int handleEvents(Context *context) override;
    void interruptEventHandler(Context *context) override;
    qint64 getDeviceList(Context *context, Device ***list) override;
    void freeDeviceList(Device **list) override;
    int getDeviceDescriptor(Device *device, DeviceDescriptor *descriptor) override;
    int open(Device *device, DeviceHandle **handle) override;
    void close(DeviceHandle *handle) override;
    int setAutoDetachKernelDriver(DeviceHandle *handle, int enable) override;
    int getConfiguration(DeviceHandle *handle, int *configuration) override;
    int setConfiguration(DeviceHandle *handle, int configuration) override;
    int claimInterface(DeviceHandle *handle, int number) override;
    int releaseInterface(DeviceHandle *handle, int number) override;
    TransferBlock *allocTransfer() override;
    void freeTransfer(TransferBlock *transfer) override;
    int submitTransfer(TransferBlock *transfer) override;
    int cancelTransfer(TransferBlock *transfer) override;
    const char *errorName(int code) override;

private:
    struct FakeDevice;
    struct FakeHandle;
    struct FakeTransfer;
    struct Event;

    void record(const QString &call);
    void checkContext(Context *context, const char *call);
    void completeLocked(FakeTransfer *transfer, TransferStatus status, int actualLength);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QStringList m_calls;
    QStringList m_misuse;
    QList<QByteArray> m_sent;
    std::vector<std::unique_ptr<FakeDevice>> m_devices;
    std::vector<std::unique_ptr<FakeHandle>> m_handles;
    std::vector<FakeTransfer *> m_transfers;
    std::deque<Event> m_events;
    bool m_interrupted = false;
    int m_contextState = 0; // 0 none, 1 live, 2 exited
    int m_initResult = 0;
    bool m_hotplugCapable = true;
    int m_listResult = 0;
    int m_openResult = 0;
    int m_currentConfiguration = 0;
    bool m_autoWrites = true;
    bool m_autoCancels = true;
    HotplugCallback m_hotplug = nullptr;
    void *m_hotplugData = nullptr;
};

} // namespace support
