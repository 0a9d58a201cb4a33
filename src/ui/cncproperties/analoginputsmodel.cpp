/*
 * Shows one bit mask as a table of channels, each with a 5 V or 10 V range, and turns the table
 * back into the mask. The model works on its own copy of the ranges: load fills it from a value,
 * setData changes single channels, and nothing reaches the configuration until store merges the
 * copy into the word found there.
 */
#include "ui/cncproperties/analoginputsmodel.h"

#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "ui/cncproperties/pagesettings.h"

#include <algorithm>

using controller::config::ConfigKeys;

namespace {

// $380 holds one bit per channel.
constexpr int maxChannels = 32;

enum Column { PortColumn, RangeColumn, ColumnCount };

} // namespace

// The count is clamped to 0..32 before it sizes m_ranges, which relies on m_inputsCount being
// declared first. It also keeps every shift by a channel number below the word's width.
AnalogInputsModel::AnalogInputsModel(int count, QObject *parent)
    : QAbstractTableModel(parent)
    , m_inputsCount(std::clamp(count, 0, maxChannels))
    , m_ranges(m_inputsCount, 0)
{ }

int AnalogInputsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_inputsCount;
}

int AnalogInputsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant AnalogInputsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_inputsCount || index.column() >= ColumnCount
        || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    if (index.column() == PortColumn)
        return QStringLiteral("AIN%1").arg(index.row() + 1);
    // Reading gives volts although the stored value is 0 or 1, so what is read here cannot be
    // passed back to setData.
    return m_ranges.at(index.row()) == 1 ? 10 : 5;
}

bool AnalogInputsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.model() != this
        || index.column() != RangeColumn || index.row() >= m_inputsCount)
        return false;
    // Text that is no number also converts to 0, a valid choice, so the flag has to be checked as
    // well.
    bool isNumber = false;
    const int range = value.toInt(&isNumber);
    if (!isNumber || (range != 0 && range != 1))
        return false;
    m_ranges[index.row()] = range;
    Q_EMIT dataChanged(index, index, { Qt::EditRole });
    return true;
}

QVariant AnalogInputsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return QString::number(section + 1);
    switch (section) {
    case PortColumn:
        return tr("Port");
    case RangeColumn:
        return tr("Max voltage, V");
    default:
        return QVariant();
    }
}

Qt::ItemFlags AnalogInputsModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // The port name is derived from the row, so only the range can be edited.
    return index.column() == PortColumn ? flags : flags | Qt::ItemIsEditable;
}

void AnalogInputsModel::load(int value)
{
    beginResetModel();
    // The value 5, binary 101, gives 10 V on AIN1 and AIN3 and 5 V on the others. The unsigned
    // cast keeps the top bit an ordinary bit when the value is negative.
    for (int channel = 0; channel < m_inputsCount; ++channel)
        m_ranges[channel] = (quint32(value) >> channel) & 1U;
    endResetModel();
}

void AnalogInputsModel::store(controller::config::Config *config) const
{
    // The configuration's own error, before anything is written.
    config->value<int>(ConfigKeys::MAX_ANALOG_VOLTAGE);
    // Starting from the present word preserves the bits above the last channel. With three
    // channels, a stored 9 and only AIN2 at 10 V, bit 0 is cleared, bit 1 set and bit 3 kept,
    // which gives 10.
    quint32 word = quint32(intSetting(config, ConfigKeys::MAX_ANALOG_VOLTAGE));
    for (int channel = 0; channel < m_inputsCount; ++channel) {
        const quint32 bit = 1U << channel;
        word = m_ranges.at(channel) == 1 ? word | bit : word & ~bit;
    }
    config->set(ConfigKeys::MAX_ANALOG_VOLTAGE, int(word));
}
