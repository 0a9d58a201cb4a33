/*
 * Runs the real main window inside one application instance and checks its menus, file handling,
 * height map mode, about dialog and exit paths. Modal boxes are met by handlers queued in a
 * ModalAnswers object before the call that opens them, while a NodeTestBoard plays the controller
 * and can leave one chosen line unanswered so that a run stays in progress. Test data flows from
 * files in temporary folders through the task list into the active program, whose text and saved
 * state are then compared. The window, settings and task list are shared by the cases, so
 * cleanup() ends the session, leaves probe mode, empties the list and saves leftover edits aside.
 */
#include "app/application.h"
#include "app/managers.h"
#include "controller/axisid.h"
#include "controller/connection/connection.h"
#include "controller/controller.h"
#include "controller/executors/machinestop.h"
#include "controller/machineaccount.h"
#include "controller/status/cncstatus.h"
#include "gcode/programdata.h"
#include "gcode/programline.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/programsorchestrator.h"
#include "gcode/programs/programwithdata.h"
#include "machine/buildinfo.h"
#include "machine/heightmapdata.h"
#include "machine/heightmapprobeprogram.h"
#include "machine/ijogcontroller.h"
#include "machine/imainexecutor.h"
#include "scripting/macromanager.h"
#include "services/icontrolfunctions.h"
#include "services/nodetestboard.h"
#include "settings/mainsettings.h"
#include "settings/records/macroaction.h"
#include "settings/records/taskattributes.h"
#include "support/modalanswers.h"
#include "support/stoponthewire.h"
#include "support/tempapplicationdirectory.h"
#include "support/tempdatalocation.h"
#include "support/waitbound.h"
#include "tasks/programtask.h"
#include "tasks/programtasklist.h"
#include "tasks/taskdeleteevent.h"
#include "tasks/tasklistholder.h"
#include "ui/mainview/mainview.h"
#include "ui/mainwindow/frmabout.h"
#include "ui/mainwindow/frmmain.h"
#include "ui/panels/heightmapdatawidget.h"
#include "ui/panels/heightmappanel.h"
#include "ui/panels/programcontrolpanel.h"

#include "support/testfiles.h"
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using support::choose;
using support::ModalAnswers;
using support::press;

// These accessors look the object up again at each call. A test that gives the holder another task
// list or loads another program therefore reads the current one, and no pointer from before the
// change is kept.
frmMain *window() { return Application::instance()->mainWindow(); }
MainSettings *settings() { return Managers::mainSettings(); }
MainView *view() { return window()->mainView(); }
ActiveProgramHolder *programs() { return view()->activeProgramHolder(); }
ProgramTaskList *taskList() { return view()->taskListHolder()->taskList(); }

// Gives null when the window has no action of that object name. Callers mostly use the result at
// once, so the names passed here must match the window's object names exactly.
QAction *action(const char *name) { return window()->findChild<QAction *>(QLatin1String(name)); }

// The cast gives null when the active program's data is of another type, which is why the waits
// below test mainData() before they read from it.
ProgramData *mainData() { return dynamic_cast<ProgramData *>(programs()->activeProgram()->data()); }

HeightMapData &probeMap()
{
    // Goes through probeProgram() and not activeProgram(), so the map can be reached outside probe
    // mode too; cleanup() reads it after that mode was left.
    return qobject_cast<HeightMapProbeProgram *>(programs()->probeProgram())->heightMapData();
}

// A height map of 2 x 2 points.
const QByteArray smallMap = "0;0;10;10\r\n2;2;-1;1;0;0;0\r\n0;2;2\r\n0.5;0.5\r\n0.5;0.5\r\n";

// The object names of a menu's entries, "-" for a separator.
QStringList entryNames(const QMenu *menu)
{
    QStringList names;
    for (const QAction *entry : menu->actions()) {
        // A submenu is named after its QMenu, because that is where the object name is set. An
        // entry without an object name gives its text, and that is how the files in the recent
        // menu can be compared by name.
        if (entry->isSeparator())
            names << QStringLiteral("-");
        else if (entry->menu())
            names << entry->menu()->objectName();
        else
            names << (entry->objectName().isEmpty() ? entry->text() : entry->objectName());
    }
    return names;
}

