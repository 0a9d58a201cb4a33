#include "controller/status/iosignal.h"
#include "controller/status/iostate.h"

#include <QMetaEnum>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using namespace controller;

namespace {

// Marks the pins of a report's Pn or Op field text on a fresh set.
template <class State> void markPins(State &pins, const QString &text)
{
    static const QRegularExpression token(QStringLiteral("[A-Z][0-9]*"));
    setActivePins(pins, QStringRef(&text), token);
}

QString blanks(int count) { return QString(count, QLatin1Char(' ')); }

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
    void resetTurnsPinsOffWithoutSignal();
};

void TestIOState::signalIndexesWalkInDeclarationOrder()
{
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

    QTest::newRow("letters and numbers")
        << "X1Y2" << QStringList { "X1", "Y2" } << "X1" + blanks(12) + "Y2" << QList<int> { 1, 13 };
    QTest::newRow("letters only") << "XYZ" << QStringList { "X", "Y", "Z" } << "X Y Z"
                                  << QList<int> { 1, 2, 3 };
    // X12 is no pin of the table: it is kept under index 0 and never active.
    QTest::newRow("long number") << "X12Y" << QStringList { "X12", "Y" } << "X12" + blanks(2) + "Y"
                                 << QList<int> { 2 };
    QTest::newRow("lower case only") << "xyz" << QStringList() << "" << QList<int>();
    QTest::newRow("digits only") << "123" << QStringList() << "" << QList<int>();
    QTest::newRow("second Y limit, leading gap trimmed")
        << "X2" << QStringList { "X2" } << "X2" << QList<int> { 13 };
    QTest::newRow("gap from X to probe")
        << "XP" << QStringList { "X", "P" } << "X" + blanks(10) + "P" << QList<int> { 1, 11 };
    QTest::newRow("unlisted pin") << "Q" << QStringList { "Q" } << "Q" << QList<int>();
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
    for (auto it = pins.pinStates().cbegin(); it != pins.pinStates().cend(); ++it) {
        if (it.value())
            actualOn.append(it.key());
    }
    on.sort();
    QCOMPARE(actualOn, on);
    QCOMPARE(pins.toString(), text);
    QList<int> actualActive;
    for (int index = 0; index <= 41; ++index) {
        if (pins.isActive(index))
            actualActive.append(index);
    }
    QCOMPARE(actualActive, activeIndexes);
    for (const QString &pin : qAsConst(on))
        QCOMPARE(pins.property(pin.toLower().toUtf8().constData()), QVariant(1));
}

void TestIOState::outputsPreferTheFirstNameOfAnIndex()
{
    OutputsState outputs;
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
    QCOMPARE(board.pinStates().value(QStringLiteral("S")), true); // kept, but has no index
    QVERIFY(!board.isActive(1));
    QVERIFY(board.isActive(3));
}

void TestIOState::analogValuesFallUnderIndexZero()
{
    InputsState inputs;
    inputs.setAnalogValue(1, 1.5);
    inputs.setAnalogValue(2, 0.0);
    QCOMPARE(inputs.pinStates().value(QStringLiteral("ain1")), true);
    QCOMPARE(inputs.pinStates().value(QStringLiteral("ain2")), true);
    QCOMPARE(inputs.property("ain1"), QVariant(1.5));
    QCOMPARE(inputs.states().value(0), QStringLiteral("ain1"));
    QVERIFY(inputs.toString().startsWith(QLatin1String("ain1")));
    QVERIFY(!inputs.isActive(1)); // "ain1" is not the table's AIN1
    QVERIFY(!inputs.isActive(0));
}

void TestIOState::assignSignalsOnlyChangedPins()
{
    InputsState held;
    QSignalSpy spy(&held, &IOState::changed);

    InputsState withX;
    markPins(withX, QStringLiteral("X"));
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
    QVERIFY(held.isActive(1));

    // Same pins, other properties: nothing moves.
    InputsState sameStates;
    markPins(sameStates, QStringLiteral("XZ"));
    sameStates.setProperty("y", 5);
    QSignalSpy spy(&held, &IOState::changed);
    held.assign(sameStates);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(held.property("y"), QVariant(0));
}

void TestIOState::resetTurnsPinsOffWithoutSignal()
{
    InputsState held;
    held.reset();
    QCOMPARE(held.dynamicPropertyNames().size(), 72);
    QCOMPARE(held.property("p11"), QVariant(0));

    InputsState fresh;
    markPins(fresh, QStringLiteral("XE"));
    fresh.setAnalogValue(1, 3.0);
    held.assign(fresh);
    QCOMPARE(held.property("x"), QVariant(1));
    QCOMPARE(held.property("e"), QVariant(1));
    QCOMPARE(held.property("y"), QVariant(0));

    QSignalSpy spy(&held, &IOState::changed);
    held.reset();
    QCOMPARE(spy.count(), 0);
    QVERIFY(!held.isActive(1));
    QCOMPARE(held.property("x"), QVariant(0));
    QCOMPARE(held.pinStates().values().count(true), 0);
}

QTEST_GUILESS_MAIN(TestIOState)
#include "tst_iostate.moc"
