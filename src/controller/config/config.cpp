/*
 * Keeps each setting as its text and converts it at the moment of a typed read, so a text goes
 * back out just as it came in. Values enter through the constructors, as parsed "$N=value" lines
 * or as defaults, and change later through write and merge. Both open a ConfigChangeScope before
 * touching the map if tracking is on; when that scope ends, it calls difference and emits changed.
 * holdsWritten works apart from this state and compares two texts for one key.
 */
#include "config.h"

#include "configchangescope.h"
#include "configkeys.h"
#include "controller/realtimebytes.h"
#include "defaultswriter.h"
#include "grblnumber.h"
#include "util/fuzzycompare.h"

#include <QDebug>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

namespace controller::config {

namespace {

// Limit of the rotary feed rate when no single axis is rotary.
constexpr double defaultRotaryMaxRate = 5760.0;

// The check only logs. "12.5" gives a warning and then reads as 0, because toInt refuses the whole
// text rather than cutting it.
int toInt(const QString &text)
{
    checkInt(text);
    return text.toInt(nullptr, 10);
}

// QString::toDouble always reads the C locale.
double toDouble(const QString &text)
{
    checkDouble(text);
    return text.toDouble();
}

bool equalAsInt(const QString &a, const QString &b) { return toInt(a) == toInt(b); }

// Compares numbers, not texts: "71.1" and "71.100000" parse to the same value, so a change of
// format alone does not count as a change.
bool equalAsDouble(const QString &a, const QString &b)
{
    return fuzzyCompare(toDouble(a), toDouble(b));
}

// Group 1 is the key number, group 2 the value. The value needs at least one character, so "$5="
// does not match, and it may itself contain '='.
const QRegularExpression &settingLinePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\$(\\d+)=(.+)$"));
    return pattern;
}

// Anything else may act on the controller wherever it stands in a line.
bool isWritableValueCharacter(QChar c)
{
    // The upper limit also keeps out bytes from 0x80 up, a range from which GRBL 1.1 takes its
    // extended real-time commands.
    const ushort code = c.unicode();
    return code >= 0x20 && code <= 0x7E && !realtime::isTakenFromLines(code);
}

// A decimal text ("-12.345") as a count of units of its last place
// (-12345); none for any other text, or one too long to count.
std::optional<qint64> decimalUnits(const QString &text)
{
    // Only the first point is removed, so "1.2.3" becomes "12.3" and fails to convert. The number
    // of places is lost as well: "1.5" gives 15 and "1.50" gives 150, so two counts compare only
    // at equal places.
    QString digits = text;
    const int point = text.indexOf(QLatin1Char('.'));
    if (point >= 0)
        digits.remove(point, 1);
    bool ok = false;
    const qint64 units = digits.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(units) : std::nullopt;
}

// The static local makes the registration run once, however many configurations are constructed.
void registerMetaTypes()
{
    // Under the name the signal is declared with, so queued connections and
    // signal spies can carry the difference.
    static const int id = qRegisterMetaType<Config::SPtr>("controller::config::Config::SPtr");
    Q_UNUSED(id)
}

} // namespace

void checkInt(const QString &text)
{
    if (text.contains(QLatin1Char('.')))
        qWarning() << "[config_value]"
                   << "Config variable is not int" << text;
}

void checkDouble(const QString &text)
{
    if (!text.contains(QLatin1Char('.')))
        qWarning() << "[config_value]"
                   << "Config variable is not double" << text;
}

QString settingText(int value) { return QString::number(value); }

// Fixed notation keeps exponents out of the text. Anything below half of the sixth place is lost:
// 0.0000004 becomes "0.000000".
QString settingText(double value) { return QString::number(value, 'f', 6); }

