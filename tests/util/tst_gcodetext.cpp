/*
 * Checks three helpers for lines of G-code with tables of input and expected output.
 * stripGcodeComments removes comments, trims the ends and changes its argument, blankGcodeComments
 * puts spaces in their place so that columns stay valid, and extractToolNumber reads the number
 * after a T or returns nothing. QtTest runs each test once for every row of the slot with the same
 * name and the ending _data.
 */
#include "util/gcodetext.h"

#include <QtTest>

class TestGcodeText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stripsComments_data();
    void stripsComments();
    void blanksComments_data();
    void blanksComments();
    void extractsToolNumber_data();
    void extractsToolNumber();
};

void TestGcodeText::stripsComments_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("stripped");
    QTest::newRow("no comment") << "  G1 X1 Y2  "
                                << "G1 X1 Y2";
    QTest::newRow("both kinds") << "G1 X1 (a) ; b"
                                << "G1 X1";
    QTest::newRow("comment at the end") << "G1 X10 Y10 (CUT1)"
                                        << "G1 X10 Y10";
    QTest::newRow("two comments") << "(a) G1 (b)"
                                  << "G1";
    // A comment runs to the last ')' before the next '('.
    QTest::newRow("stray closing parenthesis") << "(a) G1 X5)"
                                               << "";
    // The first '(' meets another '(' before any ')', so the match starts at the inner one. It
    // runs to the last ')' and removes "(b)c)", which leaves "(a".
    QTest::newRow("nested") << "(a(b)c)"
                            << "(a";
    // Opening parentheses that stand side by side go together, unlike those in the row above.
    QTest::newRow("doubled parentheses") << "((note)) M3"
                                         << "M3";
    // The parenthesised comment goes first and takes its ';' with it.
    QTest::newRow("semicolon inside parentheses") << "G0 (x;y) X1"
                                                  << "G0  X1";
    // Without a ')' there is no comment, and the text after '(' stays as code.
    QTest::newRow("unclosed parenthesis") << "G0 (X1"
                                          << "G0 (X1";
    QTest::newRow("only a comment") << "; M30"
                                    << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestGcodeText::stripsComments()
{
    QFETCH(QString, line);
    QFETCH(QString, stripped);
    // The function edits the string it is given, so it works on a copy and the fetched line stays
    // as it was.
    QString changed = line;
    QCOMPARE(stripGcodeComments(changed), stripped);
    // The line itself is changed, not only the result.
    QCOMPARE(changed, stripped);
}

void TestGcodeText::blanksComments_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("code");
    QTest::newRow("no comment") << "G1 X1 F300"
                                << "G1 X1 F300";
    // The length stays at 19: eight spaces for "(FINISH)" and the space after it make nine, then
    // come "G1 X1" and five more for " ; F5". Nothing is trimmed.
    QTest::newRow("both kinds") << "(FINISH) G1 X1 ; F5"
                                << "         G1 X1     ";
    // The comment reaches the last ')', so all ten characters turn into spaces.
    QTest::newRow("stray closing parenthesis") << "(a) G1 X5)"
                                               << "          ";
    QTest::newRow("unclosed parenthesis") << "G0 (X1"
                                          << "G0 (X1";
}

// What is found in the code keeps its place in the line.
void TestGcodeText::blanksComments()
{
    QFETCH(QString, line);
    QFETCH(QString, code);
    QCOMPARE(blankGcodeComments(line), code);
}

void TestGcodeText::extractsToolNumber_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("tool"); // -1: none
    QTest::newRow("tool change") << "M6 T12" << 12;
    QTest::newRow("no T word") << "M6" << -1;
    QTest::newRow("lower case") << "M6 t3" << -1;
    // The search goes from the left and does not look for the T that belongs to M6.
    QTest::newRow("first T wins") << "T1 M6 T2" << 1;
    QTest::newRow("letter without number") << "TX" << -1;
}

void TestGcodeText::extractsToolNumber()
{
    QFETCH(QString, line);
    QFETCH(int, tool);
    const std::optional<int> found = extractToolNumber(line);
    // Turns "no tool" into -1 so that a row can hold a plain int. This works as long as no row
    // expects -1 as a real number.
    QCOMPARE(found.value_or(-1), tool);
}

QTEST_APPLESS_MAIN(TestGcodeText)
#include "tst_gcodetext.moc"
