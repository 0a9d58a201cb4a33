/*
 * Moves data through one reusable transfer block and one buffer. Preparing hands both to the
 * initializer, whose answer is the window, the part of the buffer that holds the payload. A
 * successful completion passes the window's content to the handler and then to the subclass:
 * reading submits again, while writing sends the next piece of its queue. The prepared and
 * in-flight flags keep the block from being submitted too early or twice at once.
 */
#include "transfer.h"

#include <cstring>

namespace remote_control {

Transfer::Transfer(quint8 direction)
    : m_direction(direction)
    , m_buffer(64, '\0')
    , m_window { 0, 64 }
{ }

Transfer::~Transfer() { release(); }

void Transfer::setBufferSize(int size)
{
    // A negative size gives an empty buffer. The block learns the buffer's address in prepare, so
    // a new size needs a new prepare.
    m_buffer = QByteArray(qMax(size, 0), '\0');
    m_window = { 0, m_buffer.size() };
}

void Transfer::setInitializer(TransferInitializer *initializer)
{
    m_initializer.reset(initializer);
}

void Transfer::setDataHandler(DataHandler handler) { m_handler = std::move(handler); }

void Transfer::setBackend(std::shared_ptr<UsbBackend> backend) { m_backend = std::move(backend); }

void Transfer::prepare(UsbBackend::DeviceHandle *handle)
{
    if (!m_backend || !m_initializer)
        return;
    // An existing block is reused; only release gives it up.
    if (!m_block)
        m_block = m_backend->allocTransfer();
    if (!m_block)
        return;
    TransferParams params;
    params.transfer = m_block;
    params.handle = handle;
    params.buffer = reinterpret_cast<unsigned char *>(m_buffer.data());
    params.bufferSize = m_buffer.size();
    params.direction = m_direction;
    params.callback = &Transfer::completed;
    params.userData = this;
    m_window = m_initializer->init(params);
    m_prepared = true;
}

void Transfer::submit()
{
    if (!m_prepared || m_inFlight)
        return;
    // After a refusal nothing is in flight, and a later submit may try again.
    m_inFlight = m_backend->submitTransfer(m_block) == 0;
    m_cancelling = false;
}

bool Transfer::cancel()
{
    m_prepared = false;
    // The backend is asked once per submission. The result stays true until the completion
    // arrives, which tells the caller that the block is still in use.
    if (m_inFlight && !m_cancelling) {
        m_cancelling = true;
        m_backend->cancelTransfer(m_block);
    }
    return m_inFlight;
}

void Transfer::release()
{
    m_prepared = false;
    if (m_block) {
        m_backend->freeTransfer(m_block);
        m_block = nullptr;
    }
}

void Transfer::onCompleted(const QByteArray &) { }

unsigned char *Transfer::window()
{
    return reinterpret_cast<unsigned char *>(m_buffer.data()) + m_window.offset;
}

void Transfer::completed(UsbBackend::TransferBlock *block)
{
    static_cast<Transfer *>(block->userData)->complete();
}

void Transfer::complete()
{
    // Cleared before the handlers run, because submit refuses while a transfer is in flight.
    m_inFlight = false;
    m_cancelling = false;
    if (m_block->status != UsbBackend::Completed)
        return;
    // The backend's count is trusted no further than the window reaches.
    const int length = qBound(0, m_block->actualLength, m_window.length);
    // A copy, as the next submit may overwrite the buffer.
    const QByteArray payload(m_buffer.constData() + m_window.offset, length);
    if (m_handler)
        m_handler(payload);
    onCompleted(payload);
}

ReadTransfer::ReadTransfer()
    : Transfer(0x80)
{ }

void ReadTransfer::prepare(UsbBackend::DeviceHandle *handle)
{
    Transfer::prepare(handle);
    submit();
}

void ReadTransfer::onCompleted(const QByteArray &)
{
    // A cancelled transfer is no longer prepared and stays quiet.
    submit();
}

WriteTransfer::WriteTransfer()
    : Transfer(0)
{ }

void WriteTransfer::prepare(UsbBackend::DeviceHandle *handle)
{
    Transfer::prepare(handle);
    // Bytes left from before are not sent after a new prepare.
    m_queue.clear();
    m_next.clear();
}

// While a message is being sent only the newest one waits: writing A, B and C in a row sends A,
// then C.
void WriteTransfer::write(const QByteArray &bytes)
{
    if (!m_queue.isEmpty())
        m_next = bytes;
    else
        append(bytes);
}

void WriteTransfer::append(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    m_queue.append(bytes);
    sendNext();
}

void WriteTransfer::onCompleted(const QByteArray &payload)
{
    if (!m_queue.isEmpty()) {
        // Bytes leave the queue once they are sent. The last piece is padded, so the payload can
        // be longer than the rest; remove then just empties the queue.
        m_queue.remove(0, payload.size());
        if (m_queue.isEmpty() && !m_next.isEmpty())
            append(std::exchange(m_next, QByteArray()));
    }
    // Does nothing if append has already started the waiting message.
    sendNext();
}

void WriteTransfer::sendNext()
{
    const DataWindow &range = windowRange();
    if (isInFlight() || m_queue.isEmpty() || range.length <= 0)
        return;
    // With a window of 8, a queue of 20 bytes goes out as 8, 8, and 4 followed by 4 zeros.
    const int count = qMin(range.length, m_queue.size());
    unsigned char *target = window();
    std::memcpy(target, m_queue.constData(), size_t(count));
    std::memset(target + count, 0, size_t(range.length - count));
    submit();
}

} // namespace remote_control