// Tries the cheapest test first: equal texts, then a numeric tolerance, then a replay of how GRBL
// stores and prints the number. Written "71.126" and reported "71.13" pass the second test: two
// places allow 0.005 and the difference is 0.004.
bool holdsWritten(int key, const QString &reported, const QString &written)
{
    if (reported == written)
        return true;
    bool reportedIsNumber = false;
    bool writtenIsNumber = false;
    const double shown = reported.toDouble(&reportedIsNumber);
    const double sent = written.toDouble(&writtenIsNumber);
    if (!reportedIsNumber || !writtenIsNumber)
        return false;
    const int point = reported.indexOf(QLatin1Char('.'));
    // The reported text sets the precision: "500" has no places and allows 0.5, "0.010" has three
    // and allows 0.0005.
    const int places = point < 0 ? 0 : reported.size() - point - 1;
    const double rounding = 0.5 * std::pow(10.0, -places);
    // Float epsilon is about 1.19e-7, so near 100000 this is about 0.012 and outweighs half of a
    // third decimal place.
    const double storage = std::abs(sent) * std::numeric_limits<float>::epsilon();
    // The slack keeps a value exactly half a place away from failing on the
    // binary fraction of its decimal text.
    if (std::abs(shown - sent) <= std::max(rounding, storage) * (1.0 + 1e-9))
        return true;
    // Else a fraction as GRBL keeps and prints it, built for a host or for an
    // 8-bit board, one unit either way for a controller whose float
    // arithmetic differs in its last bit. Whole numbers GRBL prints exactly.
    const std::optional<qint64> shownUnits = decimalUnits(reported);
    if (places == 0 || !shownUnits)
        return false;
    // Relies on the acceleration keys X to C being consecutive. These values pass through one more
    // conversion before they are printed.
    const bool acceleration
        = key >= ConfigKeys::AXIS_ACCELERATION_X && key <= ConfigKeys::AXIS_ACCELERATION_C;
    // Storing and printing may each yield no value, and that counts as not held. With 250000 units
    // printed, a reported 250001 is accepted and 250002 is not.
    const auto printedAs = [&](grblnumber::Constants constants) {
        std::optional<float> kept = grblnumber::stored(written, constants);
        if (kept && acceleration)
            kept = grblnumber::shownAcceleration(*kept);
        const std::optional<qint64> printed
            = kept ? grblnumber::printedUnits(*kept, places) : std::nullopt;
        return printed && std::abs(*shownUnits - *printed) <= 1;
    };
    return printedAs(grblnumber::Constants::Double) || printedAs(grblnumber::Constants::Float);
}

// The other constructors delegate here, directly or through one another, so the type registration
// and the key table check run for every configuration.
Config::Config(bool fromController, QObject *parent, const Values &values)
    : QObject(parent)
    , m_values(values)
    , m_fromController(fromController)
{
    registerMetaTypes();
    checkKeysTable();
}

// The map is implicitly shared, so the copy costs little until one side is written.
// ConfigChangeScope takes its snapshot this way, and the snapshot keeps the old texts when the
// target changes.
Config::Config(const Config &other, bool fromController)
    : Config(fromController, other.parent(), other.m_values)
{ }

Config::Config(const QStringList &lines, QObject *parent)
    : Config(true, parent, parseLines(lines))
{
    dump();
}

Config::Config(const CncInfo &info, QObject *parent)
    : Config(false, parent, defaultValues(info))
{ }

Config::~Config() = default;

// Origin and parent carry over. Tracking does not: the clone starts with it on, even if a scope is
// open on this object, and signal connections are not copied.
Config *Config::clone() const { return new Config(*this, m_fromController); }

Config *Config::fromLines(const QStringList &lines, QObject *parent)
{
    return new Config(lines, parent);
}

Config *Config::createWithDefaults(const CncInfo &info, QObject *parent)
{
    return new Config(info, parent);
}

Config *Config::createResetDefaults(const CncInfo &info, QObject *parent)
{
    return new Config(false, parent, resetValues(info));
}

// Trimming removes line endings first, so "$100=250.000\r\n" is stored as key 100 with the text
// "250.000".
Config::Values Config::parseLines(const QStringList &lines)
{
    Values values;
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = settingLinePattern().match(line.trimmed());
        if (!match.hasMatch())
            continue;
        // A number too long for a key must not fall back to key 0.
        bool ok = false;
        const int key = match.capturedRef(1).toInt(&ok, 10);
        if (ok)
            values.insert(key, match.captured(2));
    }
    return values;
}

// Unlike parseLines this does not trim, so a line with a leading space is refused. The key must
// fit an int here too.
bool Config::isWritableLine(const QString &line)
{
    const QRegularExpressionMatch match = settingLinePattern().match(line);
    if (!match.hasMatch())
        return false;
    bool ok = false;
    match.capturedRef(1).toInt(&ok, 10);
    const QStringRef value = match.capturedRef(2);
    return ok && std::all_of(value.cbegin(), value.cend(), isWritableValueCharacter);
}

QStringList Config::toStringList() const
{
    QStringList lines;
    lines.reserve(m_values.size());
    // QMap iterates in key order. The two-argument arg() fills both places in one pass, so a "%1"
    // inside a value is left alone.
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        lines.append(QStringLiteral("$%1=%2").arg(QString::number(it.key()), it.value()));
    return lines;
}

