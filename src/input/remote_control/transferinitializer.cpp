/*
 * Fills a backend transfer block for a bulk or a control transfer and returns the part of the
 * buffer that carries payload. Both kinds store the caller's pointers as they are, so the buffer
 * must outlive the transfer's use.
 */
#include "transferinitializer.h"

#include <QtEndian>

namespace remote_control {

TransferInitializer::~TransferInitializer() = default;

DataWindow BulkInit::init(const TransferParams &params)
{
    UsbBackend::TransferBlock *transfer = params.transfer;
    transfer->handle = params.handle;
    // The direction is the top bit of the endpoint address: endpoint 1 read with 0x80 becomes
    // 0x81.
    transfer->endpoint = quint8(m_endpoint | params.direction);
    transfer->type = UsbBackend::Bulk;
    transfer->timeout = 0;
    transfer->buffer = params.buffer;
    transfer->length = params.bufferSize;
    transfer->callback = params.callback;
    transfer->userData = params.userData;
    return { 0, params.bufferSize };
}

DataWindow ControlInit::init(const TransferParams &params)
{
    UsbBackend::TransferBlock *transfer = params.transfer;
    transfer->handle = params.handle;
    transfer->endpoint = 0;
    transfer->type = UsbBackend::Control;
    transfer->timeout = 0;
    transfer->buffer = params.buffer;
    transfer->length = params.bufferSize;
    transfer->callback = params.callback;
    transfer->userData = params.userData;
    // A buffer without room for the setup packet carries nothing; the
    // backend refuses such a transfer.
    if (params.bufferSize < setupSize)
        return { params.bufferSize, 0 };

    unsigned char *setup = params.buffer;
    setup[0] = quint8(m_requestType | params.direction);
    setup[1] = m_request;
    // USB wants these fields little-endian on any host. The length counts payload only: for a
    // 64-byte buffer it is 56, and the window is { 8, 56 }.
    qToLittleEndian<quint16>(m_value, setup + 2);
    qToLittleEndian<quint16>(m_index, setup + 4);
    qToLittleEndian<quint16>(quint16(params.bufferSize - setupSize), setup + 6);
    return { setupSize, params.bufferSize - setupSize };
}

} // namespace remote_control
