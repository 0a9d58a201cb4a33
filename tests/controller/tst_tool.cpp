/*
 * Checks the lookups between tool types, their titles and their names, and the type a new tool
 * starts with. Each method ending in _data fills a table, and Qt Test runs the slot of the
 * matching name once per row. The tables pin down an asymmetry: text that matches nothing gives
 * None when looked up as a title, but Milling when looked up as a name.
 */
#include "controller/tool.h"

#include <QtTest>

#include <limits>

using controller::Tool;

class TestTool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textsOfEveryType_data();
    void textsOfEveryType();
    void numbersOutsideTheTypes_data();
    void numbersOutsideTheTypes();
    void unknownTexts_data();
    void unknownTexts();
    void newToolMills();
};

void TestTool::textsOfEveryType_data()
{
    QTest::addColumn<Tool::ToolType>("type");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");
    QTest::newRow("milling") << Tool::Milling << "Milling"
                             << "milling";
    QTest::newRow("laser") << Tool::Laser << "Laser"
                           << "laser";
    QTest::newRow("lathe") << Tool::Lathe << "Lathe"
                           << "lathe";
    // Title and name differ by more than case here, so neither can be derived from the other; in
    // the other rows lower-casing the title would be enough.
    QTest::newRow("tangential blade") << Tool::TangentialBlade << "Tang. blade"
                                      << "tanblade";
    QTest::newRow("plasma") << Tool::Plasma << "Plasma"
                            << "plasma";
}

void TestTool::textsOfEveryType()
{
    QFETCH(Tool::ToolType, type);
    QFETCH(QString, title);
    QFETCH(QString, name);
    QCOMPARE(Tool::toolTypeTitle(type), title);
    QCOMPARE(Tool::toolTypeName(type), name);
    QCOMPARE(Tool::fromTitle(title), type);
    QCOMPARE(Tool::fromName(name), type);
    QCOMPARE(Tool::toToolType(int(type)), type);
}

void TestTool::numbersOutsideTheTypes_data()
{
    QTest::addColumn<int>("number");
    QTest::newRow("None itself") << int(Tool::None);
    QTest::newRow("above None") << 7;
    QTest::newRow("negative") << -1;
    QTest::newRow("lowest int") << std::numeric_limits<int>::min();
}

void TestTool::numbersOutsideTheTypes()
{
    QFETCH(int, number);
    QCOMPARE(Tool::toToolType(number), Tool::None);
    // The raw number is cast straight to the type, so the text lookups meet it without toToolType
    // first turning it into None, and need their own fallback.
    QCOMPARE(Tool::toolTypeTitle(Tool::ToolType(number)), QStringLiteral("not set"));
    QCOMPARE(Tool::toolTypeName(Tool::ToolType(number)), QStringLiteral("not set"));
}

void TestTool::unknownTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Tool::ToolType>("fromTitle");
    QTest::addColumn<Tool::ToolType>("fromName");
    // Stored settings always name a usable tool, so an unknown key mills.
    QTest::newRow("name given as title") << "milling" << Tool::None << Tool::Milling;
    QTest::newRow("title given as name") << "Laser" << Tool::Laser << Tool::Milling;
    // The text given for None does not lead back to it by name: fromName yields Milling.
    QTest::newRow("text of None") << "not set" << Tool::None << Tool::Milling;
    QTest::newRow("empty") << "" << Tool::None << Tool::Milling;
}

void TestTool::unknownTexts()
{
    QFETCH(QString, text);
    // QTEST reads the expected value from the named column of the current row, so only the text
    // needs fetching.
    QTEST(Tool::fromTitle(text), "fromTitle");
    QTEST(Tool::fromName(text), "fromName");
}

void TestTool::newToolMills()
{
    Tool tool;
    QCOMPARE(tool.type(), Tool::Milling);
    tool.setType(Tool::Plasma);
    QCOMPARE(tool.type(), Tool::Plasma);
}

QTEST_GUILESS_MAIN(TestTool)
#include "tst_tool.moc"
