#include "iostate.h"

#include "iosignal.h"

#include <QHash>
#include <QMetaEnum>
#include <QStringList>
#include <QStringRef>
#include <QVariant>
#include <QVector>

#include <bitset>

namespace controller {

namespace {

// Room for the largest table (72 input names); a table is checked against it.
constexpr int maxPins = 128;
using PinBits = std::bitset<maxPins>;

constexpr int maxAnalogInputs = 8;

bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

void addNumbered(QMap<QString, int> &indexes, QChar letter, int last)
{
    for (int n = 1; n <= last; ++n)
        indexes.insert(letter + QString::number(n), n);
}

QMap<QString, int> inputIndexes()
{
    QMap<QString, int> indexes {
        { QStringLiteral("X"), IOSignal::II_LIMITX },
        { QStringLiteral("X1"), IOSignal::II_LIMITX },
        { QStringLiteral("Y"), IOSignal::II_LIMITY1 },
        { QStringLiteral("Y1"), IOSignal::II_LIMITY1 },
        { QStringLiteral("Z"), IOSignal::II_LIMITZ },
        { QStringLiteral("A"), IOSignal::II_LIMITA },
        { QStringLiteral("B"), IOSignal::II_LIMITB },
        { QStringLiteral("C"), IOSignal::II_LIMITC },
        { QStringLiteral("R"), IOSignal::II_RESET },
        { QStringLiteral("H"), IOSignal::II_HOLD },
        { QStringLiteral("S"), IOSignal::II_START },
        { QStringLiteral("D"), IOSignal::II_DOOR },
        { QStringLiteral("P"), IOSignal::II_PROBE },
        { QStringLiteral("X2"), IOSignal::II_LIMITY2 },
        { QStringLiteral("Y2"), IOSignal::II_LIMITY2 },
        { QStringLiteral("E"), IOSignal::II_ESTOP },
    };
    addNumbered(indexes, QLatin1Char('I'), 40);
    // P<n> exists exactly for the dedicated inputs.
    const QMetaEnum inputs = QMetaEnum::fromType<IOSignal::InputIndex>();
    for (int i = 0; i < inputs.keyCount(); ++i)
        indexes.insert(QStringLiteral("P") + QString::number(inputs.value(i)), inputs.value(i));
    // The board's analog inputs. No pin field sets these names; they stay
    // off, and the values live under "ain<n>".
    for (int n = 1; n <= InputsState::analogInputs; ++n)
        indexes.insert(QStringLiteral("AIN") + QString::number(n), n);
    return indexes;
}

QMap<QString, int> outputIndexes()
{
    QMap<QString, int> indexes {
        { QStringLiteral("S"), IOSignal::OI_SPINDLE_ON },
        { QStringLiteral("C"), IOSignal::OI_SPINDLE_REV },
        { QStringLiteral("M"), IOSignal::OI_MIST },
        { QStringLiteral("F"), IOSignal::OI_FLOOD },
    };
    addNumbered(indexes, QLatin1Char('O'), 16);
    return indexes;
}

QMap<QString, int> numberedIndexes(QChar letter)
{
    QMap<QString, int> indexes;
    addNumbered(indexes, letter, 16);
    return indexes;
}

// The number of a pin name that a report token can spell: a capital letter
// alone (0) or followed by a number without leading zero (the number + 1);
// -1 for any other name.
int tokenColumn(const QString &name)
{
    if (name.isEmpty() || name[0] < QLatin1Char('A') || name[0] > QLatin1Char('Z'))
        return -1;
    if (name.size() == 1)
        return 0;
    if (name[1] == QLatin1Char('0'))
        return -1;
    bool ok = false;
    const int number = name.midRef(1).toInt(&ok);
    return ok && name.midRef(1).size() == QString::number(number).size() ? number + 1 : -1;
}

} // namespace

// Pins are numbered by slots in name order, so that a set's states are a
// bitset and the maps callers read come out in the order they always had.
class IOState::PinTable
{
public:
    explicit PinTable(const QMap<QString, int> &indexes);

