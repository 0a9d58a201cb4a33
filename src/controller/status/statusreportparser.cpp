// Decoding of the controller's status report, "<State|Field:v1,v2|...>".
// The line is cut at its bars once and the fields are applied in a fixed
// order, whatever their order in the line; unknown fields are passed over.
// A report comes every status poll, so nothing here copies the line or
// allocates unless a value changes.
#include "cncstatus.h"
#include "extentionstatus.h"
#include "iostate.h"
#include "statusfields.h"

#include <QVarLengthArray>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <limits>

namespace controller {

namespace {

const QLatin1Char comma(',');

bool isReportDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// Cuts text at commas into at most count parts, the last taking the rest;
// returns how many parts there are (an empty text is one empty part).
int cutAtCommas(const QStringRef &text, QStringRef *parts, int count)
{
    // The loop stops one part short of count, which leaves room for the rest: "1,2,3,4" cut into 3
    // gives "1", "2" and "3,4". Callers that want n values therefore ask for n + 1 parts, so that
    // surplus text lands in the spare part and does not spoil the last value.
    int found = 0;
    int start = 0;
    while (found < count - 1) {
        const int end = text.indexOf(comma, start);
        if (end < 0)
            break;
        parts[found++] = text.mid(start, end - start);
        start = end + 1;
    }
    parts[found++] = text.mid(start);
    return found;
}

// "-12.345" and the like, read exactly as the full conversion reads them: up
// to 15 digits make an exact integer, and dividing it by an exact power of
// ten rounds once, correctly. Anything else is left to the full conversion.
bool readPlainDecimal(const QStringRef &text, double &value)
{
    // Indexed by the number of fraction digits, which the limit of 15 digits in all keeps inside
    // the table.
    static constexpr double powersOfTen[]
        = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15 };
    const QChar *c = text.unicode();
    const int length = text.size();
    int i = 0;
    const bool negative = length > 0 && c[0] == QLatin1Char('-');
    if (negative)
        ++i;
    qint64 mantissa = 0;
    int digits = 0;
    int fractionDigits = -1;
    for (; i < length; ++i) {
        if (isReportDigit(c[i])) {
            // Fifteen digits stay below 2^53, so the mantissa converts to double without rounding;
            // a sixteenth could break that.
            if (++digits > 15)
                return false;
            mantissa = mantissa * 10 + (c[i].unicode() - '0');
            if (fractionDigits >= 0)
                ++fractionDigits;
        } else if (c[i] == QLatin1Char('.') && fractionDigits < 0 && digits > 0) {
            fractionDigits = 0;
        } else {
            return false;
        }
    }
    // A lone "-" or a number ending in its point, like "5.", is not taken here; nor is ".5", which
    // fails above because a point needs a digit before it.
    if (digits == 0 || fractionDigits == 0)
        return false;
    // "-12.345" arrives here as mantissa 12345 with 3 fraction digits: 12345 / 1000 gives 12.345,
    // and the sign goes on last.
    double result = double(mantissa);
    if (fractionDigits > 0)
        result /= powersOfTen[fractionDigits];
    value = negative ? -result : result;
    return true;
}

// The readers below take an empty text as 0, as the controller's lists have
// always been read; they fail on text that is no number.
bool readDouble(const QStringRef &text, double &value)
{
    if (text.isEmpty()) {
        value = 0.0;
        return true;
    }
    if (readPlainDecimal(text, value))
        return true;
    bool ok = false;
    value = text.toDouble(&ok);
    return ok;
}

bool readFloat(const QStringRef &text, float &value)
{
    // Stays 0 for an empty text, since the test below then skips the reading.
    double plain = 0.0;
    if (text.isEmpty() || readPlainDecimal(text, plain)) {
        value = float(plain);
        return true;
    }
    bool ok = false;
    value = text.toFloat(&ok);
    return ok;
}

bool readInt(const QStringRef &text, int &value)
{
    const int length = text.size();
    const int start = length > 0 && text.at(0) == QLatin1Char('-') ? 1 : 0;
    // Nine digits reach at most 999999999, which fits an int, so the loop needs no overflow check.
    // Longer texts go to toInt(), which fails on a value out of range.
    if (length - start <= 9) {
        int result = 0;
        int i = start;
        for (; i < length && isReportDigit(text.at(i)); ++i)
            result = result * 10 + (text.at(i).unicode() - '0');
        // The length test turns away a lone "-", where the loop ends at once with no digit read;
        // the empty text passes as 0.
        if (i == length && (length == 0 || length > start)) {
            value = start ? -result : result;
            return true;
        }
    }
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
}

// Counters and flags: decimal digits only, within the type.
template <class T> bool readDigits(const QStringRef &text, T &value)
{
    // Unlike the readers above, an empty text fails here: a counter or flag must be given.
    if (text.isEmpty())
        return false;
    T result = 0;
    for (const QChar c : text) {
        if (!isReportDigit(c))
            return false;
        const T digit = T(c.unicode() - '0');
        // Tests before multiplying, so that result never overflows. For an int at 214748364, a
        // next digit 7 passes, as (2147483647 - 7) / 10 is 214748364, but 8 gives a limit of
        // 214748363 and fails.
        if (result > (std::numeric_limits<T>::max() - digit) / 10)
            return false;
        result = result * 10 + digit;
    }
    // Written only on success, so a caller's preset value survives a failed reading.
    value = result;
    return true;
}

// Noise of an unconnected analog input reads as 0.
double analogValue(double value) { return value - 0.02 > 1e-9 ? value : 0.0; }

// The list rule of the attributes: same length, every element equal.
template <class Values> bool sameList(const QList<double> &list, const Values &values, int count)
{
    if (list.size() != count)
        return false;
    for (int i = 0; i < count; ++i) {
        if (!(list.at(i) == values[i]))
            return false;
    }
    return true;
}

template <class Values> QList<double> toList(const Values &values, int count)
{
    QList<double> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list.append(values[i]);
    return list;
}

Vector6D toVector6D(const QStringRef &text)
{
    // The spare part takes whatever follows the sixth value. Fewer than three values give a newly
    // made vector, and a part that is no number reads as 0; unlike applyPosition(), nothing is
    // noted as damage.
    QStringRef parts[Vector6D::size + 1];
    const int count = cutAtCommas(text, parts, Vector6D::size + 1);
    Vector6D vector;
    if (count < 3)
        return vector;
    for (int i = 0; i < count && i < Vector6D::size; ++i)
        vector[i] = parts[i].toFloat();
    return vector;
}

} // namespace

