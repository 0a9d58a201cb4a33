#include "app/application.h"
#include "app/managers.h"
#include "controller/controller.h"
#include "gcode/programdata.h"
#include "gcode/programline.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/programwithdata.h"
#include "machine/buildinfo.h"
#include "services/nodetestboard.h"
#include "settings/mainsettings.h"
#include "support/tempapplicationdirectory.h"
#include "support/tempdatalocation.h"
#include "tasks/programtask.h"
#include "tasks/programtasklist.h"
#include "tasks/taskdeleteevent.h"
#include "tasks/tasklistholder.h"
#include "ui/mainview/mainview.h"
#include "ui/mainwindow/frmabout.h"
#include "ui/mainwindow/frmmain.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

frmMain *window() { return Application::instance()->mainWindow(); }
MainSettings *settings() { return Managers::mainSettings(); }
MainView *view() { return window()->mainView(); }
ActiveProgramHolder *programs() { return view()->activeProgramHolder(); }
ProgramTaskList *taskList() { return view()->taskListHolder()->taskList(); }

QAction *action(const char *name) { return window()->findChild<QAction *>(QLatin1String(name)); }

ProgramData *mainData() { return dynamic_cast<ProgramData *>(programs()->activeProgram()->data()); }

// The object names of a menu's entries, "-" for a separator.
QStringList entryNames(const QMenu *menu)
{
    QStringList names;
    for (const QAction *entry : menu->actions()) {
        if (entry->isSeparator())
            names << QStringLiteral("-");
        else if (entry->menu())
            names << entry->menu()->objectName();
        else
            names << (entry->objectName().isEmpty() ? entry->text() : entry->objectName());
    }
    return names;
}

// Answers each modal window that opens while it lives, once, in the order
// given; what it met is kept. A handler gets the window.
class ModalAnswers : public QObject
{
public:
    using Handler = std::function<void(QWidget *)>;

    explicit ModalAnswers(QList<Handler> handlers)
        : m_handlers(std::move(handlers))
    {
        connect(&m_timer, &QTimer::timeout, this, &ModalAnswers::answer);
        m_timer.start(0);
    }

    QList<QWidget *> met;
    QStringList texts;

private:
    void answer()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || met.contains(modal))
            return;
        if (m_handlers.isEmpty())
            return;
        met << modal;
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            texts << box->text();
        else
            texts << modal->windowTitle();
        m_handlers.takeFirst()(modal);
    }

    QList<Handler> m_handlers;
    QTimer m_timer;
};

ModalAnswers::Handler press(QMessageBox::StandardButton button)
{
    return [button](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (box && box->button(button))
            box->button(button)->click();
        else
            modal->close();
    };
}

