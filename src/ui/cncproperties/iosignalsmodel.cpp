/*
 * Shows the signals of a device-dependent list as table rows and edits them in place. Loading
 * fills the list and remembers the words it gives back; an edit changes one signal; storing merges
 * only the bits that differ from the remembered words into the target. Refreshing redoes the rows
 * inside a model reset, while another device kind swaps the list and forgets the remembered words,
 * so a load should follow before edits are stored. The input and output models supply the list
 * factory, the titles, the editable columns and the contact texts.
 */
#include "ui/cncproperties/iosignalsmodel.h"

#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "controller/status/iosignallist.h"
#include "ui/cncproperties/pagesettings.h"

using controller::CncInfo;
using controller::config::Config;

namespace {

int deviceKind(const CncInfo *info) { return info ? int(info->deviceType()) : 0; }

// The position of a named choice, or -1.
int choicePosition(const QVariant &value, const QStringList &choices)
{
    // With the choices "A", "" and "B", 2 gives 2, while 1 (empty text), 3 (past the end) and a
    // value that is no number give -1.
    bool isNumber = false;
    const int position = value.toInt(&isNumber);
    return isNumber && position >= 0 && position < choices.size() && !choices.at(position).isEmpty()
        ? position
        : -1;
}

} // namespace

// The editable columns must be the function column, then the contact column, as the accessors read
// them by position. The contact texts are indexed by the contact bit: first false, then true.
BaseIOSignalsModel::BaseIOSignalsModel(const CncInfo *info, ListFactory createList,
    const QStringList &titles, const QList<int> &editableColumns, const QStringList &contactTexts,
    QObject *parent)
    : QAbstractTableModel(parent)
    , m_createList(createList)
    , m_signalList(createList(deviceKind(info), this))
    , m_titles(titles)
    , m_editableColumns(editableColumns)
    , m_contactTexts(contactTexts)
    , m_loaded(new Config)
{ }

// Defined here, where Config is a complete type, because the unique_ptr member has to delete it.
BaseIOSignalsModel::~BaseIOSignalsModel() = default;

int BaseIOSignalsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_signalList->count();
}

int BaseIOSignalsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_titles.size();
}

QVariant BaseIOSignalsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    Q_UNUSED(orientation)
    if (role != Qt::DisplayRole || section < 0 || section >= m_titles.size())
        return QVariant();
    return m_titles.at(section);
}

QVariant BaseIOSignalsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    return cellData(index, role);
}

Qt::ItemFlags BaseIOSignalsModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags plain = QAbstractTableModel::flags(index);
    if (!m_editableColumns.contains(index.column()))
        return plain;
    int named = 0;
    const QStringList choices = data(index, Qt::EditRole).toStringList();
    for (const QString &choice : choices) {
        if (!choice.isEmpty())
            ++named;
    }
    // A contact cell offers two texts and so is editable; a function cell with a single named mode
    // has nothing to choose.
    return named > 1 ? plain | Qt::ItemIsEditable : plain;
}

bool BaseIOSignalsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= rowCount()
        || !m_editableColumns.contains(index.column()))
        return false;
    // Only a choice the cell offers: an empty mode text stands for no choice,
    // and a mode a signal lacks must not read as a change.
    const int position = choicePosition(value, data(index, Qt::EditRole).toStringList());
    if (position < 0)
        return false;
    // Taken before the edit, as one bit can serve several rows: if rows 2 and 3 share it, editing
    // row 2 also changes the text of row 3, which the loop below finds and announces.
    const QStringList before = columnTexts(index.column());
    IOSignal *signal = m_signalList->at(index.row());
    // Position 1 means a set contact in both models, though it reads "NO" for inputs and "NC" for
    // outputs.
    const bool changed = index.column() == functionColumn() ? signal->setType(position)
                                                            : signal->setContact(position == 1);
    if (!changed)
        return false;
    Q_EMIT dataChanged(index, index, {});
    const QStringList after = columnTexts(index.column());
    for (int row = 0; row < after.size(); ++row) {
        if (row != index.row() && after.at(row) != before.at(row)) {
            const QModelIndex shared = this->index(row, index.column());
            Q_EMIT dataChanged(shared, shared, {});
        }
    }
    return true;
}

QStringList BaseIOSignalsModel::columnTexts(int column) const
{
    QStringList texts;
    for (int row = 0; row < rowCount(); ++row)
        texts << cellData(index(row, column), Qt::DisplayRole).toString();
    return texts;
}