const char *StatusFields::name(Field field)
{
    // Must keep the order of the enum Field, which is its index; a field added there needs its
    // name at the same place here.
    static const char *const names[FieldCount]
        = { "MPos", "WCO", "FS", "Bf", "MPG", "UPTIME", "Sys", "H", "Ov", "A", "THC", "Pn", "Adc",
              "EncPos", "EncErr", "EncVel", "EncAlm", "T", "Op", "Xs", "Xi", "Xo" };
    return names[field];
}

bool StatusFields::split(const QString &line)
{
    const int length = line.size();
    // The length is tested first because at() needs a valid index; "<>" passes and gives an empty
    // state.
    if (length < 2 || line.at(0) != QLatin1Char('<') || line.at(length - 1) != QLatin1Char('>'))
        return false;

    // The names by length, so that most fields meet one or two candidates.
    struct Name
    {
        QLatin1String text;
        Field field;
    };
    // Built on the first call and shared by later ones. The ascending length is a rule the search
    // below depends on to stop early.
    static const QVector<Name> namesByLength = [] {
        QVector<Name> names;
        for (int field = 0; field < FieldCount; ++field)
            names.append({ QLatin1String(name(Field(field))), Field(field) });
        std::stable_sort(names.begin(), names.end(),
            [](const Name &a, const Name &b) { return a.text.size() < b.text.size(); });
        return names;
    }();

    // In "<Idle|Bf:15,128>" end is 15, the place of the '>'. The first bar, at 5, gives the state
    // "Idle"; no other bar follows, so the segment runs from 6 to end as "Bf:15,128", and its
    // colon at 2 leaves the value "15,128".
    const int end = length - 1;
    int start = 1;
    int bar = line.indexOf(QLatin1Char('|'), start);
    if (bar < 0 || bar > end)
        bar = end;
    // The views refer to line itself, so this object must not be used after that string is gone or
    // changed.
    m_state = line.midRef(start, bar - start);
    const int stateEnd = m_state.indexOf(comma);
    if (stateEnd >= 0)
        m_state.truncate(stateEnd);

    while (bar < end) {
        start = bar + 1;
        bar = line.indexOf(QLatin1Char('|'), start);
        if (bar < 0 || bar > end)
            bar = end;
        const QStringRef segment = line.midRef(start, bar - start);
        const int colon = segment.indexOf(QLatin1Char(':'));
        // A segment without a colon or without a name is skipped; bar has already moved on, so the
        // loop still advances.
        if (colon <= 0)
            continue;
        const QStringRef name = segment.left(colon);
        for (const Name &candidate : namesByLength) {
            // Names only get longer from here, so none of the rest can match.
            if (candidate.text.size() > colon)
                break;
            if (candidate.text.size() == colon && name == candidate.text) {
                QStringRef &value = m_values[candidate.field];
                if (value.isNull())
                    value = segment.mid(colon + 1);
                break;
            }
        }
    }
    return true;
}

