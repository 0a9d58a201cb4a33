/*
 * Checks how a task list is written to and read from an INI file: defaults for missing keys,
 * conversion of odd values, group names, replacement of an older file, numbers that are not
 * finite, and saving that fails or is cancelled. Each test works in a temporary directory made
 * just before it. The loading tests write the file text by hand, set its path on a list and call
 * load; the saving tests fill a list, save it and look at the file or load it into a second list.
 * The path travels in the list's file name, so it has to be set before load or saveToFile.
 */
#include "settings/database/tasklistsettings.h"
#include "support/messagelog.h"
#include "support/tempapplicationdirectory.h"
#include "tasks/programtask.h"
#include "tasks/programtasklist.h"

#include <QtTest>

class TestTaskListSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init and cleanup around each test and each data row, so a row starts with a
    // directory of its own.
    void init();
    void cleanup();

    void missingKeysLoadTheirDefaults();
    void presentValuesConvert_data();
    void presentValuesConvert();
    void groupNamesArePadded_data();
    void groupNamesArePadded();
    void saveReplacesAnEarlierLongerList();
    void saveThenLoadGivesTheSameList();
    void numbersThatAreNotFiniteAreRefused_data();
    void numbersThatAreNotFiniteAreRefused();
    void unwritableFileIsAFailure();
    void saveAsSuggestsTheNextNumber();

private:
    QString writeFile(const QString &text);

    std::unique_ptr<support::TemporaryApplicationDirectory> m_dir;
};

void TestTaskListSettings::init()
{
    m_dir = std::make_unique<support::TemporaryApplicationDirectory>();
    QVERIFY(m_dir->isValid());
}

void TestTaskListSettings::cleanup() { m_dir.reset(); }

