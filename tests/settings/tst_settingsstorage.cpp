/*
 * Exercises settings storage at three levels: the in-memory storage on its own, the Settings
 * wrapper around a storage, and attributes that bind to a key and later write themselves out.
 * Groups tie these together, since the open groups form the path in front of a key. An attribute
 * has to be bound before it is persisted, because binding is what gives it its key and groups. A
 * Settings object made with an empty name works in memory, which spares most tests a file.
 */
#include "settings/ramsettingsstorage.h"
#include "settings/settings.h"
#include "settings/settingsattribute.h"
#include "support/messagelog.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestSettingsStorage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void memoryGroupsNestAndUnwind();
    void memoryClearKeepsTheOpenGroups();
    void memoryKeysAreRelativeToTheOpenGroup();
    void wrapperContainsAsksValue();
    void emptyNameKeepsEverythingInMemory();
    void persistReopensTheBoundGroups_data();
    void persistReopensTheBoundGroups();
    void unboundAttributeWarns();
};

// Opening a group with an empty name adds no level, so g, "" and h give "g/h" and two endGroup()
// calls lead back to the top. One call too many at the top changes nothing.
void TestSettingsStorage::memoryGroupsNestAndUnwind()
{
    RamSettingsStorage storage;
    storage.beginGroup(QStringLiteral("g"));
    storage.beginGroup(QString());
    storage.beginGroup(QStringLiteral("h"));
    storage.setValue(QStringLiteral("a"), 1);
    QCOMPARE(storage.group(), QStringLiteral("g/h"));
    QVERIFY(storage.contains(QStringLiteral("a")));
    QCOMPARE(storage.value(QStringLiteral("a"), {}), QVariant(1));
    storage.endGroup();
    storage.endGroup();
    QCOMPARE(storage.group(), QString());
    storage.endGroup();
    QCOMPARE(storage.group(), QString());
    // From the top level the same value is reached by its full path.
    QCOMPARE(storage.value(QStringLiteral("g/h/a"), {}), QVariant(1));

    // "x/y" in one call is one level.
    storage.beginGroup(QStringLiteral("g"));
    storage.beginGroup(QStringLiteral("x/y"));
    QCOMPARE(storage.group(), QStringLiteral("g/x/y"));
    storage.endGroup();
    QCOMPARE(storage.group(), QStringLiteral("g"));
}

// Clearing inside a group empties the whole storage, including "top" outside that group, yet the
// position stays at g, so the caller's endGroup() still matches.
void TestSettingsStorage::memoryClearKeepsTheOpenGroups()
{
    RamSettingsStorage storage;
    storage.setValue(QStringLiteral("top"), 1);
    storage.beginGroup(QStringLiteral("g"));
    storage.setValue(QStringLiteral("a"), 2);
    storage.clear();
    QCOMPARE(storage.group(), QStringLiteral("g"));
    QVERIFY(!storage.contains(QStringLiteral("a")));
    storage.endGroup();
    QCOMPARE(storage.allKeys(), QStringList());
}

// allKeys() lists keys from the open group downwards, without the group's own prefix. The slash
// counts as part of that prefix: with g open, "gg/z" is left out. Sorting is case-sensitive, which
// puts "B" before "a".
void TestSettingsStorage::memoryKeysAreRelativeToTheOpenGroup()
{
    RamSettingsStorage storage;
    storage.setValue(QStringLiteral("a"), 1);
    storage.setValue(QStringLiteral("B"), 2);
    storage.setValue(QStringLiteral("g/x"), 3);
    storage.setValue(QStringLiteral("g/h/y"), 4);
    storage.setValue(QStringLiteral("gg/z"), 5);
    QCOMPARE(storage.allKeys(), QStringList({ "B", "a", "g/h/y", "g/x", "gg/z" }));
    storage.beginGroup(QStringLiteral("g"));
    QCOMPARE(storage.allKeys(), QStringList({ "h/y", "x" }));
}

