/*
 * Tests a table that keeps a state and a response for each line of a parent program data. Before
 * each test init() builds a fresh three-line program with its table, and cleanup() deletes it, so
 * a test may change both freely. The tests alter the table or its parent and then compare whole
 * columns, which catches a wrong number of rows as well as a wrong value.
 */
#include "gcode/programdata.h"
#include "gcode/programline.h"
#include "gcode/tableprogramdata.h"

#include <QtTest>

namespace {

using States = QList<int>;

States statesOf(const TableProgramData &table)
{
    States states;
    for (int i = 0; i < table.lineCount(); ++i)
        states << table.state(i);
    return states;
}

// The response is dereferenced unchecked, so a line without an answer must still yield one, which
// reads as an empty string.
QStringList responsesOf(const TableProgramData &table)
{
    QStringList responses;
    for (int i = 0; i < table.lineCount(); ++i)
        responses << table.response(i)->toString();
    return responses;
}

} // namespace

class TestTableProgramData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void loadsWithEveryLineQueued();
    void reset_data();
    void reset();
    void lateProcessedDoesNotMoveALineBack_data();
    void lateProcessedDoesNotMoveALineBack();
    void sameResponseIsStoredOnce();
    void followsInsertsAndRemovals();
    void parentResetReloadsTheTable();

private:
    ProgramData *m_program = nullptr;
    // Obtained from m_program in init(); cleanup() deletes only the program, so the pointer must
    // not be used after that.
    TableProgramData *m_table = nullptr;
};

void TestTableProgramData::init()
{
    m_program = new ProgramData;
    // The table is created before the text is loaded, so the load has to reach a table that
    // already exists.
    m_table = m_program->findOrCreateChild<TableProgramData>();
    QCOMPARE(m_program->loadText(QStringLiteral("G0 X1\nG1 Y2\nG1 Y3")), std::nullopt);
}

void TestTableProgramData::cleanup() { delete m_program; }

void TestTableProgramData::loadsWithEveryLineQueued()
{
    QVERIFY(m_table->isLoaded());
    // State 0 is the value the other tests call InQueue.
    QCOMPARE(statesOf(*m_table), (States { 0, 0, 0 }));
    QCOMPARE(responsesOf(*m_table), (QStringList { "", "", "" }));
    QCOMPARE(m_table->lineAt(1)->toString(), QStringLiteral("G1 Y2"));
}

void TestTableProgramData::reset_data()
{
    using T = TableProgramData;
    QTest::addColumn<int>("firstQueued");
    QTest::addColumn<bool>("completed");
    QTest::addColumn<States>("states");
    QTest::addColumn<QStringList>("responses");
    QTest::newRow("completed before 1")
        << 1 << true << States { T::Completed, T::InQueue, T::InQueue }
        << QStringList { "ok", "", "" };
    QTest::newRow("skipped before 1") << 1 << false << States { T::Skipped, T::InQueue, T::InQueue }
                                      << QStringList { "skipped", "", "" };
    // A negative index leaves no line queued. The index 7 in the last row lies past the three
    // lines and has the same effect.
    QTest::newRow("negative: all done")
        << -1 << true << States { T::Completed, T::Completed, T::Completed }
        << QStringList { "ok", "ok", "ok" };
    QTest::newRow("beyond the end") << 7 << false << States { T::Skipped, T::Skipped, T::Skipped }
                                    << QStringList { "skipped", "skipped", "skipped" };
}

void TestTableProgramData::reset()
{
    QFETCH(int, firstQueued);
    QFETCH(bool, completed);
    QFETCH(States, states);
    QFETCH(QStringList, responses);
    m_table->setState(2, TableProgramData::Running);
    m_table->setResponse(2, QStringLiteral("error:20"));
    m_table->reset(firstQueued, completed);
    QCOMPARE(statesOf(*m_table), states);
    QCOMPARE(responsesOf(*m_table), responses);
}

void TestTableProgramData::lateProcessedDoesNotMoveALineBack_data()
{
    using T = TableProgramData;
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    // Processed is taken over only from Sent here; a line that is already running or completed
    // keeps its state.
    QTest::newRow("sent") << int(T::Sent) << int(T::Processed);
    QTest::newRow("running") << int(T::Running) << int(T::Running);
    QTest::newRow("completed") << int(T::Completed) << int(T::Completed);
}

void TestTableProgramData::lateProcessedDoesNotMoveALineBack()
{
    QFETCH(int, before);
    QFETCH(int, after);
    m_table->setState(1, before);
    m_table->setState(1, TableProgramData::Processed);
    QCOMPARE(m_table->state(1), after);
}

void TestTableProgramData::sameResponseIsStoredOnce()
{
    m_table->setResponse(0, QStringLiteral("ok"));
    m_table->setResponse(2, QStringLiteral("ok"));
    m_table->setResponse(1, QStringLiteral("error:9"));
    QCOMPARE(responsesOf(*m_table), (QStringList { "ok", "error:9", "ok" }));
    QCOMPARE(m_table->response(2)->data(), m_table->response(0)->data());
    // No line comes before 0, so the completed flag has no effect and all responses are emptied.
    m_table->reset(0, true);
    QCOMPARE(responsesOf(*m_table), (QStringList { "", "", "" }));
}

void TestTableProgramData::followsInsertsAndRemovals()
{
    using T = TableProgramData;
    m_table->setState(1, T::Completed);
    m_table->setResponse(1, QStringLiteral("ok"));
    // Puts two lines in at index 1, so the completed line moves from 1 to 3 with its state and
    // response, and the program grows from 3 to 5 lines.
    m_table->insertLines(1, 2);
    QCOMPARE(m_program->lineCount(), 5);
    QCOMPARE(statesOf(*m_table),
        (States { T::InQueue, T::InQueue, T::InQueue, T::Completed, T::InQueue }));
    QCOMPARE(responsesOf(*m_table), (QStringList { "", "", "", "ok", "" }));

    m_table->setLine(1, QStringLiteral("M3"));
    QCOMPARE(m_program->lineAt(1)->toString(), QStringLiteral("M3"));

    // Removes the first line and the two inserted ones, which brings the completed line to index
    // 0.
    m_table->removeLines(0, 3);
    QCOMPARE(statesOf(*m_table), (States { T::Completed, T::InQueue }));
    QCOMPARE(m_table->lineAt(0)->toString(), QStringLiteral("G1 Y2"));
}

void TestTableProgramData::parentResetReloadsTheTable()
{
    m_table->setState(0, TableProgramData::Sent);
    ProgramData other;
    other.loadText(QStringLiteral("a\nb\nc\nd"));
    m_program->swapData(&other);
    QVERIFY(m_table->isLoaded());
    QCOMPARE(statesOf(*m_table), (States { 0, 0, 0, 0 }));

    m_program->clear();
    QVERIFY(m_table->isLoaded());
    // Clearing leaves the table loaded but empty, which differs from unloaded.
    QCOMPARE(m_table->lineCount(), 0);

    // A table that was not loaded stays unloaded.
    m_program->unload();
    m_program->clear();
    QVERIFY(m_table->isUnloaded());
}

QTEST_MAIN(TestTableProgramData)
#include "tst_tableprogramdata.moc"
