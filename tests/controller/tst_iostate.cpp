/*
 * Tests the sets of pin states that a controller's status reports turn on and off. A field such as
 * XP is split into pin names, the names are looked up in the table of the set, and the result can
 * be read by name, by index, as spaced text or through lower-case dynamic properties. A set is
 * either marked directly and handed over with assign(), or fed in place with assignReported(), and
 * both ways have to end alike. assign() updates just the properties that exist, so a set that is
 * to show all its pins as properties needs reset() first.
 */
#include "controller/status/iosignal.h"
#include "controller/status/iostate.h"

#include <QMetaEnum>
#include <QSignalSpy>
#include <QtTest>

using namespace controller;

namespace {

// Marks the pins of a report's Pn or Op field text on a fresh set.
void markPins(IOState &pins, const QString &text) { pins.setActivePins(QStringRef(&text)); }

QString blanks(int count) { return QString(count, QLatin1Char(' ')); }

// The scripts' view of a set: every dynamic property with its type and value.
QStringList propertiesOf(const QObject &object)
{
    // The type name is part of the text so that ain1=int:0 and ain1=double:0 count as different.
    // The names come in the order they were created, which may differ between two equal sets, so
    // the list is sorted.
    QStringList properties;
    const QList<QByteArray> names = object.dynamicPropertyNames();
    for (const QByteArray &name : names) {
        const QVariant value = object.property(name.constData());
        properties.append(QStringLiteral("%1=%2:%3")
                              .arg(QString::fromUtf8(name), QString::fromLatin1(value.typeName()),
                                  value.toString()));
    }
    properties.sort();
    return properties;
}

} // namespace

class TestIOState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signalIndexesWalkInDeclarationOrder();
    void pinTables();

    void inputTokens_data();
    void inputTokens();
    void outputsPreferTheFirstNameOfAnIndex();
    void analogValuesFallUnderIndexZero();

    void assignSignalsOnlyChangedPins();
    void assignUpdatesOnlyExistingProperties();
    void reportedPinsActAsAssignFromAFreshSet_data();
    void reportedPinsActAsAssignFromAFreshSet();
    void assignAcrossClassesGoesByName();
    void pinStatesFollowLaterChanges();
    void resetTurnsPinsOffWithoutSignal();
};

void TestIOState::signalIndexesWalkInDeclarationOrder()
{
    // Position and value part ways in this enum: key 11 has the value 13 and key 13 the value 16.
    // Code that walks the keys has to take the pin number from value(), not from the position.
    const QMetaEnum inputs = QMetaEnum::fromType<IOSignal::InputIndex>();
    QCOMPARE(inputs.keyCount(), 14);
    QCOMPARE(QByteArray(inputs.key(11)), QByteArray("II_LIMITY2"));
    QCOMPARE(inputs.value(11), 13);
    QCOMPARE(QByteArray(inputs.key(13)), QByteArray("II_I16"));
    QCOMPARE(inputs.value(13), 16);

    const QMetaEnum outputs = QMetaEnum::fromType<IOSignal::OutputIndex>();
    QCOMPARE(outputs.keyCount(), 4);
    for (int i = 0; i < outputs.keyCount(); ++i)
        QCOMPARE(outputs.value(i), i + 1);
}

