/*
 * Tests the hot key file, hotkeys.ini in the application directory, which a temporary directory
 * replaces for each run. Entries are grouped keys whose text is an on/off flag, a bar and a key
 * sequence. The tests put text into the file, load it into an Actions object and look at single
 * holders, or save and read the text back. Actions must be initialised before loading, since
 * init() sets up the holders and their default keys.
 */
#include "input/hotkey/actions.h"
#include "input/hotkey/actionsgroup.h"
#include "input/hotkey/serializableholder.h"
#include "settings/database/hotkeysettings.h"
#include "support/messagelog.h"
#include "support/tempapplicationdirectory.h"

#include <QtTest>

using hotkey::HotKeys;

class TestHotKeySettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void valueText_data();
    void valueText();
    void saveWritesEveryEntryAndNothingElse();
    void savedKeysReadBack();
    void unreadableKeysAreDropped_data();
    void unreadableKeysAreDropped();
    void unquotedListIsIgnored();

private:
    void writeFile(const QString &key, const QString &value);

    std::unique_ptr<support::TemporaryApplicationDirectory> m_dir;
};

void TestHotKeySettings::init()
{
    m_dir = std::make_unique<support::TemporaryApplicationDirectory>();
    QVERIFY(m_dir->isValid());
}

void TestHotKeySettings::cleanup() { m_dir.reset(); }

// The local QSettings writes the file when it is destroyed, so the text is on disk on return. It
// also puts quotes around a value with a comma, which keeps two keys one text.
void TestHotKeySettings::writeFile(const QString &key, const QString &value)
{
    QSettings file(m_dir->filePath(QStringLiteral("hotkeys.ini")), QSettings::IniFormat);
    file.setValue(key, value);
}

void TestHotKeySettings::valueText_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<bool>("active");
    QTest::newRow("switched off") << QStringLiteral("active_0 | F2") << QKeySequence(Qt::Key_F2)
                                  << false;
    QTest::newRow("keys alone are on") << QStringLiteral("F2") << QKeySequence(Qt::Key_F2) << true;
    // Just active_0 switches an entry off; another flag, or none, leaves it on.
    QTest::newRow("other flag is on")
        << QStringLiteral("active_x | F2") << QKeySequence(Qt::Key_F2) << true;
    // The separator is the bar with its blanks. Without them no key can be read, and the default
    // is replaced by an empty sequence rather than kept.
    QTest::newRow("without blanks the keys are lost")
        << QStringLiteral("active_1|F2") << QKeySequence() << true;
    // A comma separates the steps of one sequence, pressed one after the other; it does not give
    // two alternatives.
    QTest::newRow("two keys") << QStringLiteral("active_1 | ScrollLock, F3")
                              << QKeySequence(Qt::Key_ScrollLock, Qt::Key_F3) << true;
    QTest::newRow("empty keeps the defaults") << QString() << QKeySequence(Qt::Key_F1) << true;
}

void TestHotKeySettings::valueText()
{
    QFETCH(QString, value);
    QFETCH(QKeySequence, keys);
    QFETCH(bool, active);
    writeFile(QStringLiteral("COMMON/CONSOLE"), value);
    hotkey::Actions actions;
    actions.init(nullptr);
    hotkey::SerializableHolder *console = actions.holder(HotKeys::CONSOLE);
    // F1 is set before loading so that a kept default can be told from keys that were read or
    // cleared.
    console->setKeySequence(QKeySequence(Qt::Key_F1));
    HotKeySettings().load(actions);
    QCOMPARE(console->keySequence(), keys);
    QCOMPARE(console->isActive(), active);
}

void TestHotKeySettings::saveWritesEveryEntryAndNothingElse()
{
    // Neither entry belongs to an action, one in a known group and one in a foreign group. Saving
    // has to remove both.
    writeFile(QStringLiteral("COMMON/GONE"), QStringLiteral("F7"));
    writeFile(QStringLiteral("OTHER/KEY"), QStringLiteral("F8"));
    hotkey::Actions actions;
    actions.init(nullptr);
    HotKeySettings().save(actions);
    QSettings file(m_dir->filePath(QStringLiteral("hotkeys.ini")), QSettings::IniFormat);
    QCOMPARE(file.childGroups(),
        (QStringList { QStringLiteral("COMMON"), QStringLiteral("GCODE"), QStringLiteral("JOGGING"),
            QStringLiteral("SPINDLE") }));
    QCOMPARE(file.allKeys().size(), 39);
    QVERIFY(!file.contains(QStringLiteral("COMMON/GONE")));
    // An entry without keys is still written, with its flag and separator, so the text ends in a
    // blank.
    QCOMPARE(file.value(QStringLiteral("JOGGING/JOG_MOD_1MM")).toString(),
        QStringLiteral("active_1 | "));
}