Vector6D parseVector6D(const QString &text) { return toVector6D(QStringRef(&text)); }

// A part that is no number becomes 0 and keeps its place, so later values do not shift: "1,x,3"
// gives 1, 0, 3.
QList<double> CncStatus::parseDoubleList(const QString &text, const QString &separator)
{
    QList<double> values;
    const QVector<QStringRef> parts = QStringRef(&text).split(separator);
    values.reserve(parts.size());
    for (const QStringRef &part : parts)
        values.append(part.toDouble());
    return values;
}

// Returns true for broken and unreadable lines too, as they are used up here. The state is settled
// first, since later steps ask isIdle(), and reported() comes last, when the fields have been
// applied. A field that fails to read is noted as damage and does not stop the others.
bool CncStatus::handleResponseLine(const QString &line)
{
    using F = StatusFields;
    StatusFields fields;
    if (!fields.split(line)) {
        noteDamage(Damage::BrokenFrame, nullptr, QStringRef(&line));
        return true;
    }

    const DeviceStatus::Status state = DeviceStatus::fromReportText(fields.state());
    // Noise, not a state: whatever it says of the machine may be as wrong.
    if (state == DeviceStatus::UNKNOWN) {
        // Leaves before the report count and the silence time are touched, so noise does not end a
        // silence.
        ++m_unreadableReportCount;
        noteDamage(Damage::UnreadableState, nullptr, QStringRef(&line));
        return true;
    }
    // Read before the state is set, so that the signal comes only when validity really turns.
    const bool wasValid = isValid();
    // While m_alarmLine is set, every state is shown as ALARM. A report that says ALARM itself
    // clears it, so the next Idle shows as IDLE again, unless a homing cycle is on.
    if (state == DeviceStatus::ALARM)
        m_alarmLine = false;
    // The controller sends nothing while it homes: an Idle meanwhile was made
    // before the cycle began, but motion or a hold says it is not homing.
    const bool homing = m_homingCycle
        && (state == DeviceStatus::IDLE || state == DeviceStatus::ALARM
            || state == DeviceStatus::HOME);
    // The alarm flag outranks homing. During a homing cycle a reported Idle shows as HOME, while a
    // state outside the three above is shown as it came.
    m_status.setValue(m_alarmLine ? DeviceStatus::ALARM : (homing ? DeviceStatus::HOME : state));
    if (isValid() != wasValid)
        Q_EMIT validityChanged();

    if (!fields[F::MachinePos].isNull())
        applyPosition(m_machinePos, fields[F::MachinePos], F::name(F::MachinePos));
    if (!fields[F::WorkOffset].isNull())
        applyPosition(m_workOffset, fields[F::WorkOffset], F::name(F::WorkOffset));
    if (!fields[F::FeedAndSpeed].isNull())
        applyFeedAndSpeed(fields[F::FeedAndSpeed]);
    // Free space is sampled only at rest, so that the maxima stand for an empty buffer.
    if (isIdle() && !fields[F::Buffer].isNull())
        applyBuffer(fields[F::Buffer]);

    if (const QStringRef &text = fields[F::Mpg]; !text.isNull()) {
        int mpg = 0;
        if (parsed(readDigits(text, mpg), F::name(F::Mpg), text))
            m_mpg.setValue(MpgSource(mpg));
    }
    if (const QStringRef &text = fields[F::Uptime]; !text.isNull()) {
        qint64 uptime = 0;
        if (parsed(readDigits(text, uptime), F::name(F::Uptime), text))
            m_uptime.setValue(static_cast<unsigned long>(uptime));
    }
    if (const QStringRef &text = fields[F::SysFlags]; !text.isNull()) {
        qint64 flags = 0;
        if (parsed(readDigits(text, flags), F::name(F::SysFlags), text))
            m_sysFlags.setValue(Bitset<unsigned long>(static_cast<unsigned long>(flags)));
    }
    if (!fields[F::Homing].isNull())
        applyHoming(fields[F::Homing]);
    // The controller leaves out the accessories when all are off.
    if (!fields[F::Overrides].isNull() && applyOverrides(fields[F::Overrides]))
        applyAccessories(fields[F::Accessories]);

    // Called even for a null view, because a missing field has to clear the old values.
    applyThc(fields[F::Thc]);

    // Must come before applyAdc(): the pins are replaced as if from a fresh set, which has no
    // analog entries, and applyAdc() then puts them back. A missing field means that no pin is on.
    m_inputs->assignReported(fields[F::InputPins]);
    applyAdc(fields[F::Adc]);

    // applyList() itself passes over a null view, so a report without these fields keeps the last
    // lists.
    applyList(m_encoderPositions, fields[F::EncoderPositions], F::name(F::EncoderPositions));
    applyList(m_encoderErrors, fields[F::EncoderErrors], F::name(F::EncoderErrors));
    applyList(m_encoderVelocities, fields[F::EncoderVelocities], F::name(F::EncoderVelocities));
    if (const QStringRef &text = fields[F::EncoderAlarm]; !text.isNull()) {
        int alarm = 0;
        if (parsed(readInt(text, alarm), F::name(F::EncoderAlarm), text))
            m_encoderAlarm.setValue(alarm);
    }

    if (!fields[F::Tool].isNull())
        applyTool(fields[F::Tool]);

    m_outputs->assignReported(fields[F::OutputPins]);

    m_extBoard->update(fields[F::BoardState], fields[F::BoardInputs], fields[F::BoardOutputs]);
    // The count and the silence time are brought up to date before the signals, so that their
    // receivers see the new values. The old silence must be read before the time is cleared.
    ++m_reportCount;
    const bool wasSilent = isSilent();
    m_silentMs = 0;
    if (wasSilent)
        Q_EMIT silenceChanged();
    Q_EMIT reported();
    return true;
}