void TestIOState::pinTables()
{
    InputsState inputs;
    // Several names share an index, so there are more names than indexes: AIN1, I1, P1, X and X1
    // all mean 1. A name the table lacks gives 0.
    QCOMPARE(inputs.pinIndexes().size(), 72);
    QCOMPARE(inputs.pinStates().size(), 72);
    QCOMPARE(inputs.indexOf(QStringLiteral("Y2")), 13);
    QCOMPARE(inputs.indexOf(QStringLiteral("E")), 15);
    QCOMPARE(inputs.indexOf(QStringLiteral("P16")), 16);
    QCOMPARE(inputs.indexOf(QStringLiteral("I40")), 40);
    QCOMPARE(inputs.indexOf(QStringLiteral("AIN2")), 2);
    // Indexes without a dedicated input have no P name.
    QCOMPARE(inputs.indexOf(QStringLiteral("P12")), 0);
    QCOMPARE(inputs.indexOf(QStringLiteral("P14")), 0);
    QCOMPARE(inputs.indexOf(QStringLiteral("I41")), 0);

    OutputsState outputs;
    QCOMPARE(outputs.pinIndexes().size(), 20);
    QCOMPARE(outputs.indexOf(QStringLiteral("F")), 4);
    QCOMPARE(outputs.indexOf(QStringLiteral("O16")), 16);

    BoardInputsState boardInputs;
    QCOMPARE(boardInputs.pinIndexes().size(), 16);
    QCOMPARE(boardInputs.indexOf(QStringLiteral("I16")), 16);

    BoardOutputsState boardOutputs;
    QCOMPARE(boardOutputs.pinIndexes().size(), 16);
    QCOMPARE(boardOutputs.pinStates().size(), 16);
    QCOMPARE(boardOutputs.indexOf(QStringLiteral("S")), 0);
    QCOMPARE(boardOutputs.indexOf(QStringLiteral("O1")), 1);

    // The casts give the braces a single element type. A fresh set lists its pins as off but has
    // no properties; those come with marking a pin, storing an analog value or reset().
    for (const IOState *pins :
        { static_cast<IOState *>(&inputs), static_cast<IOState *>(&outputs) }) {
        QVERIFY(pins->dynamicPropertyNames().isEmpty());
        QCOMPARE(pins->pinStates().values().count(true), 0);
    }
}

void TestIOState::inputTokens_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("on");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("activeIndexes");

    // A letter and the digits after it form one name. The blanks between two pins equal the
    // difference of their indexes: Y2 is index 13, so 13 - 1 = 12 blanks follow X1.
    QTest::newRow("letters and numbers")
        << "X1Y2" << QStringList { "X1", "Y2" } << "X1" + blanks(12) + "Y2" << QList<int> { 1, 13 };
    QTest::newRow("letters only") << "XYZ" << QStringList { "X", "Y", "Z" } << "X Y Z"
                                  << QList<int> { 1, 2, 3 };
    // X12 is no pin of the table, so it is not kept.
    QTest::newRow("long number") << "X12Y" << QStringList { "Y" } << "Y" << QList<int> { 2 };
    QTest::newRow("lower case only") << "xyz" << QStringList() << "" << QList<int>();
    QTest::newRow("digits only") << "123" << QStringList() << "" << QList<int>();
    QTest::newRow("second Y limit, leading gap trimmed")
        << "X2" << QStringList { "X2" } << "X2" << QList<int> { 13 };
    QTest::newRow("gap from X to probe")
        << "XP" << QStringList { "X", "P" } << "X" + blanks(10) + "P" << QList<int> { 1, 11 };
    QTest::newRow("unlisted pins") << "QI41I400" << QStringList() << "" << QList<int>();
    QTest::newRow("leading zero names no pin")
        << "X01I07P" << QStringList { "P" } << "P" << QList<int> { 11 };
    QTest::newRow("highest numbers") << "I40P16" << QStringList { "I40", "P16" }
                                     << "P16" + blanks(24) + "I40" << QList<int> { 16, 40 };
}

void TestIOState::inputTokens()
{
    QFETCH(QString, field);
    QFETCH(QStringList, on);
    QFETCH(QString, text);
    QFETCH(QList<int>, activeIndexes);

    InputsState pins;
    markPins(pins, field);
    QStringList actualOn;
    // pinStates() is a QMap, so the names come out in order and just the expected list has to be
    // sorted.
    for (auto it = pins.pinStates().cbegin(); it != pins.pinStates().cend(); ++it) {
        if (it.value())
            actualOn.append(it.key());
    }
    on.sort();
    QCOMPARE(actualOn, on);
    QCOMPARE(pins.toString(), text);
    QList<int> actualActive;
    // The range runs from 0 to one past the highest index, 40, so it also shows that neither end
    // reads as active.
    for (int index = 0; index <= 41; ++index) {
        if (pins.isActive(index))
            actualActive.append(index);
    }
    QCOMPARE(actualActive, activeIndexes);
    // Marking a pin creates a property with its name in lower case and the value 1, so I40 gives
    // i40.
    for (const QString &pin : qAsConst(on))
        QCOMPARE(pins.property(pin.toLower().toUtf8().constData()), QVariant(1));
}

