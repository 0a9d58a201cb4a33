/*
 * Checks the attribute set that describes one machining task: default values, the change signals
 * of the setters, copying, the conversion of executor and macro texts, and the programDiffers
 * verdict on two tasks. A table of setters, ordered like the task's children, drives the signal
 * and copy tests, so a position in the table is also a child index. A small spy type counts the
 * signals of one child by that index. The text and file tests take their cases from data slots,
 * and each test builds its own tasks, so none relies on what another left behind.
 */
#include "settings/records/taskattributes.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>

using controller::Tool;

namespace {

using Change = std::function<void(TaskAttributes &)>;

// Each setter with a value that differs from the default, in the order of
// the task's children.
const QList<QPair<const char *, Change>> &settersInChildOrder()
{
    // Built on the first call and shared by later ones. A value equal to the default would raise
    // no signal and fail the count of 1, which is why a flag that starts as true, such as
    // pauseBeforeTaskStart, is set to false here. A new attribute needs its entry at the same
    // position as its child.
    static const QList<QPair<const char *, Change>> setters {
        { "tanBlade", [](TaskAttributes &t) { t.setTanBlade(true); } },
        { "tanBladeDirection",
            [](TaskAttributes &t) { t.setTanBladeDirection(QStringLiteral("counter")); } },
        { "tanBladeFeedRate", [](TaskAttributes &t) { t.setTanBladeFeedRate(500); } },
        { "tanBladeTurnRate", [](TaskAttributes &t) { t.setTanBladeTurnRate(90); } },
        { "tanBladeActivationAngle", [](TaskAttributes &t) { t.setTanBladeActivationAngle(30); } },
        { "workpieceSurfaceZCoord", [](TaskAttributes &t) { t.setWorkpieceSurfaceZCoord(-2); } },
        { "cutDepth", [](TaskAttributes &t) { t.setCutDepth(1.5); } },
        { "divingRate", [](TaskAttributes &t) { t.setDivingRate(50); } },
        { "safeZ", [](TaskAttributes &t) { t.setSafeZ(5); } },
        { "arcTollerance", [](TaskAttributes &t) { t.setArcTollerance(0.01); } },
        { "gcodeFile", [](TaskAttributes &t) { t.setGcodeFile(QStringLiteral("/a.nc")); } },
        { "toolChange", [](TaskAttributes &t) { t.setToolChange(true); } },
        { "toolChangeType", [](TaskAttributes &t) { t.setToolChangeType(TaskAttributes::Auto); } },
        { "moveToToolChangePosition",
            [](TaskAttributes &t) { t.setMoveToToolChangePosition(false); } },
        { "toolChangeMacro",
            [](TaskAttributes &t) { t.setToolChangeMacro(QStringLiteral("{change}")); } },
        { "toolMeasureMacro",
            [](TaskAttributes &t) { t.setToolMeasureMacro(QStringLiteral("{measure}")); } },
        { "toolNumber", [](TaskAttributes &t) { t.setToolNumber(7); } },
        { "laserHeightEnabled", [](TaskAttributes &t) { t.setLaserHeightEnabled(true); } },
        { "laserHeight", [](TaskAttributes &t) { t.setLaserHeight(3); } },
        { "pauseBeforeTaskStart", [](TaskAttributes &t) { t.setPauseBeforeTaskStart(false); } },
        { "macroCallBefore", [](TaskAttributes &t) { t.setMacroCallBefore(true); } },
        { "macroCallAfter", [](TaskAttributes &t) { t.setMacroCallAfter(true); } },
        { "macroBefore", [](TaskAttributes &t) { t.setMacroBefore({ QStringLiteral("{b}") }); } },
        { "macroAfter", [](TaskAttributes &t) { t.setMacroAfter({ QStringLiteral("{a}") }); } },
        { "mode", [](TaskAttributes &t) { t.setMode(Tool::Plasma); } },
        { "selectedExecutors",
            [](TaskAttributes &t) { t.setSelectedExecutors(QList<int> { 4 }); } },
        { "overrideWorkProfile", [](TaskAttributes &t) { t.setOverrideWorkProfile(true); } },
        { "workProfile", [](TaskAttributes &t) { t.setWorkProfile(3); } },
        { "overrideXYFeedRate", [](TaskAttributes &t) { t.setOverrideXYFeedRate(true); } },
        { "XYFeedRate", [](TaskAttributes &t) { t.setXYFeedRate(2500); } },
    };
    return setters;
}

// Counts the change events of one child of a task.
struct ChildSpy : QSignalSpy
{
    // The child index counts from 0 and must be below the number of children. The spy listens to
    // the events object of that child, not to the one of the whole task.
    ChildSpy(const TaskAttributes &task, int child)
        : QSignalSpy(task.children().at(child)->events(), &AttrEvents::changed)
    { }
};

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data is not a test itself:
// it fills the table for the slot of the same name without the ending, which then runs once for
// each row.
class TestTaskAttributes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newTaskHoldsTheDefaults();
    void eachSetterChangesItsOwnChildInTableOrder();
    void settersSignalOnlyARealChange();
    void copyIsAnAssignedNewSet();
    void executorsText_data();
    void executorsText();
    void appendedMacrosKeepEmptyParts_data();
    void appendedMacrosKeepEmptyParts();
    void dxfBySuffixInAnyCase_data();
    void dxfBySuffixInAnyCase();
    void programDiffers_data();
    void programDiffers();
};