ModalAnswers::Handler choose(const QString &path)
{
    return [path](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    };
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The main program loaded from a G-code file under name, with one line
// edited since.
bool loadEdited(const QTemporaryDir &folder, const QString &name)
{
    const QString source = folder.filePath(QStringLiteral("source.nc"));
    if (!writeFile(source, "G0X1\r\nG0X2\r\n"))
        return false;
    // The task loaded before may ask about edits made to it: they go.
    ModalAnswers discard({ press(QMessageBox::No) });
    // A list of its own, whatever the tests before left in theirs.
    view()->taskListHolder()->create(QString());
    taskList()->addTasks({ source }, false);
    if (!QTest::qWaitFor([] { return mainData() && mainData()->lineCount() >= 2; }))
        return false;
    // Gives the program its file name without touching the test's file.
    if (!mainData()->save(folder.filePath(name)))
        return false;
    mainData()->setLine(0, QStringLiteral("G0X9"));
    return QTest::qWaitFor([] { return !mainData()->isContentSaved(); });
}

void dropOnView(QMimeData *mime, bool *accepted, bool drop)
{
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

private Q_SLOTS:
    void initTestCase()
    {
        QTRY_VERIFY(window());
        QTRY_VERIFY(view());
        qApp->setQuitOnLastWindowClosed(false);
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    }

    // Edits a test left are saved aside, so that no question waits unanswered.
    void cleanup()
    {
        programs()->setProbeMode(false);
        if (ProgramData *data = mainData(); data && !data->isContentSaved())
            QVERIFY(data->save(m_aside.filePath(QStringLiteral("left.nc"))));
    }

    void menusInOrder()
    {
        QStringList menus;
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
        for (const QMenu *each : window()->findChildren<QMenu *>())
            QVERIFY(!each->actions().contains(action("actionStatus")));
        // The hot-key actions name the menu entries they perform.
        QVERIFY(action("actionConsole")->text().contains(QStringLiteral("Console")));
    }

    void recentMenuNewestFirstAndClear()
    {
        auto *recent = window()->findChild<QMenu *>(QStringLiteral("mnuRecent"));
        settings()->recentFileList.setValue({ "a", "b", "c" });
        QTRY_COMPARE(entryNames(recent), QStringList({ "c", "b", "a", "-", "actRecentClear" }));
        QTRY_VERIFY(recent->isEnabled());

        QSignalSpy changes(settings()->recentFileList.events(), &AttrEvents::changed);
        action("actRecentClear")->trigger();
        QCOMPARE(changes.count(), 1);
        QTRY_COMPARE(entryNames(recent), QStringList({ "-", "actRecentClear" }));
        QTRY_VERIFY(!recent->isEnabled());
        action("actRecentClear")->trigger();
        QCOMPARE(changes.count(), 1);

        // Probe mode lists the height maps, and clears them.
        settings()->recentFileList.setValue({ "a.nc" });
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
        QCOMPARE(answers.texts,
            QStringList(
                QStringLiteral("Documentation file is not found: %1/docs/TolvarnCNCVarneo.pdf.")
                    .arg(QCoreApplication::applicationDirPath())));
    }

    // The program's folder is gone when the operator saves.
    void unwritableNameIsReported()
    {
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("sub")));
        QVERIFY(loadEdited(folder, QStringLiteral("sub/prog.nc")));
        QVERIFY(QDir(folder.filePath(QStringLiteral("sub"))).removeRecursively());
        const QStringList recent = settings()->recentFileList.value();
        view()->fileSave();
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
            TaskDeleteEvent::post(task);
            QTRY_COMPARE(answers.met.size(), 1);
        }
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
            QVERIFY(!window()->close());
        }
        QVERIFY(window()->isVisible());
        QVERIFY(!mainData()->isContentSaved());
    }

    void saveAnswer_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("own name") << "prog.nc"
                                  << "Open";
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
        const QByteArray before = readFile(path);
        const QStringList recent = settings()->recentFileList.value();
        {
            ModalAnswers answers({ press(QMessageBox::Yes), choose(QString()) });
            view()->fileOpen();
            QCOMPARE(answers.texts,
                QStringList({ QStringLiteral("G-code program file was changed. Save?"), dialog }));
        }
        QCOMPARE(settings()->recentFileList.value(), recent);
        QCOMPARE(mainData()->lineCount(), 2);
        QCOMPARE(mainData()->lineAt(0)->toString(), QStringLiteral("G0X9"));
        if (dialog == QLatin1String("Save file as")) {
            QCOMPARE(readFile(path), before);
            QVERIFY(!mainData()->isContentSaved());
        } else {
            QCOMPARE(readFile(path), QByteArray("G0X9\r\nG0X2\r\n"));
            QTRY_VERIFY(mainData()->isContentSaved());
        }
    }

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
        QVERIFY(writeFile(first, "G0X1\r\n"));
        {
            ModalAnswers discard({ press(QMessageBox::No) });
            taskList()->addTasks({ first }, false);
        }
        QTRY_COMPARE(taskList()->count(), 1);
        QList<QUrl> urls;
        for (const QString &file : files) {
            QVERIFY(writeFile(folder.filePath(file), "G0X3\r\n"));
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
        const int added = accepted && !urls.isEmpty() ? 1 : 0;
        QTRY_COMPARE(taskList()->count(), 1 + added);
        if (added)
            QCOMPARE(settings()->recentFileList.value().constLast(), urls.first().toLocalFile());
    }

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
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        const QImage image = dialog->screen()
                                 ->grabWindow(dialog->winId())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        QVERIFY(!image.isNull());
        const QRgb first = image.pixel(0, 0);
        bool varied = false;
        for (int y = 0; y < image.height() && !varied; y += 5) {
            for (int x = 0; x < image.width() && !varied; x += 5)
                varied = image.pixel(x, y) != first;
        }
        QVERIFY(varied);
        QTest::mouseClick(
            dialog->findChild<QPushButton *>(QStringLiteral("cmdOk")), Qt::LeftButton);
        QVERIFY(dialog->isHidden());
        QCOMPARE(dialog->parent(), window());
        dialog->close();
    }

private:
    QTemporaryDir m_aside;
};

int main(int argc, char *argv[])
{
    support::TemporaryApplicationDirectory folder;
    support::TemporaryDataLocation data;
    auto application = std::make_unique<Application>(argc, argv);
    if (!application->isStarted())
        return 1;
    tst_MainWindowFiles test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindowfiles.moc"