// Hands ok back so that a reading and its damage note fit into one condition; the text noted is a
// single part or the whole field, as the caller chooses.
bool CncStatus::parsed(bool ok, const char *field, const QStringRef &text)
{
    if (!ok)
        noteDamage(Damage::NotANumber, field, text);
    return ok;
}

void CncStatus::applyPosition(Attr<Vector6D> &attribute, const QStringRef &text, const char *field)
{
    QStringRef parts[Vector6D::size + 1];
    const int count = cutAtCommas(text, parts, Vector6D::size + 1);
    if (count < 3) {
        noteDamage(Damage::TooFewValues, field, text);
        return;
    }
    // Filled completely before the attribute is touched: one bad coordinate leaves the whole old
    // position in place rather than a mix of two reports.
    Vector6D position;
    for (int i = 0; i < count && i < Vector6D::size; ++i) {
        if (!parsed(readFloat(parts[i], position[i]), field, text))
            return;
    }
    // Has to run before setValue() below, which would overwrite the position compared with. The
    // address tells the machine position from the work offset, whose changes are no motion.
    if (&attribute == &m_machinePos) {
        // The first axis whose coordinate moved names the unit of the feed shown.
        const Vector6D &last = m_machinePos.value();
        for (int axis = 0; axis < Vector6D::size; ++axis) {
            const float delta = position[axis] - last[axis];
            // A move from X10 Y5 to X10 Y5.1 gives axis 1; if X moves as well, axis 0 wins. When
            // no axis moved, the last one found stays.
            if (!(std::fabs(double(delta)) < 1e-7)) {
                m_movingAxis = axis;
                break;
            }
        }
    }
    attribute.setValue(position);
}

void CncStatus::applyFeedAndSpeed(const QStringRef &text)
{
    const char *field = StatusFields::name(StatusFields::FeedAndSpeed);
    QStringRef parts[4];
    const int count = cutAtCommas(text, parts, 4);
    if (count < 2) {
        noteDamage(Damage::TooFewValues, field, text);
        return;
    }
    // Each value stands alone: a bad feed is noted and keeps its old value, while the speed after
    // it is still taken. The fourth part only catches surplus text.
    double value = 0.0;
    if (parsed(readDouble(parts[0], value), field, parts[0]))
        m_feedRate.setValue(value);
    if (parsed(readDouble(parts[1], value), field, parts[1]))
        m_spindleSpeed.setValue(value);
    // No measured speed in the report means none is known.
    if (count < 3 || parts[2].isEmpty())
        m_realSpindleSpeed.setValue(std::nullopt);
    else if (parsed(readDouble(parts[2], value), field, parts[2]))
        m_realSpindleSpeed.setValue(value);
}