void TestHotKeySettings::savedKeysReadBack()
{
    hotkey::Actions actions;
    actions.init(nullptr);
    hotkey::SerializableHolder *holder = actions.holder(HotKeys::HOTKEYS_ON_OFF);
    holder->setKeySequence(QKeySequence(Qt::Key_ScrollLock, Qt::Key_F3));
    actions.holder(HotKeys::GCODE_ABORT)->setActive(false);
    HotKeySettings().save(actions);
    QSettings file(m_dir->filePath(QStringLiteral("hotkeys.ini")), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("COMMON/HOTKEYS_ON_OFF")).toString(),
        QStringLiteral("active_1 | ScrollLock, F3"));

    // A second object starts from the defaults, so the values compared below can have come just
    // from the file.
    hotkey::Actions loaded;

    loaded.init(nullptr);
    HotKeySettings().load(loaded);
    QCOMPARE(loaded.holder(HotKeys::HOTKEYS_ON_OFF)->keySequence(), holder->keySequence());
    QCOMPARE(loaded.holder(HotKeys::GCODE_ABORT)->isActive(), false);
}

// Each bad value has one unreadable key and gives one warning; the readable keys keep their order
// and move up. So "Foo, F3, F4" becomes "F3, F4", and the flag survives.
void TestHotKeySettings::unreadableKeysAreDropped_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<int>("warnings");
    QTest::newRow("one of two") << "active_1 | ScrollLock, Foo"
                                << "active_1 | ScrollLock" << 1;
    QTest::newRow("the first of three") << "active_0 | Foo, F3, F4"
                                        << "active_0 | F3, F4" << 1;
    QTest::newRow("the only one") << "active_1 | Foo"
                                  << "active_1 | " << 1;
    QTest::newRow("all readable") << "active_1 | ScrollLock, Ctrl+F3"
                                  << "active_1 | ScrollLock, Ctrl+F3" << 0;
}

void TestHotKeySettings::unreadableKeysAreDropped()
{
    QFETCH(QString, value);
    QFETCH(QString, saved);
    QFETCH(int, warnings);
    writeFile(QStringLiteral("COMMON/CONSOLE"), value);
    support::MessageLog log;
    hotkey::Actions actions;
    actions.init(nullptr);
    // Loading drops the bad keys in memory; the save that follows carries the result into the
    // file.
    HotKeySettings().load(actions);
    QCOMPARE(log.warnings().size(), warnings);
    HotKeySettings().save(actions);
    const QString key = QStringLiteral("COMMON/CONSOLE");
    QCOMPARE(
        QSettings(m_dir->filePath(QStringLiteral("hotkeys.ini")), QSettings::IniFormat).value(key),
        QVariant(saved));

    // What was saved reads back the same, without a word.
    log.clear();
    hotkey::Actions reloaded;
    reloaded.init(nullptr);
    HotKeySettings().load(reloaded);
    QCOMPARE(reloaded.holder(HotKeys::CONSOLE)->keySequence(),
        actions.holder(HotKeys::CONSOLE)->keySequence());
    QCOMPARE(log.warnings(), QStringList());
}

// Written by hand without quotes, two keys read back as a list, not a text:
// the entry keeps its defaults.
void TestHotKeySettings::unquotedListIsIgnored()
{
    // The file is written as raw bytes because QSettings would add the quotes whose absence is
    // tested here.
    QFile file(m_dir->filePath(QStringLiteral("hotkeys.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[COMMON]\nCONSOLE=active_1 | F5, F6\n");
    file.close();
    hotkey::Actions actions;
    actions.init(nullptr);
    HotKeySettings().load(actions);
    // F2 is the default that init() gave this entry. Neither F5 nor F6 may appear.
    QCOMPARE(actions.holder(HotKeys::CONSOLE)->keySequence(), QKeySequence(Qt::Key_F2));
    QVERIFY(actions.holder(HotKeys::CONSOLE)->isActive());
}

QTEST_MAIN(TestHotKeySettings)
#include "tst_hotkeysettings.moc"
