/*
 * Checks the search for theme folders and the values read from each settings.ini. A helper writes
 * small theme folders below a temporary application directory, scanThemes reads them, and the
 * tests look at titles, package paths and colours. The last two tests build Theme objects directly
 * and check equality and the trip through a QVariant. The directory made in init() has to be in
 * place before a theme is written, since the themes path lies inside it.
 */
#include "settings/database/theme.h"
#include "support/tempapplicationdirectory.h"

#include <QtTest>

// Theme folders on disk, as an installation holds them.
class TestThemes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void listsOnlyFoldersWithSettings();
    void missingFolderGivesNoThemes();
    void readsTitleAndColours();
    void colourText_data();
    void colourText();
    void equalByTitleAndPath();
    void travelsInAVariant();

private:
    // Ends in a slash, so folder names are appended directly.
    QString themes() const { return themesDirectory(); }
    void writeTheme(const QString &folder, const QString &settings, bool withPackage);

    std::unique_ptr<support::TemporaryApplicationDirectory> m_dir;
};

void TestThemes::init()
{
    m_dir = std::make_unique<support::TemporaryApplicationDirectory>();
    QVERIFY(m_dir->isValid());
}

void TestThemes::cleanup() { m_dir.reset(); }

// A null settings text writes no settings.ini, while an empty but non-null one would write an
// empty file. The package is created without content, since the tests only use its path. A failed
// QVERIFY returns from this helper alone, but the test still counts as failed.
void TestThemes::writeTheme(const QString &folder, const QString &settings, bool withPackage)
{
    QVERIFY(QDir().mkpath(themes() + folder));
    if (!settings.isNull()) {
        QFile file(themes() + folder + QStringLiteral("/settings.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(settings.toUtf8());
    }
    if (withPackage) {
        QFile file(themes() + folder + QStringLiteral("/theme.rcc"));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

// A folder is listed if it has a settings.ini and is not hidden. The package is optional:
// nopackage is listed with the path where its theme.rcc would be.
void TestThemes::listsOnlyFoldersWithSettings()
{
    QCOMPARE(themesDirectory(), m_dir->path() + QStringLiteral("/themes/"));
    writeTheme(QStringLiteral("complete"), QStringLiteral("title=Complete\n"), true);
    writeTheme(QStringLiteral("nopackage"), QStringLiteral("title=No package\n"), false);
    writeTheme(QStringLiteral("nosettings"), QString(), true);
    writeTheme(QStringLiteral(".hidden"), QStringLiteral("title=Hidden\n"), true);
    // A settings.ini directly in the themes folder must not turn that folder itself into a theme.
    QFile plain(themes() + QStringLiteral("settings.ini"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();

    // The map sorts by title, so the result does not depend on the order in which the folders are
    // found.
    QMap<QString, QString> found;
    for (const Theme &theme : scanThemes(themes()))
        found.insert(theme.title(), theme.resourcePath());
    const QMap<QString, QString> expected {
        { QStringLiteral("Complete"), themes() + QStringLiteral("complete/theme.rcc") },
        { QStringLiteral("No package"), themes() + QStringLiteral("nopackage/theme.rcc") },
    };
    QCOMPARE(found, expected);
}

// Tries a folder that does not exist and then one that is empty; neither is an error.
void TestThemes::missingFolderGivesNoThemes()
{
    QVERIFY(scanThemes(themes()).isEmpty());
    QVERIFY(QDir().mkpath(themes()));
    QVERIFY(scanThemes(themes()).isEmpty());
    QVERIFY2(
        !QFileInfo::exists(themes() + QStringLiteral("settings.ini")), "scanning writes nothing");
}

void TestThemes::readsTitleAndColours()
{
    writeTheme(QStringLiteral("one"),
        QStringLiteral("title=Same\niconPrimaryColor=#80ff0000\niconSecondaryColor=white\n"
                       "linkColor=#00897b\nlinkVisitedColor=#123\n"),
        true);
    writeTheme(QStringLiteral("two"), QStringLiteral("title=Same\n"), true);
    writeTheme(QStringLiteral("untitled"), QStringLiteral("linkColor=red\n"), true);

    QMap<QString, Theme> byFolder;
    // Two themes share the title Same, so the key is the name of the folder that holds the
    // package: one/theme.rcc gives one.
    for (const Theme &theme : scanThemes(themes()))
        byFolder.insert(QFileInfo(theme.resourcePath()).dir().dirName(), theme);
    QCOMPARE(byFolder.size(), 3);

    const Theme one = byFolder.value(QStringLiteral("one"));
    QCOMPARE(one.title(), QStringLiteral("Same"));
    // Eight digits put alpha first: hexadecimal 80 is 128, followed by full red.
    QCOMPARE(one.iconPrimaryColor(), QColor(255, 0, 0, 128));
    QCOMPARE(one.iconSecondaryColor(), QColor(Qt::white));
    QCOMPARE(one.linkColor(), QColor(0x00, 0x89, 0x7b));
    // Three digits are doubled one by one, so #123 means #112233.
    QCOMPARE(one.linkVisitedColor(), QColor(0x11, 0x22, 0x33));

    const Theme two = byFolder.value(QStringLiteral("two"));
    QCOMPARE(two.title(), QStringLiteral("Same"));
    // The titles are equal, so the difference comes from the path.
    QVERIFY(two != one);
    QVERIFY(!two.iconPrimaryColor().isValid());
    QVERIFY(!two.linkColor().isValid());

    // A missing title stays empty and the folder name does not stand in for it. The colour is read
    // all the same.
    QCOMPARE(byFolder.value(QStringLiteral("untitled")).title(), QString());
    QCOMPARE(byFolder.value(QStringLiteral("untitled")).linkColor(), QColor(Qt::red));
}

void TestThemes::colourText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("color");
    QTest::newRow("alpha first") << QStringLiteral("#80ff0000") << QColor(255, 0, 0, 128);
    QTest::newRow("six digits") << QStringLiteral("#00897b") << QColor(0x00, 0x89, 0x7b);
    QTest::newRow("keyword") << QStringLiteral("teal") << QColor(0, 128, 128);
    QTest::newRow("no colour") << QStringLiteral("nocolour") << QColor();
    QTest::newRow("empty") << QString() << QColor();
}

void TestThemes::colourText()
{
    QFETCH(QString, text);
    QFETCH(QColor, color);
    writeTheme(QStringLiteral("t"), QStringLiteral("iconPrimaryColor=") + text, true);
    const QList<Theme> found = scanThemes(themes());
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().iconPrimaryColor(), color);
    // Text that names no colour has to come back as an invalid colour, which is not the same as
    // black even though its red, green and blue read as 0.
    QCOMPARE(found.first().iconPrimaryColor().isValid(), color.isValid());
}

// Equality looks at title and path only. Other colours leave two themes equal, while a title in
// another case or another path makes them differ.
void TestThemes::equalByTitleAndPath()
{
    const Theme theme(
        QStringLiteral("A"), QStringLiteral("/p/theme.rcc"), Qt::red, Qt::red, Qt::red, Qt::red);
    QVERIFY(theme
        == Theme(QStringLiteral("A"), QStringLiteral("/p/theme.rcc"), Qt::blue, QColor(), QColor(),
            QColor()));
    QVERIFY(theme
        != Theme(QStringLiteral("a"), QStringLiteral("/p/theme.rcc"), Qt::red, Qt::red, Qt::red,
            Qt::red));
    QVERIFY(theme
        != Theme(QStringLiteral("A"), QStringLiteral("/q/theme.rcc"), Qt::red, Qt::red, Qt::red,
            Qt::red));
    QVERIFY(Theme() == Theme());
}

void TestThemes::travelsInAVariant()
{
    const Theme theme(QStringLiteral("A"), QStringLiteral("/p/theme.rcc"), Qt::red, Qt::green,
        Qt::blue, Qt::black);
    // Looks the type up by name before fromValue is called, so the name has to be registered by
    // then.
    QVERIFY(QMetaType::type("Theme") != QMetaType::UnknownType);
    const Theme back = QVariant::fromValue(theme).value<Theme>();
    QCOMPARE(back.title(), theme.title());
    QCOMPARE(back.resourcePath(), theme.resourcePath());
    // Equality ignores the colours, so one is compared by itself.
    QCOMPARE(back.iconSecondaryColor(), QColor(Qt::green));
}

// QColor works without a GUI application, so a core application is enough here.
QTEST_GUILESS_MAIN(TestThemes)
#include "tst_themes.moc"
