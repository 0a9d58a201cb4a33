/*
 * Checks how G-code text is cut into words and how a line's words are sorted into tables.
 * Table-driven tests take input and expected result from the slot of the same name ending in
 * _data. Other tests keep one lexer over several lines to see what carries over: the motion code
 * and the axis usage do, while axis, P and L values start afresh. Word splitting and whole-line
 * lexing run on UTF-16 and on Latin-1 text, since both must agree.
 */
#include "gcode/gcodelexer.h"

#include <QtTest>

#include <cmath>

using Codes = QVector<int>;

namespace {

// Joins the words with a bar, so that one string comparison checks both their number and their
// boundaries: X1|2 differs from X12. No words give an empty string.
QString wordsOf(const GcodeWords &words)
{
    QStringList texts;
    for (const QStringView &word : words.words())
        texts << word.toString();
    return texts.join(QLatin1Char('|'));
}

template <class T> Codes toCodes(const sequential_storage<T> &table)
{
    Codes codes;
    for (const T code : table)
        codes << int(code);
    return codes;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. Where a matching _data slot
// exists it is called first, and the test then runs once per row, so the two names must stay in
// step. A failed check returns from the slot and ends only that row.
class TestGcodeLexer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void splitsWords_data();
    void splitsWords();
    void wordsStayValidUntilCleared();
    void linesWithoutWords_data();
    void linesWithoutWords();
    void codeForm_data();
    void codeForm();
    void mCodesAsTheControllerRuns_data();
    void mCodesAsTheControllerRuns();
    void motionCodeInsertion_data();
    void motionCodeInsertion();
    void sortsWordsByLetter();
    void wordValues_data();
    void wordValues();
    void perLineWordsReset();
    void bothWidthsLexAlike();
};

void TestGcodeLexer::splitsWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("words");
    QTest::newRow("plain") << "G01 X10.5 Y-3"
                           << "G01|X10.5|Y-3";
    // A letter after a digit starts the next word, so no blank is needed. Letters are raised to
    // upper case.
    QTest::newRow("lower case, no blanks") << "g1x5"
                                           << "G1|X5";
    QTest::newRow("blank inside a word") << "X 10"
                                         << "X10";
    QTest::newRow("plus is skipped") << "X+5"
                                     << "X5";
    // The controller drops blanks wherever they stand: "G0 X1 0" goes to X10.
    QTest::newRow("blank inside a number") << "X1 0"
                                           << "X10";
    // A letter after another letter starts no new word.
    QTest::newRow("letters join") << "GX5"
                                  << "GX5";
    QTest::newRow("comment inside a word") << "X1(n)2"
                                           << "X12";
    QTest::newRow("semicolon ends the line") << "N10 G0 ; end"
                                             << "N10|G0";
    // Comments are taken as the sender strips them: the parenthesised ones
    // first, each to the last ')' before the next '('.
    QTest::newRow("semicolon inside parentheses") << "G1 (a;b) X1"
                                                  << "G1|X1";
    QTest::newRow("semicolon after a comment") << "G1 (a) X1 ; Y2"
                                               << "G1|X1";
    // The minus that ends a number is dropped.
    QTest::newRow("minus ends a number") << "X1-2"
                                         << "X1|2";
    // The sender keeps "(a G1", which the controller reads as a comment.
    QTest::newRow("nested comment") << "(a(b)c) G1"
                                    << "";
    // With no ')' to close it, the comment runs to the end of the line and takes X1 with it.
    QTest::newRow("unclosed parenthesis") << "G0 (X1"
                                          << "G0";
    // No second '(' follows, so the comment runs past the first ')' to the one after X5, and G1
    // goes with it.
    QTest::newRow("comment to the last closing parenthesis") << "(a) G1 X5) Y1"
                                                             << "Y1";
    QTest::newRow("closing parenthesis at depth 0") << "G1) X2"
                                                    << "G1|X2";
    QTest::newRow("non-ASCII letter") << QString::fromUtf8("ä1 X2") << QString::fromUtf8("Ä1|X2");
    // The upper case of the micro sign U+00B5 is the Greek letter U+039C, which Latin-1 lacks. The
    // input itself fits in 8 bits, so the 8-bit run must yield this wider letter too.
    QTest::newRow("non-ASCII letter in a number")
        << QString::fromUtf8("X1\u00B52") << QString::fromUtf8("X1|\u039C2");
    // Unlike a plain blank, a non-breaking space ends the number, so the 2 after it becomes a word
    // without a letter.
    QTest::newRow("non-breaking space") << QString::fromUtf8("X1\u00A02") << "X1|2";
    QTest::newRow("superscript digit") << QString::fromUtf8("X1²") << "X1";
    QTest::newRow("accent in a comment") << QString::fromUtf8("G1 (café) X1") << "G1|X1";
    QTest::newRow("Cyrillic comment") << QString::fromUtf8("G1 (При) X1") << "G1|X1";
    QTest::newRow("Cyrillic letter") << QString::fromUtf8("ж1 X2") << QString::fromUtf8("Ж1|X2");
}

