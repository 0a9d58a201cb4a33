/*
 * These tests drive the node settings page as a user would, through its widgets by object name,
 * while a simulated board is connected. What a save leaves behind is read back twice: from
 * config.db over a separate database connection, and from the managers that hold nodes, macros and
 * command bindings in memory. The board is connected once in initTestCase() and shared by all
 * tests, while each test builds its own page. Message boxes are answered by a BoxAnswers object,
 * which must exist before the click that raises them.
 */
#include "app/application.h"
#include "app/managers.h"
#include "controller/cncinfo.h"
#include "nodetestboard.h"
#include "pagetesting.h"
#include "scripting/editmacros.h"
#include "scripting/macromanager.h"
#include "services/advancedmode.h"
#include "services/commandbindingmanager.h"
#include "services/executivenode/executivenodemanager.h"
#include "services/executivenode/executivenodewidget.h"
#include "settings/database/commandbinding.h"
#include "settings/database/settingsbase.h"
#include "settings/mainsettings.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Reads through a connection of its own, so a result shows what is stored in the file and not what
// the application holds in memory. A file that does not open, a query that fails and a result
// without rows all give an invalid QVariant, which callers see as 0 or an empty string.
QVariant scalar(const QString &sql)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
    db.setDatabaseName(SettingsBase::absolutePath(QStringLiteral("config.db")));
    QVariant value;
    if (db.open()) {
        // The query lives in this inner block so that it is gone before the connection is removed;
        // Qt warns about a connection still in use otherwise.
        QSqlQuery query(db);
        query.exec(sql);
        if (query.next())
            value = query.value(0);
    }
    // Drops the last handle to the connection. removeDatabase() needs that, and the name "check"
    // is then free for the next call.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return value;
}

int nodeRows() { return scalar(QStringLiteral("SELECT count(*) FROM executive_node")).toInt(); }

// A text the box does not hold gives index -1, which clears the selection. A misspelt entry
// therefore does not fail here but in a later check.
void choose(QWidget *page, const char *name, const QString &text)
{
    QComboBox *box = field<QComboBox>(page, name);
    box->setCurrentIndex(box->findText(text));
}

// A new node of the page, named, of the tool, with a pneumatic drive when a
// pin is given.
void startNode(
    QWidget *page, const QString &name, const QString &tool, const QString &pin = QString())
{
    click(page, "btn_addNode");
    type(page, "line_name", name);
    choose(page, "cb_toolTypes", tool);
    if (!pin.isEmpty()) {
        choose(page, "cb_driveType", QStringLiteral("Pneumatic drive"));
        choose(page, "cb_controlPin", pin);
    }
}

} // namespace

class tst_ExecutiveNodeWidget : public QObject
{
    Q_OBJECT

    std::unique_ptr<NodeTestBoard> m_board;

private Q_SLOTS:
    void initTestCase()
    {
        // The main window may appear only once the event loop has run, so this retries instead of
        // checking once.
        QTRY_VERIFY(Application::instance()->mainWindow());
        Managers::mainSettings()->advancedMode.setValue(true);
        m_board = std::make_unique<NodeTestBoard>("10");
        QVERIFY(m_board->connect());
        QVERIFY(AdvancedMode::instance()->isEnabled());
        // The tests use the pins O1, O2 and O3, so the board has to offer at least three outputs.
        QVERIFY(Managers::cncInfo()->outputsCount() >= 3);
    }
    void cleanupTestCase()
    {
        NodeTestBoard::disconnectAll();
        // The session ends through the event loop, so the test waits for it to be gone before the
        // application is torn down.
        QTRY_VERIFY(!Managers::controller()->session());
    }

    void pinMacro_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("script");

