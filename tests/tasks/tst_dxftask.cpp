/*
 * Writes a small drawing to a temporary file and loads it as a task's program, with the conversion
 * settings that SubLoader takes from the task. In every row the converter refuses, and the test
 * compares its message and checks that no program is left behind.
 */
#include "dxf/generationsettings.h"
#include "gcode/gcodeprogramdata.h"
#include "support/dxfwriter.h"
#include "tasks/programtask.h"
#include "tasks/subloader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// A task's drawing loaded through the program data with the sub-loader's
// settings provider: the program it converts to, or the converter's refusal.
class TestDxfTask : public QObject
{
    Q_OBJECT

    QTemporaryDir m_files;

private Q_SLOTS:
    void loadsThroughTheSubLoader_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("feedRate");
        QTest::addColumn<QString>("error");
        // Without a node the blade has no axes.
        const QString noToolHead = "Can't convert the drawing: the tool head names no rotary axis "
                                   "that turns the blade";
        // The feed of 1000 is valid, so the refusal comes from the tool head. The feed rows below
        // lack an axis too but expect the feed's message, so the feed is judged first.
        QTest::newRow("PART.DXF") << "PART.DXF" << 1000.0 << noToolHead;
        QTest::newRow("part(1).dxf") << "part(1).dxf" << 1000.0 << noToolHead;
        QTest::newRow("feed -1")
            << "part.dxf" << -1.0
            << "Can't convert the drawing: the blade's cutting feed is not set: fill in "
               "\"Feed rate, mm/min\" of the DXF to G code settings in the "
               "task's settings";
        // A task list may hold any number; none is cast out of its range.
        QTest::newRow("feed 3e9") << "part.dxf" << 3e9
                                  << "Can't convert the drawing: the blade's cutting feed is "
                                     "3000000000 mm/min; it must be at most 2147483647";
        // NaN compares false with either limit, so a plain "feed <= 0" would not catch it.
        QTest::newRow("feed not a number")
            << "part.dxf" << qQNaN()
            << "Can't convert the drawing: the blade's cutting feed is nan mm/min; it must be "
               "above 0";
    }
    void loadsThroughTheSubLoader()
    {
        QFETCH(QString, name);
        QFETCH(double, feedRate);
        QFETCH(QString, error);
        const QString path = m_files.filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The drawing has real geometry, so the refusal can't come from an empty one.
        file.write(DxfWriter().line({ 10, 10 }, { 50, 10 }).circle({ 20, 20 }, 5).bytes());
        file.close();

        ProgramTask task;
        task.setGcodeFile(path);
        task.setTanBladeFeedRate(feedRate);
        task.setTanBladeTurnRate(3600);
        GCodeProgramData data;
        SubLoader loader(&data, &task);
        // The provider refers to the local loader and must be set before loadFile() needs the
        // settings.
        data.setDxfSettingsProvider([&loader] { return loader.dxfSettings(); });
        // A load without an error gives an empty string, which no row expects, so an accepted
        // drawing fails here.
        QCOMPARE(data.loadFile(path).value_or(QString()), error);
        QVERIFY(!data.isLoaded());
        QCOMPARE(data.lineCount(), 0);
    }
};

QTEST_MAIN(TestDxfTask)
#include "tst_dxftask.moc"
