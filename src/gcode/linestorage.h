#pragma once

#include <QtGlobal>

#include <algorithm>
#include <memory>
#include <type_traits>
#include <vector>

// Containers of the program line tables. A program of millions of lines must
// not be stored by doubling growth or per-line allocation: arrays here grow by
// a large fixed step, and records come from big chunks that never move.

namespace linestorage {

// An array of trivially copyable items that grows by a fixed step.
template <class T> class SteppedArray
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    explicit SteppedArray(int step)
        : m_step(step)
    { }

    int count() const { return int(m_items.size()); }
    int capacity() const { return int(m_items.capacity()); }
    int step() const { return m_step; }
    void setStep(int step) { m_step = step; }

    T &operator[](int index) { return m_items[size_t(index)]; }
    const T &operator[](int index) const { return m_items[size_t(index)]; }

    // Room for this many items in all, allocated exactly.
    void reserve(int capacity) { m_items.reserve(size_t(capacity)); }

    void append(const T &item)
    {
        makeRoom(1);
        m_items.push_back(item);
    }

    void insert(int index, int count, const T &item)
    {
        makeRoom(count);
        m_items.insert(m_items.begin() + index, size_t(count), item);
    }

    void remove(int index, int count)
    {
        m_items.erase(m_items.begin() + index, m_items.begin() + index + count);
    }

    // Frees the items and their room.
    void release() { std::vector<T>().swap(m_items); }

private:
    void makeRoom(int needed)
    {
        if (count() + needed > capacity())
            reserve(capacity() + std::max(needed, m_step));
    }

    std::vector<T> m_items;
    int m_step;
};

// Runs of items handed out from fixed chunks. An item keeps its address until
// the store is released; nothing is freed item by item.
template <class T> class ChunkStore
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);

public:
    explicit ChunkStore(int chunkCapacity)
        : m_chunkCapacity(chunkCapacity)
    { }

    int chunkCapacity() const { return m_chunkCapacity; }
    void setChunkCapacity(int capacity) { m_chunkCapacity = capacity; }

    int chunkCount() const { return int(m_chunks.size()); }
    // The items handed out from a chunk, in the order they were handed out.
    const T *chunkItems(int chunk) const { return m_chunks[size_t(chunk)].items.get(); }
    int chunkUsed(int chunk) const { return m_chunks[size_t(chunk)].used; }
    int chunkSize(int chunk) const { return m_chunks[size_t(chunk)].capacity; }

    // Makes sure that one chunk can hand out a run of this many items.
    void reserve(int count)
    {
        if (findRoom(count) < 0)
            addChunk(count);
    }

    // A run of count items (count > 0), left uninitialised.
    T *take(int count)
    {
        int chunk = findRoom(count);
        if (chunk < 0)
            chunk = addChunk(count);
        m_current = chunk;
        Chunk &room = m_chunks[size_t(chunk)];
        T *items = room.items.get() + room.used;
        room.used += count;
        return items;
    }

    // Frees every chunk; the chunk capacity stays.
    void release()
    {
        m_chunks.clear();
        m_chunks.shrink_to_fit();
        m_current = 0;
    }

private:
    struct Chunk
    {
        std::unique_ptr<T[]> items;
        int capacity;
        int used;
    };

    // The first chunk from the current one on with room for count items.
    int findRoom(int count) const
    {
        for (int i = m_current; i < chunkCount(); ++i) {
            const Chunk &chunk = m_chunks[size_t(i)];
            if (chunk.capacity - chunk.used >= count)
                return i;
        }
        return -1;
    }

    int addChunk(int count)
    {
        const int capacity = std::max(count, m_chunkCapacity);
        // Default-initialised: untouched pages of a large chunk cost nothing.
        m_chunks.push_back(Chunk { std::unique_ptr<T[]>(new T[size_t(capacity)]), capacity, 0 });
        return chunkCount() - 1;
    }

    std::vector<Chunk> m_chunks;
    int m_current = 0;
    int m_chunkCapacity;
};

} // namespace linestorage
