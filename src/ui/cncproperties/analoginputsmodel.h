#pragma once

#include <QAbstractTableModel>
#include <QVector>

namespace controller::config {
class Config;
}

// The voltage range of each analogue input channel: bit i of $380 set is
// 10 V on channel i + 1, clear is 5 V. The range column reads as the voltage
// and is written as the position of the choice (0 for 5 V, 1 for 10 V).
class AnalogInputsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit AnalogInputsModel(int count, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The ranges from the bits of a $380 value.
    void load(int value);
    // Sets the channels' bits of the target's $380 and keeps the others.
    // Throws std::runtime_error("key does not exist"), writing nothing, when
    // the target lacks $380.
    void store(controller::config::Config *config) const;

private:
    int m_inputsCount;
    QVector<int> m_ranges;
};
