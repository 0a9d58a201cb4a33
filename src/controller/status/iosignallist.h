#pragma once

#include "iosignal.h"

#include <QList>
#include <QObject>

namespace controller {
class CncInfo;
namespace config {
class Config;
}
} // namespace controller

// The signals of one device kind in one direction, and the configuration
// words ($N values) behind their type and contact bits. The full list is
// built once, in table order; the available list is what the connected device
// has, rebuilt by each refresh. The list owns every signal it made.
class IOSignalList : public QObject
{
    Q_OBJECT

public:
    ~IOSignalList() override;

    // 0 no device, 1 controller, 2 extension board.
    int type() const { return m_kind; }
    int count() const { return m_available.size(); }
    // position in 0..count() - 1.
    IOSignal *at(int position) const { return m_available.at(position); }
    QList<IOSignal *> signals() const { return m_available; }
    // The available general-purpose ports, in list order.
    QList<IOSignal *> signalsOfFirstType() const;

    // Read only; null is allowed.
    void availableSignals(const controller::CncInfo *info);

    // Absent keys keep their words.
    virtual void load(const controller::config::Config &config) = 0;
    // Each key in its own change scope while the configuration tracks
    // changes; absent keys are inserted.
    virtual void store(controller::config::Config &config) = 0;
    virtual void addExtraSignals(const controller::CncInfo *info);
    // position in the full list.
    virtual bool isAvailable(int position, const controller::CncInfo *info) const = 0;

protected:
    IOSignalList(int kind, QObject *parent);

    IOSignal::BitRef bitOf(qint32 &word, int bit) { return { &word, bit }; }
    // Type bits the configuration does not hold: always set, always clear.
    IOSignal::BitRef oneBit() { return { &m_oneWord, 0, IOSignal::BitRef::Fixed }; }
    IOSignal::BitRef zeroBit() { return { &m_zeroWord, 0, IOSignal::BitRef::Fixed }; }

    void addSignal(IOSignal *signal) { m_all.append(signal); }
    void addAvailable(IOSignal *signal) { m_available.append(signal); }
    int fullCount() const { return m_all.size(); }

    static void loadWord(const controller::config::Config &config, int key, qint32 &word);
    static void storeWord(controller::config::Config &config, int key, qint32 word);

    static bool hasModel(const controller::CncInfo *info);

private:
    QList<IOSignal *> m_all;
    QList<IOSignal *> m_available;
    qint32 m_oneWord = 1;
    qint32 m_zeroWord = 0;
    int m_kind;
};

class InputSignalList : public IOSignalList
{
    Q_OBJECT

public:
    // Kind 1 the controller's inputs, 2 the extension board's, any other
    // value an empty list.
    static InputSignalList *create(int kind, QObject *parent);

    void store(controller::config::Config &config) override;

protected:
    using IOSignalList::IOSignalList;
};

class OutputSignalList : public IOSignalList
{
    Q_OBJECT

public:
    // Kind 1 the controller's outputs, 2 the extension board's, any other
    // value an empty list.
    static OutputSignalList *create(int kind, QObject *parent);

    void load(const controller::config::Config &config) override = 0;
    void store(controller::config::Config &config) override = 0;
    void addExtraSignals(const controller::CncInfo *info) override = 0;
    bool isAvailable(int position, const controller::CncInfo *info) const override = 0;

protected:
    using IOSignalList::IOSignalList;
};
