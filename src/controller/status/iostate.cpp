#include "iostate.h"

#include "iosignal.h"

#include <QHash>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QStringList>
#include <QVariant>

namespace controller {

namespace {

QByteArray propertyName(const QString &pin) { return pin.toLower().toUtf8(); }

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
    // No report field sets these; they stay off.
    indexes.insert(QStringLiteral("AIN1"), 1);
    indexes.insert(QStringLiteral("AIN2"), 2);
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

} // namespace

IOState::PinTable::PinTable(const QMap<QString, int> &indexes)
    : indexes(indexes)
{
    for (auto it = indexes.cbegin(); it != indexes.cend(); ++it)
        states.insert(it.key(), false);
}

IOState::IOState(const PinTable &table)
    : m_indexes(table.indexes)
    , m_states(table.states)
{ }

IOState::~IOState() = default;

void IOState::setActive(const QString &pin)
{
    m_states.insert(pin, true);
    setProperty(propertyName(pin).constData(), 1);
}

void IOState::setAnalogValue(int input, double value)
{
    const QString name = QStringLiteral("ain") + QString::number(input);
    m_states.insert(name, true);
    setProperty(propertyName(name).constData(), value);
}

void IOState::reset()
{
    for (auto it = m_states.begin(); it != m_states.end(); ++it) {
        it.value() = false;
        setProperty(propertyName(it.key()).constData(), 0);
    }
}

IOState &IOState::assign(const IOState &source)
{
    if (m_states == source.m_states)
        return *this;
    m_indexes = source.m_indexes;
    m_states = source.m_states;
    // Only properties this set already has are updated, so a script's view
    // keeps the same names from report to report. A fresh set has few
    // properties, so they are read once instead of once per name here.
    QHash<QByteArray, QVariant> sourceValues;
    const QList<QByteArray> sourceNames = source.dynamicPropertyNames();
    for (const QByteArray &name : sourceNames)
        sourceValues.insert(name, source.property(name.constData()));
    const QVariant off(0);
    const QList<QByteArray> names = dynamicPropertyNames();
    for (const QByteArray &name : names)
        setProperty(name.constData(), sourceValues.value(name, off));
    Q_EMIT changed();
    return *this;
}

bool IOState::operator==(const IOState &other) const { return m_states == other.m_states; }

bool IOState::isActive(int index) const
{
    for (auto it = m_indexes.cbegin(); it != m_indexes.cend(); ++it) {
        if (it.value() == index && m_states.value(it.key()))
            return true;
    }
    return false;
}

QMap<int, QString> IOState::states() const
{
    QMap<int, QString> result;
    for (auto it = m_states.cbegin(); it != m_states.cend(); ++it) {
        QString &text = result[indexOf(it.key())];
        if (text.isEmpty() && it.value())
            text = it.key();
    }
    return result;
}

QString IOState::toString() const
{
    return QStringList(states().values()).join(QLatin1Char(' ')).trimmed();
}

int IOState::indexOf(const QString &name) const { return m_indexes.value(name, 0); }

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

void setActivePins(IOState &pins, const QStringRef &text, const QRegularExpression &token)
{
    QRegularExpressionMatchIterator matches = token.globalMatch(text);
    while (matches.hasNext())
        pins.setActive(matches.next().captured(0));
}

} // namespace controller
