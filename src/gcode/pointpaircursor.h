/*
 * Steps through stored points so that pairs also span the border between two chunks. m_chunk and
 * m_position mark the point where the next pair starts, and next() moves them one point on. from()
 * and to() may be read only after next() has returned true, as reset() clears the pair.
 */
#pragma once

#include "chunkstorage.h"

#include "util/vector.h"

// Walks the points of a chunk store as consecutive pairs: n points give
// n - 1 pairs.
class PointPairCursor
{
public:
    using Storage = chunk_storage<Vector3D>;

    explicit PointPairCursor(const Storage *storage)
        : m_storage(storage)
    {
        reset();
    }

    void reset()
    {
        m_chunk = m_storage->firstChunk();
        m_position = 0;
        m_from = m_to = nullptr;
        skipEmptyChunks();
        if (m_chunk)
            m_to = m_chunk->records;
    }

    bool atEnd() const { return !m_chunk && m_position == 0; }

    bool next()
    {
        if (!m_chunk)
            return false;
        // Taken before the step, which may move m_chunk on to the next chunk.
        const Vector3D *passed = m_chunk->records + m_position;
        ++m_position;
        skipEmptyChunks();
        if (!m_chunk)
            return false;
        m_from = passed;
        m_to = m_chunk->records + m_position;
        return true;
    }

    const Vector3D &from() const { return *m_from; }
    const Vector3D &to() const { return *m_to; }

    float polylineLength();

private:
    void skipEmptyChunks()
    {
        while (m_chunk && m_position >= m_chunk->used()) {
            // A chunk filled short of its capacity ends the walk, even if another is linked behind
            // it.
            m_chunk = m_chunk->used() == m_chunk->capacity ? m_chunk->next : nullptr;
            m_position = 0;
        }
    }

    const Storage *m_storage;
    const Vector3D *m_from = nullptr;
    const Vector3D *m_to = nullptr;
    const Storage::Chunk *m_chunk = nullptr;
    int m_position = 0;
};