void TestIOState::outputsPreferTheFirstNameOfAnIndex()
{
    OutputsState outputs;
    // S and O1 are both index 1. states() keeps one name per index, here O1, and M is index 3,
    // hence the two blanks.
    markPins(outputs, QStringLiteral("SO1M"));
    QVERIFY(outputs.isActive(1));
    QCOMPARE(outputs.states().value(1), QStringLiteral("O1"));
    QCOMPARE(outputs.toString(), "O1" + blanks(2) + "M");

    InputsState inputs;
    markPins(inputs, QStringLiteral("X1"));
    // AIN1, I1, P1 and X precede X1 but are off.
    QCOMPARE(inputs.states().value(1), QStringLiteral("X1"));
    QVERIFY(!inputs.isActive(13));

    BoardOutputsState board;
    markPins(board, QStringLiteral("SO3"));
    QVERIFY(!board.pinStates().contains(QStringLiteral("S"))); // not on the board
    QVERIFY(!board.isActive(1));
    QVERIFY(board.isActive(3));
}

void TestIOState::analogValuesFallUnderIndexZero()
{
    InputsState inputs;
    // An analog value is kept under the lower-case name, which the table lacks, so it falls under
    // index 0. The pin counts as on even at 0.0; the number itself is in the property.
    inputs.setAnalogValue(1, 1.5);
    inputs.setAnalogValue(2, 0.0);
    QCOMPARE(inputs.pinStates().value(QStringLiteral("ain1")), true);
    QCOMPARE(inputs.pinStates().value(QStringLiteral("ain2")), true);
    QCOMPARE(inputs.property("ain1"), QVariant(1.5));
    QCOMPARE(inputs.states().value(0), QStringLiteral("ain1"));
    QVERIFY(inputs.toString().startsWith(QLatin1String("ain1")));
    QVERIFY(!inputs.isActive(1)); // "ain1" is not the table's AIN1
    QVERIFY(!inputs.isActive(0));

    // Only the board's two analog inputs are kept, and only on inputs.
    inputs.setAnalogValue(3, 4.0);
    // 72 table pins plus ain1 and ain2; input 3 leaves no trace.
    QCOMPARE(inputs.pinStates().size(), 74);
    QCOMPARE(inputs.property("ain3"), QVariant());
    OutputsState outputs;
    outputs.setAnalogValue(1, 1.0);
    QCOMPARE(outputs.pinStates().size(), 20);
    QVERIFY(outputs.dynamicPropertyNames().isEmpty());
}

void TestIOState::assignSignalsOnlyChangedPins()
{
    InputsState held;
    QSignalSpy spy(&held, &IOState::changed);

    InputsState withX;
    markPins(withX, QStringLiteral("X"));
    // Two real transitions are counted in this test, from off to X and from X to off. Assigning
    // equal pins, or an empty set to an empty one, adds none.
    held.assign(withX);
    QCOMPARE(spy.count(), 1);
    QVERIFY(held == withX);

    InputsState again;
    markPins(again, QStringLiteral("X"));
    held.assign(again);
    QCOMPARE(spy.count(), 1);

    InputsState none;
    held.assign(none);
    held.assign(InputsState());
    QCOMPARE(spy.count(), 2);
    QCOMPARE(held.toString(), QString());
}

