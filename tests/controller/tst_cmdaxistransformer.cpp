/*
 * Tests how CmdAxisTransformer rewrites axis letters in a G-code line. Mappings are added pair by
 * pair, and pairs with the same key add up, so one axis can become several. The transformer then
 * drops comments, turns the line to upper case and replaces each key letter by its targets, each
 * with a copy of the number that followed the key. The identity test checks when such a set of
 * mappings counts as changing nothing.
 */
#include "controller/executors/cmdaxistransformer.h"

#include <QtTest>

using controller::CmdAxisTransformer;

using Mapping = QList<QPair<QString, QString>>;
// The test tables store a Mapping in a QVariant, which needs this declaration. The alias is needed
// as well, since the comma in the pair type would split the macro's argument.
Q_DECLARE_METATYPE(Mapping)

class TestCmdAxisTransformer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rewritesAxisWords_data();
    void rewritesAxisWords();
    void identity_data();
    void identity();
};

namespace {

// The result is a list, so the pairs keep their order and a key may occur twice, as it must when
// one axis goes to two.
Mapping map(std::initializer_list<QPair<QString, QString>> pairs) { return Mapping(pairs); }

QPair<QString, QString> to(const char *from, const char *target)
{
    return { QString::fromLatin1(from), QString::fromLatin1(target) };
}

} // namespace

void TestCmdAxisTransformer::rewritesAxisWords_data()
{
    QTest::addColumn<Mapping>("mapping");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("result");
    QTest::newRow("one axis to another") << map({ to("X", "A") }) << "G1 X10 Y5"
                                         << "G1 A10 Y5";
    // The blank after the number goes with it behind every target.
    QTest::newRow("one axis to two") << map({ to("X", "X"), to("X", "A") }) << "G1 X10 Y5"
                                     << "G1 X10 A10 Y5";
    // No blank follows the number here, so the two copies stand directly side by side.
    QTest::newRow("number at the end") << map({ to("X", "X"), to("X", "A") }) << "G0 X-1.5"
                                       << "G0 X-1.5A-1.5";
    // A target may hold several letters, each of which gets a copy of the number. Nothing follows
    // X here, so the letters alone are written.
    QTest::newRow("word without number") << map({ to("X", "XA") }) << "G28 X"
                                         << "G28 XA";
    QTest::newRow("key twice in a line") << map({ to("X", "B") }) << "G1 X1 Y2 X3"
                                         << "G1 B1 Y2 B3";
    // Rewritten letters are never rewritten again, whatever the key order.
    QTest::newRow("axes swapped") << map({ to("X", "Y"), to("Y", "X") }) << "G1 X1 Y2"
                                  << "G1 Y1 X2";
    QTest::newRow("lower case and comments") << map({ to("x", "a") }) << "g1 x2 (move) ; done"
                                             << "G1 A2";
    // Even without a mapping the line is trimmed, stripped of its comment and put in upper case.
    QTest::newRow("empty map") << Mapping() << "  g1 x2 (move) "
                               << "G1 X2";
    // A key is matched letter by letter and not as a whole word, so the X inside EXIT is replaced
    // too.
    QTest::newRow("key anywhere in the text") << map({ to("X", "A") }) << "G1 Y1 EXIT"
                                              << "G1 Y1 EAIT";
    // The copied part is " +2.5 " with its sign and the blanks on both sides. Z and C each get it
    // whole, which gives "Z +2.5 C +2.5 " before F100.
    QTest::newRow("signed number with blanks") << map({ to("Z", "ZC") }) << "G1 Z +2.5 F100"
                                               << "G1 Z +2.5 C +2.5 F100";
}

void TestCmdAxisTransformer::rewritesAxisWords()
{
    QFETCH(Mapping, mapping);
    QFETCH(QString, line);
    QFETCH(QString, result);
    CmdAxisTransformer transformer;
    for (const auto &[from, target] : mapping)
        transformer.addMapping(from, target);
    QCOMPARE(transformer.transform(line), result);
}

void TestCmdAxisTransformer::identity_data()
{
    QTest::addColumn<Mapping>("mapping");
    QTest::addColumn<bool>("identity");
    QTest::newRow("empty") << Mapping() << true;
    QTest::newRow("each axis to itself")
        << map({ to("X", "X"), to("Y", "Y"), to("Z", "Z") }) << true;
    // " x " is trimmed and put in upper case, so both pairs say X to X, and the repeated target
    // does not make a second axis.
    QTest::newRow("the same target twice") << map({ to("X", "X"), to(" x ", "X") }) << true;
    // A pair with an empty key or a blank target adds nothing, so this set is as good as empty.
    QTest::newRow("empty letters are ignored") << map({ to("", "A"), to("Y", " ") }) << true;
    QTest::newRow("one axis elsewhere") << map({ to("X", "X"), to("Y", "A") }) << false;
    // X does map to itself here, but the second target A adds a word to the line, so the set is no
    // identity.
    QTest::newRow("one axis to two") << map({ to("X", "X"), to("X", "A") }) << false;
}

void TestCmdAxisTransformer::identity()
{
    QFETCH(Mapping, mapping);
    QFETCH(bool, identity);
    CmdAxisTransformer transformer;
    for (const auto &[from, target] : mapping)
        transformer.addMapping(from, target);
    QCOMPARE(transformer.isIdentity(), identity);
}

QTEST_APPLESS_MAIN(TestCmdAxisTransformer)
#include "tst_cmdaxistransformer.moc"