void CncStatus::applyBuffer(const QStringRef &text)
{
    const char *field = StatusFields::name(StatusFields::Buffer);
    QStringRef parts[3];
    if (cutAtCommas(text, parts, 3) < 2) {
        noteDamage(Damage::TooFewValues, field, text);
        return;
    }
    // "15,128" gives 15 free blocks and a buffer size of 128. An empty or negative number is
    // damage here, not 0, and leaves the old value.
    int value = 0;
    if (parsed(readDigits(parts[0], value), field, parts[0]))
        m_freePlannerBlocksCount.setValue(value);
    if (parsed(readDigits(parts[1], value), field, parts[1]))
        m_bufferSize.setValue(value);
}

void CncStatus::applyHoming(const QStringRef &text)
{
    const char *field = StatusFields::name(StatusFields::Homing);
    QStringRef parts[3];
    const int count = cutAtCommas(text, parts, 3);
    qint64 done = 0;
    // readDigits() yields no negative number, so -1 cannot be mistaken for a reported mask. "1,7"
    // gives done with mask 7; "1" alone gives done with -1.
    int mask = -1;
    // No mask in the report: no axis counts as homed.
    const bool hasMask = count > 1 && !parts[1].isEmpty();
    // The mask is read only after the first number was good, and setHoming() runs only when both
    // are, so the pair always comes from one report.
    if (parsed(readDigits(parts[0], done), field, text)
        && (!hasMask || parsed(readDigits(parts[1], mask), field, text)))
        setHoming(done != 0, mask);
}

// Returns false only when fewer than three values came, which makes the caller leave the
// accessories alone. Numbers that fail to read still give true.
bool CncStatus::applyOverrides(const QStringRef &text)
{
    const char *field = StatusFields::name(StatusFields::Overrides);
    QStringRef parts[4];
    if (cutAtCommas(text, parts, 4) < 3) {
        noteDamage(Damage::TooFewValues, field, text);
        return false;
    }
    Attr<int> *const overrides[] = { &m_feedOverride, &m_rapidOverride, &m_spindleOverride };
    int values[3] = {};
    bool read[3] = {};
    // All three are read before any is set, so that the flag below can be decided first.
    for (int i = 0; i < 3; ++i)
        read[i] = parsed(readInt(parts[i], values[i]), field, parts[i]);
    // Known once all three came whole; set before the values, whose change
    // signals ask for it.
    if (read[0] && read[1] && read[2])
        m_overridesReported = true;
    // With "100,x,90" the first and third overrides are set and the second keeps its value; such a
    // report does not set the flag, but does not clear it either.
    for (int i = 0; i < 3; ++i) {
        if (read[i])
            overrides[i]->setValue(values[i]);
    }
    return true;
}

// Reached only when the report carried enough overrides; then a null or empty field means that
// everything is off. Without that condition, a report that simply leaves out both fields would
// switch the accessories off.
void CncStatus::applyAccessories(const QStringRef &field)
{
    QStringRef text = field;
    const int end = text.indexOf(comma);
    if (end >= 0)
        text.truncate(end);
    if (text.isEmpty()) {
        m_flood.setValue(false);
        m_mist.setValue(false);
        m_spindleCw.setValue(false);
        m_spindleCcw.setValue(false);
        if (!m_accessoryState.value().isEmpty())
            m_accessoryState.setValue(QString());
        m_toolWorking.setValue(false);
        return;
    }
    // The letters count in any order: "SF" turns on clockwise spindle and flood, and turns the
    // other two off.
    m_spindleCw.setValue(text.contains(QLatin1Char('S')));
    m_spindleCcw.setValue(text.contains(QLatin1Char('C')));
    m_flood.setValue(text.contains(QLatin1Char('F')));
    m_mist.setValue(text.contains(QLatin1Char('M')));
    // Compared as a view first, so that an unchanged text makes no new string.
    if (m_accessoryState.value() != text)
        m_accessoryState.setValue(text.toString());
    // Uses the two spindle values just set, so it must follow them.
    m_toolWorking.setValue(m_spindleCw.value() || m_spindleCcw.value());
}

