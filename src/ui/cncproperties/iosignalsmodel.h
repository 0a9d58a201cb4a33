#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

#include <memory>

class IOSignal;
class IOSignalList;

namespace controller {
class CncInfo;
}

namespace controller::config {
class Config;
}

// The digital pins of the connected device, one row per pin shown: which
// function a pin serves and whether its contact is normally open or closed.
// The rows edit bits of the signal list's configuration words; nothing
// reaches a configuration before store.
class BaseIOSignalsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    ~BaseIOSignalsModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Function and contact cells whose edit-role list holds more than one
    // named choice are editable.
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // The edit role takes the position of the chosen text; true, with the
    // cell announced, only when a bit changed.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // Replaces the words whose keys the configuration holds, edits of those
    // words included.
    virtual void load(const controller::config::Config *config);
    // The rows of the device the information describes; null gives none.
    virtual void refresh(const controller::CncInfo *info);
    // Writes every word of the list; of each word only the bits edited here
    // since its last load replace the target's, so what other pages stored
    // into the same target stays.
    virtual void store(controller::config::Config *config);
    // Replaces the list when the device kind changed; the old one is deleted
    // on a later turn of the event loop.
    virtual void ensureListKind(const controller::CncInfo *info);
    virtual QVariant cellData(const QModelIndex &index, int role) const;

    IOSignalList *signalList() const { return m_signalList; }
    int functionColumn() const { return m_editableColumns.at(0); }
    int contactColumn() const { return m_editableColumns.at(1); }

protected:
    using ListFactory = IOSignalList *(*)(int kind, QObject *parent);

    BaseIOSignalsModel(const controller::CncInfo *info, ListFactory createList,
        const QStringList &titles, const QList<int> &editableColumns,
        const QStringList &contactTexts, QObject *parent);

    void replaceList(int kind);

private:
    // The display texts of a column, to announce every row an edit changed
    // (two inputs share one contact bit).
    QStringList columnTexts(int column) const;

    ListFactory m_createList;
    IOSignalList *m_signalList = nullptr;
    QStringList m_titles;
    QList<int> m_editableColumns;
    QStringList m_contactTexts;
    // The list's words as last loaded, per key: what store compares the
    // edits against.
    std::unique_ptr<controller::config::Config> m_loaded;
};

class InputSignalsModel : public BaseIOSignalsModel
{
    Q_OBJECT

public:
    enum InputCol { IC_PORT = 0, IC_FUNC = 1, IC_TYPE = 2, IC_CONTACT = 3 };

    explicit InputSignalsModel(const controller::CncInfo *info, QObject *parent = nullptr);

    void refresh(const controller::CncInfo *info) override;
    QVariant cellData(const QModelIndex &index, int role) const override;
};

class OutputSignalsModel : public BaseIOSignalsModel
{
    Q_OBJECT

public:
    enum OutputCol { OC_PORT = 0, OC_FUNC = 1, OC_CONTACT = 2 };

    explicit OutputSignalsModel(const controller::CncInfo *info, QObject *parent = nullptr);

    // Adds the board's plain outputs inside the same reset.
    void refresh(const controller::CncInfo *info) override;
};