    int size() const { return int(m_names.size()); }
    const QString &name(int slot) const { return m_names[slot]; }
    const QByteArray &propertyName(int slot) const { return m_propertyNames[slot]; }
    int index(int slot) const { return m_slotIndexes[slot]; }
    const QMap<QString, int> &indexes() const { return m_indexes; }
    int slotOf(const QString &name) const { return m_slots.value(name, -1); }
    PinBits slotsOfIndex(int index) const
    {
        return index > 0 && index < m_slotsOfIndex.size() ? m_slotsOfIndex[index] : PinBits();
    }

    // Analog input n (from 0) is entry "ain<n + 1>" of the states. Its value
    // lives in the property of pin AIN<n + 1>, which has the same name.
    int analogInputs() const { return int(m_analogNames.size()); }
    const QString &analogName(int input) const { return m_analogNames[input]; }
    int analogSlot(int input) const { return m_analogSlots[input]; }

    // One pass over a pin field; tokens outside the table are passed over.
    PinBits tokenBits(const QStringRef &field) const;

private:
    int slotOfToken(ushort letter, const QChar *digits, int count) const;

    QMap<QString, int> m_indexes;
    QVector<QString> m_names;
    QVector<QByteArray> m_propertyNames;
    QVector<int> m_slotIndexes;
    QHash<QString, int> m_slots;
    QVector<PinBits> m_slotsOfIndex;
    QVector<QString> m_analogNames;
    QVector<int> m_analogSlots;
    // Slot by letter and number, 26 rows of (largest number + 2); -1 for none.
    QVector<qint8> m_tokenSlots;
    int m_largestNumber = 0;
};

IOState::PinTable::PinTable(const QMap<QString, int> &indexes)
    : m_indexes(indexes)
{
    Q_ASSERT(indexes.size() <= maxPins);
    for (auto it = indexes.cbegin(); it != indexes.cend(); ++it)
        m_largestNumber = qMax(m_largestNumber, tokenColumn(it.key()) - 1);
    const int columns = m_largestNumber + 2;
    m_tokenSlots.fill(-1, 26 * columns);

    for (auto it = indexes.cbegin(); it != indexes.cend(); ++it) {
        const int slot = int(m_names.size());
        m_names.append(it.key());
        m_propertyNames.append(it.key().toLower().toUtf8());
        m_slotIndexes.append(it.value());
        m_slots.insert(it.key(), slot);
        if (m_slotsOfIndex.size() <= it.value())
            m_slotsOfIndex.resize(it.value() + 1);
        m_slotsOfIndex[it.value()].set(size_t(slot));
        const int column = tokenColumn(it.key());
        if (column >= 0)
            m_tokenSlots[(it.key()[0].unicode() - 'A') * columns + column] = qint8(slot);
        if (it.key() == QStringLiteral("AIN%1").arg(m_analogNames.size() + 1)) {
            m_analogNames.append(it.key().toLower());
            m_analogSlots.append(slot);
        }
    }
    Q_ASSERT(m_analogNames.size() <= maxAnalogInputs);
}

int IOState::PinTable::slotOfToken(ushort letter, const QChar *digits, int count) const
{
    int column = 0;
    if (count > 0) {
        // No name has a leading zero or more than a few digits.
        if (digits[0] == QLatin1Char('0') || count > 4)
            return -1;
        int number = 0;
        for (int i = 0; i < count; ++i)
            number = number * 10 + (digits[i].unicode() - '0');
        if (number > m_largestNumber)
            return -1;
        column = number + 1;
    }
    return m_tokenSlots[(letter - 'A') * (m_largestNumber + 2) + column];
}

PinBits IOState::PinTable::tokenBits(const QStringRef &field) const
{
    PinBits bits;
    const QChar *text = field.unicode();
    const int length = field.size();
    int i = 0;
    while (i < length) {
        const ushort letter = text[i++].unicode();
        if (letter < 'A' || letter > 'Z')
            continue;
        const int digits = i;
        while (i < length && isDigit(text[i]))
            ++i;
        const int slot = slotOfToken(letter, text + digits, i - digits);
        if (slot >= 0)
            bits.set(size_t(slot));
    }
    return bits;
}

// The dynamic properties are the scripts' view. Each is written only when its
// value changes, and the values written are remembered here, since looking a
// property up costs a walk over all of them. A pin's property is an int 1 or
// 0, except that an analog input's pin may hold the input's value.
class IOState::Impl
{
public:
    // A property as the assignment compares it: missing, an int or a double.
    struct Property
    {
        enum Kind { None, Int, Double } kind = None;
        double value = 0.0;

