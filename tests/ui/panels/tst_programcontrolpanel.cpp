/*
 * Puts clicks in at the widgets and judges the outcome by what reaches the controller: single
 * real-time bytes gathered in m_realtime, and whole lines the board collects up to a marker. The
 * board is connected once and lasts for the run, while init builds a new panel for each case and
 * cleanup ends any run, drops the panel and drains the leftover lines. Cases that need a running
 * program load a three-line file and let the board hold its moves, so the run is still going when
 * they act. Machine states come from reportState, after which the cases wait for the widgets to
 * follow.
 */
#include "gcode/programdata.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/programsorchestrator.h"
#include "gcode/programs/programwithdata.h"
#include "machine/ijogcontroller.h"
#include "machine/imainexecutor.h"
#include "panelboard.h"
#include "support/speedsync.h"
#include "tasks/programtasklist.h"
#include "tasks/tasklistholder.h"
#include "ui/panels/frmmovearoundborders.h"
#include "ui/panels/programcontrolpanel.h"

#include "support/testfiles.h"
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>

namespace {

MainSettings *settings() { return Managers::mainSettings(); }
IMainExecutor *executor() { return mainWindow()->mainExecutor(); }
ActiveProgramHolder *programs() { return mainWindow()->activeProgramHolder(); }
ProgramTaskList *taskList() { return mainWindow()->taskListHolder()->taskList(); }

} // namespace

// The program control panel and the move-around-borders dialog against the
// fake controller, with the main window's executor and jog controller: what
// Start and Pause write, that refreshes never start or pause anything, the
// probe question, the hot-key question, the repeat box and the border moves.
class tst_ProgramControlPanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<PanelBoard> m_board;
    std::unique_ptr<ProgramControlPanel> m_panel;
    // Deleted with its contents when the fixture goes, so the job file is there for every case.
    QTemporaryDir m_folder;
    QString m_job;
    // Filled by the handler connected in initTestCase and emptied by takeRealtime. Status polls
    // stay out because they keep coming by themselves and would spoil every exact comparison.
    QByteArray m_realtime;

    // Looks in the present panel by object name, for a QToolButton unless another class is given.
    // A child of that name but another class is not found, and the result is null.
    template <class W = QToolButton> W *part(const char *name) const
    {
        return m_panel->findChild<W *>(QLatin1String(name));
    }
    // The real-time bytes written since the last call, status polls left out.
    QByteArray takeRealtime() { return std::exchange(m_realtime, {}); }
    // Waits for the first of them.
    QByteArray awaitRealtime()
    {
        // A timeout gives an empty array, so the caller's comparison fails instead of hanging. The
        // wait ends with the first byte; bytes that arrive afterwards stay for the next take.
        if (!QTest::qWaitFor([this] { return !m_realtime.isEmpty(); }))
            return {};
        return takeRealtime();
    }
    // A job of three lines as the task list's only task, its moves held by
    // the board.
    // A task removed while another loads would take the active program
    // back to the main one when its data goes: the new one waits for that.
    bool loadJob()
    {
        // While tasks change, the active program may be missing, hold data of another kind or be a
        // different file; each counts as not loaded yet. Comparing the file name keeps some other
        // program with lines from passing for the job.
        const auto loaded = [this] {
            ProgramWithData *program = programs()->activeProgram();
            const auto *data = program ? dynamic_cast<ProgramData *>(program->data()) : nullptr;
            return data && data->fileName() == m_job && program->hasLoadedLines()
                && taskList()->hasEnabledTasks();
        };
        taskList()->clear();
        // The old task's data goes first, and the active program with it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // No lines in the active program is the sign that the old job has let go. Adding the new
        // task before that could let the late removal take the active program away from it.
        if (!QTest::qWaitFor([] { return !programs()->activeProgram()->hasLoadedLines(); }))
            return false;
        taskList()->addTasks({ m_job }, false);
        // Loading gets 15 seconds in place of the 5 that qWaitFor allows by default.
        return QTest::qWaitFor(loaded, 15000);
    }
    bool startHeldJob()
    {
        // Set before the start, or the first move might be answered before it could be held. All
        // three lines of the job begin with this prefix.
        m_board->hold = [](const QByteArray &line) { return line.startsWith("G1 X"); };
        if (!loadJob())
            return false;
        m_panel->updateControls();
        // A click on a disabled button is silently lost, so the helper fails here and not after a
        // long wait for a line that cannot come.
        if (!part("cmdFileSend")->isEnabled())
            return false;
        QTest::mouseClick(part("cmdFileSend"), Qt::LeftButton);
        // The line at the board shows that sending has begun, the executor's flag that the run is
        // not over; callers rely on both.
        return m_board->waitForLine("G1 X1 F100") && executor()->isExecutingProgram();
    }
    // QVERIFY returns only from the function it stands in. A failure is thus recorded, and cleanup
    // still goes on to drop the panel.
    void endJob() { QVERIFY(endRun(*m_board)); }