// Writes the text as list.ini in the test's directory and returns its path, or a null string if
// the file cannot be opened. The file is closed when the function returns, so its content is there
// before load reads it. A second call in the same test would replace the first text.
QString TestTaskListSettings::writeFile(const QString &text)
{
    const QString path = m_dir->filePath(QStringLiteral("list.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(text.toUtf8());
    return path;
}

// A missing key does not always give the value of a new task. The tool number stays 1 and the XY
// feed rate 1000, but safeZ loads as 0 where a new task has 20, and tanBladeFeedRate as 0 where a
// new task has -1.
void TestTaskListSettings::missingKeysLoadTheirDefaults()
{
    ProgramTaskList list;
    list.setFileName(writeFile(QStringLiteral("[task0000]\ngcodeFile=/a.nc\n")));
    QVERIFY(TaskListSettings().load(&list));
    QCOMPARE(list.count(), 1);
    const TaskAttributes &task = (*list.task(0));
    QCOMPARE(task.gcodeFile(), QStringLiteral("/a.nc"));
    QCOMPARE(task.toolNumber(), 1);
    QCOMPARE(task.mode(), controller::Tool::Milling);
    QCOMPARE(task.pauseBeforeTaskStart(), true);
    QCOMPARE(task.moveToToolChangePosition(), true);
    QCOMPARE(task.XYFeedRate(), 1000);
    // These eight numbers share the fallback 0, whatever a new task holds.
    for (const double blade : { task.tanBladeFeedRate(), task.tanBladeTurnRate(),
             task.tanBladeActivationAngle(), task.workpieceSurfaceZCoord(), task.cutDepth(),
             task.divingRate(), task.safeZ(), task.arcTollerance() })
        QCOMPARE(blade, 0.0);
    QCOMPARE(list.repeatTaskListMode(), 0);
    QCOMPARE(list.repeatCount(), 1);
    QCOMPARE(list.gridSizeX(), 1);
    QCOMPARE(list.gridSizeY(), 1);
    QCOMPARE(list.cellSizeX(), 100.0);
    QCOMPARE(list.cellSizeY(), 100.0);
    QCOMPARE(list.gridOriginXMpos(), 0.0);
    // A grid of 1 by 1 has one cell, so the order holds the single index 0.
    QCOMPARE(list.gridOrder(), QList<int> { 0 });
}

// A row gives lines for the list and for its one task, then the expected results. Modes -1 and 9
// both load as 5, while 4 is kept and a missing mode gives 0. Empty parts are treated in two ways:
// the executors 1,,3 become 1 and 3, but the grid order 2,,1 reads the gap as 0 and becomes 2, 0,
// 1, so the later entries keep their positions.
void TestTaskListSettings::presentValuesConvert_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("task");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<int>>("executors");
    QTest::addColumn<QList<int>>("order");
    QTest::addColumn<int>("repeatCount");
    QTest::newRow("mode below range")
        << QString() << QStringLiteral("mode=-1") << 5 << QList<int>() << QList<int> { 0 } << 1;
    QTest::newRow("mode above range")
        << QString() << QStringLiteral("mode=9") << 5 << QList<int>() << QList<int> { 0 } << 1;
    // Three columns in one row make three cells, one for each part of the order.
    QTest::newRow("empty parts") << QStringLiteral(
        "strategy=1\ngridSizeX=3\ngcodeProgramCloneGridOrder=2,,1")
                                 << QStringLiteral("selectedExecutors=1,,3") << 0
                                 << QList<int> { 1, 3 } << QList<int> { 2, 0, 1 } << 1;
    QTest::newRow("empty order") << QStringLiteral("gcodeProgramCloneGridOrder=")
                                 << QStringLiteral("mode=4") << 4 << QList<int>()
                                 << QList<int> { 0 } << 1;
    // A key that is present but holds no number reads as 0. The default 1 applies only when
    // repeatCount is missing.
    QTest::newRow("no number reads 0, not the default")
        << QStringLiteral("repeatCount=many") << QStringLiteral("tanBlade=true") << 0
        << QList<int>() << QList<int> { 0 } << 0;
}

void TestTaskListSettings::presentValuesConvert()
{
    QFETCH(QString, header);
    QFETCH(QString, task);
    QFETCH(int, mode);
    QFETCH(QList<int>, executors);
    QFETCH(QList<int>, order);
    QFETCH(int, repeatCount);
    ProgramTaskList list;
    // QSettings treats the keys of the [General] section as keys without a group, which is where
    // the list's own values belong. An empty header or task text just leaves a blank line.
    list.setFileName(writeFile(
        QStringLiteral("[General]\n%1\n[task0000]\ngcodeFile=a.nc\n%2\n").arg(header, task)));
    QVERIFY(TaskListSettings().load(&list));
    QCOMPARE(list.count(), 1);
    QCOMPARE(int((*list.task(0)).mode()), mode);
    QCOMPARE((*list.task(0)).selectedExecutors(), executors);
    // Holds for the last row too, where the file says tanBlade=true: the word does not switch the
    // flag on.
    QCOMPARE((*list.task(0)).tanBlade(), false);
    QCOMPARE(list.gridOrder(), order);
    QCOMPARE(list.repeatCount(), repeatCount);
}

// The index is padded to at least four digits and never cut: 9 gives 0009, while 10000 keeps its
// five digits. Up to 9999 the text order of the names is therefore the order of the rows.
void TestTaskListSettings::groupNamesArePadded_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << QStringLiteral("0000");
    QTest::newRow("9") << 9 << QStringLiteral("0009");
    QTest::newRow("10") << 10 << QStringLiteral("0010");
    QTest::newRow("999") << 999 << QStringLiteral("0999");
    QTest::newRow("1000") << 1000 << QStringLiteral("1000");
    QTest::newRow("10000") << 10000 << QStringLiteral("10000");
}

void TestTaskListSettings::groupNamesArePadded()
{
    QFETCH(int, row);
    QFETCH(QString, text);
    QCOMPARE(TaskListSettings::paddedIndex(row), text);
}

// Saves five tasks and then three under the same path. If the old content stayed, task0003 and
// task0004 would survive from the first pass beside the three new groups.
void TestTaskListSettings::saveReplacesAnEarlierLongerList()
{
    const QString path = m_dir->filePath(QStringLiteral("list.ini"));
    for (const int count : { 5, 3 }) {
        ProgramTaskList list;
        list.setFileName(path);
        for (int i = 0; i < count; ++i)
            list.createTask(QStringLiteral("/p%1.nc").arg(i));
        QVERIFY(TaskListSettings().saveToFile(&list));
    }
    // Reads the file directly, so the check does not depend on load.
    QSettings file(path, QSettings::IniFormat);
    QCOMPARE(file.childGroups(),
        (QStringList {
            QStringLiteral("task0000"), QStringLiteral("task0001"), QStringLiteral("task0002") }));
}

