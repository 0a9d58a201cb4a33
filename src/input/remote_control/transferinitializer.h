#pragma once

#include "usbbackend.h"

namespace remote_control {

// What a transfer hands its initializer on every prepare.
struct TransferParams
{
    UsbBackend::TransferBlock *transfer = nullptr;
    UsbBackend::DeviceHandle *handle = nullptr;
    unsigned char *buffer = nullptr;
    int bufferSize = 0;
    // 0x80 to read from the device, 0 to write to it.
    quint8 direction = 0;
    UsbBackend::TransferCallback callback = nullptr;
    void *userData = nullptr;
};

// Where a transfer's payload lies inside its buffer.
struct DataWindow
{
    int offset = 0;
    int length = 0;
};

// Fills a transfer for one transfer type.
class TransferInitializer
{
public:
    virtual ~TransferInitializer();
    virtual DataWindow init(const TransferParams &params) = 0;
};

// A bulk transfer on one endpoint, the whole buffer its payload.
class BulkInit : public TransferInitializer
{
public:
    void setEndpoint(quint8 endpoint) { m_endpoint = endpoint; }
    DataWindow init(const TransferParams &params) override;

private:
    quint8 m_endpoint = 0;
};

// A control transfer: the 8-byte setup packet leads the buffer, the payload
// follows it.
class ControlInit : public TransferInitializer
{
public:
    static constexpr int setupSize = 8;

    void setRequestType(quint8 requestType) { m_requestType = requestType; }
    void setRequest(quint8 request) { m_request = request; }
    void setValue(quint16 value) { m_value = value; }
    void setIndex(quint16 index) { m_index = index; }
    DataWindow init(const TransferParams &params) override;

private:
    quint8 m_requestType = 0;
    quint8 m_request = 0;
    quint16 m_value = 0;
    quint16 m_index = 0;
};

} // namespace remote_control
