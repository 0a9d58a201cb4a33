/*
 * Drives the log window from both sides: batches go in as the logger would send them, and buttons,
 * menu actions and scroll bars are used as a user would. Most tests need no logger and pass
 * hand-made batches straight to onCategorizedLogs, with a recorder taking the message the window
 * then logs about the missing one. A batch is spread over tabs, one for "all" and one for each
 * category; a tab's view has a model that holds the rows and a proxy that filters them by level.
 * Checks on the model therefore ask what is stored, and checks on the proxy what is shown.
 */
#include "logger/logger.h"
#include "logger/views/logmenu.h"
#include "logger/views/logswidget.h"
#include "logger/views/logtablemodel.h"
#include "logger/views/logwidget.h"
#include "support/eventloop.h"
#include "support/messagelog.h"
#include "support/tempdatalocation.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QPushButton>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QtTest>

#include <memory>

using namespace logger;

namespace {

// The time is fixed, so that tests can compare whole texts.
LogRecord record(QtMsgType type, const QString &category, const QString &message = "m")
{
    return LogRecord { type, category, "(2024-03-05 10:15:02.007) " + message };
}

// The messages are the numbers from 0 to count - 1, so the last row of a batch can be recognised:
// 50 records end with "49".
TLogs records(int count, QtMsgType type = QtInfoMsg, const QString &category = "ctrl")
{
    TLogs logs;
    for (int i = 0; i < count; ++i)
        logs.append(record(type, category, QString::number(i)));
    return logs;
}

// A batch as the emitter makes it: every record under its category and "all".
TCategorizedLogs batch(const TLogs &logs)
{
    TCategorizedLogs result;
    for (const LogRecord &one : logs)
        result[one.category].append(one);
    // Done last, so this entry holds the whole list in its given order.
    result.insert("all", logs);
    return result;
}

QStringList tabTitles(const LogsWidget &window)
{
    const auto *tabs = window.findChild<QTabWidget *>("logsTabWidget");
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles.append(tabs->tabText(i));
    return titles;
}

// Reads the level column through the proxy, so only rows that pass the filter count, in the order
// the view shows them.
QStringList shownLevels(const LogWidget *view)
{
    QStringList levels;
    for (int row = 0; row < view->proxy()->rowCount(); ++row)
        levels.append(view->proxy()->index(row, 0).data().toString());
    return levels;
}

// Returns null when the menu has no such text. Callers trigger the result at once, so the level
// must be one the menu offers.
QAction *levelAction(const LogWidget *view, const QString &level)
{
    for (QAction *action : view->menu()->actions()) {
        if (action->text() == level)
            return action;
    }
    return nullptr;
}

// Takes the URLs the desktop would be asked to open.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Qt finds the receiver by the name of its slot, so openUrl must stay a slot and keep this
    // name.
    UrlCatcher() { QDesktopServices::setUrlHandler("file", this, "openUrl"); }
    // Qt would otherwise keep calling an object that is gone.
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler("file"); }

    QList<QUrl> urls;

public Q_SLOTS:
    void openUrl(const QUrl &url) { urls.append(url); }
};

} // namespace

class TestLogsWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowWithoutLoggerSaysSo();
    void tabsAppearInOrderOfArrival();
    void batchesFromTheLoggerReachTheirTabs();
    void categoryColumnOnlyInTheAllTab();
    void rowColours_data();
    void rowColours();
    void tableEmptiesRatherThanPassing4000_data();
    void tableEmptiesRatherThanPassing4000();
    void levelFilter();
    void copyTakesTheSelectedRows();
    void clearEmptiesTheTable();
    void viewFollowsNewRowsOnlyFromTheBottom();
    void openFolderUsesALocalFileUrl();
};

