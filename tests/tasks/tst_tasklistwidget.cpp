/*
 * Drives the task list widget with simulated mouse clicks and checks what becomes of the list, its
 * model and the files on disk. init gives each test a new holder and a widget that watches it;
 * cleanup takes both down and empties the task-list folder. The helpers click a button by its
 * object name or a row by its number, and a clicked row brings up a widget whose own buttons the
 * tests press next. Dialogs and message boxes hold up the code that opened them, so the objects
 * that answer them must exist before the click and outlive it.
 */
#include "../services/pagetesting.h"
#include "machine/aapplication.h"
#include "support/eventloop.h"
#include "support/modalanswers.h"
#include "support/recordinginterface.h"
#include "support/tempapplicationdirectory.h"
#include "tasks/programtask.h"
#include "tasks/programtasklist.h"
#include "tasks/taskdeleteevent.h"
#include "tasks/tasklistholder.h"
#include "tasks/taskprogram.h"
#include "tasks/ui/programtaskitemwidget.h"
#include "tasks/ui/tasklistmodel.h"
#include "tasks/ui/tasklistwidget.h"
#include "tasks/ui/tasksettingswidget.h"
#include "util/inplacefilter.h"

#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// Answers each file dialog that opens while it lives: with the path given,
// typed as the operator would, relative to the folder when one is given; or
// cancels without a path. Keeps the path each dialog proposed.
class FileDialogAnswers : public QObject
{
public:
    explicit FileDialogAnswers(QString path = QString(), QString folder = QString())
        : m_path(std::move(path))
        , m_folder(std::move(folder))
    {
        connect(&m_timer, &QTimer::timeout, this, &FileDialogAnswers::answer);
        // An interval of 0 fires on each turn of the event loop, including the loop a modal dialog
        // runs itself. That is how a dialog is answered while the click that opened it has not yet
        // returned.
        m_timer.start(0);
    }

    // One entry for each dialog answered, cancelled ones too, so an empty list proves that none
    // was opened.
    QStringList proposed;
    QStringList directories;

private:
    void answer()
    {
        // A message box fails this cast and is left to BoxAnswers, so both kinds of answerer can
        // be active at once.
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        // The timer goes on firing while a dialog closes or asks about replacing a file; without
        // this check the same dialog would be recorded and accepted again.
        if (!dialog || dialog == m_last)
            return;
        m_last = dialog;
        // Read before the name or folder is changed, so that these are the dialog's proposals and
        // not the answers.
        proposed << dialog->selectedFiles().value(0);
        directories << dialog->directory().absolutePath();
        if (m_path.isEmpty()) {
            dialog->reject();
            return;
        }
        // The folder goes first because a relative name is resolved against it.
        if (!m_folder.isEmpty())
            dialog->setDirectory(m_folder);
        support::nameFiles(dialog, m_path);
        // QFileDialog's accept is protected, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    }

    QString m_path;
    QString m_folder;
    // Becomes null when the dialog is destroyed, so a later dialog at the same address is not
    // taken for one already answered.
    QPointer<QFileDialog> m_last;
    QTimer m_timer;
};

const QString exitQuestionBox
    = QStringLiteral(": Task list is not saved. Would like to save it before exit the program?");

} // namespace

// The task list widget over the application's holder, real task-list files
// in a temporary application folder and programs that load for real; file
// dialogs and message boxes are answered as they open.
class TestTaskListWidget : public QObject
{
    Q_OBJECT

    support::TemporaryApplicationDirectory m_appDir;
    QTemporaryDir m_files;
    std::unique_ptr<AApplication> m_application;
    support::RecordingInterface m_interface;
    std::unique_ptr<TaskListHolder> m_holder;
    std::unique_ptr<TaskListWidget> m_widget;

    // Asked on each call, since creating or opening a list replaces the object; a pointer kept
    // across that would dangle.
    ProgramTaskList *list() const { return m_holder->taskList(); }
    QTableView *view() const { return field<QTableView>(m_widget.get(), "tv_taskList"); }