void Config::dump() const
{
    qDebug() << "[config]"
             << "Config start: ";
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        // keyName gives null for a number without a name; such keys are still stored and logged.
        const char *name = keyName(it.key());
        const QString label = QStringLiteral("\t%1(%2): ")
                                  .arg(QLatin1String(name ? name : "UNKNOWN_CONFIG_KEY"))
                                  .arg(it.key());
        qDebug() << "[config]" << label << it.value();
    }
    qDebug() << "[config]"
             << "Config end";
}

// The reference points into the map, so use it before the next change to m_values.
const QString &Config::existingText(int key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        throw std::runtime_error("key does not exist");
    return it.value();
}

// Only int and double have specializations; both look the key up first, so a missing key throws
// before any conversion.
template <> int Config::value<int>(int key) const { return toInt(existingText(key)); }

template <> double Config::value<double>(int key) const { return toDouble(existingText(key)); }

bool Config::softLimitsEnabled() const { return value<int>(ConfigKeys::SOFT_LIMITS_ENABLE) != 0; }

Tool::ToolType Config::toolMode() const
{
    return Tool::toToolType(value<int>(ConfigKeys::TOOL_MODE));
}

// The sense is inverted: a stored 0 gives true.
bool Config::disableSteppersChecked() const
{
    return value<int>(ConfigKeys::DISABLE_STEPPERS_CHECKED) == 0;
}

// Bit 0 of the homing setting, with bit 1 read by homingEnabledPerAxis. The two are independent: 3
// makes both true, 2 only the per-axis one.
bool Config::homingEnabled() const { return (value<int>(ConfigKeys::HOMING_ENABLE) & 0x1) != 0; }

bool Config::homingEnabledPerAxis() const
{
    return (value<int>(ConfigKeys::HOMING_ENABLE) & 0x2) != 0;
}

// With X at 6000 and Y at 5000 this gives 5000, and maxXYMaxRate gives 6000.
double Config::minXYMaxRate() const
{
    const double x = value<double>(ConfigKeys::AXIS_MAX_RATE_X);
    return std::min(x, value<double>(ConfigKeys::AXIS_MAX_RATE_Y));
}

double Config::maxXYMaxRate() const
{
    const double x = value<double>(ConfigKeys::AXIS_MAX_RATE_X);
    return std::max(x, value<double>(ConfigKeys::AXIS_MAX_RATE_Y));
}

double Config::stopDelayMs() const
{
    // Milliseconds from rest to the maximum rate (units per minute) at the
    // acceleration (units per second squared). An axis that cannot accelerate
    // would never stop by this formula; it is left out so the wait stays
    // finite and the abort goes on.
    const auto axisDelay = [this](int rateKey, int accelerationKey) {
        const double rate = value<double>(rateKey);
        const double acceleration = value<double>(accelerationKey);
        // Written as a negated comparison so that a NaN acceleration is caught along with zero and
        // negative ones.
        if (!(acceleration > 0.0))
            return 0.0;
        // A rate of 6000 is 100 units per second; at an acceleration of 1000 that takes 0.1 s, and
        // the formula gives 100.
        const double delay = 1000.0 * rate / (60.0 * acceleration);
        return std::isfinite(delay) && delay > 0.0 ? delay : 0.0;
    };
    const double delayX = axisDelay(ConfigKeys::AXIS_MAX_RATE_X, ConfigKeys::AXIS_ACCELERATION_X);
    const double delayY = axisDelay(ConfigKeys::AXIS_MAX_RATE_Y, ConfigKeys::AXIS_ACCELERATION_Y);
    const double delayZ = axisDelay(ConfigKeys::AXIS_MAX_RATE_Z, ConfigKeys::AXIS_ACCELERATION_Z);
    // The slowest axis decides, since the delays overlap rather than add up: 100, 100 and 200 give
    // 1200.
    const double delay = std::max({ delayX, delayY, delayZ }) + 1000.0;
    qDebug() << "[config]"
             << "delayX_ms" << delayX << "delayY_ms" << delayY << "delayZ_ms" << delayZ
             << "delay_ms" << delay;
    return delay;
}

double Config::maxTravel(AxisId axis) const
{
    if (axis < X || axis > C)
        return 0.0;
    // The axis number is added to the X key, so the six travel keys must stay consecutive in axis
    // order. The range check above keeps the sum within them.
    return value<double>(ConfigKeys::MAX_TRAVEL_VALUE_X + int(axis));
}