        // A NaN value always counts as a change.
        bool operator==(const Property &other) const
        {
            return kind == other.kind && value == other.value;
        }
    };

    Impl(IOState *q, const PinTable &table)
        : q(q)
        , table(&table)
    { }

    bool analogOn(int input) const { return (analog >> input) & 1u; }
    // The analog pins whose property holds a value rather than 1 or 0.
    PinBits valueSlots() const;
    Property propertyOf(int slot) const;

    void markOn(const PinBits &bits);
    void take(const PinBits &newOn, const PinBits &sourcePropertyOn, quint8 newAnalog,
        const Impl *source);
    void takeAcrossTables(const IOState &source);
    void writePinProperty(int slot, bool value);
    void writeProperty(int slot, const Property &value);
    void updateStates(const PinBits &onBefore, quint8 analogBefore);

    IOState *q;
    const PinTable *table;
    PinBits on;
    PinBits hasProperty;
    PinBits propertyOn;
    // Bit n: entry "ain<n + 1>" present; it is on whenever present.
    quint8 analog = 0;
    // Valid where the analog pin's property is a value.
    bool holdsValue[maxAnalogInputs] = {};
    double values[maxAnalogInputs] = {};

    // Built on the first pinStates() and kept current from then on, so that
    // a reference to it keeps reading the present states.
    QMap<QString, bool> states;
    bool statesBuilt = false;
};

PinBits IOState::Impl::valueSlots() const
{
    PinBits slots;
    for (int k = 0; k < table->analogInputs(); ++k) {
        if (holdsValue[k])
            slots.set(size_t(table->analogSlot(k)));
    }
    return slots;
}

IOState::Impl::Property IOState::Impl::propertyOf(int slot) const
{
    if (!hasProperty.test(size_t(slot)))
        return {};
    for (int k = 0; k < table->analogInputs(); ++k) {
        if (table->analogSlot(k) == slot && holdsValue[k])
            return { Property::Double, values[k] };
    }
    return { Property::Int, propertyOn.test(size_t(slot)) ? 1.0 : 0.0 };
}

void IOState::Impl::markOn(const PinBits &bits)
{
    const PinBits before = on;
    on |= bits;
    const PinBits write = bits & ~(hasProperty & propertyOn & ~valueSlots());
    for (int slot = 0; write.any() && slot < table->size(); ++slot) {
        if (write.test(size_t(slot)))
            writePinProperty(slot, true);
    }
    updateStates(before, analog);
}

void IOState::Impl::take(
    const PinBits &newOn, const PinBits &sourcePropertyOn, quint8 newAnalog, const Impl *source)
{
    // Only properties this set already has are updated, so a script's view
    // keeps the same names from report to report; 0 where the source has none.
    const PinBits before = on;
    const quint8 analogBefore = analog;
    const PinBits valued
        = hasProperty & (valueSlots() | (source ? source->valueSlots() : PinBits()));
    const PinBits write = hasProperty & ~valued & (propertyOn ^ sourcePropertyOn);
    for (int slot = 0; write.any() && slot < table->size(); ++slot) {
        if (write.test(size_t(slot)))
            writePinProperty(slot, sourcePropertyOn.test(size_t(slot)));
    }
    for (int slot = 0; valued.any() && slot < table->size(); ++slot) {
        if (!valued.test(size_t(slot)))
            continue;
        const Property given = source ? source->propertyOf(slot) : Property();
        writeProperty(slot, given.kind == Property::None ? Property { Property::Int } : given);
    }
    on = newOn;
    analog = newAnalog;
    updateStates(before, analogBefore);
}

// Sets of two classes: rare, so done by property names as the rule reads,
// and the bookkeeping read back afterwards.
void IOState::Impl::takeAcrossTables(const IOState &source)
{
    QHash<QByteArray, QVariant> sourceValues;
    const QList<QByteArray> sourceNames = source.dynamicPropertyNames();
    for (const QByteArray &name : sourceNames)
        sourceValues.insert(name, source.property(name.constData()));
    const QVariant off(0);
    const QList<QByteArray> names = q->dynamicPropertyNames();
    for (const QByteArray &name : names)
        q->setProperty(name.constData(), sourceValues.value(name, off));

    table = source.d->table;
    on = source.d->on;
    analog = source.d->analog;
    hasProperty.reset();
    propertyOn.reset();
    for (int slot = 0; slot < table->size(); ++slot) {
        const QVariant value = q->property(table->propertyName(slot).constData());
        hasProperty[size_t(slot)] = value.isValid();
        propertyOn[size_t(slot)] = value.toInt() != 0;
    }
    for (int k = 0; k < table->analogInputs(); ++k) {
        const QVariant value = q->property(table->propertyName(table->analogSlot(k)).constData());
        holdsValue[k] = value.userType() == QMetaType::Double;
        values[k] = value.toDouble();
    }
    states.clear();
    statesBuilt = false;
}

void IOState::Impl::writePinProperty(int slot, bool value)
{
    writeProperty(slot, { Property::Int, value ? 1.0 : 0.0 });
}

void IOState::Impl::writeProperty(int slot, const Property &value)
{
    if (propertyOf(slot) == value)
        return;
    const char *name = table->propertyName(slot).constData();
    if (value.kind == Property::Double)
        q->setProperty(name, value.value);
    else
        q->setProperty(name, int(value.value));
    hasProperty.set(size_t(slot));
    propertyOn[size_t(slot)] = value.kind == Property::Int && value.value != 0.0;
    for (int k = 0; k < table->analogInputs(); ++k) {
        if (table->analogSlot(k) == slot) {
            holdsValue[k] = value.kind == Property::Double;
            values[k] = value.value;
        }
    }
}

void IOState::Impl::updateStates(const PinBits &onBefore, quint8 analogBefore)
{
    if (!statesBuilt)
        return;
    const PinBits flipped = onBefore ^ on;
    for (int slot = 0; flipped.any() && slot < table->size(); ++slot) {
        if (flipped.test(size_t(slot)))
            states[table->name(slot)] = on.test(size_t(slot));
    }
    for (int k = 0; k < table->analogInputs(); ++k) {
        if (((analogBefore >> k) & 1u) == ((analog >> k) & 1u))
            continue;
        if (analogOn(k))
            states.insert(table->analogName(k), true);
        else
            states.remove(table->analogName(k));
    }
}

IOState::IOState(const PinTable &table)
    : d(std::make_unique<Impl>(this, table))
{ }

IOState::~IOState() = default;

void IOState::setActive(const QString &pin)
{
    const int slot = d->table->slotOf(pin);
    if (slot < 0)
        return;
    PinBits bits;
    bits.set(size_t(slot));
    d->markOn(bits);
}

void IOState::setActivePins(const QStringRef &field) { d->markOn(d->table->tokenBits(field)); }

void IOState::setAnalogValue(int input, double value)
{
    const int k = input - 1;
    if (k < 0 || k >= d->table->analogInputs())
        return;
    const quint8 before = d->analog;
    d->analog |= quint8(1u << k);
    d->writeProperty(d->table->analogSlot(k), { Impl::Property::Double, value });
    d->updateStates(d->on, before);
}

void IOState::reset()
{
    const PinBits before = d->on;
    const quint8 analogBefore = d->analog;
    d->on.reset();
    d->analog = 0;
    // Every pin's property becomes 0, an analog pin's value with it.
    for (int slot = 0; slot < d->table->size(); ++slot)
        d->writePinProperty(slot, false);
    d->updateStates(before, analogBefore);
}

IOState &IOState::assign(const IOState &source)
{
    if (*this == source)
        return *this;
    if (d->table != source.d->table) {
        d->takeAcrossTables(source);
    } else {
        d->take(source.d->on, source.d->hasProperty & source.d->propertyOn, source.d->analog,
            source.d.get());
    }
    Q_EMIT changed();
    return *this;
}

void IOState::assignReported(const QStringRef &field)
{
    const PinBits reported = d->table->tokenBits(field);
    if (reported == d->on && d->analog == 0)
        return;
    // A fresh set has a property of 1 exactly for each pin it marked on.
    d->take(reported, reported, 0, nullptr);
    Q_EMIT changed();
}

bool IOState::operator==(const IOState &other) const
{
    if (d->table == other.d->table)
        return d->on == other.d->on && d->analog == other.d->analog;
    return pinStates() == other.pinStates();
}

bool IOState::isActive(int index) const { return (d->on & d->table->slotsOfIndex(index)).any(); }

QMap<int, QString> IOState::states() const
{
    QMap<int, QString> result;
    for (int slot = 0; slot < d->table->size(); ++slot) {
        QString &text = result[d->table->index(slot)];
        if (text.isEmpty() && d->on.test(size_t(slot)))
            text = d->table->name(slot);
    }
    // Lower-case analog names sort after every table name.
    for (int k = 0; k < d->table->analogInputs(); ++k) {
        if (!d->analogOn(k))
            continue;
        QString &text = result[0];
        if (text.isEmpty())
            text = d->table->analogName(k);
    }
    return result;
}

QString IOState::toString() const
{
    return QStringList(states().values()).join(QLatin1Char(' ')).trimmed();
}

int IOState::indexOf(const QString &name) const { return d->table->indexes().value(name, 0); }

const QMap<QString, int> &IOState::pinIndexes() const { return d->table->indexes(); }

const QMap<QString, bool> &IOState::pinStates() const
{
    if (!d->statesBuilt) {
        d->states.clear();
        for (int slot = 0; slot < d->table->size(); ++slot)
            d->states.insert(d->table->name(slot), d->on.test(size_t(slot)));
        for (int k = 0; k < d->table->analogInputs(); ++k) {
            if (d->analogOn(k))
                d->states.insert(d->table->analogName(k), true);
        }
        d->statesBuilt = true;
    }
    return d->states;
}

InputsState::InputsState()
    : IOState([]() -> const PinTable & {
        static const PinTable table(inputIndexes());
        return table;
    }())
{ }

OutputsState::OutputsState()
    : IOState([]() -> const PinTable & {
        static const PinTable table(outputIndexes());
        return table;
    }())
{ }

BoardInputsState::BoardInputsState()
    : IOState([]() -> const PinTable & {
        static const PinTable table(numberedIndexes(QLatin1Char('I')));
        return table;
    }())
{ }

// Only numbered outputs: the controller's S, C, M and F are not on the board.
BoardOutputsState::BoardOutputsState()
    : OutputsState([]() -> const PinTable & {
        static const PinTable table(numberedIndexes(QLatin1Char('O')));
        return table;
    }())
{ }

} // namespace controller
