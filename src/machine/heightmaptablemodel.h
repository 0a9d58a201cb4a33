#pragma once

#include "selectedpoints.h"

#include <QAbstractTableModel>
#include <QPointer>

class HeightMapData;

// The grid of a height map as a table seen from above: table row t shows grid
// row rows - 1 - t, so Y grows upwards. Skipped points show a cross and
// cannot be edited.
class HeightMapTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit HeightMapTableModel(QObject *parent = nullptr);
    ~HeightMapTableModel() override;

    // Not owned.
    void setHeightMap(HeightMapData *heightMap);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Takes "-" (not measured) or a number in the C locale; anything else is
    // refused and the height kept.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    bool isSkipped(const QModelIndex &index) const;

private:
    void onResetStart();
    void onResetEnd();
    void onDataChanged(int row, int column);
    void onSkippedChanged();
    void onSkippedItemsChanged(
        const SelectedPoints::TRanges &selected, const SelectedPoints::TRanges &deselected);
    bool isInGrid(const QModelIndex &index) const;
    int gridRow(int tableRow) const { return rowCount() - 1 - tableRow; }

    QPointer<HeightMapData> m_heightMap;
    // The point sets are emptied inside a reset; their changes are part of it.
    bool m_resetting = false;
};