double Config::axisMaxRate(AxisId axis) const
{
    if (axis < X || axis > C)
        return 0.0;
    return value<double>(ConfigKeys::AXIS_MAX_RATE_X + int(axis));
}

double Config::rotaryAxisMaxRate() const
{
    const int bitmap = value<int>(ConfigKeys::ROTARY_AXIS_BITMAP);
    for (int axis = X; axis <= C; ++axis) {
        // Equality, not a bit test: 1 << A gives the A rate, while 0 or the bits of A and B
        // together match no axis and fall through to the default.
        if (bitmap == 1 << axis)
            return axisMaxRate(AxisId(axis));
    }
    return defaultRotaryMaxRate;
}

bool Config::uartDeviceIsExtensionBoard() const
{
    // UART device types: 0 HC-06 Bluetooth, 1 offline controller, 2 JDY-31
    // Bluetooth, 3 the extension board.
    return value<int>(ConfigKeys::UART_DEVICE_TYPE) == 3;
}

// The plasma mode is read only once the tool is known to be plasma, so other tools do not need
// that key. Modes 0 and 3 count as off.
bool Config::plasmaThcEnabled() const
{
    if (value<int>(ConfigKeys::TOOL_MODE) != Tool::Plasma)
        return false;
    const int plasmaMode = value<int>(ConfigKeys::PLASMA_MODE);
    return plasmaMode != 0 && plasmaMode != 3;
}

Vector6D Config::travelResolutions() const
{
    return axisVector(ConfigKeys::AXIS_TRAVEL_RESOLUTION_X);
}

Vector6D Config::axisMaxRates() const { return axisVector(ConfigKeys::AXIS_MAX_RATE_X); }

Vector6D Config::axisAccelerations() const { return axisVector(ConfigKeys::AXIS_ACCELERATION_X); }

Vector6D Config::axisVector(int baseKey) const
{
    Vector6D result;
    // The contains check keeps value from throwing; a skipped axis keeps the zero it started with.
    for (int axis = X; axis <= C; ++axis) {
        if (contains(baseKey + axis))
            result[axis] = float(value<double>(baseKey + axis));
    }
    return result;
}

// The argument's type picks the format: 5 is stored as "5", 5.0 as "5.000000". Pass the type the
// key is read as.
void Config::set(int key, int value) { write(key, settingText(value)); }

void Config::set(int key, double value) { write(key, settingText(value)); }

void Config::setToolMode(Tool::ToolType type) { set(ConfigKeys::TOOL_MODE, int(type)); }

void Config::write(int key, const QString &text)
{
    // The scope must exist before the insert, since it snapshots the old text, and it ends after
    // the insert, on return, which is when changed is emitted. With tracking off, the scope
    // already open reports the write.
    std::optional<ConfigChangeScope> scope;
    if (m_tracking)
        scope.emplace(this);
    m_values.insert(key, text);
}

void Config::merge(const Config &source, bool onlyExisting)
{
    std::optional<ConfigChangeScope> scope;
    if (m_tracking)
        scope.emplace(this, &source);
    // A copy of the source's map, so merging a configuration into itself is safe.
    const Values incoming = source.m_values;
    for (auto it = incoming.cbegin(); it != incoming.cend(); ++it) {
        if (onlyExisting && !m_values.contains(it.key()))
            continue;
        m_values.insert(it.key(), it.value());
    }
}

Config::SPtr Config::difference(const Config &current, const Config &snapshot)
{
    // No parent is given, because the shared pointer owns the result.
    SPtr result(new Config(snapshot.m_fromController));
    for (auto it = current.m_values.cbegin(); it != current.m_values.cend(); ++it) {
        const int key = it.key();
        const auto before = snapshot.m_values.constFind(key);
        // A key the snapshot lacks is passed over, so inserting a new key is not reported as a
        // change. Unnamed keys stop here, before their type is asked for.
        if (before == snapshot.m_values.cend() || !keyName(key))
            continue;
        const bool equal = keyType(key) == ValueType::Decimal
            ? equalAsDouble(it.value(), before.value())
            : equalAsInt(it.value(), before.value());
        // Inserts straight into the map; going through write would open a scope on the result
        // itself.
        if (!equal)
            result->m_values.insert(key, it.value());
    }
    // The null pointer tells the ending scope to emit nothing.
    return result->m_values.isEmpty() ? SPtr() : result;
}

} // namespace controller::config