void TestLogsWidget::windowWithoutLoggerSaysSo()
{
    support::MessageLog console;
    UrlCatcher catcher;
    LogsWidget window;
    // The message comes from the constructor, so the recorder must be in place before the window
    // is.
    QCOMPARE(console.messages(), QStringList { "critical: Error: LogsWidget logger is nullptr" });
    QCOMPARE(window.objectName(), QStringLiteral("logger__LogsWidget"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Syslog"));
    QVERIFY(window.windowFlags() & Qt::Window);
    QCOMPARE(tabTitles(window), QStringList());

    // Without a logger there is no folder to show, and the click must pass without asking the
    // desktop for anything.
    window.findChild<QPushButton *>("openLogsButton")->click();
    QCOMPARE(catcher.urls, QList<QUrl>());
}

void TestLogsWidget::tabsAppearInOrderOfArrival()
{
    support::MessageLog console;
    LogsWidget window;
    window.onCategorizedLogs(batch({ record(QtInfoMsg, "queue") }));
    QCOMPARE(tabTitles(window), QStringList({ "[all]", "[queue]" }));
    // Both categories are new in the same batch and get their tabs by name, cnc_info before ctrl,
    // although the records come the other way round. Tabs from earlier batches keep their places.
    window.onCategorizedLogs(batch({ record(QtInfoMsg, "ctrl"), record(QtInfoMsg, "cnc_info") }));
    QCOMPARE(tabTitles(window), QStringList({ "[all]", "[queue]", "[cnc_info]", "[ctrl]" }));
    // One record from the first batch and two from the second.
    QCOMPARE(window.view("all")->logModel()->rowCount(), 3);
    QCOMPARE(window.view("queue")->logModel()->rowCount(), 1);
}

void TestLogsWidget::batchesFromTheLoggerReachTheirTabs()
{
    support::TemporaryDataLocation location;
    // The logger must exist before the window, which finds it without being handed it.
    std::unique_ptr<Logger> logger(Logger::instance(nullptr));
    LogsWidget window;
    // These two messages may come in one batch or in two. The expected tab order fits both, as
    // ctrl is logged first and also sorts first.
    qInfo() << "[ctrl] Connected";
    qWarning() << "[queue] Full";
    QTRY_COMPARE_WITH_TIMEOUT(
        tabTitles(window), QStringList({ "[all]", "[ctrl]", "[queue]" }), 10000);
    // The tab can appear before the second record does, so the rows are waited for as well.
    QTRY_COMPARE(window.view("all")->logModel()->rowCount(), 2);
    const QModelIndex text = window.view("ctrl")->logModel()->index(0, LogTableModel::TextColumn);
    // The time is the real one here, so only the end of the text is compared.
    QVERIFY2(text.data().toString().endsWith(")  Connected"), qPrintable(text.data().toString()));
}

void TestLogsWidget::categoryColumnOnlyInTheAllTab()
{
    support::MessageLog console;
    LogsWidget window;
    window.onCategorizedLogs(batch({ record(QtWarningMsg, "ctrl", "Lost") }));
    // The tab's title already names the category.
    QVERIFY(window.view("ctrl")->isColumnHidden(LogTableModel::SubTypeColumn));
    QVERIFY(!window.view("all")->isColumnHidden(LogTableModel::SubTypeColumn));

    const LogTableModel *model = window.view("all")->logModel();
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Warning"));
    QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("[ctrl]"));
    QCOMPARE(
        model->index(0, 2).data().toString(), QStringLiteral("(2024-03-05 10:15:02.007) Lost"));
    QVERIFY(model->index(0, 0).data(Qt::FontRole).value<QFont>().bold());
    QCOMPARE(model->index(0, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    // No value for this role leaves the message column to the view's default alignment.
    QVERIFY(!model->index(0, 2).data(Qt::TextAlignmentRole).isValid());
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Message"));
}

void TestLogsWidget::rowColours_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("all tab: category colour")
        << "all" << int(QtInfoMsg) << "serial" << QColor(46, 150, 37);
    // A warning keeps its own colour even where the category has one, so that it stands out in the
    // mixed tab.
    QTest::newRow("all tab: level before category")
        << "all" << int(QtWarningMsg) << "serial" << QColor(255, 99, 71);
    QTest::newRow("category tab: no category colour")
        << "serial" << int(QtInfoMsg) << "serial" << QColor();
    QTest::newRow("all tab: category without colour")
        << "all" << int(QtDebugMsg) << "ctrl" << QColor();
    QTest::newRow("critical") << "ctrl" << int(QtCriticalMsg) << "ctrl" << QColor(Qt::red);
}

void TestLogsWidget::rowColours()
{
    QFETCH(QString, tab);
    QFETCH(int, type);
    QFETCH(QString, category);
    QFETCH(QColor, colour);
    support::MessageLog console;
    LogsWidget window;
    window.onCategorizedLogs(batch({ record(QtMsgType(type), category) }));
    const LogTableModel *model = window.view(tab)->logModel();
    // Where no colour is set, the missing value converts to an invalid QColor, which equals the
    // QColor() of those rows.
    for (int column = 0; column < LogTableModel::LastColumn; ++column)
        QCOMPARE(model->index(0, column).data(Qt::ForegroundRole).value<QColor>(), colour);
}

void TestLogsWidget::tableEmptiesRatherThanPassing4000_data()
{
    QTest::addColumn<int>("held");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("rows");
    // 3990 + 20 = 4010 would pass 4000, so the old rows go and only the new 20 remain. In the next
    // row 3980 + 20 = 4000 is still allowed.
    QTest::newRow("3990 and 20 leave 20") << 3990 << 20 << 20;
    QTest::newRow("3980 and 20 reach 4000") << 3980 << 20 << 4000;
    // The limit decides when old rows go, not how large a batch may be: the 10 go, and all 4500
    // come in.
    QTest::newRow("a larger batch goes in whole") << 10 << 4500 << 4500;
}

void TestLogsWidget::tableEmptiesRatherThanPassing4000()
{
    QFETCH(int, held);
    QFETCH(int, added);
    QFETCH(int, rows);
    LogTableModel model(nullptr, false);
    model.addLogs(records(held));
    // Attached after the first fill, so that it watches the step under test: it fails the test if
    // the model's signals and its rows do not agree while the old rows go and the new ones come.
    QAbstractItemModelTester tester(&model);
    model.addLogs(records(added, QtWarningMsg));
    QCOMPARE(model.rowCount(), rows);
    // Only the second batch has warnings, so the last row shows that the new records are the ones
    // kept.
    QCOMPARE(model.index(rows - 1, 0).data().toString(), QStringLiteral("Warning"));
}

void TestLogsWidget::levelFilter()
{
    support::MessageLog console;
    LogsWidget window;
    TLogs logs;
    // The levels are mixed, so the checks below also show that filtering keeps the order of the
    // rows.
    for (QtMsgType type : { QtDebugMsg, QtCriticalMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg })
        logs.append(record(type, "ctrl"));
    window.onCategorizedLogs(batch(logs));
    LogWidget *view = window.view("ctrl");
    const QStringList every { "Debug", "Critical", "Info", "Warning", "Critical" };
    QCOMPARE(shownLevels(view), every);

    levelAction(view, "Critical")->trigger();
    QCOMPARE(shownLevels(view), QStringList({ "Critical", "Critical" }));
    // Levels add up: a second choice widens what is shown and does not replace the first.
    levelAction(view, "Warning")->trigger();
    QCOMPARE(shownLevels(view), QStringList({ "Critical", "Warning", "Critical" }));
    // The filter belongs to one view; the other tabs still show everything.
    QCOMPARE(shownLevels(window.view("all")), every);

    levelAction(view, "Critical")->trigger();
    levelAction(view, "Warning")->trigger();
    // With no level chosen the filter is off, so nothing hides every row.
    QCOMPARE(shownLevels(view), every);
}

void TestLogsWidget::copyTakesTheSelectedRows()
{
    support::MessageLog console;
    LogsWidget window;
    window.onCategorizedLogs(batch({ record(QtInfoMsg, "ctrl", " a"),
        record(QtWarningMsg, "ctrl", " b"), record(QtInfoMsg, "ctrl") }));
    LogWidget *view = window.view("ctrl");
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The event goes to the viewport, where a table receives the mouse. The menu is opened for
    // real because the state of the copy action is checked after it, and it is hidden again so
    // that it can be opened a second time.
    auto openMenu = [view] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5));
        QApplication::sendEvent(view->viewport(), &event);
        QTRY_VERIFY(view->menu()->isVisible());
        view->menu()->hide();
    };

    openMenu();
    QVERIFY(!view->menu()->copyAction()->isEnabled());

    // Indexes must come from the view's own model, since a selection model works only with those.
    // Select without Clear keeps the rows chosen before.
    view->selectionModel()->select(
        view->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->selectionModel()->select(
        view->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    openMenu();
    QVERIFY(view->menu()->copyAction()->isEnabled());
    view->menu()->copyAction()->trigger();
    // The lines have the format of the log file, joined by a newline with none at the end. The
    // third row is not selected and must be missing.
    QCOMPARE(QGuiApplication::clipboard()->text(),
        QStringLiteral("Info [ctrl] (2024-03-05 10:15:02.007)  a\n"
                       "Warning [ctrl] (2024-03-05 10:15:02.007)  b"));
}

void TestLogsWidget::clearEmptiesTheTable()
{
    support::MessageLog console;
    LogsWidget window;
    window.onCategorizedLogs(batch(records(3)));
    LogWidget *view = window.view("ctrl");
    view->menu()->clearAction()->trigger();
    QCOMPARE(view->logModel()->rowCount(), 0);
    QCOMPARE(view->proxy()->rowCount(), 0);
    // Clearing one tab leaves the same records in the others.
    QCOMPARE(window.view("all")->logModel()->rowCount(), 3);
    // The table is empty by now, so both calls name rows that do not exist; the model must refuse
    // them and say so by returning false.
    QVERIFY(!view->logModel()->removeRows(0, 0));
    QVERIFY(!view->logModel()->removeRows(5, 2));
}

void TestLogsWidget::viewFollowsNewRowsOnlyFromTheBottom()
{
    support::MessageLog console;
    LogsWidget window;
    // Enough rows to need a scroll bar. All batches of this test make 350 rows, far below 4000, so
    // the table does not empty itself in between.
    window.onCategorizedLogs(batch(records(200)));
    LogWidget *view = window.view("ctrl");
    // Only the current tab is laid out and visible, and the scroll bar has no useful range before
    // that.
    window.findChild<QTabWidget *>("logsTabWidget")->setCurrentWidget(view);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QScrollBar *bar = view->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    QTRY_COMPARE(bar->value(), bar->maximum());

    // At the bottom: follows.
    const int oldMaximum = bar->maximum();
    window.onCategorizedLogs(batch(records(50)));
    // Waits until the new rows have widened the range; otherwise the next check could pass on the
    // old position.
    QTRY_VERIFY(bar->maximum() > oldMaximum);
    QTRY_COMPARE(bar->value(), bar->maximum());

    // Scrolled up to read: stays.
    bar->setValue(0);
    window.onCategorizedLogs(batch(records(50)));
    // There is no change to wait for, so a late scroll gets a few turns of the event loop in which
    // to show itself.
    support::runTurns(3);
    QCOMPARE(bar->value(), 0);

    // Hidden at the bottom and shown again: scrolls to the newest row.
    bar->setValue(bar->maximum());
    // The batch arrives while the view is hidden, so following it has to be made up for when the
    // window is shown again.
    window.hide();
    window.onCategorizedLogs(batch(records(50)));
    window.show();
    QTRY_COMPARE(bar->value(), bar->maximum());
    QCOMPARE(view->proxy()->index(view->proxy()->rowCount() - 1, 2).data().toString(),
        QStringLiteral("(2024-03-05 10:15:02.007) 49"));
}

// Blanks, '#' and '%' in the path would break a URL pasted together from text.
void TestLogsWidget::openFolderUsesALocalFileUrl()
{
    support::TemporaryDataLocation location(QStringLiteral("data #1 100%"));
    std::unique_ptr<Logger> logger(Logger::instance(nullptr));
    LogsWidget window;
    UrlCatcher catcher;
    window.findChild<QPushButton *>("openLogsButton")->click();
    QCOMPARE(catcher.urls.size(), 1);
    const QUrl url = catcher.urls.first();
    QVERIFY(url.isLocalFile());
    // Makes sure the awkward characters really are in the path, or the comparison below would
    // prove little.
    QVERIFY(logger->logDirectory().contains("data #1 100%"));
    QCOMPARE(url.toLocalFile(), logger->logDirectory());
}

QTEST_MAIN(TestLogsWidget)
#include "tst_logswidget.moc"