void TestGcodeLexer::splitsWords()
{
    QFETCH(QString, text);
    QFETCH(QString, words);
    GcodeWords splitter;
    splitter.setLine(text);
    QCOMPARE(wordsOf(splitter), words);
    // A program held in 8 bits splits into the same words.
    const QByteArray latin1 = text.toLatin1();
    // Characters outside Latin-1 do not survive toLatin1(), so the Cyrillic rows fail this round
    // trip and skip the 8-bit run. Reusing the splitter also shows that setLine() drops the words
    // of the first run.
    if (QString::fromLatin1(latin1) == text) {
        splitter.setLine(QLatin1String(latin1));
        QCOMPARE(wordsOf(splitter), words);
    }
}

// split() adds to the words already held, while setLine() starts over. Views to earlier words must
// stay readable however much text is added in between.
void TestGcodeLexer::wordsStayValidUntilCleared()
{
    GcodeWords splitter;
    const QString longWord = QLatin1Char('X') + QString(700, QLatin1Char('1'));
    splitter.setLine(QStringLiteral("G1 X1"));
    splitter.split(longWord);
    for (int i = 0; i < 200; ++i)
        splitter.split(QStringLiteral("Y2 Z3"));
    // 2 words from setLine(), 1 long word and 200 * 2 from the loop.
    QCOMPARE(splitter.words().count(), 403);
    QCOMPARE(splitter.words()[0].toString(), QStringLiteral("G1"));
    QCOMPARE(splitter.words()[2].toString(), longWord);
    splitter.setLine(QStringLiteral("M3"));
    QCOMPARE(wordsOf(splitter), QStringLiteral("M3"));
}

void TestGcodeLexer::linesWithoutWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks") << "   \t ";
    QTest::newRow("comment") << "(only a comment)";
    QTest::newRow("semicolon") << "; G1 X1";
    QTest::newRow("symbols") << "%";
}

// lex() returns false when no word is left once blanks, comments and stray symbols are dropped.
void TestGcodeLexer::linesWithoutWords()
{
    QFETCH(QString, text);
    GcodeLexer lexer;
    QVERIFY(!lexer.lex(text));
}

// A code is the whole number shifted left by 8 bits plus the digit after the point: in G38.2, 38
// is 0x26, which gives 0x2602. The letter leaves no trace in it.
void TestGcodeLexer::codeForm_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("code");
    QTest::newRow("G0") << "G0" << 0x0000;
    QTest::newRow("G01") << "G01" << 0x0100;
    QTest::newRow("G01.5") << "G01.5" << 0x0105;
    QTest::newRow("G38.2") << "G38.2" << 0x2602;
    QTest::newRow("G43.1") << "G43.1" << 0x2B01;
    QTest::newRow("G90.1") << "G90.1" << 0x5A01;
    QTest::newRow("M17") << "M17" << 0x1100;
    QTest::newRow("M98") << "M98" << 0x6200;
    QTest::newRow("G255") << "G255" << 0xFF00;
    // Only 16 bits are kept: 256 << 8 is 0x10000, which loses its top bit and equals G0.
    QTest::newRow("G256 wraps") << "G256" << 0x0000;
    QTest::newRow("bare letter") << "G" << 0;
    // The low byte of this number is 0xFF, so the expected code is 0xFF00. The ULL suffix keeps
    // the shift in 64 bits, where it does not overflow.
    QTest::newRow("long digit run")
        << "G99999999999999" << int(quint16((99999999999999ULL << 8) & 0xFFFF));
}

void TestGcodeLexer::codeForm()
{
    QFETCH(QString, word);
    QFETCH(int, code);
    QCOMPARE(int(GcodeWords::codeOf(word)), code);
}

