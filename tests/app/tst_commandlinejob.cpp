#include "machine/imainexecutor.h"
#include "support/tempapplicationdirectory.h"
#include "support/tempdatalocation.h"
#include "support/waitbound.h"
#include "ui/mainview/mainview.h"
#include "ui/panels/panelboard.h"
#include "ui/panels/programcontrolpanel.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

// The job named on the command line: a comment, then moves.
QStringList jobLines()
{
    QStringList lines { QStringLiteral("(from the command line)"), QStringLiteral("G21 G90") };
    for (int i = 1; i <= 12; ++i)
        lines << QStringLiteral("G1 X%1 Y%2 F300").arg(i).arg(i % 3);
    return lines;
}

MainView *view() { return mainWindow()->mainView(); }
QAbstractItemModel *model() { return view()->widgets()->tblProgram->model(); }
QStringList column(int column)
{
    QStringList texts;
    for (int row = 0; row < model()->rowCount() - 1; ++row)
        texts << model()->index(row, column).data().toString();
    return texts;
}

} // namespace

// The station started with a program file as its last argument, as an
// operator's launcher starts it: the program is shown before any session,
// and Start runs it on the machine once one began.
class tst_CommandLineJob : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startedFromTheCommandLineRunsToTheEnd()
    {
        QTRY_VERIFY(mainWindow() && view());
        const QStringList lines = jobLines();
        QTRY_COMPARE(column(1), lines);

        PanelBoard board({ "$22=0", "$32=0", "$130=300.000", "$131=300.000", "$132=100.000" });
        // Like the board, it reports each framed line as it starts to run it.
        connect(&board.peer, &support::FakeController::lineReceived, this,
            [&board](const support::FakeController::Line &line) {
                if (line.number >= 0)
                    board.peer.sendLine("run" + support::FakeController::frame(line.number));
            });
        QVERIFY(board.connect());

        auto *start = view()->widgets()->programControlWidget->findChild<QAbstractButton *>(
            QStringLiteral("cmdFileSend"));
        QVERIFY(start);
        QTRY_VERIFY(start->isEnabled());
        IMainExecutor *executor = mainWindow()->mainExecutor();
        QSignalSpy done(executor->events(), &MainExecutorEvents::executionDone);
        QTest::mouseClick(start, Qt::LeftButton);
        QVERIFY(done.wait(support::waitBoundMs));
        for (const QMessageBox *box : mainWindow()->findChildren<QMessageBox *>())
            QVERIFY2(!box->isVisible() || box->text().startsWith(QLatin1String("Job done")),
                qPrintable(box->text()));

        // Every line of the program once, in order; the comment stays home.
        QList<QByteArray> sent;
        for (const QByteArray &line : board.linesUntilMarker()) {
            if (lines.contains(QString::fromLatin1(line)))
                sent << line;
        }
        QList<QByteArray> expected;
        for (const QString &line : lines.mid(1))
            expected << line.toLatin1();
        QCOMPARE(sent, expected);
        QStringList states { QStringLiteral("Skipped") };
        while (states.size() < lines.size())
            states << QStringLiteral("Completed");
        QTRY_COMPARE(column(2), states);
    }
};

int main(int argc, char *argv[])
{
    support::TemporaryApplicationDirectory folder;
    support::TemporaryDataLocation data;
    QTemporaryDir programs;
    const QString job = programs.filePath(QStringLiteral("job.nc"));
    QFile file(job);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(jobLines().join(QLatin1Char('\n')).toLatin1() + '\n') < 0)
        return 1;
    file.close();
    // The application sees the program as its last argument; the suite's own
    // arguments stay Qt Test's.
    QByteArray jobArgument = job.toLocal8Bit();
    std::vector<char *> arguments(argv, argv + argc);
    arguments.push_back(jobArgument.data());
    arguments.push_back(nullptr);
    int applicationArgc = argc + 1;
    auto application = std::make_unique<Application>(applicationArgc, arguments.data());
    if (!application->isStarted())
        return 1;
    tst_CommandLineJob test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_commandlinejob.moc"
