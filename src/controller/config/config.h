#pragma once

#include "controller/axisid.h"
#include "controller/tool.h"
#include "util/vector.h"

#include <QMap>
#include <QObject>
#include <QSharedPointer>
#include <QStringList>

namespace controller {
class CncInfo;
}

namespace controller::config {

// Warn when a text does not have the form of the type it is read as (an
// integer with a '.', a decimal without one). The conversion that follows is
// not affected.
void checkInt(const QString &text);
void checkDouble(const QString &text);

// The texts the station writes: integers in decimal, decimals with 6 fraction
// digits (71.1 as "71.100000").
QString settingText(int value);
QString settingText(double value);

// Whether the text the controller reports for setting key holds the value
// text written to it: a number as the controller keeps it (a single float)
// and shows it (rounded to the places it prints), or a fraction as GRBL 1.1
// keeps and prints that setting (grblnumber.h) with either build's reader,
// one unit in the last place either way; any other text as it stands.
bool holdsWritten(int key, const QString &reported, const QString &written);

// The station's image of the controller's numbered settings: key number to
// the value text exactly as the controller sent it, or as the station last
// wrote it. Texts are converted at each typed read, never stored typed.
//
// Changes are announced only through change scopes (ConfigChangeScope): a
// typed write opens one of its own unless one is open, so a batch of writes
// inside an explicit scope gives one `changed` with all keys that changed.
class Config : public QObject
{
    Q_OBJECT

public:
    using SPtr = QSharedPointer<Config>;
    using Values = QMap<int, QString>;

    explicit Config(
        bool fromController = false, QObject *parent = nullptr, const Values &values = Values());
    // Same values (shared) and same parent as the other configuration.
    Config(const Config &other, bool fromController);
    // The configuration of a "$$" reply: marked as coming from the controller.
    explicit Config(const QStringList &lines, QObject *parent = nullptr);
    // The station's defaults for the board (defaultValues): every known key.
    explicit Config(const CncInfo &info, QObject *parent = nullptr);
    // A pointer would silently pick the bool constructor.
    Config(const CncInfo *info, QObject *parent = nullptr) = delete;
    ~Config() override;

    // The caller (or the shared parent) owns the results.
    Config *clone() const;
    static Config *fromLines(const QStringList &lines, QObject *parent = nullptr);
    static Config *createWithDefaults(const CncInfo &info, QObject *parent = nullptr);
    // Only the keys a reset to defaults writes (resetValues).
    static Config *createResetDefaults(const CncInfo &info, QObject *parent = nullptr);

    // "$N=value" lines to values; other lines are skipped, a later line for a
    // key wins.
    static Values parseLines(const QStringList &lines);
    // A "$N=value" line that may go to the controller as it stands: its value
    // is printable ASCII without '?', '!' and '~', so no byte of it acts as a
    // real-time command.
    static bool isWritableLine(const QString &line);
    // "$N=value" per key in ascending order: what is written to the controller.
    QStringList toStringList() const;
    void dump() const;

    const Values &values() const { return m_values; }
    bool contains(int key) const { return m_values.contains(key); }
    // Empty when the key is absent.
    QString text(int key) const { return m_values.value(key); }
    QList<int> keys() const { return m_values.keys(); }

    // The key's text read as int or double; a text that does not convert
    // reads as 0. Throws std::runtime_error("key does not exist") when absent.
    template <class T> T value(int key) const;

    // The accessors below throw like value() when a key they read is absent.
    bool softLimitsEnabled() const;
    Tool::ToolType toolMode() const;
    bool disableSteppersChecked() const;
    bool homingEnabled() const;
    bool homingEnabledPerAxis() const;
    double minXYMaxRate() const;
    double maxXYMaxRate() const;
    // How long X, Y and Z need to stop from their maximum rates, plus 1000.
    double stopDelayMs() const;
    // 0.0 for a value that is not an axis.
    double maxTravel(AxisId axis) const;
    double axisMaxRate(AxisId axis) const;
    // The rate of the one rotary axis; 5760.0 unless exactly one axis is rotary.
    double rotaryAxisMaxRate() const;
    bool uartDeviceIsExtensionBoard() const;
    bool plasmaThcEnabled() const;

    // Per axis X..C; an absent key gives 0. These never throw.
    Vector6D travelResolutions() const;
    Vector6D axisMaxRates() const;
    Vector6D axisAccelerations() const;

    // Integers as decimal text, decimals with 6 fraction digits. An absent key
    // is inserted.
    void set(int key, int value);
    void set(int key, double value);
    void setToolMode(Tool::ToolType type);
    // Copies the source's texts; with onlyExisting, keys this configuration
    // lacks are skipped. The change carries the source's origin.
    void merge(const Config &source, bool onlyExisting);
    // Drops the key without a change: for a set of changes about to be
    // written, whose receivers may hold a key back.
    void remove(int key) { m_values.remove(key); }

    // The named keys present in both whose values differ by their type, with
    // the current texts and the snapshot's origin; null when none differ.
    static SPtr difference(const Config &current, const Config &snapshot);

    // False while a change scope is open.
    bool isTracking() const { return m_tracking; }
    bool isFromController() const { return m_fromController; }

Q_SIGNALS:
    void changed(controller::config::Config::SPtr difference);

private:
    friend class ConfigChangeScope;

    void write(int key, const QString &text);
    // Throws std::runtime_error("key does not exist") when absent.
    const QString &existingText(int key) const;
    Vector6D axisVector(int baseKey) const;

    Values m_values;
    bool m_tracking = true;
    bool m_fromController = false;
};

template <> int Config::value<int>(int key) const;
template <> double Config::value<double>(int key) const;

} // namespace controller::config
