#include "controller/tool.h"

#include <QtTest>

using controller::Tool;

class TestTool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textsOfEveryType_data();
    void textsOfEveryType();
    void unknownTextsAndNumbers();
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

void TestTool::unknownTextsAndNumbers()
{
    QCOMPARE(Tool::toolTypeTitle(Tool::None), QStringLiteral("not set"));
    QCOMPARE(Tool::toolTypeName(Tool::None), QStringLiteral("not set"));
    QCOMPARE(Tool::toolTypeTitle(Tool::ToolType(9)), QStringLiteral("not set"));
    QCOMPARE(Tool::toToolType(5), Tool::None);
    QCOMPARE(Tool::toToolType(7), Tool::None);
    QCOMPARE(Tool::toToolType(-1), Tool::None);
    QCOMPARE(Tool::fromTitle(QStringLiteral("milling")), Tool::None);
    // Stored settings always name a usable tool.
    QCOMPARE(Tool::fromName(QStringLiteral("Laser")), Tool::Milling);
    QCOMPARE(Tool::fromName(QStringLiteral("not set")), Tool::Milling);

    Tool tool;
    QCOMPARE(tool.type(), Tool::Milling);
    tool.setType(Tool::Plasma);
    QCOMPARE(tool.type(), Tool::Plasma);
}

QTEST_GUILESS_MAIN(TestTool)
#include "tst_tool.moc"