// A fraction of a hundredth or more, or a number past 255, the controller
// refuses: such a word is no M code at all.
void TestGcodeLexer::mCodesAsTheControllerRuns_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<Codes>("mCodes");
    // A refused word still takes its place in the table, so the line gives one NoCode entry and
    // not an empty list, and lex() still returns true.
    const Codes none { gcodeword::NoCode };
    QTest::newRow("M2.0") << "M2.0" << Codes { 0x0200 };
    QTest::newRow("M002.") << "M002." << Codes { 0x0200 };
    QTest::newRow("below a hundredth") << "M2.004" << Codes { 0x0200 };
    QTest::newRow("blanks in the number") << "M 3 0" << Codes { 0x1E00 };
    QTest::newRow("M2.5") << "M2.5" << none;
    QTest::newRow("M2.05") << "M2.05" << none;
    // The word is refused and not rounded up to M3.
    QTest::newRow("rounds to a whole hundredth") << "M2.995" << none;
    // The low byte of 258 is 2, so wrapping as codeOf() does would turn this word into M2.
    QTest::newRow("past a byte") << "M258" << none;
    QTest::newRow("negative") << "M-2" << none;
}

void TestGcodeLexer::mCodesAsTheControllerRuns()
{
    QFETCH(QString, line);
    QFETCH(Codes, mCodes);
    GcodeLexer lexer;
    QVERIFY(lexer.lex(line));
    QCOMPARE(toCodes(lexer.mCodes()), mCodes);
}

// The lexer remembers the last motion code and adds it to a line that gives coordinates without
// one; before any was seen, it adds G0. The expected codes are those of the last line in each row.
void TestGcodeLexer::motionCodeInsertion_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<Codes>("gCodes");
    QTest::newRow("bare coordinates after G2")
        << QStringList { "G2 X1 Y1 R1", "X2" } << Codes { 0x0200 };
    QTest::newRow("first line bare") << QStringList { "X1" } << Codes { 0x0000 };
    QTest::newRow("explicit motion") << QStringList { "G1 G90 X1" } << Codes { 0x0100, 0x5A00 };
    // The remembered G1 goes behind the line's own G90, so the mode comes before the move.
    QTest::newRow("modal code then coordinates")
        << QStringList { "G1", "G90 X1" } << Codes { 0x5A00, 0x0100 };
    // X10 stands before G1 and so takes the remembered G2, which puts both codes into the line.
    QTest::newRow("coordinates before the motion")
        << QStringList { "G2 X1 R1", "X10 G1" } << Codes { 0x0200, 0x0100 };
    QTest::newRow("G92 arguments") << QStringList { "G1", "G92 X0" } << Codes { 0x5C00 };
    QTest::newRow("G43.1") << QStringList { "G1", "G43.1 Z2" } << Codes { 0x2B01 };
    // G38.2 neither replaces the remembered G1 nor keeps it from being added for the Z word,
    // unlike G92 and G43.1 above.
    QTest::newRow("G38.2 is not a motion code here")
        << QStringList { "G1", "G38.2 Z-5" } << Codes { 0x2602, 0x0100 };
    QTest::newRow("arc word alone") << QStringList { "G3", "I5" } << Codes { 0x0300 };
}

void TestGcodeLexer::motionCodeInsertion()
{
    QFETCH(QStringList, lines);
    QFETCH(Codes, gCodes);
    GcodeLexer lexer;
    for (const QString &line : lines)
        QVERIFY(lexer.lex(line));
    QCOMPARE(toCodes(lexer.gCodes()), gCodes);
}

void TestGcodeLexer::sortsWordsByLetter()
{
    GcodeLexer lexer;
    QVERIFY(
        lexer.lex(QStringLiteral("N5 O12 M3 M8 F100 S2000 T4 D3 H1 X1 Y2 Z3 A4 I5 R6 P7 L8 Q9")));
    // The extra parentheses keep the comma inside the braces from splitting the macro argument.
    QCOMPARE(toCodes(lexer.mCodes()), (Codes { 0x0300, 0x0800 }));
    QCOMPARE(toCodes(lexer.oNumbers()), Codes { 12 });
    QCOMPARE(lexer.params().count(), 5);
    for (int kind = ParamF; kind <= ParamH; ++kind)
        QCOMPARE(lexer.params()[kind].kind(), kind);
    QCOMPARE(lexer.params()[ParamS].value(), 2000.0);
    QCOMPARE(lexer.axisWords()[GcodeLexer::A], 4.0f);
    // NaN marks an axis the line did not name, which keeps it apart from a coordinate of 0.
    QVERIFY(std::isnan(lexer.axisWords()[GcodeLexer::B]));
    QCOMPARE(lexer.arcWords()[GcodeLexer::I], 5.0f);
    QCOMPARE(lexer.arcWords()[GcodeLexer::R], 6.0f);
    QVERIFY(std::isnan(lexer.arcWords()[GcodeLexer::J]));
    QCOMPARE(lexer.plWords()[0], 7.0);
    QCOMPARE(lexer.plWords()[1], 8.0);

    // A letter without a number still counts as named: it reads 0 and not NaN.
    QVERIFY(lexer.lex(QStringLiteral("G0 X")));
    QCOMPARE(lexer.axisWords()[GcodeLexer::X], 0.0f);
    // Usage stays once an axis was named.
    QVERIFY(lexer.lex(QStringLiteral("M5")));
    const quint8 usage[6] = { 1, 1, 1, 1, 0, 0 };
    QVERIFY(std::equal(usage, usage + 6, lexer.axisUsage()));
}