// Picks several files of one folder in the open dialog.
ModalAnswers::Handler chooseAll(const QString &folder, const QStringList &names)
{
    // Both values are captured by copy, since the handler runs only when the dialog appears, after
    // chooseAll() has returned.
    return [folder, names](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        // Some other modal came up. Closing it ends its event loop, so the test goes on to fail in
        // a comparison and does not hang.
        if (!dialog) {
            modal->close();
            return;
        }
        dialog->setDirectory(folder);
        // Several names go into the dialog's name field each in quotes and parted by a space:
        // one.nc and two.nc become "one.nc" "two.nc".
        support::nameFiles(
            dialog, QLatin1Char('"') + names.join(QStringLiteral("\" \"")) + QLatin1Char('"'));
        // QFileDialog's accept() is protected, so it is called by name through the meta-object.
        // Queued, it runs from the dialog's own event loop after this handler has returned.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    };
}

ModalAnswers::Handler finish(int result)
{
    // Ends a dialog with the given result code without looking for a button, so one handler serves
    // both the accepted and the rejected case. A modal that is no QDialog can only be closed.
    return [result](QWidget *modal) {
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->done(result);
        else
            modal->close();
    };
}

QImage grabbed(QWidget *widget)
{
    // Reads the pixels back from the screen and does not render the widget again, so a widget that
    // was never painted there shows up as such. The widget's origin is mapped into its window
    // because the grab takes window coordinates; RGB32 leaves no alpha to differ between pixels.
    return widget->screen()
        ->grabWindow(widget->window()->winId(), widget->mapTo(widget->window(), QPoint()).x(),
            widget->mapTo(widget->window(), QPoint()).y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Not blank: some pixel differs from the first.
bool showsSomething(const QImage &image)
{
    // A failed grab counts as blank; reading pixel (0, 0) of a null image would be out of range.
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    // Looks at every fifth pixel in both directions to stay quick: an image of 100 x 50 is judged
    // by 20 x 10 = 200 pixels. Something thinner than five pixels can fall between the samples.
    for (int y = 0; y < image.height(); y += 5) {
        for (int x = 0; x < image.width(); x += 5) {
            if (image.pixel(x, y) != first)
                return true;
        }
    }
    return false;
}

// Status polls arrive at moments a test cannot foresee, so they are taken out before the realtime
// bytes are compared: "?!?" leaves "!". The argument is a copy because replace() changes the array
// in place.
QByteArray withoutPolls(QByteArray bytes) { return bytes.replace('?', QByteArray()); }

// The main program loaded from a G-code file under name, with one line
// edited since.
bool loadEdited(const QTemporaryDir &folder, const QString &name)
{
    // The G-code is read from source.nc whatever name is. The name comes in only with the save
    // below, so a program can carry a drawing's name such as part.dxf and still hold plain G-code.
    const QString source = folder.filePath(QStringLiteral("source.nc"));
    if (!support::writeFile(source, "G0X1\r\nG0X2\r\n"))
        return false;
    // The task loaded before may ask about edits made to it: they go.
    ModalAnswers discard({ press(QMessageBox::No) });
    // A list of its own, whatever the tests before left in theirs.
    view()->taskListHolder()->create(QString());
    taskList()->addTasks({ source }, false);
    // The program loaded before may still have two lines.
    if (!QTest::qWaitFor(
            [&source] {
                // The file name tells the new program from the one before, and the line count
                // waits until its lines are there. Either test alone could pass too early.
                return mainData() && mainData()->fileName() == source
                    && mainData()->lineCount() >= 2;
            },
            support::waitBoundMs))
        return false;
    // Gives the program its file name without touching the test's file.
    if (!mainData()->save(folder.filePath(name)))
        return false;
    // From here the program in memory starts with G0X9 while its file does not. Callers rely on
    // that difference to bring up the question about unsaved changes.
    mainData()->setLine(0, QStringLiteral("G0X9"));
    return QTest::qWaitFor([] { return !mainData()->isContentSaved(); }, support::waitBoundMs);
}

void dropOnView(QMimeData *mime, bool *accepted, bool drop)
{
    // As in a real drag, the drop is sent only after the view accepted the enter event. The flag
    // reports the answer to the enter event, not what the drop did. sendEvent() delivers at once,
    // so the events and the mime data can live on the stack.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view(), &enter);
    *accepted = enter.isAccepted();
    if (drop && *accepted) {
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view(), &event);
    }
}

} // namespace

// The menus of the real main window, its file handling through the main view
// and the about dialog.
class tst_MainWindowFiles : public QObject
{
    Q_OBJECT

    std::unique_ptr<NodeTestBoard> m_board;
    // The line the board leaves unanswered until released.
    QByteArray m_heldLine;
    // The lines received with the held text, in the order they came. They stay here until
    // releaseHeld() answers them.
    QList<support::FakeController::Line> m_held;

    // QVERIFY returns only from the function it stands in, so a failure here does not stop the
    // calling test. Callers therefore check QTest::currentTestFailed() before they go on.
    void connectBoard(const QByteArray &model, bool serial = false)
    {
        m_board = std::make_unique<NodeTestBoard>(model);
        support::FakeController &peer = m_board->peer;
        // The responder is set before the connection is opened, so that the first lines of the
        // session already find an answer.
        peer.setResponder([this, &peer](const support::FakeController::Line &line) {
            // The board's script has the first word: a line it answers is never held, even if its
            // text equals the held one. Only what it leaves over is compared below, and the rest
            // gets a plain "ok".
            if (m_board->script.answer(peer, line))
                return;
            // The text must match exactly, spaces included. With no held line set, nothing is kept
            // back.
            if (!m_heldLine.isEmpty() && line.text == m_heldLine) {
                m_held << line;
                return;
            }
            peer.reply(line, "ok");
        });
        QVERIFY(serial ? m_board->connectSerial() : m_board->connect());
        QVERIFY(m_board->settleSessionStart());
    }

    void releaseHeld()
    {
        // Cleared before the replies go out, so that the same text arriving again is answered
        // normally. std::exchange empties m_held first, so a line that comes in because of a reply
        // cannot change the list this loop walks through. With nothing held, nothing is sent.
        m_heldLine.clear();
        for (const support::FakeController::Line &line : std::exchange(m_held, {}))
            m_board->peer.reply(line, "ok");
    }

    // A task list of its own with a program of two lines; the board holds
    // the first one when it comes.
    void loadHeldProgram(const QTemporaryDir &folder)
    {
        const QString file = folder.filePath(QStringLiteral("held.nc"));
        QVERIFY(support::writeFile(file, "G0X1\r\nG0X2\r\n"));
        // Answers the question about edits in the task list being replaced; without it the box
        // would wait for an operator.
        ModalAnswers discard({ press(QMessageBox::No) });
        view()->taskListHolder()->create(QString());
        taskList()->addTasks({ file }, false);
        QTRY_VERIFY(mainData() && mainData()->lineCount() >= 2);
        // Equals the first line of the file written above. It is set only after loading, and the
        // program is not started here: the caller starts the run and then uses waitHeld() to learn
        // that the line has reached the board.
        m_heldLine = "G0X1";
    }

    bool waitHeld()
    {
        // Once this is true the run stands on its unanswered first line, so it cannot finish while
        // a test looks at the window. It gives false when the time is up, which the callers turn
        // into a failure with QVERIFY.
        return QTest::qWaitFor([this] { return !m_held.isEmpty(); }, support::waitBoundMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QTRY_VERIFY(window());
        QTRY_VERIFY(view());
        // Cases here close the main window. By default Qt quits the application when its last
        // window closes, although later cases still need it.
        qApp->setQuitOnLastWindowClosed(false);
        // The handlers search for QFileDialog widgets and fill them in; a dialog drawn by the
        // platform would give them no widgets to work on.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        // A finished run's report box would wait among the questions here.
        settings()->showGcodeResult.setValue(false);
    }

    // Edits a test left are saved aside, so that no question waits unanswered.
    void cleanup()
    {
        // The order matters. Held lines are answered first because the executor cannot finish
        // while one is open, then the jog is stopped and the executor waited for. The session is
        // closed while the board can still answer, and the board goes only after the controller
        // has let go of that session.
        if (m_board) {
            IMainExecutor *executor = window()->mainExecutor();
            releaseHeld();
            // A continuous jog left held would swallow the next one's start.
            Managers::jogController()->continuousJogStop(controller::AxisId::X, 1000);
            QTRY_VERIFY_WITH_TIMEOUT(!executor->isExecuting(), support::waitBoundMs);
            NodeTestBoard::disconnectAll();
            QTRY_VERIFY(!Managers::controller()->session());
            m_board.reset();
        }
        // Probe mode is left before the list is emptied, so the next case begins with the main
        // program and not the height map.
        programs()->setProbeMode(false);
        // Tasks whose files went with a test's folder would report them
        // missing in a box of their own during a later test.
        {
            ModalAnswers discard({ press(QMessageBox::No) });
            view()->taskListHolder()->create(QString());
        }
        // Probe mode being off does not clear an edited map, and its edits would raise a question
        // in a later case. Saving it marks it as saved.
        if (!probeMap().isContentSaved())
            QVERIFY(probeMap().saveToFile(m_aside.filePath(QStringLiteral("left.map"))));
        // The list was just replaced, so there may be no program data at all; a null result needs
        // no saving.
        if (ProgramData *data = mainData(); data && !data->isContentSaved())
            QVERIFY(data->save(m_aside.filePath(QStringLiteral("left.nc"))));
    }

    void menusInOrder()
    {
        QStringList menus;
        // Each entry of the menu bar has to carry a menu, as its name is read without a check.
        for (const QAction *entry : window()->menuBar()->actions())
            menus << entry->menu()->objectName();
        QCOMPARE(menus, QStringList({ "mnuFile", "mnuService", "menuMachine", "mnuHelp" }));
        const auto menu
            = [](const char *name) { return window()->findChild<QMenu *>(QLatin1String(name)); };
        QCOMPARE(entryNames(menu("mnuFile")),
            QStringList(
                { "actFileNew", "actFileOpen", "mnuRecent", "-", "actFileSave", "actFileSaveAs",
                    "actFileSaveTransformedAs", "-", "actProgramRestore", "-", "actFileExit" }));
        QCOMPARE(entryNames(menu("mnuService")),
            QStringList({ "actServiceSettings", "actionRemotes_and_joysticks", "actionJournal",
                "actionConsole", "actionLeftPanel", "actionVisualization" }));
        QCOMPARE(entryNames(menu("menuMachine")),
            QStringList({ "actionAxis_Calibration", "actionCNC_Controller", "action_Properties",
                "actionATC" }));
        QCOMPARE(entryNames(menu("mnuHelp")),
            QStringList({ "action_Hot_keys", "actionDocumentation", "-", "actAbout" }));
        // findChildren() searches the whole object tree, so submenus such as the recent list are
        // covered as well as the four of the menu bar.
        for (const QMenu *each : window()->findChildren<QMenu *>())
            QVERIFY(!each->actions().contains(action("actionStatus")));
        // The hot-key actions name the menu entries they perform.
        QVERIFY(action("actionConsole")->text().contains(QStringLiteral("Console")));
    }

    void recentMenuNewestFirstAndClear()
    {
        auto *recent = window()->findChild<QMenu *>(QStringLiteral("mnuRecent"));
        // The setting keeps the oldest file first and the menu shows the newest first: a, b, c in
        // the setting become c, b, a, followed by a separator and the clear entry.
        settings()->recentFileList.setValue({ "a", "b", "c" });
        QTRY_COMPARE(entryNames(recent), QStringList({ "c", "b", "a", "-", "actRecentClear" }));
        QTRY_VERIFY(recent->isEnabled());

        QSignalSpy changes(settings()->recentFileList.events(), &AttrEvents::changed);
        // The setting changes during the trigger, so the spy is read at once. The menu is refilled
        // later, which is why its entries are waited for.
        action("actRecentClear")->trigger();
        QCOMPARE(changes.count(), 1);
        QTRY_COMPARE(entryNames(recent), QStringList({ "-", "actRecentClear" }));
        QTRY_VERIFY(!recent->isEnabled());
        // Clearing a list that is already empty announces no change, so the count stays at 1.
        action("actRecentClear")->trigger();
        QCOMPARE(changes.count(), 1);

        // Probe mode lists the height maps, and clears them.
        settings()->recentFileList.setValue({ "a.nc" });
        // Both lists are filled here, so that the checks can tell which one the menu shows and
        // which one the clear entry empties. The G-code list has to come through untouched.
        settings()->recentHeightmaps.setValue({ "m1.map", "m2.map" });
        programs()->setProbeMode(true);
        QTRY_COMPARE(
            entryNames(recent), QStringList({ "m2.map", "m1.map", "-", "actRecentClear" }));
        QTRY_COMPARE(action("actFileOpen")->text(), QStringLiteral("Open heightmap"));
        action("actRecentClear")->trigger();
        QVERIFY(settings()->recentHeightmaps.value().isEmpty());
        QCOMPARE(settings()->recentFileList.value(), QStringList({ "a.nc" }));
        programs()->setProbeMode(false);
        QTRY_COMPARE(entryNames(recent), QStringList({ "a.nc", "-", "actRecentClear" }));
        QTRY_COMPARE(action("actFileOpen")->text(), QStringLiteral("Load G code"));
    }

    void missingManualNamesItsPath()
    {
        ModalAnswers answers({ press(QMessageBox::Ok) });
        action("actionDocumentation")->trigger();
        // The expected path is built from the running program's folder. The case holds only while
        // no manual lies there.
        QCOMPARE(answers.texts,
            QStringList(
                QStringLiteral("Documentation file is not found: %1/docs/TolvarnCNCVarneo.pdf.")
                    .arg(QCoreApplication::applicationDirPath())));
    }

    // The program's folder is gone when the operator saves.
    void unwritableNameIsReported()
    {
        QTemporaryDir folder;
        // The folder must exist at first, because loadEdited() saves the program into it. It is
        // removed afterwards, so the next save finds no place to write to.
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("sub")));
        QVERIFY(loadEdited(folder, QStringLiteral("sub/prog.nc")));
        QVERIFY(QDir(folder.filePath(QStringLiteral("sub"))).removeRecursively());
        // Kept for comparison: a save that failed must not enter the file among the recent ones.
        const QStringList recent = settings()->recentFileList.value();
        view()->fileSave();
        // This box is still open when fileSave() has returned, so it is not met by a queued
        // handler. It is looked up among the window's children and closed by hand, or it would
        // remain for the next case.
        QTRY_VERIFY(!window()->findChildren<QMessageBox *>().isEmpty());
        QMessageBox *box = window()->findChildren<QMessageBox *>().constLast();
        QVERIFY2(box->text().contains(QStringLiteral("prog.nc")), qPrintable(box->text()));
        box->close();
        QCOMPARE(settings()->recentFileList.value(), recent);
        QVERIFY(!mainData()->isContentSaved());
    }

    // Deleting a task asks about its edits; Cancel keeps it, and a task
    // without a program is never deleted here.
    void deleteGuard()
    {
        QTemporaryDir folder;
        QVERIFY(loadEdited(folder, QStringLiteral("prog.nc")));
        ProgramTask *task = taskList()->findChild<ProgramTask *>();
        QVERIFY(task);
        {
            ModalAnswers answers({ press(QMessageBox::Cancel) });
            // The event is only posted here. The question appears once the event loop handles it,
            // so the answer is waited for.
            TaskDeleteEvent::post(task);
            QTRY_COMPARE(answers.met.size(), 1);
        }
        // Gives the event loop one more turn, so that a deletion following the answer would show
        // in the count.
        QTest::qWait(0);
        QCOMPARE(taskList()->count(), 1);
        QVERIFY(!programs()->activeProgram()->property("skip_save_changes").toBool());
    }

    void exitKeptOpenByCancel()
    {
        QTemporaryDir folder;
        QVERIFY(loadEdited(folder, QStringLiteral("prog.nc")));
        {
            ModalAnswers answers({ press(QMessageBox::Cancel) });
            // close() returns false when the window refuses to close. The question runs inside
            // this call, so its handler has to be queued before it.
            QVERIFY(!window()->close());
        }
        QVERIFY(window()->isVisible());
        QVERIFY(!mainData()->isContentSaved());
    }

    // The second column is the dialog that must follow a Yes. After a save under the program's own
    // name it is the open dialog; for a drawing it is the save dialog, because the drawing must
    // not be overwritten. The row in capitals requires the ending to be recognised whatever its
    // case.
    void saveAnswer_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("own name") << "prog.nc"
                                  << "Open";
        QTest::newRow("drawing") << "part.dxf"
                                 << "Save file as";
        QTest::newRow("drawing in capitals") << "PART.DXF"
                                             << "Save file as";
    }

    // Yes saves a program under its name, but never over a drawing; a save as
    // that was cancelled keeps the program and its edits, and stops the open
    // as Cancel does.
    void saveAnswer()
    {
        QFETCH(QString, name);
        QFETCH(QString, dialog);
        QTemporaryDir folder;
        QVERIFY(loadEdited(folder, name));
        const QString path = folder.filePath(name);
        const QByteArray before = support::readFile(path);
        const QStringList recent = settings()->recentFileList.value();
        {
            // The second handler meets whichever file dialog comes next, and the recorded texts
            // tell which one it was. One queue thus serves all the rows.
            ModalAnswers answers({ press(QMessageBox::Yes), choose(QString()) });
            view()->fileOpen();
            QCOMPARE(answers.texts,
                QStringList({ QStringLiteral("G-code program file was changed. Save?"), dialog }));
        }
        // Holds for all the rows: a save under the name the program already has adds nothing to
        // the recent files either.
        QCOMPARE(settings()->recentFileList.value(), recent);
        QCOMPARE(mainData()->lineCount(), 2);
        QCOMPARE(mainData()->lineAt(0)->toString(), QStringLiteral("G0X9"));
        if (dialog == QLatin1String("Save file as")) {
            // The save dialog was left without a name, so the drawing's bytes stay as they were
            // and the edit lives on in memory only.
            QCOMPARE(support::readFile(path), before);
            QVERIFY(!mainData()->isContentSaved());
        } else {
            // Saved under its own name: the edited first line replaces the old one, the second is
            // unchanged, and both end in CR LF.
            QCOMPARE(support::readFile(path), QByteArray("G0X9\r\nG0X2\r\n"));
            QTRY_VERIFY(mainData()->isContentSaved());
        }
    }

    void openAfterSaveLoadsTheChosenFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("saveAs");
        QTest::newRow("own name") << "prog.nc" << QString();
        QTest::newRow("drawing saved as") << "part.dxf"
                                          << "part.nc";
    }

    // The edited program saved, then another file opened: the new file
    // becomes the main program.
    void openAfterSaveLoadsTheChosenFile()
    {
        QFETCH(QString, name);
        QFETCH(QString, saveAs);
        QTemporaryDir folder;
        QVERIFY(loadEdited(folder, name));
        const QString next = folder.filePath(QStringLiteral("next.nc"));
        QVERIFY(support::writeFile(next, "G0X4\r\nG0X5\r\nG0X6\r\n"));
        {
            // The handlers must stand in the order the dialogs appear: Yes to the question, a new
            // name only where a drawing is saved, then the file to open. That makes two for "own
            // name" and three for "drawing saved as".
            QList<ModalAnswers::Handler> handlers { press(QMessageBox::Yes) };
            if (!saveAs.isEmpty())
                handlers << choose(folder.filePath(saveAs));
            handlers << choose(next);
            ModalAnswers answers(handlers);
            view()->fileOpen();
        }
        // The file goes on loading after fileOpen() has returned. The list must hold one task, as
        // opening replaces it, and three lines tell the new program from the old one with two.
        QTRY_COMPARE_WITH_TIMEOUT(taskList()->count(), 1, support::waitBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            mainData() && mainData()->fileName() == next, support::waitBoundMs);
        QTRY_COMPARE_WITH_TIMEOUT(mainData()->lineCount(), 3, support::waitBoundMs);
    }

    // The last column is the view's answer to the drag. Two files are refused by themselves but
    // taken when plain text comes with them. A single .TAP file is taken in capitals, while a
    // single .cnc file is refused.
    void drops_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("plainText");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("two files with text") << QStringList { "d1.nc", "d2.nc" } << true << true;
        QTest::newRow("one .cnc") << QStringList { "d.cnc" } << false << false;
        QTest::newRow("one .TAP") << QStringList { "d.TAP" } << false << true;
        QTest::newRow("two files") << QStringList { "d1.nc", "d2.nc" } << false << false;
        QTest::newRow("text only") << QStringList() << true << true;
    }

    // Only the first file becomes a new task, appended after the others.
    void drops()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, plainText);
        QFETCH(bool, accepted);
        QTemporaryDir folder;
        const QString first = folder.filePath(QStringLiteral("first.nc"));
        QVERIFY(support::writeFile(first, "G0X1\r\n"));
        {
            ModalAnswers discard({ press(QMessageBox::No) });
            taskList()->addTasks({ first }, false);
        }
        QTRY_COMPARE(taskList()->count(), 1);
        QList<QUrl> urls;
        for (const QString &file : files) {
            QVERIFY(support::writeFile(folder.filePath(file), "G0X3\r\n"));
            urls << QUrl::fromLocalFile(folder.filePath(file));
        }
        QMimeData mime;
        if (plainText)
            mime.setText(QStringLiteral("G0X5"));
        if (!urls.isEmpty())
            mime.setUrls(urls);
        bool wasAccepted = false;
        ModalAnswers discard({ press(QMessageBox::No) });
        dropOnView(&mime, &wasAccepted, true);
        QCOMPARE(wasAccepted, accepted);
        // Two files with text give one new task, so the count goes from 1 to 2 and not to 3. Text
        // alone is accepted but adds no task, and a refused drag leaves the list at 1.
        const int added = accepted && !urls.isEmpty() ? 1 : 0;
        QTRY_COMPARE(taskList()->count(), 1 + added);
        if (added)
            QCOMPARE(settings()->recentFileList.value().constLast(), urls.first().toLocalFile());
    }

    // Save and Save as follow the program shown: a task's file as well as
    // the main program, edited or not.
    void saveFollowsTheShownProgram()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("shown.nc"));
        QVERIFY(support::writeFile(file, "G0X1\r\nG0X2\r\n"));
        {
            ModalAnswers discard({ press(QMessageBox::No) });
            view()->taskListHolder()->create(QString());
            taskList()->addTasks({ file }, false);
        }
        QTRY_VERIFY(mainData() && mainData()->fileName() == file);
        // Checked before any edit: both actions must already be enabled for a program that equals
        // its file. The same checks are repeated after the edit below.
        QTRY_VERIFY(action("actFileSave")->isEnabled());
        QVERIFY(action("actFileSaveAs")->isEnabled());
        mainData()->setLine(0, QStringLiteral("G0X9"));
        QTRY_VERIFY(!mainData()->isContentSaved());
        QVERIFY(action("actFileSave")->isEnabled());
        QVERIFY(action("actFileSaveAs")->isEnabled());
    }

    // The folder button under the program table opens as File > Open does.
    void folderButtonOpensTheChosenFile()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("button.nc"));
        QVERIFY(support::writeFile(file, "G0X1\r\nG0X2\r\n"));
        auto *open = view()->widgets()->programControlWidget->findChild<QAbstractButton *>(
            QStringLiteral("cmdFileOpen"));
        QVERIFY(open && open->isEnabled());
        {
            ModalAnswers answers({ choose(file) });
            // The click returns only after the dialog was dealt with, so the recorded text can be
            // compared directly. The program itself is still loading then and is waited for.
            QTest::mouseClick(open, Qt::LeftButton);
            QCOMPARE(answers.texts, QStringList(QStringLiteral("Open")));
        }
        QTRY_COMPARE(taskList()->count(), 1);
        QTRY_VERIFY(mainData() && mainData()->fileName() == file);
        QTRY_COMPARE(mainData()->lineCount(), 2);
    }

    // Three chosen files replace the whole list; the last is the newest
    // recent file.
    void openThreeFiles()
    {
        QTemporaryDir folder;
        const QStringList names { "one.nc", "two.nc", "three.nc" };
        for (const QString &name : names)
            QVERIFY(support::writeFile(folder.filePath(name), "G0X1\r\n"));
        {
            ModalAnswers answers({ chooseAll(folder.path(), names) });
            view()->fileOpen();
            QCOMPARE(answers.texts, QStringList(QStringLiteral("Open")));
        }
        QTRY_COMPARE(taskList()->count(), 3);
        const QStringList recent = settings()->recentFileList.value();
        // In the order the dialog gave them, which is the list's.
        QStringList chosen;
        // The dialog may give the names in an order other than the one typed. The list's own order
        // is therefore taken as the reference, with the folder put in front because the recent
        // list holds full paths.
        for (int row = 0; row < 3; ++row)
            chosen << folder.filePath(taskList()->taskAttributes(row)->fileName());
        // New entries are appended, so the last three recent files are the ones just opened, the
        // newest at the very end.
        QCOMPARE(recent.mid(recent.size() - 3), chosen);
        // Only after the order was compared are the names sorted, to check that all three files
        // arrived: one, three, two in alphabetical order.
        std::sort(chosen.begin(), chosen.end());
        QCOMPARE(chosen,
            QStringList({ folder.filePath("one.nc"), folder.filePath("three.nc"),
                folder.filePath("two.nc") }));
    }

    // In probe mode the files are height maps, read through the data widget:
    // the panel's Create makes an untitled one, Open offers maps only, and a
    // map that cannot be read is reported.
    void probeModeFiles()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("small.map"));
        QVERIFY(support::writeFile(file, smallMap));
        view()->findChild<QToolButton *>(QStringLiteral("cmdHeightMapCreate"))->click();
        QVERIFY(programs()->isProbeProgramActive());
        QCOMPARE(probeMap().fileName(), QStringLiteral("Untitled"));

        QStringList filters;
        {
            // The filters have to be read while the dialog is open, so this handler notes them
            // first and then hands the dialog on to the usual choice of a file.
            ModalAnswers answers({ [&filters, file](QWidget *modal) {
                filters = qobject_cast<QFileDialog *>(modal)->nameFilters();
                choose(file)(modal);
            } });
            view()->fileOpen();
            QCOMPARE(answers.texts, QStringList(QStringLiteral("Open")));
        }
        QCOMPARE(filters, QStringList(QStringLiteral("Heightmap files (*.map)")));
        QCOMPARE(probeMap().fileName(), file);
        QCOMPARE(settings()->recentHeightmaps.value().constLast(), file);

        // Going back to an untitled map first makes the next check mean something: the name can be
        // the file's again only if openRecentFile() has loaded it.
        view()->fileNew();
        QCOMPARE(probeMap().fileName(), QStringLiteral("Untitled"));
        view()->openRecentFile(file);
        QCOMPARE(probeMap().fileName(), file);
        const QString missing = folder.filePath(QStringLiteral("missing.map"));
        {
            ModalAnswers answers({ press(QMessageBox::Ok) });
            view()->openRecentFile(missing);
            QCOMPARE(answers.texts, QStringList(QStringLiteral("Can't open file:\n") + missing));
        }
        // A failed read leaves the map loaded before in place, name included.
        QCOMPARE(probeMap().fileName(), file);
    }

    // The editor in place of the program table, the panel on its tab, both
    // drawn on the real screen.
    void probeModeIsDrawn()
    {
        auto *panel = view()->findChild<HeightmapPanel *>();
        auto *editor = view()->findChild<HeightMapDataWidget *>();
        QVERIFY(panel && editor);
        // Walks up through all the parents, because tab widgets can be nested. At each one the
        // page that contains the panel is brought to the front; a page left behind at any level
        // would keep the panel hidden.
        for (QWidget *parent = panel->parentWidget(); parent; parent = parent->parentWidget()) {
            if (auto *tabs = qobject_cast<QTabWidget *>(parent)) {
                for (int i = 0; i < tabs->count(); ++i) {
                    if (tabs->widget(i)->isAncestorOf(panel))
                        tabs->setCurrentIndex(i);
                }
            }
        }
        view()->findChild<QToolButton *>(QStringLiteral("cmdHeightMapCreate"))->click();
        QVERIFY(programs()->isProbeProgramActive());
        QTRY_VERIFY(editor->isVisible());
        QTRY_VERIFY(panel->isVisible());
        QVERIFY(!view()->widgets()->tblProgram->isVisible());
        // The grabs below read from the screen, so the window has to be exposed first; the extra
        // turn of the event loop lets pending paint events through.
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        QTest::qWait(0);
        QVERIFY(showsSomething(grabbed(editor)));
        QVERIFY(showsSomething(grabbed(panel)));
        const QImage whole = grabbed(window());
        QVERIFY(showsSomething(whole));
        // Set this variable to a folder to get the picture of the whole window for a look by eye.
        // Without it nothing is written.
        if (const QByteArray folder = qgetenv("CNC_TEST_GRAB_DIR"); !folder.isEmpty())
            whole.save(QString::fromLocal8Bit(folder) + QStringLiteral("/probe-mode.png"));
    }

    void probeModeDrops_data()
    {
        QTest::addColumn<bool>("readable");
        QTest::newRow("map") << true;
        QTest::newRow("missing map") << false;
    }

    // Only a map that was read is recorded and corrects the programs.
    void probeModeDrops()
    {
        QFETCH(bool, readable);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("dropped.map"));
        if (readable)
            QVERIFY(support::writeFile(file, smallMap));
        programs()->setProbeMode(true);
        ProgramsOrchestrator *orchestrator = Application::instance()->programsOrchestrator();
        // The same known name is put into the orchestrator and the recent list, so that a map that
        // could not be read shows as no change in either of them.
        orchestrator->setHeightMapFileName(QStringLiteral("before.map"));
        settings()->recentHeightmaps.setValue({ QStringLiteral("before.map") });
        const QString before = probeMap().fileName();
        QMimeData mime;
        mime.setUrls({ QUrl::fromLocalFile(file) });
        bool accepted = false;
        {
            ModalAnswers answers({ press(QMessageBox::Ok) });
            dropOnView(&mime, &accepted, true);
            // A map that can be read must bring up no box at all, hence the empty list; the queued
            // handler then stays unused.
            QCOMPARE(answers.texts,
                readable ? QStringList()
                         : QStringList(QStringLiteral("Can't open file:\n") + file));
        }
        // The drag is accepted even for the missing file: whether the file can be read comes out
        // only with the drop.
        QVERIFY(accepted);
        const QString recorded = readable ? file : QStringLiteral("before.map");
        QCOMPARE(probeMap().fileName(), readable ? file : before);
        QCOMPARE(settings()->recentHeightmaps.value().constLast(), recorded);
        QCOMPARE(orchestrator->heightMapFileName(), recorded);
    }

    // The question about the edited map stands for the G-code one, which
    // the main program would ask.
    void probeModeAsksAboutTheMap()
    {
        QTemporaryDir folder;
        // The main program is edited on purpose. If its question were asked in place of the map's,
        // the recorded text would give it away.
        QVERIFY(loadEdited(folder, QStringLiteral("prog.nc")));
        const QString file = folder.filePath(QStringLiteral("small.map"));
        QVERIFY(support::writeFile(file, smallMap));
        programs()->setProbeMode(true);
        view()->openRecentFile(file);
        QCOMPARE(probeMap().fileName(), file);
        // The file has 0.5 at this point, so the new value makes the map differ from what was
        // saved.
        probeMap().setValue(0, 0, 0.25);
        QTRY_VERIFY(!probeMap().isContentSaved());
        {
            ModalAnswers answers({ press(QMessageBox::Cancel) });
            view()->fileNew();
            QCOMPARE(
                answers.texts, QStringList(QStringLiteral("Heightmap file was changed. Save?")));
        }
        // Cancel keeps the edited map under its name. The No further down gives the edit up and
        // leaves an untitled map.
        QCOMPARE(probeMap().fileName(), file);
        {
            ModalAnswers answers({ press(QMessageBox::No) });
            view()->fileNew();
            QCOMPARE(
                answers.texts, QStringList(QStringLiteral("Heightmap file was changed. Save?")));
        }
        QCOMPARE(probeMap().fileName(), QStringLiteral("Untitled"));
        programs()->setProbeMode(false);
        // None of the answers about the map touched the main program, whose edit is still unsaved.
        QVERIFY(!mainData()->isContentSaved());
    }

    void settingsDialog_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("written");
        QTest::newRow("accepted") << int(QDialog::Accepted) << true;
        QTest::newRow("rejected") << int(QDialog::Rejected) << false;
    }

    // Only an accepted settings dialog writes "settings.ini".
    void settingsDialog()
    {
        QFETCH(int, result);
        QFETCH(bool, written);
        const QString file = MainSettings::fileName();
        // Removed beforehand, so that the file's existence afterwards can only come from this
        // dialog.
        QVERIFY(!QFile::exists(file) || QFile::remove(file));
        {
            ModalAnswers answers({ finish(result) });
            action("actServiceSettings")->trigger();
            QTRY_COMPARE(answers.met.size(), 1);
        }
        QCOMPARE(QFile::exists(file), written);
    }

    // Back from the editor, the main program is corrected by the map in use.
    void returnFromEditorApplies()
    {
        QTemporaryDir folder;
        const QString job = folder.filePath(QStringLiteral("job.nc"));
        QVERIFY(support::writeFile(job, "G0 X0 Y0 Z-1\r\nG1 X10 F300\r\n"));
        const QString map = folder.filePath(QStringLiteral("small.map"));
        QVERIFY(support::writeFile(map, smallMap));
        {
            ModalAnswers discard({ press(QMessageBox::No) });
            view()->taskListHolder()->create(QString());
            taskList()->addTasks({ job }, false);
        }
        QTRY_VERIFY(mainData() && mainData()->fileName() == job && mainData()->lineCount() == 2);
        programs()->setProbeMode(true);
        view()->openRecentFile(map);
        QCOMPARE(probeMap().fileName(), map);
        ProgramsOrchestrator *orchestrator = Application::instance()->programsOrchestrator();
        // Switched on while the height map is still the shown program; the main program gets its
        // correction when probe mode is left in the next line.
        orchestrator->setUseHeightMap(true);
        programs()->setProbeMode(false);
        // All four points of the map are 0.5, so Z-1 becomes -1 + 0.5 = -0.5. The corrected line
        // is written anew with three decimals and no spaces.
        QTRY_COMPARE(mainData()->lineAt(0)->toString(), QStringLiteral("G0X0.000Y0.000Z-0.500"));

        orchestrator->setUseHeightMap(false);
        // Taking the correction away has to bring back the line as the file had it, spaces
        // included. It also leaves the correction off for the cases that follow.
        view()->findChild<HeightmapPanel *>()->applyHeightMap(false);
        QCOMPARE(mainData()->lineAt(0)->toString(), QStringLiteral("G0 X0 Y0 Z-1"));
    }

    void saveTransformedFollowsHeightMap()
    {
        ProgramsOrchestrator *orchestrator = Application::instance()->programsOrchestrator();
        QAction *save = action("actFileSaveTransformedAs");
        // The action follows the switch at once, so nothing is waited for. The case ends with the
        // height map off.
        orchestrator->setUseHeightMap(true);
        QVERIFY(save->isVisible());
        orchestrator->setUseHeightMap(false);
        QVERIFY(!save->isVisible());
    }

    void enablingRows_data()
    {
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<QString>("runs");
        QTest::addColumn<bool>("fileActions");
        QTest::addColumn<bool>("properties");
        QTest::addColumn<bool>("toolsShown");
        QTest::addColumn<bool>("dropAccepted");
        QTest::newRow("macro running")
            << QByteArray("4") << "macro" << false << true << true << true;
        QTest::newRow("program running")
            << QByteArray("4") << "program" << false << false << true << false;
        QTest::newRow("extension board") << QByteArray("12") << "" << true << true << false << true;
    }

    // New, Load and the recent menu wait for any run; Properties and Tools
    // only for a program; drops only for a program; an extension board has
    // no tools and no calibration.
    void enablingRows()
    {
        QFETCH(QByteArray, model);
        QFETCH(QString, runs);
        QFETCH(bool, fileActions);
        QFETCH(bool, properties);
        QFETCH(bool, toolsShown);
        QFETCH(bool, dropAccepted);
        // An empty list disables the recent menu by itself. One entry makes sure that the menu's
        // state here depends on the run alone.
        settings()->recentFileList.setValue({ "a.nc" });
        QTemporaryDir folder;
        connectBoard(model);
        if (QTest::currentTestFailed())
            return;
        IMainExecutor *executor = window()->mainExecutor();
        if (runs == QLatin1String("program")) {
            loadHeldProgram(folder);
            // The first line stays unanswered, so the program is certain to be in progress during
            // the checks below.
            executor->start();
            QVERIFY(waitHeld());
            QTRY_VERIFY(executor->isExecutingProgram());
        } else if (runs == QLatin1String("macro")) {
            auto *macro = new MacroAction(QUuid::createUuid(), 0, 0, QStringLiteral("test"),
                QString(), QStringLiteral("G0 X1\nG0 Y2"), QKeySequence());
            Managers::macroManager()->insertMacro(macro);
            // The macro's lines have a space, unlike those of the held program, and the held text
            // must match it. It is set before the macro runs, or the line could pass unnoticed.
            m_heldLine = "G0 X1";
            executor->runMacro(macro->id());
            QVERIFY(waitHeld());
            QTRY_VERIFY(executor->isMacroRunning());
        }
        auto *recent = window()->findChild<QMenu *>(QStringLiteral("mnuRecent"));
        // The actions follow the executor and the session with a delay, so their states are waited
        // for.
        QTRY_COMPARE(action("actFileNew")->isEnabled(), fileActions);
        QTRY_COMPARE(action("actFileOpen")->isEnabled(), fileActions);
        QTRY_COMPARE(recent->isEnabled(), fileActions);
        QTRY_COMPARE(action("action_Properties")->isEnabled(), properties);
        // A hidden action is a disabled one.
        QTRY_COMPARE(action("actionATC")->isEnabled(), properties && toolsShown);
        QCOMPARE(action("actionATC")->isVisible(), toolsShown);
        QCOMPARE(action("actionAxis_Calibration")->isVisible(), toolsShown);

        QMimeData mime;
        // The file is never written: the view decides on the enter event without it. No drop is
        // sent, so no task is added.
        mime.setUrls({ QUrl::fromLocalFile(folder.filePath(QStringLiteral("drop.nc"))) });
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view(), &enter);
        QCOMPARE(enter.isAccepted(), dropAccepted);
    }

    // The tagged row follows the form of git describe: 4.4 and the 12 commits after the tag give
    // 4.4.12, and the "g" before the hash is dropped.
    void about_data()
    {
        QTest::addColumn<QString>("describe");
        QTest::addColumn<QString>("line");
        QTest::newRow("tagged")
            << "v4.4-12-gabcdef0"
            << "Version: 4.4.12<br/>Revision: abcdef0<br/>Built date: 2026-11-06 "
               "14:03:22";
        QTest::newRow("untagged") << ""
                                  << "Version: 4.4.Undefined<br/>Revision: Undefined";
    }

    void about()
    {
        QFETCH(QString, describe);
        QFETCH(QString, line);
        const QString undefined = QStringLiteral("Undefined");
        // Without a tag the four fields are filled in by hand, and the count further down expects
        // each of them in the text. The date passed to read() has its day padded with a second
        // space, as __DATE__ writes it.
        const BuildInfo build = describe.isEmpty()
            ? BuildInfo { undefined, undefined, undefined, undefined }
            : BuildInfo::read(describe, QStringLiteral("Nov  6 2026"), QStringLiteral("14:03:22"));
        auto *dialog = new frmAbout(build, window());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        const QString text = dialog->findChild<QLabel *>(QStringLiteral("lblAbout"))->text();
        QVERIFY2(text.contains(line), qPrintable(text));
        if (describe.isEmpty())
            QCOMPARE(text.count(QStringLiteral("Undefined")), 4);
        QVERIFY(dialog->findChild<QLabel *>(QStringLiteral("lblManufacturer"))->text().isEmpty());
        const QString developer
            = dialog->findChild<QLabel *>(QStringLiteral("lblDeveloper"))->text();
        QVERIFY(developer.contains(QStringLiteral("Tolvarn Ltd")));
        QVERIFY(developer.contains(QStringLiteral(".example")));
        // open() returns at once, unlike exec(), so the test itself can grab the dialog and press
        // its button.
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QVERIFY(showsSomething(grabbed(dialog)));
        QTest::mouseClick(
            dialog->findChild<QPushButton *>(QStringLiteral("cmdOk")), Qt::LeftButton);
        // With WA_DeleteOnClose a finished dialog is deleted through deleteLater(). It can still
        // be read here because no event loop runs between the click and these lines.
        QVERIFY(dialog->isHidden());
        QCOMPARE(dialog->parent(), window());
        dialog->close();
    }

    void exitStopsTheMachineBeforeAnythingElse_data()
    {
        QTest::addColumn<bool>("quit");
        QTest::addColumn<bool>("serial");
        QTest::addColumn<bool>("macro");
        QTest::newRow("window closed, tcp") << false << false << false;
        QTest::newRow("quit, tcp") << true << false << false;
        QTest::newRow("window closed, serial") << false << true << false;
        QTest::newRow("quit, serial") << true << true << false;
        QTest::newRow("a macro running") << false << false << true;
    }

    // However the operator leaves while a job streams, the queue is cleared
    // and held before the feed hold: no line of the job after '!', the stop
    // byte after the stop delay, both on the wire before the link closes,
    // and only then the task list's question.
    void exitStopsTheMachineBeforeAnythingElse()
    {
        QFETCH(bool, quit);
        QFETCH(bool, serial);
        QFETCH(bool, macro);
        connectBoard("4", serial);
        if (QTest::currentTestFailed())
            return;
        support::FakeController &peer = m_board->peer;
        // Answered slowly enough that the job still streams as it ends.
        peer.setReplyDelay(2);
        QStringList lines;
        for (int i = 1; i <= 3000; ++i)
            lines << QStringLiteral("G1 X%1 F1000").arg(i % 200);
        QTemporaryDir folder;
        const QUuid script = QUuid::createUuid();
        if (macro) {
            macroManager()->insertMacro(new MacroAction(script, 0, 0, QStringLiteral("long"),
                QString(), lines.join(QLatin1Char('\n')), QKeySequence()));
            window()->mainExecutor()->runMacro(script);
        } else {
            const QString file = folder.filePath(QStringLiteral("long.nc"));
            QVERIFY(support::writeFile(file, lines.join(QStringLiteral("\r\n")).toLatin1()));
            ModalAnswers discard({ press(QMessageBox::No) });
            view()->taskListHolder()->create(QString());
            taskList()->addTasks({ file }, false);
            QTRY_VERIFY(mainData() && mainData()->lineCount() >= 3000);
            settings()->autoLine.setValue(false);
            window()->mainExecutor()->start();
        }
        // More than 20 lines at the board mean that the job is well under way. The check after it
        // makes sure that the job has not ended already.
        QTRY_VERIFY_WITH_TIMEOUT(peer.lines().size() > 20, support::waitBoundMs);
        QVERIFY(window()->mainExecutor()->isExecuting());

        // Has to exist before the exit is triggered, since it judges the bytes and lines that
        // reach the board from then on.
        support::StopOnTheWire wire(peer);
        // Yes ends the running job, No leaves the task list unsaved. The question about the job
        // has to come first.
        ModalAnswers answers({ press(QMessageBox::Yes), press(QMessageBox::No) });
        if (quit)
            action("actFileExit")->trigger();
        else
            QVERIFY(window()->close());
        QVERIFY(!window()->isVisible());
        QCOMPARE(answers.texts.value(0),
            QStringLiteral("File sending in progress. Terminate and exit?"));
        // Checked without waiting: the link must already be closed when the exit call returns. The
        // board may read the last bytes a little later, so the stop is waited for on its side.
        QVERIFY(!Managers::controller()->connection->isOpen());
        QVERIFY(wire.waitForStop());
        // An empty text means that the stop went as required. Otherwise it says what was wrong and
        // becomes the failure message.
        const QString problem = wire.problem(controller::stopDelayMs(Managers::config()));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        // Back for the next case.
        settings()->autoLine.setValue(true);
        if (macro)
            macroManager()->removeMacro(script);
        peer.setReplyDelay(0);
        window()->show();
        // Applied on a later turn, before the next case's terminal, which may
        // get the same name.
        NodeTestBoard::disconnectAll();
        // This device name in the connection's settings shows that the disconnect has been
        // applied; only then may the next case open its link.
        QTRY_VERIFY(Managers::controller()->connection->settings()->toString().contains(
            QLatin1String("/nonexistent/tty")));
    }

    void exitWhileRunning_data()
    {
        QTest::addColumn<bool>("terminate");
        QTest::newRow("keep running") << false;
        QTest::newRow("terminate") << true;
    }

    // The edits are asked about first, then the run; leaving stops the
    // machine with feed hold and the stop byte before the link closes.
    // Last: the window stays closed.
    void exitWhileRunning()
    {
        QFETCH(bool, terminate);
        QTemporaryDir folder;
        connectBoard("4");
        if (QTest::currentTestFailed())
            return;
        loadHeldProgram(folder);
        // The edit is made before the run starts, so that leaving raises both questions: the one
        // about the changes and the one about the run.
        mainData()->setLine(1, QStringLiteral("G0X7"));
        QTRY_VERIFY(!mainData()->isContentSaved());
        IMainExecutor *executor = window()->mainExecutor();
        executor->start();
        QVERIFY(waitHeld());
        // Forgets what the start of the session and of the run sent, so that the comparisons below
        // see only the bytes caused by leaving.
        m_board->peer.clearReceived();
        QStringList expected { QStringLiteral("G-code program file was changed. Save?"),
            QStringLiteral("File sending in progress. Terminate and exit?") };
        // Texts and handlers grow together: two when the operator keeps the run, three when it is
        // ended, as the task list is asked about only once the window really goes.
        QList<ModalAnswers::Handler> handlers { press(QMessageBox::No),
            press(terminate ? QMessageBox::Yes : QMessageBox::No) };
        if (terminate) {
            expected << QStringLiteral(
                "Task list is not saved. Would like to save it before exit the program?");
            handlers << press(QMessageBox::No);
        }
        ModalAnswers answers(handlers);
        // close() returns true only if the window accepted to close, which has to happen exactly
        // when the run is ended.
        QCOMPARE(window()->close(), terminate);
        QCOMPARE(answers.texts, expected);
        if (!terminate) {
            QVERIFY(window()->isVisible());
            QVERIFY(executor->isExecutingProgram());
            // Staying must not disturb the job: not even a feed hold may have gone out while the
            // question was open.
            QVERIFY(!withoutPolls(m_board->peer.realtimeBytes()).contains('!'));
            return;
        }
        QTRY_VERIFY(!m_board->peer.isConnected());
        // Exactly two bytes apart from the polls, in this order: the feed hold, then the stop byte
        // 0x19.
        QCOMPARE(withoutPolls(m_board->peer.realtimeBytes()), QByteArray("!\x19"));
    }

    void exitStopsAMachineThatMovesWithoutAJob_data()
    {
        QTest::addColumn<bool>("quit");
        QTest::addColumn<QString>("work");
        // The byte that halts the motion before the stop byte; 0: no stop.
        QTest::addColumn<char>("halt");
        const char hold = support::StopOnTheWire::feedHold;
        const char cancel = support::StopOnTheWire::jogCancel;
        QTest::newRow("window closed, spindle on") << false << "spindle" << hold;
        QTest::newRow("quit, spindle on") << true << "spindle" << hold;
        QTest::newRow("window closed, coolant on") << false << "coolant" << hold;
        QTest::newRow("window closed, continuous jog") << false << "jog" << cancel;
        QTest::newRow("quit, continuous jog") << true << "jog" << cancel;
        // The two move-to rows differ in how far the move has got: in the first the board has the
        // line but has not answered it, in the second the machine already reports that it runs.
        QTest::newRow("window closed, move-to unanswered") << false << "move-to" << hold;
        QTest::newRow("quit, move-to running") << true << "move-to running" << hold;
        QTest::newRow("window closed, homing") << false << "homing" << hold;
        QTest::newRow("window closed, idle") << false << "idle" << '\0';
        QTest::newRow("quit, idle") << true << "idle" << '\0';
    }

    // With no job running, leaving stops a machine that moves or whose tool
    // works all the same, the station's own jog and moves included: the jog
    // cancel for a jog, else the feed hold; the stop byte after the stop
    // delay, at once for a tool on a machine at rest; nothing after it; then
    // the link closes. An idle machine is left alone.
    void exitStopsAMachineThatMovesWithoutAJob()
    {
        QFETCH(bool, quit);
        QFETCH(QString, work);
        QFETCH(char, halt);
        connectBoard("4");
        if (QTest::currentTestFailed())
            return;
        NodeTestBoard &board = *m_board;
        support::FakeController &peer = board.peer;
        const QByteArray moveTo = "G0X50";
        // The unanswered move-to is still in flight when the station leaves.
        board.answerMoves(moveTo, work == QLatin1String("move-to") ? moveTo : QByteArray());
        const controller::CncStatus *status = Managers::cncStatus();
        // The last case's state stands until this session's first report.
        QTRY_VERIFY(status->isIdle());
        if (work == QLatin1String("spindle") || work == QLatin1String("coolant")) {
            // The status fields follow Grbl's report: "A:S" says that the spindle turns, "A:F"
            // that flood coolant is on. The machine state itself stays idle.
            board.fields
                = work == QLatin1String("spindle") ? "|Ov:100,100,100|A:S" : "|Ov:100,100,100|A:F";
            QTRY_VERIFY(status->isToolWorking() || status->isFlood());
            // The board's stop byte switches the tool off.
            connect(&peer, &support::FakeController::realtimeReceived, &peer, [&board](char byte) {
                // The reference to the board stays valid, because the peer is part of the board
                // and the connection ends together with the peer.
                if (byte == support::StopOnTheWire::boardStop)
                    board.fields = "|Ov:100,100,100";
            });
        } else if (work == QLatin1String("homing")) {
            board.state = "Home";
            QTRY_VERIFY(status->isHome());
        } else if (work == QLatin1String("jog")) {
            // Each piece answered a little later, so the chain does not race.
            // The chain follows the reported position, which stands on this
            // board: only the pieces that fill the path ahead go out.
            peer.setReplyDelay(20);
            Managers::jogController()->continuousJogStart(controller::AxisId::X, 1000);
            QTRY_VERIFY(status->isJog());
            // Two jog lines show that the chain is going on by itself and that more than its first
            // piece has been sent.
            QTRY_VERIFY(peer.lines().size() >= 2);
        } else if (work.startsWith(QLatin1String("move-to"))) {
            Managers::controlFunctions()->moveTo(QString::fromLatin1(moveTo));
            QTRY_VERIFY(peer.lineTexts().contains(moveTo));
            // For the unanswered move the test goes on as soon as the line has arrived; waiting
            // for the running state is left to the other row.
            if (work != QLatin1String("move-to"))
                QTRY_VERIFY(status->isRun());
        } else {
            // The station's periodic spindle-speed line may be on its way;
            // idle means nothing of it in flight.
            QTRY_VERIFY(!controller::MachineAccount(Managers::controller()).needsStop());
        }
        // None of these kinds of work counts as a job for the executor. The stop checked below
        // therefore has to come from the state of the machine.
        QVERIFY(!window()->mainExecutor()->isExecuting());

        // The idle rows name no halting byte, so the watcher gets the feed hold in its place; its
        // verdict is not read for them.
        support::StopOnTheWire wire(peer, halt ? halt : support::StopOnTheWire::feedHold);
        // One handler is enough: with no job running only the task list is asked about.
        ModalAnswers answers({ press(QMessageBox::No) });
        if (quit)
            action("actFileExit")->trigger();
        else
            QVERIFY(window()->close());
        QVERIFY(!window()->isVisible());
        QVERIFY(!Managers::controller()->connection->isOpen());
        QTRY_VERIFY(!peer.isConnected());
        if (halt) {
            QVERIFY(wire.waitForStop());
            const bool atRest
                = work == QLatin1String("spindle") || work == QLatin1String("coolant");
            // A tool on a machine at rest has no motion to wait out, so no delay is expected
            // before the stop byte. The other kinds of work need the full stop delay.
            const QString problem
                = wire.problem(atRest ? 0 : controller::stopDelayMs(Managers::config()));
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            // A jog line answered after the cancel gets the cancel again.
            QByteArray bytes = withoutPolls(peer.realtimeBytes());
            // Brings repeated jog cancels down to one. Cancel, cancel, stop, cancel first loses
            // one leading cancel, then the one after the stop byte, and leaves cancel, stop as
            // expected.
            while (
                halt == support::StopOnTheWire::jogCancel && bytes.startsWith(QByteArray(2, halt)))
                bytes.remove(0, 1);
            bytes.replace(QByteArray(1, '\x19') + halt, QByteArray(1, '\x19'));
            QCOMPARE(bytes, QByteArray(1, halt) + '\x19');
        } else {
            // An idle machine gets neither a halting byte nor the stop byte, only the polls.
            QCOMPARE(withoutPolls(peer.realtimeBytes()), QByteArray());
        }

        // Back for the next case.
        window()->show();
        // Done here and not left to cleanup() alone, since the wait below needs the disconnect
        // already under way.
        NodeTestBoard::disconnectAll();
        QTRY_VERIFY(Managers::controller()->connection->settings()->toString().contains(
            QLatin1String("/nonexistent/tty")));
    }

private:
    // Takes the edits that cleanup() saves aside. It lives as long as the test object, whereas a
    // test's own folder is already gone when cleanup() runs.
    QTemporaryDir m_aside;
};

int main(int argc, char *argv[])
{
    // Both folders are set up before the application and, as locals go in reverse order, removed
    // after it. The test object is declared last and so goes first, while the window and its
    // managers still exist.
    support::TemporaryApplicationDirectory folder;
    support::TemporaryDataLocation data;
    auto application = std::make_unique<Application>(argc, argv);
    // Without a started application there is no main window to test, so the run ends with an error
    // code before any case begins.
    if (!application->isStarted())
        return 1;
    tst_MainWindowFiles test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindowfiles.moc"
