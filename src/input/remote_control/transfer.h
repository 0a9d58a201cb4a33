#pragma once

#include "transferinitializer.h"
#include "usbbackend.h"

#include <QByteArray>

#include <functional>
#include <memory>

namespace remote_control {

// One asynchronous transfer of a device, prepared when the device opens and
// reused until it closes. Everything but the set-up runs on the USB event
// thread.
class Transfer
{
public:
    using DataHandler = std::function<void(const QByteArray &payload)>;

    // 0x80 to read, 0 to write.
    explicit Transfer(quint8 direction);
    virtual ~Transfer();

    Transfer(const Transfer &) = delete;
    Transfer &operator=(const Transfer &) = delete;

    void setBufferSize(int size);
    void setInitializer(TransferInitializer *initializer);
    // Called with the payload of every completed transfer.
    void setDataHandler(DataHandler handler);
    // Set by the device that owns the transfer.
    void setBackend(std::shared_ptr<UsbBackend> backend);

    virtual void prepare(UsbBackend::DeviceHandle *handle);
    // Only a prepared transfer that is not in flight is submitted.
    void submit();
    // Unprepares; asks the backend to cancel a transfer in flight once.
    // True when it was in flight: its completion is still to come.
    bool cancel();
    void release();

    bool isPrepared() const { return m_prepared; }
    bool isInFlight() const { return m_inFlight; }

protected:
    virtual void onCompleted(const QByteArray &payload);

    unsigned char *window();
    const DataWindow &windowRange() const { return m_window; }

private:
    static void completed(UsbBackend::TransferBlock *block);
    void complete();

    const quint8 m_direction;
    bool m_prepared = false;
    bool m_inFlight = false;
    bool m_cancelling = false;
    QByteArray m_buffer;
    DataWindow m_window;
    UsbBackend::TransferBlock *m_block = nullptr;
    DataHandler m_handler;
    std::unique_ptr<TransferInitializer> m_initializer;
    std::shared_ptr<UsbBackend> m_backend;
};

// Reads continuously: each completion submits the transfer again.
class ReadTransfer : public Transfer
{
public:
    ReadTransfer();
    void prepare(UsbBackend::DeviceHandle *handle) override;

protected:
    void onCompleted(const QByteArray &payload) override;
};

// Sends packets through the data window, a window at a time; a packet
// written while another is being sent waits, and replaces any packet that
// was waiting already, so a slow device gets the newest data.
class WriteTransfer : public Transfer
{
public:
    WriteTransfer();
    void prepare(UsbBackend::DeviceHandle *handle) override;

    void write(const QByteArray &bytes);
    void append(const QByteArray &bytes);

protected:
    void onCompleted(const QByteArray &payload) override;

private:
    void sendNext();

    QByteArray m_queue;
    QByteArray m_next;
};

} // namespace remote_control
