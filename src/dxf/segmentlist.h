#pragma once

#include <QPointF>
#include <QVector>

#include <iterator>

namespace dxf {

// The points of a chain of chords, each joined to the next.
using ChordPoints = QVector<QPointF>;

// One straight chord of an element: a plain value.
class Chord
{
public:
    Chord(const QPointF &start, const QPointF &end)
        : m_start(start)
        , m_end(end)
    { }

    QPointF start() const { return m_start; }
    QPointF end() const { return m_end; }

private:
    QPointF m_start;
    QPointF m_end;
};

// The chords that replace an element's geometry, kept as the chain of their
// points in one growing array: a drawing of a million chords makes no object
// for each. Fewer than two points hold no chord.
class SegmentList
{
public:
    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Chord;
        using difference_type = int;
        using pointer = void;
        using reference = Chord;

        const_iterator(const SegmentList *list, int i)
            : m_list(list)
            , m_i(i)
        { }
        Chord operator*() const { return (*m_list)[m_i]; }
        const_iterator &operator++()
        {
            ++m_i;
            return *this;
        }
        bool operator==(const const_iterator &other) const { return m_i == other.m_i; }
        bool operator!=(const const_iterator &other) const { return m_i != other.m_i; }

    private:
        const SegmentList *m_list;
        int m_i;
    };

    SegmentList() = default;
    explicit SegmentList(ChordPoints points)
        : m_points(std::move(points))
    { }

    int size() const { return m_points.size() < 2 ? 0 : m_points.size() - 1; }
    bool isEmpty() const { return size() == 0; }
    Chord operator[](int i) const { return Chord(m_points[i], m_points[i + 1]); }
    Chord first() const { return (*this)[0]; }
    Chord last() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    const ChordPoints &points() const { return m_points; }
    ChordPoints &points() { return m_points; }
    void clear() { m_points.clear(); }

    bool operator==(const SegmentList &other) const { return m_points == other.m_points; }
    bool operator!=(const SegmentList &other) const { return !(*this == other); }

private:
    ChordPoints m_points;
};

} // namespace dxf
