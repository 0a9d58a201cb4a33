/*
 * Checks how a SettingsAttribute takes its value from settings, writes it back and reports a
 * change. bind() remembers the key and group and loads at once; persist() writes under what was
 * remembered, so a test binds before it persists. init() gives each test its own path in a new
 * temporary folder, and some tests use a Settings object that names no file. Spies on events()
 * tell a changed value from one that was merely read again.
 */
#include "settings/settings.h"
#include "settings/settingsattribute.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// The fixed int type lets the enumeration hold numbers without an enumerator, such as the 7 that a
// load is expected to keep.
enum class Kind : int { First = 0, Second = 1 };

// Writes an INI file by hand.
void writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file is closed when it goes out of scope, so the text is on disk before a caller opens
    // it as Settings.
    file.write(text);
}

class Nested : public SettingsAttributeStorage
{
public:
    using SettingsAttributeStorage::SettingsAttributeStorage;
    SettingsAttribute<int> inner { this, 3 };
};

class Owner : public SettingsAttributeStorage
{
public:
    // Passing this registers the attribute with the storage, which is how save() can find it.
    SettingsAttribute<int> first { this, 1 };
    // Sits between two SettingsAttributes: save() must pass over it and still reach last.
    BaseAttribute<int> plain { this, 2 };
    // A storage inside a storage. Its inner value must not be written when the Owner is saved.
    Nested nested { this };
    SettingsAttribute<QString> last { this, QStringLiteral("x") };
};

} // namespace

class TestSettingsAttribute : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void loadConvertsTheStoredText_data();
    void loadConvertsTheStoredText();
    void missingKeyKeepsTheValue();
    void valuesRoundTripThroughAFile_data();
    void valuesRoundTripThroughAFile();
    void mapLoadMerges();
    void emptyMapWritesNothing();
    void assignCarriesThePersistKey();
    void resetOfNanEmitsNothing();
    void storageSavesOnlyItsOwnSettingsAttributes();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void TestSettingsAttribute::init()
{
    // init() runs before each data row too, so no file carries over. The assignment deletes the
    // previous folder with its contents.
    m_dir = std::make_unique<QTemporaryDir>();
    m_path = m_dir->filePath(QStringLiteral("s.ini"));
}

void TestSettingsAttribute::loadConvertsTheStoredText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("type");
    // The attribute's value before bind(); changes, further down, is the number of signals that
    // bind() may cause.
    QTest::addColumn<QVariant>("initial");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<int>("changes");

    QTest::newRow("int") << QByteArray("12") << "int" << QVariant(5) << QVariant(12) << 1;
    // Unreadable text does not count as a missing key: it converts to 0, and that replaces 5.
    QTest::newRow("int not a number gives 0")
        << QByteArray("abc") << "int" << QVariant(5) << QVariant(0) << 1;
    // The same conversion yields 0, but the attribute already holds 0, so there is no signal.
    QTest::newRow("int not a number at 0: no change")
        << QByteArray("abc") << "int" << QVariant(0) << QVariant(0) << 0;
    QTest::newRow("enumeration out of range kept")
        << QByteArray("7") << "enum" << QVariant(0) << QVariant(7) << 1;
    QTest::newRow("enumeration not a number gives 0")
        << QByteArray("x") << "enum" << QVariant(1) << QVariant(0) << 1;
    QTest::newRow("bool true") << QByteArray("true") << "bool" << QVariant(false) << QVariant(true)
                               << 1;
    QTest::newRow("bool 1") << QByteArray("1") << "bool" << QVariant(false) << QVariant(true) << 1;
    QTest::newRow("bool false unchanged")
        << QByteArray("false") << "bool" << QVariant(false) << QVariant(false) << 0;
    QTest::newRow("double not a number gives 0")
        << QByteArray("abc") << "double" << QVariant(2.5) << QVariant(0.0) << 1;
    // Doubles are compared with a tolerance that lies between 5e-8 and 1e-6. QCOMPARE is far
    // stricter, so it would notice if 1.00000005 had been taken.
    QTest::newRow("double 5e-8 off is not taken")
        << QByteArray("1.00000005") << "double" << QVariant(1.0) << QVariant(1.0) << 0;
    QTest::newRow("double 1e-6 off is taken")
        << QByteArray("1.000001") << "double" << QVariant(1.0) << QVariant(1.000001) << 1;
}

