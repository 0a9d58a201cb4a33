#pragma once

#include "cncconfig.h"
#include "settings.h"

#include <QMap>

// The per-controller file "cnc_cfg.ini" in the application directory: one
// section per controller, named "<model name>_<board serial>". Read whole at
// construction, written whole by save and at destruction.
class CncSettings : public Settings
{
public:
    CncSettings();
    ~CncSettings() override;

    // Names the connected controller; creates no record.
    void setKey(const QString &modelName, const QString &boardSerial);
    // The record of the named controller, made from the defaults on first use.
    CncConfig &current();

    void save();
    void load();

    // "cnc_cfg.ini" in the application directory.
    static QString configFilePath();

private:
    void readRecord(CncConfig &config);
    void writeRecord(const CncConfig &config);

    QString m_currentKey;
    QMap<QString, CncConfig> m_records;
};
