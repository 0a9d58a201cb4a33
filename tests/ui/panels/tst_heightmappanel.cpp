#include "gcode/programline.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/gcodeprogram.h"
#include "gcode/programs/programsorchestrator.h"
#include "gui/groupbox.h"
#include "machine/heightmapdata.h"
#include "machine/heightmapprobeprogram.h"
#include "machine/heightmapsettings.h"
#include "services/mainproviderinheritable.h"
#include "settings/mainsettings.h"
#include "support/eventloop.h"
#include "support/gantryprogram.h"
#include "support/modalanswers.h"
#include "support/stubmainexecutor.h"
#include "support/tempapplicationdirectory.h"
#include "ui/panels/heightmapdatawidget.h"
#include "ui/panels/heightmappanel.h"
#include "util/doubletable.h"

#include "support/programtext.h"
#include "support/testfiles.h"
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using support::choose;
using support::ModalAnswers;
using support::press;

namespace {

const QString program = QStringLiteral("G0 X0 Y0 Z-1\nG1 X10 F300\n(NOTE)\nG53 G0 Z0");
// The program laid on a flat map 0.5 high.
const QStringList corrected { "G0X0.000Y0.000Z-0.500", "G1F300X5.000Y0.000Z-0.500",
    "X10.000Y0.000Z-0.500", "(NOTE)", "G53 G0 Z0" };
const QString question = QStringLiteral("Heightmap file was changed. Save?");

// A map of 5 x 5 points over (0, 0, 20, 20), every height 0.5.
QByteArray flatMapText()
{
    QByteArray text = "0;0;20;20\r\n5;5;-1;1;0;0;0\r\n0;5;5\r\n";
    for (int row = 0; row < 5; ++row)
        text += "0.5;0.5;0.5;0.5;0.5\r\n";
    return text;
}

// Picks the file, which is gone by the time the dialog has returned it.
ModalAnswers::Handler chooseVanishing(const QString &path)
{
    return [path](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QObject::connect(
            dialog, &QFileDialog::fileSelected, dialog, [path] { QFile::remove(path); });
        choose(path)(modal);
    };
}

// The main view around the panel: the probe program with its map, the main
// program with its tool path, active, and the data widget that loads map
// files. Like the view, it refreshes the panel on every program change and
// corrects the program that becomes active by the use flag.
struct Bench : MainProviderInheritable
{
    support::StubMainExecutor executor;
    HeightMapProbeProgram *probe = new HeightMapProbeProgram;
    ActiveProgramHolder holder { probe };
    GCodeProgram *main = new GCodeProgram;
    ProgramData *data = nullptr;
    QWidget window;
    HeightMapDataWidget *dataWidget = new HeightMapDataWidget(&window);
    HeightmapPanel *panel = new HeightmapPanel(&window);

    explicit Bench(MainSettings *settings)
    {
        holder.setMainProgram(main);
        holder.setActiveProgram(nullptr);
        data = support::loadGantryProgram(main, program);
        setServices(&executor, nullptr, nullptr, &holder, nullptr);
        initChild(dataWidget);
        initChild(panel);
        panel->setHeightMapDataWidget(dataWidget);
        panel->init(settings);
        panel->load();
        QObject::connect(qobject_cast<ActiveProgramEvents *>(holder.events()),
            &ActiveProgramEvents::activeProgramChanged, panel, [this] {
                panel->applyHeightMap(ProgramsOrchestrator::instance()->useHeightMap());
                panel->updateControls();
            });
        panel->applySettings();
        panel->updateControls();
        window.show();
    }

    HeightMapData &map() { return probe->heightMapData(); }
    template <class W = QToolButton> W *part(const char *name) const
    {
        return panel->findChild<W *>(QLatin1String(name));
    }
    QCheckBox *useBox() const { return part<QCheckBox>("chkHeightMapUse"); }
    QString shownName() const { return part<QLineEdit>("txtHeightMap")->text(); }
    bool editor() const { return holder.isProbeProgramActive(); }
    // The map read through the panel's Load, the editor left again.
    bool loadThroughPanel(const QString &path)
    {
        {
            ModalAnswers answers({ choose(path) });
            QTest::mouseClick(part("cmdHeightMapLoad"), Qt::LeftButton);
        }
        if (map().fileName() != path)
            return false;
        QTest::mouseClick(part("cmdHeightMapEdit"), Qt::LeftButton);
        return !editor();
    }
    // One cell changed since the map was read or made.
    bool edit()
    {
        map().setValue(0, 0, 0.25);
        return QTest::qWaitFor([this] { return !map().isContentSaved(); });
    }
};

} // namespace