// Fixes the values of an untouched task. Other tests lean on them: reset has to return to them,
// and the table of setters has to avoid them.
void TestTaskAttributes::newTaskHoldsTheDefaults()
{
    const TaskAttributes task;
    QCOMPARE(task.toolNumber(), 1);
    QCOMPARE(task.pauseBeforeTaskStart(), true);
    QCOMPARE(task.moveToToolChangePosition(), true);
    QCOMPARE(task.XYFeedRate(), 1000);
    QCOMPARE(task.tanBladeActivationAngle(), 15.0);
    QCOMPARE(task.divingRate(), 100.0);
    QCOMPARE(task.safeZ(), 20.0);
    QCOMPARE(task.arcTollerance(), 0.025);
    QCOMPARE(task.tanBladeFeedRate(), -1.0);
    QCOMPARE(task.tanBladeTurnRate(), -1.0);
    QCOMPARE(task.tanBladeDirection(), QStringLiteral("clockwise"));

    // From here on the defaults are the plain ones: flags off, numbers 0, texts and lists empty,
    // Manual and Milling.
    QCOMPARE(task.tanBlade(), false);
    QCOMPARE(task.workpieceSurfaceZCoord(), 0.0);
    QCOMPARE(task.cutDepth(), 0.0);
    QCOMPARE(task.gcodeFile(), QString());
    QCOMPARE(task.toolChange(), false);
    QCOMPARE(task.toolChangeType(), TaskAttributes::Manual);
    QCOMPARE(task.toolChangeMacro(), QString());
    QCOMPARE(task.toolMeasureMacro(), QString());
    QCOMPARE(task.laserHeightEnabled(), false);
    QCOMPARE(task.laserHeight(), 0.0);
    QCOMPARE(task.macroCallBefore(), false);
    QCOMPARE(task.macroCallAfter(), false);
    QCOMPARE(task.macroBefore(), QStringList());
    QCOMPARE(task.macroAfter(), QStringList());
    QCOMPARE(task.mode(), Tool::Milling);
    QCOMPARE(task.selectedExecutors(), QList<int>());
    QCOMPARE(task.overrideWorkProfile(), false);
    QCOMPARE(task.workProfile(), 0);
    QCOMPARE(task.overrideXYFeedRate(), false);

    // The two comparison groups are not children of the task.
    QCOMPARE(task.children().size(), 30);
    // The sizes are written out, so an attribute added to the task or to a group fails here until
    // its number is raised.
    QCOMPARE(task.tanBladeAttributes.children().size(), 8);
    QCOMPARE(task.reloadAttributes.children().size(), 7);
}

// Takes a fresh task for each table entry, puts a spy on all 30 children, calls the one setter and
// expects one signal from the child at the same index and none from the other 29. This catches a
// setter that writes the wrong attribute as well as a table or child list in the wrong order.
void TestTaskAttributes::eachSetterChangesItsOwnChildInTableOrder()
{
    const auto &setters = settersInChildOrder();
    // Ends the test before the loop if the table lacks an attribute. The table index is used as a
    // child index below, so both need the same size.
    QCOMPARE(setters.size(), 30);
    for (int child = 0; child < setters.size(); ++child) {
        TaskAttributes task;
        // A signal spy cannot be copied, so the list holds shared pointers. The spies are declared
        // after the task and are therefore destroyed before it.
        QList<std::shared_ptr<ChildSpy>> spies;
        for (int i = 0; i < task.children().size(); ++i)
            spies << std::make_shared<ChildSpy>(task, i);
        setters.at(child).second(task);
        for (int i = 0; i < spies.size(); ++i) {
            // The failure text numbers the children from 1, one more than the index used here.
            QVERIFY2(spies.at(i)->count() == (i == child ? 1 : 0),
                qPrintable(QStringLiteral("%1 changed child %2")
                               .arg(QLatin1String(setters.at(child).first))
                               .arg(i + 1)));
        }
        // reset brings the default back through the same child.
        task.reset();
        // The setter gave the first signal and reset the second, since the value really changed
        // back.
        QCOMPARE(spies.at(child)->count(), 2);
        QVERIFY(task.equals(TaskAttributes()));
    }
}