// Twelve tasks take the index past 9, where names without padding would sort 10 before 2. The tool
// number equals the row, so a task read back in the wrong place shows.
void TestTaskListSettings::saveThenLoadGivesTheSameList()
{
    ProgramTaskList list;
    list.setFileName(m_dir->filePath(QStringLiteral("round.ini")));
    list.setIgnoreM6TCommand(true);
    list.setRepeatTaskListMode(2);
    list.setGridSizeX(2);
    list.setGridSizeY(2);
    list.setStrategy(1);
    // Names each of the 2 by 2 = 4 cells once and not in rising order, so falling back to a
    // default order would be noticed.
    list.setGcodeProgramCloneGridOrder(QStringLiteral("3,1,2,0"));
    for (int i = 0; i < 12; ++i) {
        // The reference leads to the task in the list, so the setters below change what is saved.
        // An unquoted comma in an INI value makes QSettings read a list, so the path comes back
        // whole only if the comma was protected when it was written.
        TaskAttributes &task = (*list.createTask(QStringLiteral("/dir, with comma/%1.nc").arg(i)));
        task.setToolNumber(i);
        task.setMode(controller::Tool::Plasma);
        task.setMacroBefore(QStringList { QStringLiteral("{a}"), QStringLiteral("{b}") });
        task.setMacroAfter(QStringList { QStringLiteral("{c}") });
        task.setSelectedExecutors(QList<int> { 4, 2 });
        task.setCutDepth(1.25);
        task.setXYFeedRate(800);
    }
    QVERIFY(TaskListSettings().saveToFile(&list));

    ProgramTaskList loaded;
    loaded.setFileName(list.fileName());
    QVERIFY(TaskListSettings().load(&loaded));
    QCOMPARE(loaded.ignoreM6TCommand(), true);
    QCOMPARE(loaded.repeatTaskListMode(), 2);
    QCOMPARE(loaded.gridOrder(), (QList<int> { 3, 1, 2, 0 }));
    QCOMPARE(loaded.count(), 12);
    for (int i = 0; i < 12; ++i) {
        const TaskAttributes &task = (*loaded.task(i));
        QCOMPARE(task.gcodeFile(), QStringLiteral("/dir, with comma/%1.nc").arg(i));
        QCOMPARE(task.toolNumber(), i);
        QCOMPARE(task.mode(), controller::Tool::Plasma);
        QCOMPARE(
            task.macroBefore(), (QStringList { QStringLiteral("{a}"), QStringLiteral("{b}") }));
        QCOMPARE(task.macroAfter(), QStringList { QStringLiteral("{c}") });
        QCOMPARE(task.selectedExecutors(), (QList<int> { 4, 2 }));
        QCOMPARE(task.cutDepth(), 1.25);
        // Not set above: 100 is the value of a new task. A missing key would load as 0, so this
        // shows that untouched values are written too.
        QCOMPARE(task.divingRate(), 100.0);
        QCOMPARE(task.XYFeedRate(), 800);
    }
    // The in-memory snapshot holds the same keys as the file.
    const QVariantMap snapshot = TaskListSettings().save(&loaded, true);
    // That makes 360 entries: 12 for the list itself and 29 for each of the 12 tasks. A newly
    // stored key changes one of these numbers.
    QCOMPARE(snapshot.size(), 12 + 12 * 29);
    QCOMPARE(snapshot.value(QStringLiteral("task0011/XYFeedRate")).toInt(), 800);
}

void TestTaskListSettings::numbersThatAreNotFiniteAreRefused_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("task");
    QTest::addColumn<QString>("key");
    QTest::newRow("cell size nan") << "cellSizeX=nan" << QString() << "cellSizeX";
    QTest::newRow("grid origin -inf") << "gridOriginYMpos=-inf" << QString() << "gridOriginYMpos";
    QTest::newRow("laser height inf") << QString() << "laserHeight=inf"
                                      << "task0000/laserHeight";
    QTest::newRow("cut depth nan") << QString() << "cutDepth=nan"
                                   << "task0000/cutDepth";
}