void CncStatus::applyThc(const QStringRef &text)
{
    const char *field = StatusFields::name(StatusFields::Thc);
    // In the order of the values in the field, since the loop below pairs them by index.
    Attr<int> *const numbers[]
        = { &m_thcRate, &m_thcMinFeedRate, &m_thcMinHeight, &m_thcMaxHeight, &m_thcAbsRate };
    // A report without the field means no torch-height values: all zero.
    if (text.isNull()) {
        for (Attr<int> *number : numbers)
            number->setValue(0);
        m_thcArcVoltage.setValue(0.0);
        if (!m_thcSignals.value().isEmpty())
            m_thcSignals.setValue(QString());
        return;
    }
    // The signals text, last, may hold commas of its own.
    QStringRef parts[7];
    // The seventh part keeps its commas: "1,2,3,4,5,6.5,A,B" gives the signals "A,B".
    const int count = cutAtCommas(text, parts, 7);
    if (count < 6) {
        noteDamage(Damage::TooFewValues, field, text);
        return;
    }
    for (int i = 0; i < 5; ++i) {
        int value = 0;
        if (parsed(readInt(parts[i], value), field, parts[i]))
            numbers[i]->setValue(value);
    }
    double voltage = 0.0;
    if (parsed(readDouble(parts[5], voltage), field, parts[5]))
        m_thcArcVoltage.setValue(voltage);
    // With only six values this part is still a null view, and the signals become empty.
    if (m_thcSignals.value() != parts[6])
        m_thcSignals.setValue(parts[6].toString());
}

void CncStatus::applyAdc(const QStringRef &text)
{
    constexpr int inputs = InputsState::analogInputs;
    // The pins have already lost their analog entries in assignReported(), so only the list is
    // left to empty.
    if (text.isNull()) {
        if (!m_adcValues.value().isEmpty())
            m_adcValues.setValue(QList<double>());
        return;
    }
    const char *field = StatusFields::name(StatusFields::Adc);
    QStringRef parts[inputs + 1];
    const int count = cutAtCommas(text, parts, inputs + 1);
    // Surplus values are noted, but the first ones are still used.
    if (count > inputs)
        noteDamage(Damage::ListCut, field, text);
    const int used = qMin(count, inputs);
    double values[inputs] = {};
    // Reads every value before any pin is set, so that pins and list do not end up with half a
    // report.
    for (int k = 0; k < used; ++k) {
        if (!parsed(readDouble(parts[k], values[k]), field, parts[k])) {
            // The pins were just taken from the report; the kept values go back.
            const QList<double> &kept = m_adcValues.value();
            for (int i = 0; i < kept.size(); ++i)
                m_inputs->setAnalogValue(i + 1, kept.at(i));
            return;
        }
        // 0.02 and anything below it, negative values included, becomes 0; 0.03 stays 0.03.
        values[k] = analogValue(values[k]);
    }
    for (int k = 0; k < used; ++k)
        m_inputs->setAnalogValue(k + 1, values[k]);
    // Compared with the plain array first, so that a list is built only for a change.
    if (!sameList(m_adcValues.value(), values, used))
        m_adcValues.setValue(toList(values, used));
}

void CncStatus::applyList(Attr<QList<double>> &attribute, const QStringRef &text, const char *field)
{
    if (text.isNull())
        return;
    // Up to 16 values stay on the stack; a longer list still fits but allocates.
    QVarLengthArray<double, 16> values;
    int start = 0;
    for (;;) {
        const int end = text.indexOf(comma, start);
        // A length of -1 takes the rest of the text. "1,2," has an empty last part and gives 1, 2,
        // 0.
        const QStringRef part = text.mid(start, end < 0 ? -1 : end - start);
        double value = 0.0;
        // One bad value drops the whole new list, since a list with a gap would shift the values
        // after it.
        if (!parsed(readDouble(part, value), field, part))
            return;
        values.append(value);
        if (end < 0)
            break;
        start = end + 1;
    }
    if (!sameList(attribute.value(), values, values.size()))
        attribute.setValue(toList(values, values.size()));
}

void CncStatus::applyTool(const QStringRef &text)
{
    const char *field = StatusFields::name(StatusFields::Tool);
    QStringRef parts[3];
    const int count = cutAtCommas(text, parts, 3);
    int number = 0;
    int second = 0;
    // "3,5" gives the pair 3 and 5, and "3" gives 3 and 0. If either number is bad, the old pair
    // stays whole.
    if (parsed(readInt(parts[0], number), field, text)
        && (count < 2 || parsed(readInt(parts[1], second), field, text)))
        m_currentTool.setValue(qMakePair(number, second));
}

} // namespace controller