    QString programFile(const QString &name)
    {
        const QString path = m_files.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("G0 X1\nG1 X2 F100\n");
        return path;
    }

    // Names start at p0.nc, so a count of 2 gives p0.nc and p1.nc, and a later call returns the
    // same paths again.
    QStringList programFiles(int count)
    {
        QStringList files;
        for (int i = 0; i < count; ++i)
            files << programFile(QStringLiteral("p%1.nc").arg(i));
        return files;
    }

    // If the button opens a modal dialog, this returns only once that dialog has closed, so the
    // effects can be checked on the next line.
    void press(const char *name)
    {
        QTest::mouseClick(field<QToolButton>(m_widget.get(), name), Qt::LeftButton);
    }

    // As the operator clicks the row: the row's widget opens over it.
    ProgramTaskItemWidget *openRow(int row)
    {
        // The row's widget sits in column 1, so both the click and the lookup use that cell.
        const QModelIndex index = view()->model()->index(row, 1);
        QTest::mouseClick(
            view()->viewport(), Qt::LeftButton, {}, view()->visualRect(index).center());
        // The click reaches the row's controls on the next turn.
        support::runOneTurn();
        // Null when the click opened no such widget over the row.
        return qobject_cast<ProgramTaskItemWidget *>(view()->indexWidget(index));
    }

    // Saved where a file of that name can be written.
    void saveListAs(const QString &path)
    {
        // The list asks for its target through a callback. Answering with a fixed path saves it
        // without a dialog.
        QVERIFY(list()->saveAs([path](const QString &) { return path; }));
    }

    // Ends with a separator: the tests append bare file names to it.
    QString tasklistFolder() const { return ProgramTaskList::tasklistDirectory(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        m_application = std::make_unique<AApplication>(QCoreApplication::instance());
        m_application->setUserInterface(&m_interface);
    }
    // m_interface is declared later and would be destroyed first, while the application still had
    // its address.
    void cleanupTestCase() { m_application.reset(); }
    void init()
    {
        m_holder = std::make_unique<TaskListHolder>();
        // The list is made before the widget gets the holder, so there is already one to show.
        m_holder->create(QString());
        m_widget = std::make_unique<TaskListWidget>();
        m_widget->resize(400, 400);
        m_widget->setTaskListHolder(m_holder.get());
        m_widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
        // The rows take the height of the row widget, which the delegate
        // makes on a later turn.
        QTRY_VERIFY(view()->findChild<ProgramTaskItemWidget *>());
        // Delivers the waiting layout requests now. openRow clicks the centre of a row's
        // rectangle, and a row height that changed later would move the rows away from the click.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCOMPARE(view()->verticalHeader()->defaultSectionSize(),
            view()->findChild<ProgramTaskItemWidget *>()->sizeHint().height());
    }
    void cleanup()
    {
        // A program still loading belongs to a task that goes with the holder, so the loads must
        // end first.
        QTRY_COMPARE(TaskProgram::loadsInProgress(), 0);
        // The widget was given a plain pointer to the holder and therefore goes before it.
        m_widget.reset();
        m_holder.reset();
        // Lists left behind would upset exitQuestion, where the proposed number depends on how
        // many files the folder has.
        for (const QString &name : QDir(tasklistFolder()).entryList(QDir::Files))
            QFile::remove(tasklistFolder() + name);
    }

    void followsTheFirstHolderOnly()
    {
        TaskListHolder other;
        other.create(QString());
        // The second call must change nothing: this holder is local and is gone when the test
        // returns.
        m_widget->setTaskListHolder(&other);
        QCOMPARE(qobject_cast<TaskListModel *>(view()->model())->taskList(), list());
        // A list the holder creates replaces the one shown.
        const QPointer<QAbstractItemModel> old = view()->model();
        ProgramTaskList *next = m_holder->create(QString());
        // The old model is deleted within create, not on a later turn, so nothing can reach it
        // through the view.
        QVERIFY(!old);
        QCOMPARE(qobject_cast<TaskListModel *>(view()->model())->taskList(), next);
        QCOMPARE(view()->columnWidth(0), 32);
    }

