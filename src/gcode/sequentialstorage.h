#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

// A growable array of plain records for the geometry and the line tables of
// big programs. It grows by its step while it is smaller than the step, then
// at least doubles, so that a small step never makes filling it quadratic.
// Records are copied bytewise. It never shrinks; only release() gives its
// memory back.
template <class T> class sequential_storage
{
    static_assert(std::is_trivially_copyable_v<T>, "records are copied bytewise");

public:
    // 16 MiB worth of records.
    static constexpr int defaultGrowStep = int((16 * 1024 * 1024) / sizeof(T));

    explicit sequential_storage(int growStep = defaultGrowStep)
        : m_growStep(growStep)
    { }
    ~sequential_storage() { std::free(m_data); }

    sequential_storage(const sequential_storage &) = delete;
    sequential_storage &operator=(const sequential_storage &) = delete;
    sequential_storage(sequential_storage &&other) noexcept { swap(other); }
    sequential_storage &operator=(sequential_storage &&other) noexcept
    {
        sequential_storage(std::move(other)).swap(*this);
        return *this;
    }

    void swap(sequential_storage &other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_allocated, other.m_allocated);
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_count, other.m_count);
        std::swap(m_growStep, other.m_growStep);
    }

    int count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    int capacity() const { return m_capacity; }
    int growStep() const { return m_growStep; }
    void setGrowStep(int step) { m_growStep = step; }

    T *data() { return m_data; }
    const T *data() const { return m_data; }
    T &operator[](int i) { return m_data[i]; }
    const T &operator[](int i) const { return m_data[i]; }
    const T *begin() const { return m_data; }
    const T *end() const { return m_data + m_count; }
    T &last() { return m_data[m_count - 1]; }

    // The item may be one of the array's own records: it is copied before
    // growth can free it.
    void append(const T &item)
    {
        const T copy = item;
        if (m_count == m_capacity)
            grow(1);
        m_data[m_count++] = copy;
    }

    void insert(int position, const T &item)
    {
        if (position >= m_count) {
            append(item);
            return;
        }
        const T copy = item;
        if (m_count == m_capacity)
            grow(1);
        std::memmove(static_cast<void *>(m_data + position + 1), m_data + position,
            sizeof(T) * size_t(m_count - position));
        m_data[position] = copy;
        ++m_count;
    }

    // Makes the capacity at least this, allocating exactly that much.
    void reserve(int capacity)
    {
        if (capacity > m_capacity)
            reallocate(capacity);
    }

    // count copies of the item at the end.
    void appendCopies(int count, const T &item) { insert(m_count, count, item); }

    // count copies of the item at the position; the later records move up.
    void insert(int position, int count, const T &item)
    {
        if (count <= 0)
            return;
        // The item may be one of the records, which a growth frees.
        const T copy = item;
        if (qint64(m_count) + count > m_capacity)
            grow(count);
        std::memmove(static_cast<void *>(m_data + position + count), m_data + position,
            sizeof(T) * size_t(m_count - position));
        std::fill_n(m_data + position, count, copy);
        m_count += count;
    }

    // Drops count records from the position; the later records move down.
    void remove(int position, int count)
    {
        if (count <= 0)
            return;
        std::memmove(static_cast<void *>(m_data + position), m_data + position + count,
            sizeof(T) * size_t(m_count - position - count));
        m_count -= count;
    }

    void removeLast() { --m_count; }
    void clear() { m_count = 0; }
    // Frees the records and their room; the growth step stays.
    void release() { sequential_storage(m_growStep).swap(*this); }

private:
    // Room for at least `needed` more records: the capacity grows by the
    // largest of the shortfall, the step and the capacity itself.
    void grow(int needed)
    {
        constexpr qint64 largest = std::numeric_limits<int>::max();
        const qint64 wanted = qint64(m_count) + needed;
        const qint64 capacity = std::min(largest,
            m_capacity + std::max({ wanted - m_capacity, qint64(m_growStep), qint64(m_capacity) }));
        if (wanted > capacity || quint64(capacity) > std::numeric_limits<size_t>::max() / sizeof(T))
            throw std::bad_alloc();
        reallocate(int(capacity));
    }

    void reallocate(int capacity)
    {
        T *data = static_cast<T *>(std::malloc(sizeof(T) * size_t(capacity)));
        if (!data)
            throw std::bad_alloc();
        if (m_count > 0)
            std::memcpy(static_cast<void *>(data), m_data, sizeof(T) * size_t(m_count));
        std::free(m_data);
        m_data = data;
        m_allocated = capacity;
        m_capacity = capacity;
    }

    T *m_data = nullptr;
    int m_allocated = 0;
    int m_capacity = 0;
    int m_count = 0;
    int m_growStep = defaultGrowStep;
};