// Covers a number that moves too little, a flag set twice, and the task as a whole. Signals of a
// child are counted right after the setter, those of the storage only once the event loop has run.
void TestTaskAttributes::settersSignalOnlyARealChange()
{
    TaskAttributes task;
    task.setLaserHeight(1.0);
    // Index 18 is laserHeight in the table of setters. The spy starts after the first call, so
    // setting 1.0 is not counted.
    ChildSpy height(task, 18);
    task.setLaserHeight(1.00000001);
    QCOMPARE(height.count(), 0);
    // The step of 0.00000001 above passed as no change, while a step of 0.001 is one and is stored
    // exactly.
    task.setLaserHeight(1.001);
    QCOMPARE(height.count(), 1);
    QCOMPARE(task.laserHeight(), 1.001);

    // Index 28 is overrideXYFeedRate. The second call passes the value already held, so the count
    // stays at 1.
    ChildSpy overrideFeed(task, 28);
    task.setOverrideXYFeedRate(true);
    task.setOverrideXYFeedRate(true);
    QCOMPARE(overrideFeed.count(), 1);
    // An integer attribute that holds the flag as 1.
    const auto *stored = dynamic_cast<const BaseAttribute<int> *>(task.children().at(28));
    // A null pointer means that the child stores another type than int. The check keeps the next
    // line from reading through it.
    QVERIFY(stored);
    QCOMPARE(stored->value(), 1);

    // The storage announces a burst once, on a later turn.
    QSignalSpy storage(task.events(), &AttrEvents::changed);
    task.setToolNumber(2);
    task.setMode(Tool::Laser);
    task.setSelectedExecutors(QList<int> { 1, 2 });
    QCOMPARE(storage.count(), 0);
    // Runs the event loop until the count is 1 or the time is up. A plain comparison would still
    // see 0, as in the line before.
    QTRY_COMPARE(storage.count(), 1);
}

// assign copies the values into an existing set and reports whether anything changed: true for the
// first call, false for the second, when both sets are already equal.
void TestTaskAttributes::copyIsAnAssignedNewSet()
{
    TaskAttributes source;
    // Moves all 30 attributes off their defaults, so that one left out by assign would still
    // differ in the copy.
    for (const auto &setter : settersInChildOrder())
        setter.second(source);
    TaskAttributes copy;
    QVERIFY(!copy.equals(source));
    QVERIFY(copy.assign(source));
    QVERIFY(copy.equals(source));
    QCOMPARE(copy.XYFeedRate(), 2500);
    QCOMPARE(copy.tanBladeDirection(), QStringLiteral("counter"));
    QVERIFY(!copy.assign(source));
}

// The text is split at commas. "3,,5" gives 3 and 5 because the empty part is dropped, while "x"
// is a part without a number and becomes 0 instead of being dropped.
void TestTaskAttributes::executorsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("ids");
    QTest::newRow("empty parts dropped") << "3,,5" << QList<int> { 3, 5 };
    QTest::newRow("empty text") << "" << QList<int>();
    QTest::newRow("no number reads 0") << "x" << QList<int> { 0 };
}

void TestTaskAttributes::executorsText()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, ids);
    TaskAttributes task;
    task.setSelectedExecutors(text);
    QCOMPARE(task.selectedExecutors(), ids);

    // Replaces what the row left behind, so the rest of the test is the same for each row.
    task.setSelectedExecutors(QList<int> { 3, 5 });
    QCOMPARE(task.selectedExecutorsText(), QStringLiteral("3,5"));
    // The same list from text signals nothing.
    ChildSpy executors(task, 25);
    task.setSelectedExecutors(QStringLiteral("3,5"));
    QCOMPARE(executors.count(), 0);
}

// Unlike the executors, macro ids keep their empty parts: with z present, "a,,b" adds three ids,
// the middle one empty. An empty text still counts as one part, so appending it to an empty list
// gives a list of one empty id, not an empty list.
void TestTaskAttributes::appendedMacrosKeepEmptyParts_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("after the present ones")
        << QStringList { "z" } << "a,,b" << QStringList { "z", "a", "", "b" };
    QTest::newRow("empty text is one empty id") << QStringList() << "" << QStringList { "" };
}