void TestSettingsAttribute::loadConvertsTheStoredText()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, type);
    QFETCH(QVariant, initial);
    QFETCH(QVariant, expected);
    QFETCH(int, changes);

    // QSettings keeps keys without a group under [General] in an INI file, so the attribute binds
    // to plain "value".
    writeFile(m_path, "[General]\nvalue=" + text + "\n");
    Settings file(m_path);
    const QString key = QStringLiteral("value");
    // The attribute's type is a template argument and cannot come from a data row, so the type
    // column selects a branch.
    if (type == QLatin1String("int")) {
        SettingsAttribute<int> attribute(nullptr, initial.toInt());
        // Created before bind(), because bind() loads at once and the signal would be missed.
        QSignalSpy spy(attribute.events(), &AttrEvents::changed);
        attribute.bind(&file, key);
        QCOMPARE(attribute.value(), expected.toInt());
        QCOMPARE(spy.count(), changes);
    } else if (type == QLatin1String("enum")) {
        SettingsAttribute<Kind> attribute(nullptr, Kind(initial.toInt()));
        QSignalSpy spy(attribute.events(), &AttrEvents::changed);
        attribute.bind(&file, key);
        QCOMPARE(int(attribute.value()), expected.toInt());
        QCOMPARE(spy.count(), changes);
    } else if (type == QLatin1String("bool")) {
        SettingsAttribute<bool> attribute(nullptr, initial.toBool());
        QSignalSpy spy(attribute.events(), &AttrEvents::changed);
        attribute.bind(&file, key);
        QCOMPARE(attribute.value(), expected.toBool());
        QCOMPARE(spy.count(), changes);
    } else {
        SettingsAttribute<double> attribute(nullptr, initial.toDouble());
        QSignalSpy spy(attribute.events(), &AttrEvents::changed);
        attribute.bind(&file, key);
        QCOMPARE(attribute.value(), expected.toDouble());
        QCOMPARE(spy.count(), changes);
    }
}

void TestSettingsAttribute::missingKeyKeepsTheValue()
{
    writeFile(m_path, "[General]\nother=1\n");
    Settings file(m_path);
    SettingsAttribute<int> attribute(nullptr, 5);
    // 9 differs from the initial 5, so falling back to that initial value on a missing key would
    // be noticed.
    attribute.setValue(9);
    QSignalSpy spy(attribute.events(), &AttrEvents::changed);
    attribute.bind(&file, QStringLiteral("value"));
    QCOMPARE(attribute.value(), 9);
    QCOMPARE(spy.count(), 0);
    // The key is remembered although nothing was loaded, so a later persist() knows where to
    // write.
    QCOMPARE(attribute.persistKey(), QStringLiteral("value"));
}

void TestSettingsAttribute::valuesRoundTripThroughAFile_data()
{
    QTest::addColumn<QVariant>("value");
    // In an INI file a semicolon starts a comment, an equals sign ends the key and a comma
    // separates list entries, so such text survives only if it is quoted.
    QTest::newRow("text with ; = ,") << QVariant(QStringLiteral("G21G90;G53G0Z0=a, b"));
    QTest::newRow("text with quotes and UTF-8") << QVariant(QStringLiteral("\"Fräse\" \\ Ø6 #1"));
    // QSettings writes a list of one entry like a plain string, so the attribute has to turn it
    // back into a list.
    QTest::newRow("one-entry list") << QVariant(QStringList { QStringLiteral("only") });
    QTest::newRow("list with commas")
        << QVariant(QStringList { QStringLiteral("a,b"), QString(), QStringLiteral("c;d") });
    // The length of 14 is given because the data begins with a zero byte, where a constructor
    // without a length would stop.
    QTest::newRow("bytes with zeros") << QVariant(QByteArray("\x00\x01geometry\x00\xff\n=", 14));
}

void TestSettingsAttribute::valuesRoundTripThroughAFile()
{
    QFETCH(QVariant, value);
    const QString key = QStringLiteral("value");
    // Binding to settings without the key loads nothing but gives the attribute the key that
    // persist() needs.
    Settings empty { QString() };

    if (value.userType() == QMetaType::QString) {
        SettingsAttribute<QString> written;
        written.bind(&empty, key);
        written.setValue(value.toString());
        {
            // The inner block ends the life of this Settings object, so the value is written out
            // before the file is opened again.
            Settings file(m_path);
            written.persist(&file);
        }
        // A second attribute, so that the value can only have come from the file.
        SettingsAttribute<QString> read;
        Settings file(m_path);
        read.bind(&file, key);
        QCOMPARE(read.value(), value.toString());
    } else if (value.userType() == QMetaType::QStringList) {
        SettingsAttribute<QStringList> written;
        written.bind(&empty, key);
        written.setValue(value.toStringList());
        {
            Settings file(m_path);
            written.persist(&file);
        }
        SettingsAttribute<QStringList> read;
        Settings file(m_path);
        read.bind(&file, key);
        QCOMPARE(read.value(), value.toStringList());
    } else {
        SettingsAttribute<QByteArray> written;
        written.bind(&empty, key);
        written.setValue(value.toByteArray());
        {
            Settings file(m_path);
            written.persist(&file);
        }
        SettingsAttribute<QByteArray> read;
        Settings file(m_path);
        read.bind(&file, key);
        QCOMPARE(read.value(), value.toByteArray());
    }
}