// A key counts as present when its value is a valid QVariant. One stored as an invalid QVariant is
// reported as missing, while 0 is present, so validity decides and not truth.
void TestSettingsStorage::wrapperContainsAsksValue()
{
    // The braces are needed: with parentheses, C++ would read this line as the declaration of a
    // function.
    Settings settings { QString() };
    settings.setValue(QStringLiteral("invalid"), QVariant());
    settings.setValue(QStringLiteral("valid"), 0);
    QVERIFY(!settings.contains(QStringLiteral("invalid")));
    QVERIFY(settings.contains(QStringLiteral("valid")));
    QVERIFY(!settings.contains(QStringLiteral("missing")));
}

void TestSettingsStorage::emptyNameKeepsEverythingInMemory()
{
    Settings empty { QString() };
    QCOMPARE(empty.fileName(), QString());
    QCOMPARE(empty.toVariantMap(), QVariantMap());

    Settings settings { QString() };
    settings.setValue(QStringLiteral("a"), 1);
    settings.beginGroup(QStringLiteral("g"));
    settings.setValue(QStringLiteral("b"), QStringLiteral("text"));
    settings.endGroup();
    // The map is flat, with the group path written into the key.
    const QVariantMap expected { { "a", 1 }, { "g/b", QStringLiteral("text") } };
    QCOMPARE(settings.toVariantMap(), expected);
}

// Binding outside any group records one empty name rather than an empty list, and the key is then
// written without a prefix.
void TestSettingsStorage::persistReopensTheBoundGroups_data()
{
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QStringList>("expectedGroupNames");
    QTest::addColumn<QString>("expectedFullKey");
    QTest::newRow("top level") << QStringList() << QStringList { "" } << "key";
    QTest::newRow("Syslog") << QStringList { "Syslog" } << QStringList { "Syslog" } << "Syslog/key";
    QTest::newRow("two levels") << QStringList { "g", "h" } << QStringList { "g", "h" }
                                << "g/h/key";
}

// Binding records the open groups; persisting on a new storage at the top
// level writes there and leaves the storage at the top level, in a file as in
// memory.
void TestSettingsStorage::persistReopensTheBoundGroups()
{
    QFETCH(QStringList, groups);
    QFETCH(QStringList, expectedGroupNames);
    QFETCH(QString, expectedFullKey);

    // The 5 is the value that both storages must contain at the end.
    SettingsAttribute<int> attribute(nullptr, 5);
    {
        // The source is gone before anything is persisted, so the attribute has to keep the group
        // names itself and cannot ask the source later.
        Settings source { QString() };
        for (const QString &group : groups)
            source.beginGroup(group);
        attribute.bind(&source, QStringLiteral("key"));
    }
    QCOMPARE(attribute.groupNames(), expectedGroupNames);

    Settings memory { QString() };
    attribute.persist(&memory);
    QCOMPARE(memory.group(), QString());
    QCOMPARE(memory.toVariantMap(), QVariantMap({ { expectedFullKey, 5 } }));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.ini"));
    {
        // The block ends the writer's life before the file is read again below.
        Settings file(path);
        attribute.persist(&file);
        QCOMPARE(file.group(), QString());
    }
    // Plain QSettings reads the file back, so the stored layout is checked independently of the
    // wrapper.
    QSettings written(path, QSettings::IniFormat);
    QCOMPARE(written.allKeys(), QStringList { expectedFullKey });
    QCOMPARE(written.value(expectedFullKey).toInt(), 5);
}

// Without bind() there is no key. Asking for the key and saving are both tried, and together they
// give two equal warnings; neither call stops the program.
void TestSettingsStorage::unboundAttributeWarns()
{
    SettingsAttribute<int> attribute(nullptr, 1);
    support::MessageLog log;
    QCOMPARE(attribute.persistKey(), QString());
    Settings memory { QString() };
    attribute.save(&memory);
    QCOMPARE(log.warnings(),
        QStringList({ "SavedAttribute empty persist key!", "SavedAttribute empty persist key!" }));
}

QTEST_GUILESS_MAIN(TestSettingsStorage)
#include "tst_settingsstorage.moc"