void TestIOState::assignUpdatesOnlyExistingProperties()
{
    InputsState held;
    // These two calls create the properties ain1 and y, the only ones the assignment below can
    // update.
    held.setAnalogValue(1, 2.5);
    held.setActive(QStringLiteral("Y"));
    const QList<QByteArray> namesBefore = held.dynamicPropertyNames();

    InputsState fresh;
    markPins(fresh, QStringLiteral("XZ"));
    held.assign(fresh);
    // x and z exist only on the source; ain1 and y fall back to 0.
    QCOMPARE(held.dynamicPropertyNames(), namesBefore);
    QCOMPARE(held.property("ain1"), QVariant(0));
    QCOMPARE(held.property("y"), QVariant(0));
    QCOMPARE(held.property("x"), QVariant());
    // State and property are kept apart: X is on although the set has no property x.
    QVERIFY(held.isActive(1));

    // Same pins, other properties: nothing moves.
    InputsState sameStates;
    markPins(sameStates, QStringLiteral("XZ"));
    // A different y does not count as a change: with equal pins assign() leaves the properties
    // alone, so the 5 is not taken over.
    sameStates.setProperty("y", 5);
    QSignalSpy spy(&held, &IOState::changed);
    held.assign(sameStates);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(held.property("y"), QVariant(0));
}

// The held sets take every report without building a fresh set; what they
// end up with must be what the assignment from a fresh set gives.
void TestIOState::reportedPinsActAsAssignFromAFreshSet_data()
{
    QTest::addColumn<bool>("resetFirst");
    // "pins:<field>" is a report's Pn text, "ain<n>:<value>" an analog value
    // stored after it, "reset" the model's reset.
    QTest::addColumn<QStringList>("steps");

    // The steps turn pins on, repeat them, switch to another pin, turn all off and end with names
    // the table lacks, which changes nothing more.
    const QStringList pinsComeAndGo { "pins:XP", "pins:XP", "pins:Y", "pins:", "pins:QI41" };
    // After a reset each table pin has a property that the reports update; the next row runs the
    // same steps on a set without them.
    QTest::newRow("held set") << true << pinsComeAndGo;
    QTest::newRow("set never reset") << false << pinsComeAndGo;
    // A pins step drops the analog values stored before it, so they have to be stored again after
    // the report. The last step finds nothing left to change.
    QTest::newRow("analog values on every report")
        << true
        << QStringList { "pins:X", "ain1:1.5", "ain2:0", "pins:X", "ain1:1.5", "pins:X", "pins:X" };
    QTest::newRow("analog values before the first reset")
        << false << QStringList { "ain1:2", "pins:Z", "reset", "pins:Z", "ain2:3", "pins:" };
}

void TestIOState::reportedPinsActAsAssignFromAFreshSet()
{
    QFETCH(bool, resetFirst);
    QFETCH(QStringList, steps);

    // Both sets take the same steps, one fed in place and the other through a new set for each
    // report.
    InputsState reported;
    InputsState assigned;
    if (resetFirst) {
        reported.reset();
        assigned.reset();
    }
    QSignalSpy reportedChanges(&reported, &IOState::changed);
    QSignalSpy assignedChanges(&assigned, &IOState::changed);
    for (const QString &step : qAsConst(steps)) {
        // The step "reset" has no colon: indexOf() gives -1 and mid(0) the whole text, which the
        // last branch does not use.
        const int colon = step.indexOf(QLatin1Char(':'));
        const QString value = step.mid(colon + 1);
        if (step.startsWith(QLatin1String("pins:"))) {
            reported.assignReported(QStringRef(&value));
            InputsState fresh;
            markPins(fresh, value);
            assigned.assign(fresh);
        } else if (step.startsWith(QLatin1String("ain"))) {
            // In ain1:1.5 the colon is at position 4, so one character is read from position 3,
            // the input number 1.
            const int input = step.midRef(3, colon - 3).toInt();
            reported.setAnalogValue(input, value.toDouble());
            assigned.setAnalogValue(input, value.toDouble());
        } else {
            reported.reset();
            assigned.reset();
        }
        // Comparing after each step stops the test at the first one where the two sets part.
        QCOMPARE(reported.pinStates(), assigned.pinStates());
        QCOMPARE(propertiesOf(reported), propertiesOf(assigned));
        QCOMPARE(reportedChanges.count(), assignedChanges.count());
    }
    // Without this check, two sets that never signal would pass as equal.
    QVERIFY(reportedChanges.count() > 0);
}