void TestSettingsAttribute::mapLoadMerges()
{
    using Map = QMap<QString, QString>;
    writeFile(m_path, "[Colors]\nb=stored b\nc=stored c\n");
    // a exists only here, b in both places and c only in the file. The merge keeps a, takes b from
    // the file and adds c.
    SettingsAttribute<Map> map(nullptr, Map { { "a", "default a" }, { "b", "default b" } });
    QSignalSpy spy(map.events(), &AttrEvents::changed);
    {
        Settings file(m_path);
        map.bind(&file, QStringLiteral("Colors"));
        // A group the file lacks adds nothing.
        SettingsAttribute<Map> missing(nullptr, Map { { "a", "x" } });
        QSignalSpy missingSpy(missing.events(), &AttrEvents::changed);
        missing.bind(&file, QStringLiteral("Missing"));
        QCOMPARE(missing.value(), Map({ { "a", "x" } }));
        QCOMPARE(missingSpy.count(), 0);
    }
    QCOMPARE(map.value(), Map({ { "a", "default a" }, { "b", "stored b" }, { "c", "stored c" } }));
    // Two entries changed, yet the load counts as one change.
    QCOMPARE(spy.count(), 1);

    // The same merge in memory: keys are read relative to the group there too.
    Settings memory { QString() };
    map.persist(&memory);
    SettingsAttribute<Map> copy;
    // copy starts out empty, so a, b and c must all come from what persist() wrote.
    copy.bind(&memory, QStringLiteral("Colors"));
    QCOMPARE(copy.value(), map.value());
}

void TestSettingsAttribute::emptyMapWritesNothing()
{
    SettingsAttribute<QMap<QString, QByteArray>> map;
    {
        Settings file(m_path);
        // Nothing is there to load; the call supplies the group name for persist().
        map.bind(&file, QStringLiteral("WindowGeometry"));
        map.persist(&file);
    }
    // Plain QSettings looks at the file itself, where neither a key nor an empty group may be left
    // behind.
    QSettings written(m_path, QSettings::IniFormat);
    QCOMPARE(written.allKeys(), QStringList());
    QCOMPARE(written.childGroups(), QStringList());
}

void TestSettingsAttribute::assignCarriesThePersistKey()
{
    Settings memory { QString() };
    // The group open during bind() becomes part of the attribute's place, and assign() must hand
    // it on with the key.
    memory.beginGroup(QStringLiteral("Syslog"));
    SettingsAttribute<int> source(nullptr, 4);
    source.bind(&memory, QStringLiteral("syslogSeverity"));

    SettingsAttribute<int> equal(nullptr, 4);
    QSignalSpy equalSpy(equal.events(), &AttrEvents::changed);
    // The values are equal, so assign() returns false and stays silent, yet it still takes over
    // key and group.
    QVERIFY(!equal.assign(source));
    QCOMPARE(equalSpy.count(), 0);
    QCOMPARE(equal.persistKey(), QStringLiteral("syslogSeverity"));
    QCOMPARE(equal.groupNames(), QStringList { "Syslog" });

    SettingsAttribute<int> different(nullptr, 1);
    QSignalSpy differentSpy(different.events(), &AttrEvents::changed);
    QVERIFY(different.assign(source));
    QCOMPARE(different.value(), 4);
    QCOMPARE(differentSpy.count(), 1);
}

void TestSettingsAttribute::resetOfNanEmitsNothing()
{
    // NaN is unequal to itself, so a plain comparison would report a change at each reset.
    SettingsAttribute<double> attribute(nullptr, std::numeric_limits<double>::quiet_NaN());
    QSignalSpy spy(attribute.events(), &AttrEvents::changed);
    attribute.reset();
    QCOMPARE(spy.count(), 0);
}

void TestSettingsAttribute::storageSavesOnlyItsOwnSettingsAttributes()
{
    Owner owner;
    Settings memory { QString() };
    owner.first.bind(&memory, QStringLiteral("first"));
    // inner has a key as well, so its absence from the saved map is not for lack of one.
    owner.nested.inner.bind(&memory, QStringLiteral("inner"));
    owner.last.bind(&memory, QStringLiteral("last"));

    // Starts out empty, so the map below holds just what save() wrote.
    Settings target { QString() };
    owner.save(&target);
    QCOMPARE(
        target.toVariantMap(), QVariantMap({ { "first", 1 }, { "last", QStringLiteral("x") } }));
}

QTEST_GUILESS_MAIN(TestSettingsAttribute)
#include "tst_settingsattribute.moc"