void TestTaskAttributes::appendedMacrosKeepEmptyParts()
{
    QFETCH(QStringList, before);
    QFETCH(QString, text);
    QFETCH(QStringList, after);
    TaskAttributes task;
    // Both lists start alike. After the first append macroAfter must still hold the old ids, which
    // shows that appending before the task leaves the other list alone.
    task.setMacroBefore(before);
    task.setMacroAfter(before);
    task.appendMacrosBefore(text);
    QCOMPARE(task.macroBefore(), after);
    QCOMPARE(task.macroAfter(), before);
    task.appendMacrosAfter(text);
    QCOMPARE(task.macroAfter(), after);
}

// Only the last suffix counts, whatever its case: part.dxf.nc is no drawing, and neither is a file
// called dxf without a dot. The file name is the part after the last slash, in its own spelling.
void TestTaskAttributes::dxfBySuffixInAnyCase_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("dxf");
    QTest::addColumn<QString>("name");
    QTest::newRow("lower case") << "/cut/part.dxf" << true << "part.dxf";
    QTest::newRow("upper case") << "/cut/part.DXF" << true << "part.DXF";
    QTest::newRow("mixed case") << "part.Dxf" << true << "part.Dxf";
    QTest::newRow("another suffix after it") << "/cut/part.dxf.nc" << false << "part.dxf.nc";
    QTest::newRow("named dxf, no dot") << "/cut/dxf" << false << "dxf";
}

void TestTaskAttributes::dxfBySuffixInAnyCase()
{
    QFETCH(QString, file);
    QFETCH(bool, dxf);
    QFETCH(QString, name);
    TaskAttributes task;
    task.setGcodeFile(file);
    QCOMPARE(task.isDxf(), dxf);
    QCOMPARE(task.fileName(), name);
}

// Each row names one change to a copy of the task and says whether programDiffers has to report
// it. The tool number does not count, the cut depth counts for a DXF drawing but not for G-code,
// and the other changes count for G-code too.
void TestTaskAttributes::programDiffers_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("differs");
    const auto row = [](const char *name, const char *file, int change, bool differs) {
        QTest::newRow(name) << QString::fromLatin1(file) << change << differs;
    };
    // The values count from 0 and serve as indexes into the list of changes in programDiffers(),
    // so both orders must match: Cut is 8 and picks the ninth change.
    enum { ToolNumber, File, Mode, Executors, OverrideProfile, Profile, OverrideFeed, Feed, Cut };
    row("tool number only", "/a.nc", ToolNumber, false);
    row("file", "/a.nc", File, true);
    row("mode", "/a.nc", Mode, true);
    row("executors", "/a.nc", Executors, true);
    row("work profile override", "/a.nc", OverrideProfile, true);
    row("work profile", "/a.nc", Profile, true);
    row("XY feed override", "/a.nc", OverrideFeed, true);
    row("XY feed", "/a.nc", Feed, true);
    row("cut depth of G-code", "/a.nc", Cut, false);
    row("cut depth of a drawing", "/a.dxf", Cut, true);
    row("cut depth of a drawing in capitals", "/A.DXF", Cut, true);
}

// Starts from two equal tasks, checks that they do not differ, then applies the row's single
// change to the second one, so the verdict can come from that change alone.
void TestTaskAttributes::programDiffers()
{
    QFETCH(QString, file);
    QFETCH(int, change);
    QFETCH(bool, differs);
    TaskAttributes task;
    task.setGcodeFile(file);
    TaskAttributes other;
    other.assign(task);
    QVERIFY(!task.programDiffers(other));
    // Keep these in the order of the enum in programDiffers_data(); a swapped pair would test one
    // change under the name of another.
    const QList<Change> changes {
        [](TaskAttributes &t) { t.setToolNumber(5); },
        [](TaskAttributes &t) { t.setGcodeFile(QStringLiteral("/b.nc")); },
        [](TaskAttributes &t) { t.setMode(Tool::Laser); },
        [](TaskAttributes &t) { t.setSelectedExecutors(QList<int> { 2 }); },
        [](TaskAttributes &t) { t.setOverrideWorkProfile(true); },
        [](TaskAttributes &t) { t.setWorkProfile(4); },
        [](TaskAttributes &t) { t.setOverrideXYFeedRate(true); },
        [](TaskAttributes &t) { t.setXYFeedRate(1200); },
        [](TaskAttributes &t) { t.setCutDepth(2.5); },
    };
    changes.at(change)(other);
    QCOMPARE(task.programDiffers(other), differs);
}

// Runs the tests with a core application and no GUI; its event handling delivers the late storage
// signal. The moc output is included below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestTaskAttributes)
#include "tst_taskattributes.moc"