void TestGcodeLexer::wordValues_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<double>("value");
    QTest::newRow("integer") << "X12" << 12.0;
    QTest::newRow("negative decimal") << "X-3.25" << -3.25;
    QTest::newRow("leading dot") << "X.5" << 0.5;
    QTest::newRow("trailing dot") << "X5." << 5.0;
    // When the text after the letter is no valid number, the value is 0 and not the part that
    // could be read: X1.2.3 does not give 1.2.
    QTest::newRow("minus alone") << "X-" << 0.0;
    QTest::newRow("two dots") << "X1.2.3" << 0.0;
    QTest::newRow("letters") << "XAB5" << 0.0;
    QTest::newRow("many digits") << "X1.23456789012345678" << 1.23456789012345678;
    QTest::newRow("tenth") << "F0.1" << 0.1;
}

void TestGcodeLexer::wordValues()
{
    QFETCH(QString, word);
    QFETCH(double, value);
    QCOMPARE(GcodeLexer::wordValue(word), value);
}

// P goes back to 0 and L to 1 on the next line, so the L3 of one call cannot repeat a later one.
void TestGcodeLexer::perLineWordsReset()
{
    GcodeLexer lexer;
    QVERIFY(lexer.lex(QStringLiteral("M98 P100 L3 X1")));
    QVERIFY(lexer.lex(QStringLiteral("G1 Y1")));
    QCOMPARE(lexer.plWords()[0], 0.0);
    QCOMPARE(lexer.plWords()[1], 1.0);
    QVERIFY(std::isnan(lexer.axisWords()[GcodeLexer::X]));
    QCOMPARE(lexer.mCodes().count(), 0);
}

// Both lexers live through all the lines, so a difference in remembered state would show later as
// well: X2 depends on the G2 before it.
void TestGcodeLexer::bothWidthsLexAlike()
{
    const QStringList lines { "G2 X1.5 Y-2 I0.5 J-1 F300", "X2", "N5 O12 M98 P100 L3 (caf\u00E9)",
        "g1 z-0.25 s12000 t4 d3 h1", "G43.1 Z2 ; rest", "(only a comment)", "G38.2 Z-5 A4 B5 C6" };
    GcodeLexer wide;
    GcodeLexer narrow;
    for (const QString &line : lines) {
        const QByteArray latin1 = line.toLatin1();
        QCOMPARE(narrow.lex(QLatin1String(latin1)), wide.lex(line));
        QCOMPARE(wordsOf(narrow), wordsOf(wide));
        QCOMPARE(toCodes(narrow.gCodes()), toCodes(wide.gCodes()));
        QCOMPARE(toCodes(narrow.mCodes()), toCodes(wide.mCodes()));
        QCOMPARE(toCodes(narrow.oNumbers()), toCodes(wide.oNumbers()));
        QCOMPARE(narrow.params().count(), wide.params().count());
        for (int i = 0; i < wide.params().count(); ++i) {
            QCOMPARE(narrow.params()[i].kind(), wide.params()[i].kind());
            QCOMPARE(narrow.params()[i].value(), wide.params()[i].value());
        }
        // Bitwise, so that NaN compares too.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(narrow.axisWords()), 6 * sizeof(float)),
            QByteArray(reinterpret_cast<const char *>(wide.axisWords()), 6 * sizeof(float)));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(narrow.arcWords()), 4 * sizeof(float)),
            QByteArray(reinterpret_cast<const char *>(wide.arcWords()), 4 * sizeof(float)));
        QCOMPARE(narrow.plWords()[0], wide.plWords()[0]);
        QCOMPARE(narrow.plWords()[1], wide.plWords()[1]);
        QCOMPARE(narrow.motionCode(), wide.motionCode());
    }
    QVERIFY(std::equal(wide.axisUsage(), wide.axisUsage() + 6, narrow.axisUsage()));
}

// The generated main() sets up a QCoreApplication, so no display is needed. The .moc include has
// to follow because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestGcodeLexer)
#include "tst_gcodelexer.moc"