        // The P word is a bit value and not the pin number: O1, O2 and O3 give 1, 2 and 4. M64
        // switches the output on and M65 off, and the two delays become the G4 lines around it.
        QTest::newRow("O3 on") << "O3"
                               << "Turn on"
                               << "0.5"
                               << "0.5"
                               << "G4 P0.5\nM64 P4\nG4 P0.5";
        QTest::newRow("O1 off") << "O1"
                                << "Turn off"
                                << "1"
                                << "0.25"
                                << "G4 P1\nM65 P1\nG4 P0.25";
    }
    // Generates both macros, saves the node and follows the activation side into the database. The
    // join gives a row only if the node's stored id is that of an existing binding, so "O3 1"
    // shows pin, drive type and link together.
    void pinMacro()
    {
        QFETCH(QString, pin);
        QFETCH(QString, action);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, script);

        ExecutiveNodeWidget page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QString on = QStringLiteral("ON_") + pin;
        const QString off = QStringLiteral("OFF_") + pin;
        startNode(&page, QStringLiteral("Lift ") + pin, QStringLiteral("Milling"), pin);
        type(&page, "line_activationMacros", on);
        type(&page, "line_deactivationMacros", off);
        choose(&page, "cb_activationAction", action);
        type(&page, "dsb_deleyBeforeActivation", before);
        type(&page, "dsb_deleyafterActivation", after);
        // No box is expected here. With an empty answer list, any box that does come up is
        // recorded in seen and fails the check after the save.
        BoxAnswers unexpected({});
        click(&page, "btn_createActivMacro");
        click(&page, "btn_createDeactivMacro");
        QVERIFY(page.isChanged());
        click(&page, "btn_apply");
        // Newlines in the box texts become "~" so that the failure message stays on one line.
        QVERIFY2(unexpected.seen.isEmpty(),
            qPrintable(unexpected.seen.join(QLatin1Char('|'))
                           .replace(QLatin1Char('\n'), QLatin1Char('~'))));
        QVERIFY(!page.isChanged());

        QCOMPARE(scalar(QStringLiteral("SELECT script FROM macros WHERE name = '%1'").arg(on))
                     .toString(),
            script);
        // The macros and bindings had their rows before the node named them.
        QCOMPARE(scalar(QStringLiteral("SELECT E.pin || ' ' || E.driver_type FROM executive_node E "
                                       "JOIN macrocalls C ON C.id = "
                                       "E.activation_macro_bindings_id WHERE C.command = '%1'")
                            .arg(on))
                     .toString(),
            pin + QStringLiteral(" 1"));
        // Of the deactivation macro only the command is checked, not its script.
        QVERIFY(CommandBindingManager::instance()->hasCommand(off));
        // The list shows the saved node; the form is closed.
        QVERIFY(!field<QWidget>(&page, "w_nodeSettings")->isVisible());
    }

    // Follows one activation script through creation, a declined replacement, an accepted one and
    // a cleared command. The node is not applied, so the script is read from the editor dialog and
    // not from the database.
    void newScriptOverAnExistingOne()
    {
        ExecutiveNodeWidget page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        startNode(&page, QStringLiteral("Lift"), QStringLiteral("Milling"), QStringLiteral("O2"));
        type(&page, "line_activationMacros", QStringLiteral("UP"));
        click(&page, "btn_createActivMacro");

        // What the editor dialog shows of the activation script, closed unchanged.
        const auto shownScript = [&page] {
            QString shown;
            // Queued before the click because the click returns only after the modal dialog has
            // closed; the timer fires inside the dialog's own event loop.
            QTimer::singleShot(0, [&shown] {
                auto *editor = qobject_cast<EditMacros *>(QApplication::activeModalWidget());
                if (!editor)
                    return;
                shown = editor->script();
                // Ends the dialog's loop and lets the click return, without accepting anything
                // from the editor.
                editor->reject();
            });
            click(&page, "btn_editActivMacro");
            return shown;
        };
        QCOMPARE(shownScript(), QStringLiteral("G4 P0.5\nM64 P2\nG4 P0.5"));

        type(&page, "dsb_deleyBeforeActivation", QStringLiteral("2"));
        {
            // Abort keeps the old script: the delay field already says 2, yet the editor goes on
            // showing P0.5.
            BoxAnswers answers({ QMessageBox::Abort });
            click(&page, "btn_createActivMacro");
            QCOMPARE(answers.seen.size(), 1);
            QVERIFY(answers.seen.constFirst().startsWith(QLatin1String("Exists: ")));
        }
        QCOMPARE(shownScript(), QStringLiteral("G4 P0.5\nM64 P2\nG4 P0.5"));
        {
            // Yes builds the script anew from the current fields, so only the first delay changes,
            // from 0.5 to 2.
            BoxAnswers answers({ QMessageBox::Yes });
            click(&page, "btn_createActivMacro");
            QCOMPARE(answers.seen.size(), 1);
        }
        QCOMPARE(shownScript(), QStringLiteral("G4 P2\nM64 P2\nG4 P0.5"));

        // A new script with no macrocommand is refused and none is made.
        type(&page, "line_activationMacros", QString());
        {
            // Two boxes are expected in this order: the first is answered with Yes, the second
            // carries the refusal.
            BoxAnswers answers({ QMessageBox::Yes, QMessageBox::Ok });
            click(&page, "btn_createActivMacro");
            QCOMPARE(answers.seen.size(), 2);
            QCOMPARE(answers.seen.constLast(),
                QStringLiteral("Macrocommand error: Activation macrocommand is not defined!"));
        }
        // An empty string comes back both when no editor opens and when its script is empty, so
        // either outcome passes.
        QCOMPARE(shownScript(), QString());
    }

    void refusedSavesWriteNothing_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<int>("minLaserPower");
        QTest::addColumn<QString>("activation");
        QTest::addColumn<QString>("box");

        // Without a pin the test leaves the macro fields alone, so the power limit is the one
        // thing to refuse. The other row sets the power to 0 to keep that check out of the way.
        QTest::newRow("laser limits of a milling node")
            << QString() << 1000 << QString()
            << "Error: Minimum laser power must be less than maximum one!";
        QTest::newRow("another node's macrocommand")
            << "O2" << 0 << "TAKEN"
            << "Save data error: Macrocommand \"TAKEN\" is already in use. Please change the "
               "value!\n\n";
    }
    void refusedSavesWriteNothing()
    {
        QFETCH(QString, pin);
        QFETCH(int, minLaserPower);
        QFETCH(QString, activation);
        QFETCH(QString, box);

        auto *other = new CommandBinding;
        other->setCommand(QStringLiteral("TAKEN"));
        CommandBindingManager::instance()->addBinding(other);

        // Compared as differences, because nodes saved by pinMacro() are still in the same
        // database.
        const int rows = nodeRows();
        const int macros = MacroManager::instance()->count();
        const int nodes = ExecutiveNodeManager::instance()->nodes().size();
        ExecutiveNodeWidget page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        startNode(&page, QStringLiteral("Refused"), QStringLiteral("Milling"), pin);
        if (!pin.isEmpty()) {
            type(&page, "line_activationMacros", activation);
            type(&page, "line_deactivationMacros", QStringLiteral("FREE"));
        }
        // Hidden for a milling node, and still checked.
        field<QSpinBox>(&page, "spbMinLaserPwr")->setValue(minLaserPower);

        BoxAnswers answers({ QMessageBox::Ok });
        click(&page, "btn_apply");
        // Comparing the whole list also proves that there was exactly one box.
        QCOMPARE(answers.seen, QStringList { box });
        // After a refusal the form stays open with its changes, so the input can still be
        // corrected.
        QVERIFY(page.isChanged());
        QCOMPARE(nodeRows(), rows);
        QCOMPARE(MacroManager::instance()->count(), macros);
        QCOMPARE(ExecutiveNodeManager::instance()->nodes().size(), nodes);
        QVERIFY(field<QWidget>(&page, "w_nodeSettings")->isVisible());
        // Frees the command again, since the next data row adds a binding with the same name.
        CommandBindingManager::instance()->removeBinding(other->uuid());
    }
};

// The page needs the full Application with its managers and main window, which a plain QTEST_MAIN
// would not create.
int main(int argc, char *argv[]) { return runInApplication<tst_ExecutiveNodeWidget>(argc, argv); }

#include "tst_executivenodewidget.moc"