// Board outputs can stand where outputs are expected, so a set may take the
// pins of another class: it takes that class's table.
void TestIOState::assignAcrossClassesGoesByName()
{
    OutputsState outputs;
    // The reset creates the properties that assign() updates; without it, o3 would have no value
    // below.
    outputs.reset();
    markPins(outputs, QStringLiteral("S"));
    BoardOutputsState board;
    markPins(board, QStringLiteral("O3"));

    QSignalSpy spy(&outputs, &IOState::changed);
    outputs.assign(board);
    QCOMPARE(spy.count(), 1);
    QVERIFY(outputs == board);
    // The table comes over with the pins, 16 names instead of 20. The property s remains from the
    // reset although S is no longer in the table, and it falls to 0.
    QCOMPARE(outputs.pinIndexes().size(), 16);
    QVERIFY(outputs.isActive(3));
    QVERIFY(!outputs.isActive(1));
    QCOMPARE(outputs.property("o3"), QVariant(1));
    QCOMPARE(outputs.property("s"), QVariant(0));

    // From then on it follows reports like a board set.
    const QString field = QStringLiteral("SO1");
    // The table taken over has no S, so O1 alone remains of this field.
    outputs.assignReported(QStringRef(&field));
    QCOMPARE(outputs.toString(), QStringLiteral("O1"));
    QCOMPARE(outputs.property("o1"), QVariant(1));
    QCOMPARE(outputs.property("o3"), QVariant(0));
}

// The map is built only when asked, but a reference to it stays current.
void TestIOState::pinStatesFollowLaterChanges()
{
    InputsState held;
    // This has to be a reference: a copy would keep the states of this moment, with all pins off.
    const QMap<QString, bool> &states = held.pinStates();
    const QString field = QStringLiteral("XE");
    held.assignReported(QStringRef(&field));
    held.setAnalogValue(1, 0.5);
    QCOMPARE(states.value(QStringLiteral("X")), true);
    QCOMPARE(states.value(QStringLiteral("E")), true);
    QCOMPARE(states.value(QStringLiteral("ain1")), true);
    QCOMPARE(states.values().count(true), 3);

    // A null field acts as a report without pins. It turns X and E off and removes ain1, which
    // leaves the same map as a fresh set.
    held.assignReported(QStringRef());
    QCOMPARE(states.values().count(true), 0);
    QVERIFY(!states.contains(QStringLiteral("ain1")));
    QCOMPARE(states, InputsState().pinStates());
}

void TestIOState::resetTurnsPinsOffWithoutSignal()
{
    InputsState held;
    held.reset();
    // reset() gives each of the 72 names a property, so the assignment below can show x and e as
    // 1.
    QCOMPARE(held.dynamicPropertyNames().size(), 72);
    QCOMPARE(held.property("p11"), QVariant(0));

    InputsState fresh;
    markPins(fresh, QStringLiteral("XE"));
    fresh.setAnalogValue(1, 3.0);
    held.assign(fresh);
    QCOMPARE(held.property("x"), QVariant(1));
    QCOMPARE(held.property("e"), QVariant(1));
    QCOMPARE(held.property("y"), QVariant(0));

    held.setAnalogValue(2, 1.25);
    QCOMPARE(held.property("ain2"), QVariant(1.25));

    // The spy starts after the assignment and the analog value, so it would count nothing but a
    // signal from the reset.
    QSignalSpy spy(&held, &IOState::changed);
    held.reset();
    QCOMPARE(spy.count(), 0);
    QVERIFY(!held.isActive(1));
    QCOMPARE(held.property("x"), QVariant(0));
    QCOMPARE(held.pinStates().values().count(true), 0);
    // What the last report added goes with the reset; the analog value's
    // property is the table pin AIN2's, which reads 0 like every other pin.
    QCOMPARE(held.pinStates().size(), 72);
    QCOMPARE(held.property("ain2"), QVariant(0));
    QCOMPARE(held.dynamicPropertyNames().size(), 72);
}

QTEST_GUILESS_MAIN(TestIOState)
#include "tst_iostate.moc"
