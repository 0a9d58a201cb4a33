#pragma once

#include <QList>
#include <QObject>
#include <QRect>

#include <vector>

class QItemSelection;

// A set of points of a rows x columns grid, one bit per point. A height map
// keeps two: the points selected in its table and the points left out of
// probing.
class SelectedPoints : public QObject
{
    Q_OBJECT

public:
    // Rectangles of points: x is the column, y the row, both corners inclusive.
    using TRanges = QList<QRect>;

    explicit SelectedPoints(QObject *parent = nullptr);
    ~SelectedPoints() override;

    int rowCount() const { return m_rows; }
    int columnCount() const { return m_columns; }

    // The point must lie in the grid.
    bool contains(int row, int column) const;
    void set(int row, int column, bool on);

    // Empties the set, keeping its size.
    void clear();
    // Empties the set even when the size stays.
    void resize(int rows, int columns);
    // Adds (true) or removes (false) the points of other; sets of another size
    // are ignored.
    void merge(const SelectedPoints &other, bool on);

    // Points outside the grid are left alone.
    void applyRanges(const TRanges &ranges, bool on);
    // The table shows the grid upside down: table row t is grid row rows - 1 - t.
    TRanges rangesFromSelection(const QItemSelection &selection) const;
    void applySelection(const QItemSelection &selected, const QItemSelection &deselected);

    bool operator==(const SelectedPoints &other) const;
    bool operator!=(const SelectedPoints &other) const { return !(*this == other); }

    // Exchanges size and points without a signal; the owner announces the change.
    void swapPoints(SelectedPoints &other);

Q_SIGNALS:
    void itemsChanged(SelectedPoints::TRanges selected, SelectedPoints::TRanges deselected);
    void changed();

private:
    int m_rows = 0;
    int m_columns = 0;
    std::vector<unsigned char> m_bits;
};

Q_DECLARE_METATYPE(SelectedPoints::TRanges)