void BaseIOSignalsModel::load(const Config *config)
{
    m_signalList->load(*config);
    // The words as loaded, for the keys this configuration held.
    Config words;
    // The words are taken back from the list, not from the configuration, so whatever the list
    // itself alters in loading does not later count as an edit. A key the configuration lacks
    // keeps its earlier remembered word, and with it its pending edits.
    m_signalList->store(words);
    for (int key : words.keys()) {
        if (config->contains(key))
            m_loaded->set(key, words.value<int>(key));
    }
    if (rowCount() == 0)
        return;
    const int last = rowCount() - 1;
    for (int column : qAsConst(m_editableColumns))
        Q_EMIT dataChanged(index(0, column), index(last, column), {});
}

void BaseIOSignalsModel::refresh(const CncInfo *info)
{
    // The number of rows may change, so views must drop their indexes.
    beginResetModel();
    m_signalList->availableSignals(info);
    endResetModel();
}

void BaseIOSignalsModel::store(Config *config)
{
    Config mine;
    m_signalList->store(mine);
    for (int key : mine.keys()) {
        const quint32 word = quint32(mine.value<int>(key));
        // Example: loaded 0101, now 0111, target 1101. Edited is 0010, and the result is 1111: the
        // target's top bit survives and only the edited bit is taken over. A key never loaded is
        // compared with 0, so its set bits count as edited; a key the target lacks gets the whole
        // word.
        const quint32 edited
            = word ^ quint32(m_loaded->contains(key) ? m_loaded->value<int>(key) : 0);
        const quint32 base = config->contains(key) ? quint32(intSetting(config, key)) : word;
        config->set(key, int((base & ~edited) | (word & edited)));
    }
}

void BaseIOSignalsModel::ensureListKind(const CncInfo *info)
{
    const int kind = deviceKind(info);
    // For the same kind the list stays, and with it the edits not yet stored.
    if (m_signalList->type() != kind)
        replaceList(kind);
}

void BaseIOSignalsModel::replaceList(int kind)
{
    beginResetModel();
    // Views and queued deliveries may still hold the old signals.
    m_signalList->deleteLater();
    m_signalList = m_createList(kind, this);
    // Words of another device say nothing about this one's edits.
    m_loaded.reset(new Config);
    endResetModel();
}

QVariant BaseIOSignalsModel::cellData(const QModelIndex &index, int role) const
{
    // The row is not checked here: data() does that first, and columnTexts stays within the row
    // count.
    const IOSignal *signal = m_signalList->at(index.row());
    const bool display = role == Qt::DisplayRole;
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    if (index.column() == 0) {
        if (!display)
            return QVariant();
        const QString name = signal->name();
        // Both texts go into one arg call, so a "%2" inside the description is not taken for a
        // placeholder.
        return QStringLiteral("%1 %2").arg(signal->description(),
            name.isEmpty() ? QString() : QLatin1Char('(') + name + QLatin1Char(')'));
    }
    if (index.column() == functionColumn())
        return display ? QVariant(signal->modeText()) : QVariant(signal->typeNames());
    if (index.column() == contactColumn())
        return display ? QVariant(m_contactTexts.at(signal->contact() ? 1 : 0))
                       : QVariant(m_contactTexts);
    return QVariant();
}

InputSignalsModel::InputSignalsModel(const CncInfo *info, QObject *parent)
    : BaseIOSignalsModel(
        info,
        [](int kind, QObject *owner) -> IOSignalList * {
            return InputSignalList::create(kind, owner);
        },
        { tr("Port"), tr("Function"), tr("Type"), tr("Contact") }, { IC_FUNC, IC_CONTACT },
        { QStringLiteral("NC"), QStringLiteral("NO") }, parent)
{ }

void InputSignalsModel::refresh(const CncInfo *info)
{
    // The swap comes first, so that the signals are looked up in the list of the right kind. Each
    // step completes its own reset, so the two never nest.
    ensureListKind(info);
    BaseIOSignalsModel::refresh(info);
}

QVariant InputSignalsModel::cellData(const QModelIndex &index, int role) const
{
    // Every input the board has is of this kind; nothing stores it.
    if (index.column() == IC_TYPE)
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("NPN")) : QVariant();
    return BaseIOSignalsModel::cellData(index, role);
}

OutputSignalsModel::OutputSignalsModel(const CncInfo *info, QObject *parent)
    : BaseIOSignalsModel(
        info,
        [](int kind, QObject *owner) -> IOSignalList * {
            return OutputSignalList::create(kind, owner);
        },
        { tr("Port"), tr("Function"), tr("Contact") }, { OC_FUNC, OC_CONTACT },
        { QStringLiteral("NO"), QStringLiteral("NC") }, parent)
{ }

void OutputSignalsModel::refresh(const CncInfo *info)
{
    // The base refresh would end its reset before the extra signals join, and views would miss
    // those rows.
    beginResetModel();
    signalList()->availableSignals(info);
    signalList()->addExtraSignals(info);
    endResetModel();
}
