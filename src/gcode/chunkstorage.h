#pragma once

#include "util/hugepages.h"

#include <QtGlobal>

#include <algorithm>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

// Records handed out in order, one by one or in runs, from large chunks. A
// record never moves, so other structures may keep plain pointers to it;
// nothing is freed record by record. reset() hands the same memory out again
// from the start.
template <class T> class chunk_storage
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
        "records are plain data");

public:
    static constexpr int defaultChunkCapacity = int((16 * 1024 * 1024) / sizeof(T));

    struct Chunk
    {
        chunk_storage *owner;
        T *records;
        qint64 allocatedSize; // bytes
        int capacity;
        qint64 cumulativeEnd; // this capacity plus that of every earlier chunk
        int free;
        Chunk *previous;
        Chunk *next;

        int used() const { return capacity - free; }
    };

    explicit chunk_storage(int chunkCapacity = defaultChunkCapacity)
        : m_chunkCapacity(std::max(1, chunkCapacity))
    { }
    ~chunk_storage() { release(); }

    chunk_storage(const chunk_storage &) = delete;
    chunk_storage &operator=(const chunk_storage &) = delete;

    void swap(chunk_storage &other) noexcept
    {
        std::swap(m_first, other.m_first);
        std::swap(m_last, other.m_last);
        std::swap(m_chunkCount, other.m_chunkCount);
        std::swap(m_current, other.m_current);
        std::swap(m_chunkCapacity, other.m_chunkCapacity);
        std::swap(m_allocated, other.m_allocated);
        std::swap(m_totalCapacity, other.m_totalCapacity);
        for (Chunk *chunk = m_first; chunk; chunk = chunk->next)
            chunk->owner = this;
        for (Chunk *chunk = other.m_first; chunk; chunk = chunk->next)
            chunk->owner = &other;
    }

    // The place of the next record, not yet constructed.
    T *take()
    {
        qint64 needed = 1;
        if (m_totalCapacity > 0) {
            while (m_current->free <= 0 && m_current->next)
                m_current = m_current->next;
            const qint64 room = m_current->free + m_totalCapacity - m_current->cumulativeEnd;
            if (room > 0)
                return takeFrom(m_current);
            needed = 1 - room;
        }
        addChunk(needed);
        return takeFrom(m_current);
    }

    // A run of count records side by side (count > 0), not yet constructed:
    // from the current chunk on, the first with room for all of them, else a
    // new chunk. The room a skipped chunk has left stays unused.
    T *take(int count)
    {
        Chunk *chunk = chunkWithRoom(count);
        if (!chunk) {
            addChunk(count);
            chunk = m_last;
        }
        m_current = chunk;
        T *run = chunk->records + chunk->used();
        chunk->free -= count;
        m_allocated += count;
        return run;
    }

    // Makes sure that one chunk from the current on has room for a run of
    // count records.
    void reserve(int count)
    {
        if (!chunkWithRoom(count))
            addChunk(count);
    }

    // Every chunk free again, filled anew from the first; nothing is freed.
    // The chunks after the current one are still free: a store that once
    // needed many chunks is reset at the cost of the ones used since.
    void reset()
    {
        for (Chunk *chunk = m_first; chunk; chunk = chunk->next) {
            chunk->free = chunk->capacity;
            if (chunk == m_current)
                break;
        }
        m_current = m_first;
        m_allocated = 0;
    }

    // Frees every chunk.
    void release()
    {
        Chunk *chunk = m_first;
        while (chunk) {
            Chunk *next = chunk->next;
            ::operator delete(chunk->records);
            delete chunk;
            chunk = next;
        }
        m_first = m_last = m_current = nullptr;
        m_chunkCount = 0;
        m_allocated = 0;
        m_totalCapacity = 0;
    }

    int chunkCapacity() const { return m_chunkCapacity; }
    void setChunkCapacity(int capacity) { m_chunkCapacity = std::max(1, capacity); }
    // Backs the chunks allocated from now on with huge pages where the
    // system offers them: for a store whose big chunks are filled front to
    // back soon after, which then faults a few hundred times instead of tens
    // of thousands (half the time of a long tool path). A store filled a
    // little at a time keeps small pages: each huge one is 2 MB held at once.
    // A property of this store, not of its chunks: swap leaves it.
    void setHugePages(bool on) { m_hugePages = on; }
    int chunkCount() const { return m_chunkCount; }
    qint64 allocated() const { return m_allocated; }
    qint64 totalCapacity() const { return m_totalCapacity; }
    const Chunk *firstChunk() const { return m_first; }
    const Chunk *currentChunk() const { return m_current; }

    // What memory estimates count for the store: 48 bytes of its own and, for
    // each chunk, its records and 40 bytes for the descriptor.
    qint64 memUsage() const
    {
        qint64 bytes = 48;
        for (const Chunk *chunk = m_first; chunk; chunk = chunk->next)
            bytes += 40 + chunk->allocatedSize;
        return bytes;
    }

private:
    Chunk *chunkWithRoom(int count) const
    {
        for (Chunk *chunk = m_current; chunk; chunk = chunk->next) {
            if (chunk->free >= count)
                return chunk;
        }
        return nullptr;
    }

    T *takeFrom(Chunk *chunk)
    {
        T *record = chunk->records + (chunk->capacity - chunk->free);
        --chunk->free;
        ++m_allocated;
        return record;
    }

    void addChunk(qint64 needed)
    {
        const qint64 capacity = std::max<qint64>(needed, m_chunkCapacity);
        if (capacity > std::numeric_limits<int>::max())
            throw std::bad_alloc();
        // Left uninitialised: the untouched pages of a big chunk cost nothing.
        T *records = static_cast<T *>(::operator new(sizeof(T) * size_t(capacity)));
        if (m_hugePages)
            adviseHugePages(records, sizeof(T) * size_t(capacity));
        Chunk *chunk;
        try {
            chunk = new Chunk { this, records, qint64(sizeof(T)) * capacity, int(capacity),
                capacity + m_totalCapacity, int(capacity), m_last, nullptr };
        } catch (...) {
            ::operator delete(records);
            throw;
        }
        if (m_last)
            m_last->next = chunk;
        else
            m_first = chunk;
        m_last = chunk;
        ++m_chunkCount;
        m_totalCapacity += capacity;
        if (!m_current)
            m_current = chunk;
        else if (m_current->free <= 0)
            m_current = m_current->next;
    }

    Chunk *m_first = nullptr;
    Chunk *m_last = nullptr;
    int m_chunkCount = 0;
    Chunk *m_current = nullptr;
    int m_chunkCapacity;
    qint64 m_allocated = 0;
    qint64 m_totalCapacity = 0;
    bool m_hugePages = false;
};