// The height-map panel over a real probe program and main program: the use
// box and the correction, the editor's modes, Load, Save and the unsaved-map
// question with their dialogs, and the request to bring the correction up to
// date.
class tst_HeightmapPanel : public QObject
{
    Q_OBJECT

    support::TemporaryApplicationDirectory m_appFolder;
    MainSettings m_settings;
    std::unique_ptr<ProgramsOrchestrator> m_orchestrator;
    std::unique_ptr<Bench> m_bench;
    QTemporaryDir m_folder;
    QString m_mapFile;

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        MainProviderInheritable::setMainSettings(&m_settings);
        m_settings.lastFolder.setValue(m_folder.path());
        m_mapFile = m_folder.filePath(QStringLiteral("flat.map"));
        QVERIFY(support::writeFile(m_mapFile, flatMapText()));
    }
    void cleanupTestCase() { MainProviderInheritable::setMainSettings(nullptr); }
    void init()
    {
        m_orchestrator = std::make_unique<ProgramsOrchestrator>();
        m_settings.recentHeightmaps.setValue({});
        m_settings.units.setValue(0);
        m_bench = std::make_unique<Bench>(&m_settings);
    }
    void cleanup()
    {
        m_bench.reset();
        m_orchestrator.reset();
    }

    void unitConverter_data()
    {
        QTest::addColumn<int>("units");
        QTest::addColumn<double>("millimetres");
        QTest::newRow("millimetres") << 0 << 1.0;
        QTest::newRow("inches") << 1 << 25.4;
    }

    // The setting is read at each conversion.
    void unitConverter()
    {
        QFETCH(int, units);
        QFETCH(double, millimetres);
        const ProbeProgram::UnitConverter &convert = m_bench->probe->unitConverter();
        QVERIFY(convert);
        m_settings.units.setValue(units);
        QCOMPARE(convert(1), millimetres);
    }

    void expandedStateIsRemembered()
    {
        auto *group = m_bench->panel->findChild<GroupBox *>(QStringLiteral("grpHeightMap"));
        auto *content = m_bench->panel->findChild<QWidget *>(QStringLiteral("widgetHeightMap"));
        QVERIFY(group->isChecked());
        m_settings.heightmapPanel.setValue(false);
        m_bench->panel->load();
        QVERIFY(!group->isChecked());
        QVERIFY(content->isHidden());
        group->setChecked(true);
        m_bench->panel->save();
        QCOMPARE(m_settings.heightmapPanel.value(), true);
        QVERIFY(!content->isHidden());
    }

    // With no map named the box and Edit are dead; a loaded map makes the
    // box usable once the editor is left, and Edit reads as the mode.
    void enablingFollowsNameAndMode()
    {
        Bench &bench = *m_bench;
        QCOMPARE(bench.shownName(), QString());
        QVERIFY(!bench.useBox()->isEnabled());
        QVERIFY(!bench.part("cmdHeightMapEdit")->isEnabled());
        QVERIFY(!bench.part("cmdHeightMapSave")->isEnabled());
        QCOMPARE(bench.part("cmdHeightMapEdit")->text(), QStringLiteral("Edit"));

        QStringList filters;
        {
            ModalAnswers answers({ [this, &filters](QWidget *modal) {
                filters = qobject_cast<QFileDialog *>(modal)->nameFilters();
                choose(m_mapFile)(modal);
            } });
            QTest::mouseClick(bench.part("cmdHeightMapLoad"), Qt::LeftButton);
            QCOMPARE(answers.texts, QStringList(QStringLiteral("Open")));
        }
        QCOMPARE(filters, QStringList(QStringLiteral("Heightmap files (*.map)")));
        QVERIFY(bench.editor());
        QCOMPARE(bench.shownName(), QStringLiteral("flat.map"));
        QCOMPARE(bench.part("cmdHeightMapEdit")->text(), QStringLiteral("Close"));
        QVERIFY(bench.part("cmdHeightMapEdit")->isEnabled());
        QVERIFY(!bench.useBox()->isEnabled());
        QCOMPARE(m_settings.recentHeightmaps.value(), QStringList(m_mapFile));
        QCOMPARE(m_orchestrator->heightMapFileName(), m_mapFile);

        QTest::mouseClick(bench.part("cmdHeightMapEdit"), Qt::LeftButton);
        QVERIFY(!bench.editor());
        QCOMPARE(bench.part("cmdHeightMapEdit")->text(), QStringLiteral("Edit"));
        QVERIFY(bench.useBox()->isEnabled());

        // Nothing of the panel changes under a running program.
        bench.executor.executing = true;
        bench.panel->updateControls();
        QVERIFY(!bench.panel->findChild<QWidget *>(QStringLiteral("widgetHeightMap"))->isEnabled());
    }

    // A click applies or dismisses at once; every state change marks the
    // group and sets the flag.
    void useBoxAppliesAndDismisses()
    {
        Bench &bench = *m_bench;
        QVERIFY(bench.loadThroughPanel(m_mapFile));
        auto *group = bench.panel->findChild<GroupBox *>(QStringLiteral("grpHeightMap"));
        bench.useBox()->click();
        QVERIFY(m_orchestrator->useHeightMap());
        QCOMPARE(group->property("overrided").toBool(), true);
        QCOMPARE(support::programLines(bench.data), corrected);

        bench.useBox()->click();
        QVERIFY(!m_orchestrator->useHeightMap());
        QCOMPARE(group->property("overrided").toBool(), false);
        QCOMPARE(support::programLines(bench.data), program.split('\n'));
    }

    // The main program stays uncorrected while the map is edited, and is
    // corrected again when it comes back.
    void editorDismissesAndReturnApplies()
    {
        Bench &bench = *m_bench;
        QVERIFY(bench.loadThroughPanel(m_mapFile));
        bench.useBox()->click();
        QCOMPARE(support::programLines(bench.data), corrected);

        QTest::mouseClick(bench.part("cmdHeightMapEdit"), Qt::LeftButton);
        QVERIFY(bench.editor());
        QCOMPARE(support::programLines(bench.data), program.split('\n'));
        QVERIFY(!bench.useBox()->isEnabled());
        QVERIFY(bench.useBox()->isChecked());

        QTest::mouseClick(bench.part("cmdHeightMapEdit"), Qt::LeftButton);
        QVERIFY(!bench.editor());
        QCOMPARE(support::programLines(bench.data), corrected);
    }

    // Load leaves the correction in place while the editor is active; the
    // main program comes back corrected by the new map.
    void loadWhileUsedAppliesTheNewMap()
    {
        Bench &bench = *m_bench;
        const QString other = m_folder.filePath(QStringLiteral("other.map"));
        QVERIFY(support::writeFile(other, QByteArray(flatMapText()).replace("0.5;0.5", "0.5;0.4")));
        QVERIFY(bench.loadThroughPanel(other));
        bench.useBox()->click();
        const QStringList byOther = support::programLines(bench.data);
        QVERIFY(byOther != program.split('\n'));
        QVERIFY(byOther != corrected);

        QVERIFY(bench.loadThroughPanel(m_mapFile));
        QVERIFY(bench.useBox()->isChecked());
        QCOMPARE(support::programLines(bench.data), corrected);
    }

    // Create enters the editor when needed and asks for the new map.
    void createEntersTheEditor()
    {
        Bench &bench = *m_bench;
        QSignalSpy requests(bench.panel, &HeightmapPanel::createNewFile);
        QTest::mouseClick(bench.part("cmdHeightMapCreate"), Qt::LeftButton);
        QVERIFY(bench.editor());
        QCOMPARE(requests.count(), 1);
        QTest::mouseClick(bench.part("cmdHeightMapCreate"), Qt::LeftButton);
        QVERIFY(bench.editor());
        QCOMPARE(requests.count(), 2);
    }

    void loadWithUnsavedMap_data()
    {
        QTest::addColumn<bool>("untitled");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("dialogs");
        QTest::addColumn<bool>("keptUnsaved");
        QTest::newRow("cancel") << false << int(QMessageBox::Cancel) << QStringList { question }
                                << true;
        QTest::newRow("no") << false << int(QMessageBox::No) << QStringList { question, "Open" }
                            << true;
        QTest::newRow("yes, saved")
            << false << int(QMessageBox::Yes) << QStringList { question, "Open" } << false;
        // Yes whose save did not happen stops the load as Cancel does.
        QTest::newRow("yes, save as cancelled")
            << true << int(QMessageBox::Yes) << QStringList { question, "Save file as" } << true;
    }

    // Each dialog is cancelled; a dialog that should not open would be
    // answered and counted.
    void loadWithUnsavedMap()
    {
        QFETCH(bool, untitled);
        QFETCH(int, answer);
        QFETCH(QStringList, dialogs);
        QFETCH(bool, keptUnsaved);
        Bench &bench = *m_bench;
        const QString file = m_folder.filePath(QStringLiteral("edited.map"));
        QVERIFY(support::writeFile(file, flatMapText()));
        QVERIFY(bench.loadThroughPanel(file));
        if (untitled)
            bench.map().newMap();
        QVERIFY(bench.edit());
        QVERIFY(bench.part("cmdHeightMapSave")->isEnabled());
        const QString name = bench.map().fileName();
        const QStringList recent = m_settings.recentHeightmaps.value();
        {
            ModalAnswers answers({ press(QMessageBox::StandardButton(answer)), choose(QString()),
                choose(QString()) });
            QTest::mouseClick(bench.part("cmdHeightMapLoad"), Qt::LeftButton);
            QCOMPARE(answers.texts, dialogs);
        }
        QCOMPARE(bench.map().fileName(), name);
        QCOMPARE(bench.map().grid().value(0, 0), 0.25);
        QTRY_COMPARE(bench.map().isContentSaved(), !keptUnsaved);
        QCOMPARE(m_settings.recentHeightmaps.value(), recent);
        QCOMPARE(support::readFile(file).contains("0.25"), !keptUnsaved && !untitled);
    }

    // Save names an untitled map through Save As, which records it.
    void saveOnUntitledMap()
    {
        Bench &bench = *m_bench;
        QTest::mouseClick(bench.part("cmdHeightMapCreate"), Qt::LeftButton);
        bench.map().probeSettings().gridX.setValue(2);
        bench.map().probeSettings().gridY.setValue(2);
        support::runTurns(3);
        bench.map().newMap();
        QCOMPARE(bench.shownName(), QStringLiteral("Untitled"));
        QVERIFY(bench.edit());
        QTRY_VERIFY(bench.part("cmdHeightMapSave")->isEnabled());
        const QString file = m_folder.filePath(QStringLiteral("named.map"));
        QString proposed;
        {
            ModalAnswers answers({ [&proposed, file](QWidget *modal) {
                auto *dialog = qobject_cast<QFileDialog *>(modal);
                proposed = dialog->selectedFiles().value(0);
                choose(file)(modal);
            } });
            QTest::mouseClick(bench.part("cmdHeightMapSave"), Qt::LeftButton);
            QCOMPARE(answers.texts, QStringList(QStringLiteral("Save file as")));
        }
        QCOMPARE(proposed, m_folder.filePath(QStringLiteral("Untitled")));
        QCOMPARE(bench.map().fileName(), file);
        QVERIFY(support::readFile(file).contains("0.25"));
        QCOMPARE(m_settings.recentHeightmaps.value(), QStringList(file));
        QCOMPARE(m_orchestrator->heightMapFileName(), file);
        QTRY_VERIFY(!bench.part("cmdHeightMapSave")->isEnabled());
        QCOMPARE(bench.shownName(), QStringLiteral("named.map"));
    }

    // A save that could not write is reported, and the map stays unsaved.
    void unwritableFileIsReported()
    {
        Bench &bench = *m_bench;
        QVERIFY(QDir(m_folder.path()).mkpath(QStringLiteral("sub")));
        const QString file = m_folder.filePath(QStringLiteral("sub/kept.map"));
        QVERIFY(support::writeFile(file, flatMapText()));
        QVERIFY(bench.loadThroughPanel(file));
        QVERIFY(QDir(m_folder.filePath(QStringLiteral("sub"))).removeRecursively());
        QVERIFY(bench.edit());
        const QStringList recent = m_settings.recentHeightmaps.value();
        QTest::mouseClick(bench.part("cmdHeightMapSave"), Qt::LeftButton);
        QTRY_VERIFY(bench.panel->findChild<QMessageBox *>());
        auto *box = bench.panel->findChild<QMessageBox *>();
        QVERIFY2(box->text().contains(QStringLiteral("kept.map")), qPrintable(box->text()));
        box->close();
        QVERIFY(!bench.map().isContentSaved());
        QVERIFY(bench.part("cmdHeightMapSave")->isEnabled());
        QCOMPARE(m_settings.recentHeightmaps.value(), recent);
    }

    // A map that could not be read is reported, and names nothing.
    void missingFileViaLoad()
    {
        Bench &bench = *m_bench;
        QVERIFY(bench.loadThroughPanel(m_mapFile));
        const QString gone = m_folder.filePath(QStringLiteral("gone.map"));
        QVERIFY(support::writeFile(gone, flatMapText()));
        {
            ModalAnswers answers({ chooseVanishing(gone), press(QMessageBox::Ok) });
            QTest::mouseClick(bench.part("cmdHeightMapLoad"), Qt::LeftButton);
            QCOMPARE(answers.texts,
                QStringList(
                    { QStringLiteral("Open"), QStringLiteral("Can't open file:\n") + gone }));
        }
        QCOMPARE(m_settings.recentHeightmaps.value(), QStringList(m_mapFile));
        QCOMPARE(m_orchestrator->heightMapFileName(), m_mapFile);
        QCOMPARE(bench.map().fileName(), m_mapFile);
    }

    void applyRequest_data()
    {
        QTest::addColumn<bool>("use");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<bool>("checked");
        QTest::newRow("used, named") << true << "flat.map" << true << true;
        QTest::newRow("used, no name") << true << "" << false << true;
        QTest::newRow("not used, named") << false << "flat.map" << false << false;
        // Another map than the job's would correct it wrongly.
        QTest::newRow("used, unreadable") << true << "missing.map" << false << false;
    }

    // What the restore of a job asks: the box follows the flag, and the
    // program is corrected only by the named map.
    void applyRequest()
    {
        QFETCH(bool, use);
        QFETCH(QString, file);
        QFETCH(bool, applied);
        QFETCH(bool, checked);
        Bench &bench = *m_bench;
        // Another map in the editor, applied: the request must replace it.
        const QString other = m_folder.filePath(QStringLiteral("other.map"));
        QVERIFY(support::writeFile(other, QByteArray(flatMapText()).replace("0.5;0.5", "0.5;0.4")));
        QVERIFY(bench.loadThroughPanel(other));
        bench.useBox()->click();
        QVERIFY(support::programLines(bench.data) != program.split('\n'));

        const QString path = file.isEmpty() ? QString() : m_folder.filePath(file);
        m_orchestrator->setUseHeightMap(use);
        m_orchestrator->setHeightMapFileName(path);
        ModalAnswers answers({ press(QMessageBox::Ok) });
        m_orchestrator->applyHeightMap();
        QCOMPARE(bench.useBox()->isChecked(), checked);
        QCOMPARE(m_orchestrator->useHeightMap(), checked);
        QTRY_COMPARE(support::programLines(bench.data), applied ? corrected : program.split('\n'));
        QCOMPARE(answers.texts.size(), file == QLatin1String("missing.map") ? 1 : 0);
    }
};

QTEST_MAIN(tst_HeightmapPanel)

#include "tst_heightmappanel.moc"