// A value such as nan or inf does not make load fail. It causes one warning that starts with the
// key, and the file saved afterwards holds 0 in its place.
void TestTaskListSettings::numbersThatAreNotFiniteAreRefused()
{
    QFETCH(QString, header);
    QFETCH(QString, task);
    QFETCH(QString, key);
    // Has to exist before load in order to collect its warnings.
    support::MessageLog log;
    ProgramTaskList list;
    list.setFileName(writeFile(
        QStringLiteral("[General]\n%1\n[task0000]\ngcodeFile=a.nc\n%2\n").arg(header, task)));
    QVERIFY(TaskListSettings().load(&list));
    QCOMPARE(log.warnings().size(), 1);
    // The warning names the key without its group: section takes what follows the last slash, so
    // task0000/laserHeight becomes laserHeight, and cellSizeX, which has no slash, stays whole.
    QVERIFY2(log.warnings().at(0).startsWith(QStringLiteral("[tasklist] ") + key.section('/', -1)),
        qPrintable(log.warnings().at(0)));

    // Saved as 0, it reads back as 0 without a word.
    QVERIFY(TaskListSettings().saveToFile(&list));
    QCOMPARE(QSettings(list.fileName(), QSettings::IniFormat).value(key).toString(),
        QStringLiteral("0"));
    // Drops the first warning, so the final check sees only what the second load adds.
    log.clear();
    ProgramTaskList reloaded;
    reloaded.setFileName(list.fileName());
    QVERIFY(TaskListSettings().load(&reloaded));
    QCOMPARE(log.warnings(), QStringList());
}

// Saving fails for a path that cannot be created and for a list without tasks, and both are
// reported by the return value.
void TestTaskListSettings::unwritableFileIsAFailure()
{
    const QString plain = writeFile(QStringLiteral("not a folder"));
    ProgramTaskList list;
    list.createTask(QStringLiteral("a.nc"));
    // Uses a plain file as if it were a folder, so nothing can be created below it, whatever
    // rights the user has.
    list.setFileName(plain + QStringLiteral("/list.ini"));
    QCOMPARE(TaskListSettings().saveToFile(&list), false);
    QCOMPARE(TaskListSettings().saveAs(&list, [](const QString &s) { return s; }), false);

    ProgramTaskList empty;
    empty.setFileName(m_dir->filePath(QStringLiteral("empty.ini")));
    // An empty list is refused and leaves no file behind.
    QCOMPARE(TaskListSettings().saveToFile(&empty), false);
    QVERIFY(!QFile::exists(empty.fileName()));
}

// saveAs passes a suggested path to the callback and saves under the path it returns; an empty
// return value means cancelled. With three files in the folder the suggested number is 4, also
// when tasklist_4.ini is one of them.
void TestTaskListSettings::saveAsSuggestsTheNextNumber()
{
    // The folder has to exist once directory() returns, because opening a file for writing does
    // not create its folder.
    const QString folder = TaskListSettings().directory();
    QVERIFY(folder.endsWith(QLatin1String("/tasklist/")));
    for (const char *name : { "x.ini", "tasklist_4.ini", "y.ini" }) {
        QFile file(folder + QLatin1String(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    ProgramTaskList list;
    list.createTask(QStringLiteral("a.nc"));
    QString suggested;
    QCOMPARE(TaskListSettings().saveAs(&list,
                 [&](const QString &path) {
                     // Keeps the suggestion for the check below, then cancels.
                     suggested = path;
                     return QString();
                 }),
        false);
    QCOMPARE(suggested, folder + QStringLiteral("tasklist_4.ini"));
    QVERIFY(list.fileName().isEmpty());
    // The cancelled call left the list without a file name and the suggestion unchanged. This time
    // the path is accepted, and the list takes it as its file name.
    QVERIFY(TaskListSettings().saveAs(&list, [](const QString &path) { return path; }));
    QCOMPARE(list.fileName(), folder + QStringLiteral("tasklist_4.ini"));
}

QTEST_GUILESS_MAIN(TestTaskListSettings)
#include "tst_tasklistsettings.moc"
