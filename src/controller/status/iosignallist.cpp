/*
 * Holds what the signal lists share: picking the available signals out of the full list, and
 * moving words between the configuration and memory. availableSignals starts the available list
 * afresh, so addExtraSignals has to run after it, or the additions are lost.
 */
#include "iosignallist.h"

#include "controller/cncinfo.h"
#include "controller/config/config.h"

using controller::CncInfo;
using controller::config::Config;

IOSignalList::IOSignalList(int kind, QObject *parent)
    : QObject(parent)
    , m_kind(kind)
{ }

IOSignalList::~IOSignalList() = default;

QList<IOSignal *> IOSignalList::signalsOfFirstType() const
{
    QList<IOSignal *> ports;
    for (IOSignal *signal : m_available) {
        if (signal->isIoPort())
            ports.append(signal);
    }
    return ports;
}

void IOSignalList::availableSignals(const CncInfo *info)
{
    m_available.clear();
    for (int position = 0; position < m_all.size(); ++position) {
        if (isAvailable(position, info))
            m_available.append(m_all.at(position));
    }
}

void IOSignalList::addExtraSignals(const CncInfo *info) { Q_UNUSED(info) }

void IOSignalList::loadWord(const Config &config, int key, qint32 &word)
{
    if (!config.contains(key))
        return;
    const QString text = config.text(key);
    // toInt gives 0 for text it cannot parse, and no success flag is asked for here, so the check
    // has to come first.
    controller::config::checkInt(text);
    word = text.toInt(nullptr, 10);
}

void IOSignalList::storeWord(Config &config, int key, qint32 word) { config.set(key, int(word)); }

bool IOSignalList::hasModel(const CncInfo *info)
{
    return info != nullptr && info->modelId() != CncInfo::DeviceId::NOT_INITIALIZED;
}

void InputSignalList::store(Config &config) { Q_UNUSED(config) }