private Q_SLOTS:
    void initTestCase()
    {
        QTRY_VERIFY(mainWindow());
        m_board = std::make_unique<PanelBoard>(
            QList<QByteArray> { "$22=1", "$130=300.000", "$131=300.000", "$132=100.000" });
        QVERIFY(m_board->connect());
        connect(&m_board->peer, &support::FakeController::realtimeReceived, this, [this](char b) {
            if (b != '?')
                m_realtime.append(b);
        });
        m_job = m_folder.filePath(QStringLiteral("job.nc"));
        QVERIFY(support::writeFile(m_job, "G1 X1 F100\nG1 X2 F100\nG1 X3 F100\n"));
    }

    void init()
    {
        m_panel = std::make_unique<ProgramControlPanel>();
        m_panel->show();
        serve(m_panel.get(), &ProgramControlPanel::updateControls);
        m_panel->updateControls();
        // Discards bytes written before or while the panel was set up, so that a case sees only
        // its own.
        takeRealtime();
    }

    void cleanup()
    {
        // The run is ended while the panel still exists. Probe mode is taken back because the
        // program holder outlives the case, and the last call empties the board's lines for the
        // next one.
        endJob();
        programs()->setProbeMode(false);
        m_panel.reset();
        m_board->linesUntilMarker();
    }

    // The buttons drawn as pictures show them: the form names images the
    // panel's resources must hold.
    void pictureButtonsHaveTheirIcons()
    {
        for (const char *name :
            { "cmdFileOpen", "cmdFileReset", "cmdFileAbortAndRemember", "cmdMoveAroundBorders" }) {
            // The pixmap is tested and not just the icon: an icon made from a missing file need
            // not be null itself, yet it yields no picture.
            const auto *button = m_panel->findChild<QToolButton *>(QLatin1String(name));
            QVERIFY2(button && !button->icon().pixmap(16).isNull(), name);
        }
    }

    void startAndPauseWriteCycleStartAndFeedHold()
    {
        QVERIFY(startHeldJob());
        QVERIFY(m_board->reportState("Run"));
        QTRY_VERIFY(part("cmdFileSend")->isChecked());
        QVERIFY(!part("cmdFilePause")->isChecked());
        // Starting the job may have written bytes of its own; the comparison below is for the
        // pause alone.
        takeRealtime();

        QTest::mouseClick(part("cmdFilePause"), Qt::LeftButton);
        QCOMPARE(awaitRealtime(), QByteArray("!"));
        QVERIFY(m_board->reportState("Hold:0"));
        // The buttons change sides when the controller reports the hold.
        QTRY_VERIFY(part("cmdFilePause")->isChecked());
        QVERIFY(!part("cmdFileSend")->isChecked());

        // In a hold the same button resumes the run, with the cycle start byte.
        QTest::mouseClick(part("cmdFileSend"), Qt::LeftButton);
        QCOMPARE(awaitRealtime(), QByteArray("~"));

        // The controller's check mode cannot be held.
        QVERIFY(m_board->reportState("Check"));
        QTRY_VERIFY(!part("cmdFilePause")->isEnabled());
        QVERIFY(part<QCheckBox>("chkTestMode")->isChecked());
    }

    void refreshesNeverStartOrPause()
    {
        QVERIFY(startHeldJob());
        QVERIFY(m_board->reportState("Run"));
        QTRY_VERIFY(part("cmdFileSend")->isChecked());
        // Takes away the lines and bytes of the start, so that anything found after the loop was
        // caused by the refreshes.
        m_board->linesUntilMarker();
        takeRealtime();
        controller::CncStatus *status = Managers::cncStatus();
        // Even passes report Hold and odd ones Run, fed straight into the status without waiting
        // for polls. Starting from Run, the state flips on each of the thousand passes and ends in
        // Run again. A handler that took the changing buttons for clicks would write "!" or "~".
        for (int i = 0; i < 1000; ++i) {
            status->handleResponseLine(
                i % 2 ? QStringLiteral("<Run|MPos:0,0,0>") : QStringLiteral("<Hold:0|MPos:0,0,0>"));
        }
        QCOMPARE(takeRealtime(), QByteArray());
        QCOMPARE(m_board->linesUntilMarker(), QList<QByteArray>());
        // Looked at again because the round to the marker gives bytes still on their way time to
        // arrive.
        QCOMPARE(takeRealtime(), QByteArray());
    }

    void probeStartAsksAndCancelStartsNothing()
    {
        programs()->setProbeMode(true);
        m_panel->updateControls();
        QCOMPARE(part("cmdFileSend")->text(), QStringLiteral("Probe"));
        QCOMPARE(part("cmdFileOpen")->toolTip(), QStringLiteral("Open heightmap"));
        QVERIFY(part<QWidget>("programCheckboxesWidget")->isHidden());
        QVERIFY(!part("cmdFileReset")->isEnabled());
        QVERIFY(part("cmdFileSend")->isEnabled());

        QString question;
        // Arranged before the click, since the message box is answered inside it: the text is
        // compared right after mouseClick returns, with no wait.
        answerNextQuestion(QMessageBox::Cancel, &question);
        QTest::mouseClick(part("cmdFileSend"), Qt::LeftButton);
        QVERIFY(question.startsWith(
            QStringLiteral("Before start please make sure that work zero of Z axis is set")));
        // The button is checkable, so the click alone would leave it down; Cancel has to bring it
        // up again.
        QVERIFY(!part("cmdFileSend")->isChecked());
        QVERIFY(!part("cmdFilePause")->isChecked());
        QVERIFY(!executor()->isExecuting());
        QCOMPARE(m_board->linesUntilMarker(), QList<QByteArray>());
    }

    void hotKeyAsksNamingTheJob()
    {
        QVERIFY(loadJob());
        m_panel->updateControls();
        QVERIFY(part("cmdFileSend")->isEnabled());
        QString question;
        answerNextQuestion(QMessageBox::No, &question);
        m_panel->startWithConfirmation();
        // The question names the job by its full path, as it was given to the task list.
        QCOMPARE(question, QStringLiteral("Run G code program %1?").arg(m_job));
        QVERIFY(!executor()->isExecuting());
    }

    void repeatModeOfTheListDisablesRepeat()
    {
        auto *repeat = part<QCheckBox>("chkRepeat");
        QTest::mouseClick(repeat, Qt::LeftButton);
        QVERIFY(repeat->isChecked());
        taskList()->setRepeatTaskListMode(RepeatTaskListAttributes::Cyclic);
        QTRY_VERIFY(!repeat->isEnabled());
        QVERIFY(!repeat->isChecked());
        // Off enables the box again but does not bring back its tick; the choice made before
        // Cyclic is gone.
        taskList()->setRepeatTaskListMode(RepeatTaskListAttributes::Off);
        QTRY_VERIFY(repeat->isEnabled());
        QVERIFY(!repeat->isChecked());
    }

    // The box follows the controller's mode without asking it to toggle
    // again: a controller that leaves check mode by itself (a reset) would
    // otherwise be sent "$C" back into it, and so on at every report.
    void checkModeFollowsTheBoxAndTheController()
    {
        ProgramsOrchestrator *orchestrator = ProgramsOrchestrator::instance();
        auto *box = part<QCheckBox>("chkTestMode");
        m_board->linesUntilMarker();
        QVERIFY(m_board->reportState("Check"));
        QTRY_VERIFY(box->isChecked());
        QVERIFY(orchestrator->checkMode());
        QVERIFY(m_board->reportState("Idle"));
        QTRY_VERIFY(!box->isChecked());
        QVERIFY(!orchestrator->checkMode());
        // Both changes came from the controller, so neither may have produced a line.
        QCOMPARE(m_board->linesUntilMarker(), QList<QByteArray>());

        // The operator's click asks once.
        m_panel->updateControls();
        QVERIFY(box->isEnabled());
        QTest::mouseClick(box, Qt::LeftButton);
        // The orchestrator takes the new mode at the click, before any report confirms it.
        QVERIFY(orchestrator->checkMode());
        // The command toggles, so exactly one may go out; a second would leave the mode just
        // entered.
        QCOMPARE(m_board->linesUntilMarker(), QList<QByteArray>({ "$C" }));
        QVERIFY(m_board->reportState("Check"));
        QTRY_VERIFY(box->isChecked());
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(!orchestrator->checkMode());
        // Reported before the lines are read, so that a "$C" sent in answer to this report would
        // show up as a second entry.
        QVERIFY(m_board->reportState("Idle"));
        QCOMPARE(m_board->linesUntilMarker(), QList<QByteArray>({ "$C" }));
        QVERIFY(!box->isChecked());
    }

    void autoScrollIsRemembered()
    {
        m_panel->init(settings());
        m_panel->setAutoScroll(true);
        m_panel->save();
        QVERIFY(settings()->autoScroll.value());
        // Changed behind the panel's back: the panel still has true from above, so only a load
        // that really reads the setting can make it false.
        settings()->autoScroll.setValue(false);
        m_panel->load();
        QVERIFY(!m_panel->isAutoScroll());
    }

    void bordersSendTheirJogLines_data()
    {
        QTest::addColumn<bool>("safe");
        QTest::addColumn<int>("feedIndex");
        QTest::addColumn<bool>("emptyBox");
        QTest::addColumn<QByteArray>("units");
        QTest::addColumn<QList<QByteArray>>("lines");
        // The box used below reaches from X10 Y20 to X110 Y70. Four corners take five lines, as
        // the last returns to the first, and index 2 of the feed list gives F1000.
        const QList<QByteArray> around { "$J=G21G90X10Y20F1000", "$J=G21G90X10Y70F1000",
            "$J=G21G90X110Y70F1000", "$J=G21G90X110Y20F1000", "$J=G21G90X10Y20F1000" };
        QTest::newRow("unchecked") << false << 2 << false << QByteArray("G21") << around;
        QTest::newRow("safe position first")
            << true << 2 << false << QByteArray("G21")
            << (QList<QByteArray> { "G21G90", "G53G0Z0" } + around);
        // The jog lines' own units hold for the jog alone; the safe
        // position's leave the program's inches behind.
        QTest::newRow("safe position first, inches in force")
            << true << 2 << false << QByteArray("G20")
            << (QList<QByteArray> { "G21G90", "G53G0Z0", "G20" } + around);
        // The safe position is asked for here too, yet no line at all is expected: an unusable
        // choice must stop the move before the head is raised, not after.
        QTest::newRow("feed index beyond the list")
            << true << 99 << false << QByteArray("G21") << QList<QByteArray>();
        // A program without geometry has bounds that are no numbers.
        QTest::newRow("bounds no number")
            << true << 2 << true << QByteArray("G21") << QList<QByteArray>();
    }

    void bordersSendTheirJogLines()
    {
        QFETCH(bool, safe);
        QFETCH(int, feedIndex);
        QFETCH(bool, emptyBox);
        QFETCH(QByteArray, units);
        QFETCH(QList<QByteArray>, lines);
        // Lets the station learn which units are in force, as the safe position's lines depend on
        // them.
        QVERIFY(m_board->readParserState(units));
        // Runs however the function is left, also when a failed check returns early, so inches
        // never carry over into the next row.
        const auto metricAgain = qScopeGuard([this] { m_board->readParserState("G21"); });
        settings()->moveBordersOnSafeHeight.setValue(safe);
        settings()->moveBordersFeedRate.setValue(feedIndex);
        // The height of 5 shows up in no expected line; only X and Y shape the path.
        Bounds box = Bounds::fromPoints(Vector3D(10.f, 20.f, 0.f), Vector3D(110.f, 70.f, 5.f));
        if (emptyBox)
            box.makeEmpty();
        // The dialog is a child of the panel and deletes itself once closed, so the pointer is not
        // used after close().
        auto *dialog = frmMoveAroundBorders::create(box, Managers::controller(),
            m_panel->controlFunctions()->jogController(), settings(), m_panel.get());
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto *start = dialog->findChild<QPushButton *>(QStringLiteral("pushButtonStart"));
        // Start waits until the station has let go of the last case's jog
        // lines; on busy cores that comes after their answers.
        QTRY_VERIFY(start->isEnabled());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Move Around Borders"));
        QTest::mouseClick(start, Qt::LeftButton);
        QCOMPARE(m_board->linesUntilMarker(), lines);
        dialog->close();
    }

    void bordersDialogRemembersItsChoices()
    {
        settings()->moveBordersOnSafeHeight.setValue(true);
        settings()->moveBordersFeedRate.setValue(0);
        IJogController *jog = m_panel->controlFunctions()->jogController();
        auto *dialog = frmMoveAroundBorders::create(
            Bounds(), Managers::controller(), jog, settings(), m_panel.get());
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        dialog->findChild<QComboBox *>(QStringLiteral("cboFeedRate"))->setCurrentIndex(3);
        // Stored while the dialog is still open: a choice is kept when it is made, not on closing.
        QCOMPARE(settings()->moveBordersFeedRate.value(), 3);
        dialog->findChild<QCheckBox *>(QStringLiteral("checkBoxMoveToSafePos"))->setChecked(false);
        QVERIFY(!settings()->moveBordersOnSafeHeight.value());
        dialog->close();

        // A new dialog on the same settings, so what it shows can only have come from there.
        dialog = frmMoveAroundBorders::create(
            Bounds(), Managers::controller(), jog, settings(), m_panel.get());
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(dialog->findChild<QComboBox *>(QStringLiteral("cboFeedRate"))->currentIndex(), 3);
        QVERIFY(
            !dialog->findChild<QCheckBox *>(QStringLiteral("checkBoxMoveToSafePos"))->isChecked());
        dialog->close();
    }

    void leavingDuringTheMoveCancelsItFirst_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("jogShown");
        QTest::newRow("close") << "close" << true;
        QTest::newRow("escape") << "escape" << true;
        // The first jog line is out but no report says Jog yet; the move must be cancelled all the
        // same.
        QTest::newRow("escape before the jog shows") << "escape" << false;
        // The view's turn deletes the panel that opened the dialog.
        QTest::newRow("parent goes") << "parent" << true;
    }

    void leavingDuringTheMoveCancelsItFirst()
    {
        QFETCH(QString, way);
        QFETCH(bool, jogShown);
        settings()->moveBordersOnSafeHeight.setValue(false);
        settings()->moveBordersFeedRate.setValue(2);
        // With the jog lines held unanswered, the round cannot end before the dialog is left.
        m_board->hold = [](const QByteArray &line) { return line.startsWith("$J="); };
        const Bounds box
            = Bounds::fromPoints(Vector3D(10.f, 20.f, 0.f), Vector3D(110.f, 70.f, 0.f));
        // A parent of its own, so the last row can delete it and leave m_panel alone.
        auto host = std::make_unique<QWidget>();
        host->show();
        // Turns null when the dialog is destroyed, which is how the case notices that it has gone.
        QPointer<frmMoveAroundBorders> dialog
            = frmMoveAroundBorders::create(box, Managers::controller(),
                m_panel->controlFunctions()->jogController(), settings(), host.get());
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto *start = dialog->findChild<QPushButton *>(QStringLiteral("pushButtonStart"));
        QTRY_VERIFY(start->isEnabled());
        QTest::mouseClick(start, Qt::LeftButton);
        QVERIFY(m_board->waitForLine("$J=G21G90X10Y20F1000"));
        auto *cancel = dialog->findChild<QPushButton *>(QStringLiteral("pushButtonCancel"));
        // Cancel is available as soon as the line is sent, without waiting for the state report.
        QVERIFY(cancel->isEnabled());
        QVERIFY(!start->isEnabled());
        if (jogShown) {
            QVERIFY(m_board->reportState("Jog"));
            QTRY_COMPARE(
                dialog->windowTitle(), QStringLiteral("Move Around Borders (Machine not idle!)"));
            QVERIFY(cancel->isEnabled());
        }
        // From here on, any byte comes from leaving the dialog.
        takeRealtime();
        if (way == QLatin1String("close"))
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pushButtonClose")),
                Qt::LeftButton);
        else if (way == QLatin1String("escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            host.reset();
        QTRY_VERIFY(!dialog);
        // 0x85 is the controller's jog cancel. It must arrive in every row, even when the parent's
        // deletion takes the dialog along.
        QCOMPARE(awaitRealtime(), QByteArray("\x85"));
        // Lets the held lines go and reports Idle, so the next case does not begin in the middle
        // of a jog.
        m_board->releaseHeld();
        QVERIFY(m_board->reportState("Idle"));
    }

    // A second press before the move shows would queue a second round.
    void doubleStartQueuesOneRound()
    {
        settings()->moveBordersOnSafeHeight.setValue(false);
        settings()->moveBordersFeedRate.setValue(2);
        const Bounds box
            = Bounds::fromPoints(Vector3D(10.f, 20.f, 0.f), Vector3D(110.f, 70.f, 0.f));
        auto *dialog = frmMoveAroundBorders::create(box, Managers::controller(),
            m_panel->controlFunctions()->jogController(), settings(), m_panel.get());
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto *start = dialog->findChild<QPushButton *>(QStringLiteral("pushButtonStart"));
        QTRY_VERIFY(start->isEnabled());
        QTest::mouseClick(start, Qt::LeftButton);
        // No wait stands between the two clicks, so the first one itself has to block Start; a
        // state report would come too late.
        QTest::mouseClick(start, Qt::LeftButton);
        // One round is five lines; a queued second round would make ten.
        QCOMPARE(m_board->linesUntilMarker(),
            (QList<QByteArray> { "$J=G21G90X10Y20F1000", "$J=G21G90X10Y70F1000",
                "$J=G21G90X110Y70F1000", "$J=G21G90X110Y20F1000", "$J=G21G90X10Y20F1000" }));
        // Once the lines are answered it may start again.
        QTRY_VERIFY(start->isEnabled());
        dialog->close();
    }
};

int main(int argc, char *argv[]) { return runInApplication<tst_ProgramControlPanel>(argc, argv); }

#include "tst_programcontrolpanel.moc"