    void addButtonAppendsTheChosenFiles()
    {
        QList<QWidget *> parents;
        QStringList chosen;
        // Captures by reference and reads chosen when called: the first press gets an empty
        // choice, as from a cancelled dialog, and the second gets three files.
        m_widget->setFileChooser([&](QWidget *parent) {
            parents << parent;
            return chosen;
        });
        for (const char *name : { "addTaskButton", "openTaskListButton", "saveTaskListButton" }) {
            const QToolButton *button = field<QToolButton>(m_widget.get(), name);
            // An icon whose image cannot be found gives a null pixmap, and the button would look
            // blank.
            QVERIFY2(!button->icon().pixmap(button->iconSize()).isNull(), name);
        }
        press("addTaskButton");
        QCOMPARE(list()->count(), 0);
        QCOMPARE(parents, QList<QWidget *> { m_widget.get() });

        chosen = programFiles(3);
        press("addTaskButton");
        QCOMPARE(list()->count(), 3);
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(list()->task(row)->gcodeFile(), chosen.at(row));
            QVERIFY(!list()->task(row)->isLoaded());
        }
        QCOMPARE(view()->model()->rowCount(), 3);
    }

    void openButtonReplacesTheListAndItsModel()
    {
        list()->addTasks(programFiles(2), true);
        const QString path = tasklistFolder() + QStringLiteral("two.ini");
        saveListAs(path);
        // An empty list takes the place of the saved one, so the two rows seen at the end can only
        // come from the file.
        m_holder->create(QString());
        const QPointer<QAbstractItemModel> old = view()->model();

        {
            // The inner block ends this object before the next one is made; with both alive, its
            // timer could cancel the second dialog.
            FileDialogAnswers cancel;
            press("openTaskListButton");
            QCOMPARE(cancel.directories, QStringList { QDir(tasklistFolder()).absolutePath() });
        }
        // A cancelled dialog must leave even the model object as it was.
        QCOMPARE(view()->model(), old.data());

        FileDialogAnswers answers(path);
        press("openTaskListButton");
        QVERIFY(!old);
        QCOMPARE(list()->fileName(), path);
        QCOMPARE(view()->model()->rowCount(), 2);
        QCOMPARE(qobject_cast<TaskListModel *>(view()->model())->taskList(), list());
    }

    void selectionFollowsTheLoadedTask()
    {
        list()->addTasks(programFiles(3), true);
        openRow(1);
        QCOMPARE(view()->currentIndex().row(), 1);
        QCOMPARE(list()->currentIndex().row(), 1);

        // The signal is emitted by hand, so no program has to load. With three rows, -1 means no
        // task and 3 is past the last row; both must leave the selection on row 1. Only the change
        // to 2 moves it, in the view and in the list.
        Q_EMIT list()->loadedIndexChanged(1, -1);
        Q_EMIT list()->loadedIndexChanged(-1, 3);
        QCOMPARE(view()->currentIndex().row(), 1);
        Q_EMIT list()->loadedIndexChanged(1, 2);
        QCOMPARE(view()->selectionModel()->selectedRows().value(0).row(), 2);
        QCOMPARE(list()->currentIndex().row(), 2);
    }

    void saveAsksEveryTimeButNotForAnEmptyList()
    {
        {
            // Would cancel a dialog and record it; nothing recorded means the empty list was not
            // asked about.
            FileDialogAnswers answers;
            press("saveTaskListButton");
            QCOMPARE(answers.proposed, QStringList());
        }
        list()->addTasks(programFiles(1), true);
        const QString path = tasklistFolder() + QStringLiteral("mine.ini");
        saveListAs(path);
        // Any changed setting makes the saved list unsaved again. The list already has a file
        // name, yet the button still asks and proposes that name.
        list()->setRepeatCount(3);
        QVERIFY(!list()->isSaved());
        FileDialogAnswers answers(path);
        // The file is there: the dialog asks before it is replaced.
        BoxAnswers replace({ QMessageBox::Yes });
        press("saveTaskListButton");
        QCOMPARE(answers.proposed, QStringList { path });
        QCOMPARE(replace.seen.size(), 1);
        QVERIFY(list()->isSaved());
    }

    void exitQuestion_data()
    {
        QTest::addColumn<int>("tasks");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<bool>("savedAfter");

        QTest::newRow("empty list")
            << 0 << false << int(QMessageBox::Yes) << QStringList() << false;
        QTest::newRow("saved list") << 2 << true << int(QMessageBox::Yes) << QStringList() << true;
        QTest::newRow("declined") << 2 << false << int(QMessageBox::No)
                                  << QStringList { exitQuestionBox } << false;
        QTest::newRow("saved on the next number")
            << 2 << false << int(QMessageBox::Yes) << QStringList { exitQuestionBox } << true;
    }
    void exitQuestion()
    {
        QFETCH(int, tasks);
        QFETCH(bool, saved);
        QFETCH(int, answer);
        QFETCH(QStringList, boxes);
        QFETCH(bool, savedAfter);
        list()->addTasks(programFiles(tasks), true);
        // Two lists in the folder: the next is number 3.
        for (const char *name : { "tasklist_1.ini", "other.ini" }) {
            // Opening for writing is enough to create the file. The next number comes from the
            // count of files, not from the highest number: tasklist_1.ini and other.ini make 3,
            // not 2.
            QFile file(tasklistFolder() + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Writes over tasklist_1.ini, so the folder still has two files.
        if (saved)
            saveListAs(tasklistFolder() + QStringLiteral("tasklist_1.ini"));

        const QString next = tasklistFolder() + QStringLiteral("tasklist_3.ini");
        FileDialogAnswers files(next);
        BoxAnswers answers({ QMessageBox::StandardButton(answer) });
        m_widget->offerSaveOnExit();
        QCOMPARE(answers.seen, boxes);
        // True in the last row alone. The first two rows also carry Yes, but no box opens there to
        // take it; the third is asked and answers No.
        const bool asked = !boxes.isEmpty() && answer == QMessageBox::Yes;
        QCOMPARE(files.proposed, asked ? QStringList { next } : QStringList());
        QCOMPARE(list()->isSaved(), savedAfter);
        QCOMPARE(QFile::exists(next), asked);
    }

    void failedSaveIsReportedAndAskedAgain()
    {
        list()->addTasks(programFiles(1), true);
        // A file where the folder should be: nothing can be written there.
        const QString blocker = m_files.filePath(QStringLiteral("blocker"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The parent in this path is a plain file, so creating list.ini under it must fail.
        const QString path = blocker + QStringLiteral("/list.ini");

        FileDialogAnswers files(QStringLiteral("blocker/list.ini"), m_files.path());
        // The order follows the loop: Yes tries to save, Ok closes the error, and the question
        // comes back until No ends it. Without that No the widget would go on asking.
        BoxAnswers answers({ QMessageBox::Yes, QMessageBox::Ok, QMessageBox::No });
        m_widget->offerSaveOnExit();
        QCOMPARE(answers.seen,
            (QStringList { exitQuestionBox,
                QStringLiteral("Task list is not saved: Can't write the task list to the file %1")
                    .arg(QDir::toNativeSeparators(path)),
                exitQuestionBox }));
        QVERIFY(!list()->isSaved());
    }

    void editOpensOneDialogPerWidget()
    {
        list()->addTasks(programFiles(3), true);
        m_widget->setFileChooser(
            [this](QWidget *) { return QStringList { programFile(QStringLiteral("n.nc")) }; });
        QTest::mouseClick(
            openRow(0)->findChild<QToolButton *>(QStringLiteral("editTaskButton")), Qt::LeftButton);
        // A QPointer, because the dialog deletes itself after closing and the last check waits for
        // exactly that.
        QPointer<TaskSettingsWidget> dialog = m_widget->findChild<TaskSettingsWidget *>();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(field<QLineEdit>(dialog, "filenameLabel")->text(), QStringLiteral("p0.nc"));

        QTest::mouseClick(
            openRow(2)->findChild<QToolButton *>(QStringLiteral("editTaskButton")), Qt::LeftButton);
        // The second click reuses the open dialog for the other task, so the same pointer now
        // shows p2.nc.
        QCOMPARE(m_widget->findChildren<TaskSettingsWidget *>().size(), 1);
        QCOMPARE(field<QLineEdit>(dialog, "filenameLabel")->text(), QStringLiteral("p2.nc"));
        // The widget's chooser came along.
        QTest::mouseClick(field<QToolButton>(dialog, "selectFileButton"), Qt::LeftButton);
        QCOMPARE(field<QLineEdit>(dialog, "filenameLabel")->text(), QStringLiteral("n.nc"));

        dialog->close();
        QTRY_VERIFY(!dialog);
    }

    void deleteAsksTheListOnALaterTurn()
    {
        list()->addTasks(programFiles(2), true);
        QList<ProgramTask *> asked;
        // Returning true swallows the event, so the list never acts on the request and still has
        // two tasks at the end. The filter is limited to this one event type, which is what makes
        // the static_cast valid.
        InplaceFilter::create(list())->setFilter(
            [&asked](QEvent *event) {
                asked << static_cast<TaskDeleteEvent *>(event)->task();
                return true;
            },
            { int(TaskDeleteEvent::type()) });
        QTest::mouseClick(openRow(1)->findChild<QToolButton *>(QStringLiteral("deleteTaskButton")),
            Qt::LeftButton);
        // Nothing may arrive during the click: the button belongs to a row widget that the
        // deletion could destroy while it is still handling the mouse.
        QCOMPARE(asked, QList<ProgramTask *>());
        QTRY_COMPARE(asked, QList<ProgramTask *> { list()->task(1) });
        QCOMPARE(list()->count(), 2);
    }

    void leftDoubleClickLoadsTheTask_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("loads");

        QTest::newRow("left") << int(Qt::LeftButton) << true << true;
        QTest::newRow("right") << int(Qt::RightButton) << true << false;
        QTest::newRow("disabled") << int(Qt::LeftButton) << false << false;
    }
    void leftDoubleClickLoadsTheTask()
    {
        QFETCH(int, button);
        QFETCH(bool, enabled);
        QFETCH(bool, loads);
        list()->addTasks(programFiles(2), true);
        ProgramTaskItemWidget *row = openRow(1);
        QVERIFY(row);
        // Qt gives a disabled widget and its children no mouse input, so the double click must
        // start nothing.
        row->setEnabled(enabled);
        auto *name = row->findChild<QLabel *>(QStringLiteral("taskFileLabel"));
        QVERIFY(!name->font().bold());

        QSignalSpy loaded(list()->task(1), &ProgramTask::loaded);
        QTest::mouseDClick(name, Qt::MouseButton(button));
        // A load that has begun counts whether it is still running or already done; in the rows
        // that must not load, both have to be false.
        QCOMPARE(TaskProgram::loadsInProgress() > 0 || list()->task(1)->isLoaded(), loads);
        if (!loads)
            return;
        QVERIFY(loaded.wait());
        // The open row stands out at once, as the painted rows do.
        QTRY_VERIFY(name->font().bold());
        QVERIFY(name->font().italic());
        QVERIFY(name->font().underline());
        QVERIFY(row->findChild<QLabel *>(QStringLiteral("taskNumberLabel"))->font().bold());
    }
};

QTEST_MAIN(TestTaskListWidget)
#include "tst_tasklistwidget.moc"
