/*
 * Drives the work profile page of the running application against a test board and the live
 * database. The board connects once for the whole run, because a base profile is stored under the
 * id of the connected controller. Before each test the profile table is refilled with "Basic" and
 * "Wood", the profile manager reloads it, and a new page is built on top, in that order. Tests
 * then click and type as an operator would, and check three places against each other: the page's
 * widgets, its profile list, and the rows read back with SQL.
 */
#include "app/application.h"
#include "app/managers.h"
#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "livedatabase.h"
#include "nodetestboard.h"
#include "pagetesting.h"
#include "services/workprofilemanager.h"
#include "services/workprofilewidget.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <memory>

using Lines = QList<QByteArray>;

namespace {

// Six rate rows, then six acceleration rows, both in the order X to C, so index % 6 is the axis.
// The visibility check relies on this order.
const char *const axisRows[] = { "w_xRate", "w_yRate", "w_zRate", "w_aRate", "w_bRate", "w_cRate",
    "w_xAcceleration", "w_yAcceleration", "w_zAcceleration", "w_aAcceleration", "w_bAcceleration",
    "w_cAcceleration" };

// Rates 4000.9 to 4005.9 and accelerations 300.5 to 305.5 for X to C.
Lines boardSettings()
{
    // The remaining settings are added per axis below, $110 to $115 for rates and $120 to $125 for
    // accelerations.
    Lines lines { "$30=24000", "$31=0", "$32=0", "$11=0.015" };
    for (int axis = 0; axis < 6; ++axis) {
        // For axis 2 this gives "$112=4002.900". The fractions of .9 and .5 tell cutting from
        // rounding: the tests expect 4001 and 301 for Y, where rounding would give 4002 and 302.
        lines << QStringLiteral("$%1=%2.900").arg(110 + axis).arg(4000 + axis).toLatin1();
        lines << QStringLiteral("$%1=%2.500").arg(120 + axis).arg(300 + axis).toLatin1();
    }
    return lines;
}

// A base profile takes the id of the connected controller, so the board must be connected first;
// other profiles get 0. The texts are pasted into the statement between quotes, so a name must
// hold no quote and no "%1"-like marker. The accelerations are the same for each profile made
// here.
int insertProfile(Sql &sql, const QString &name, bool base, const QString &rates,
    int feedRate = 1000, bool override = false)
{
    return sql.exec(QStringLiteral("INSERT INTO work_profile (name, controller_id, base_profile, "
                                   "g0_velocity, acceleration, junction_deviation, "
                                   "override_gcode_xy_feedrate, xy_feed_rate) VALUES ('%1', %2, "
                                   "%3, '%4', '100,100,50,10,10,10', 0.02, %5, %6)")
                        .arg(name)
                        .arg(base ? Managers::cncInfo()->controllerId() : 0)
                        .arg(base ? 1 : 0)
                        .arg(rates)
                        .arg(override ? 1 : 0)
                        .arg(feedRate));
}

// One text per profile, as in "Basic|3000,3000,1000,0,0,0|100,100,50,10,10,10|0|1000". Ordered by
// id, so first() is "Basic", which init() inserts first, and last() is the profile with the
// highest id.
QStringList storedRows()
{
    return Sql().column(QStringLiteral(
        "SELECT name || '|' || g0_velocity || '|' || acceleration || '|' || "
        "override_gcode_xy_feedrate || '|' || xy_feed_rate FROM work_profile ORDER BY id"));
}

// Looked up anew on each call, so nothing here outlives a page that cleanup() deletes.
QTableWidget *table(QWidget *page) { return field<QTableWidget>(page, "tw_profilesList"); }

// Joins the number column and the name column, as in "2 Wood", so a comparison covers the
// numbering as well as the order.
QStringList tableNames(QWidget *page)
{
    QStringList names;
    for (int row = 0; row < table(page)->rowCount(); ++row)
        names << table(page)->item(row, 0)->text() + QLatin1Char(' ')
                + table(page)->item(row, 1)->text();
    return names;
}

// The search covers the number column too, so a profile named "1" would be ambiguous. A failed
// QVERIFY leaves only this helper; the calling test runs on.
void pick(QWidget *page, const QString &name)
{
    QTableWidget *list = table(page);
    const QList<QTableWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
    QVERIFY(!found.isEmpty());
    // The row must be inside the viewport before its rectangle is taken, or the click would land
    // outside the visible list.
    list->scrollToItem(found.first());
    // Item views take mouse events on their viewport, and visualItemRect() is in viewport
    // coordinates.
    QTest::mouseClick(
        list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
}

int spin(QWidget *page, const char *name) { return field<QSpinBox>(page, name)->value(); }

// Typed and left with Tab, as the operator moves on to the next field.
void enter(QWidget *page, const char *name, const QString &text)
{
    // The field needs the focus for the Tab below to count as leaving it. Taking the focus also
    // ends the editing of the field used before.
    page->findChild<QWidget *>(QLatin1String(name))->setFocus();
    type(page, name, text);
    QTest::keyClick(page->findChild<QWidget *>(QLatin1String(name)), Qt::Key_Tab);
}

} // namespace

// The tests share one board connection but no page and no rows, so they can run in any order or
// alone.
class tst_WorkProfileWidget : public QObject
{
    Q_OBJECT

    std::unique_ptr<NodeTestBoard> m_board;
    // The page under test, built by init() and deleted by cleanup(), so it is null between tests.
    std::unique_ptr<WorkProfileWidget> m_page;

    QWidget *page() const { return m_page.get(); }

private Q_SLOTS:
    // The main window is awaited before the board connects. The board is given its settings before
    // connect(), and new profiles in the tests start from these values.
    void initTestCase()
    {
        QTRY_VERIFY(Application::instance()->mainWindow());
        m_board = std::make_unique<NodeTestBoard>();
        m_board->setSettings(boardSettings());
        QVERIFY(m_board->connect());
        // Three axes although the settings describe six: the tests need A, B and C to be hidden
        // yet have values.
        QCOMPARE(Managers::cncInfo()->axesCount(), 3);
    }
    // Waits until the controller has let go of its session, so that the application does not shut
    // down in the middle of a disconnect.
    void cleanupTestCase()
    {
        NodeTestBoard::disconnectAll();
        QTRY_VERIFY(!Managers::controller()->session());
    }
    // The manager reloads after the rows are replaced and before the page is created, or the page
    // would list the profiles of the previous test.
    void init()
    {
        Sql sql;
        sql.exec(QStringLiteral("DELETE FROM work_profile"));
        insertProfile(sql, QStringLiteral("Basic"), true, QStringLiteral("3000,3000,1000,0,0,0"));
        insertProfile(sql, QStringLiteral("Wood"), false, QStringLiteral("5000,4000,1000,0,0,0"));
        WorkProfileManager::instance()->loadProfiles();
        m_page = std::make_unique<WorkProfileWidget>();
        m_page->show();
        // Focus changes and key clicks depend on an active window, so no test starts before the
        // page is one.
        QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
    }
    void cleanup() { m_page.reset(); }

    // A new profile starts from the board's settings. The axes the machine lacks stay out of
    // sight, but their values must still reach the database.
    void hiddenAxesAreStoredToo()
    {
        QVERIFY(field<QWidget>(page(), "w_profileSettings")->isHidden());
        QCOMPARE(tableNames(page()), (QStringList { "1 Basic", "2 Wood" }));

        click(page(), "btn_addNode");
        QVERIFY(field<QWidget>(page(), "w_profileSettings")->isVisible());
        // Row 8, "w_zAcceleration", gives 8 % 6 = 2 and must be visible; row 9, "w_aAcceleration",
        // gives 3 and must be hidden.
        for (int row = 0; row < 12; ++row)
            QCOMPARE(field<QWidget>(page(), axisRows[row])->isVisible(), row % 6 < 3);
        QCOMPARE(field<QLabel>(page(), "lbl_xSpeedUnits")->text(), QStringLiteral("mm/min"));
        QCOMPARE(
            field<QLabel>(page(), "lbl_zAccelerationUnits")->text(), QStringLiteral("mm/sec^2"));
        QCOMPARE(spin(page(), "sb_xSpeed"), 4000);
        QCOMPARE(spin(page(), "sb_feedRate"), 1000);
        QVERIFY(field<QWidget>(page(), "w_feedSpeed")->isHidden());

        type(page(), "line_profileName", QStringLiteral("Pine"));
        // Replaces the 4002 from the board; the next line replaces the acceleration of 300 for X.
        // The other ten values must be saved as they were offered.
        enter(page(), "sb_zSpeed", QStringLiteral("900"));
        enter(page(), "sb_xAcceleretion", QStringLiteral("150"));
        // No answer is prepared, since saving a valid new profile must not open a message box.
        BoxAnswers unexpected({});
        click(page(), "btn_apply");
        QCOMPARE(unexpected.seen, QStringList());
        // The feed rate is stored though its row is hidden.
        QCOMPARE(storedRows().last(),
            QStringLiteral("Pine|4000,4001,900,4003,4004,4005|150,301,302,303,304,305|0|1000"));
        QCOMPARE(tableNames(page()), (QStringList { "1 Basic", "2 Wood", "3 Pine" }));
        // The new profile stays selected after saving. Cell 0 of the selected row is the number
        // and cell 1 the name.
        QCOMPARE(table(page())->selectedItems().value(1)->text(), QStringLiteral("Pine"));
    }

    // The feed rate may not exceed the smaller of the X and Y speeds. With Y at 1200 and X lowered
    // to 800, the 1000 entered before must drop to min(800, 1200) = 800.
    void feedRateFollowsTheSlowerOfXAndY()
    {
        click(page(), "btn_addNode");
        type(page(), "line_profileName", QStringLiteral("Slow"));
        QTest::mouseClick(field<QCheckBox>(page(), "chb_ignoreRate"), Qt::LeftButton);
        QVERIFY(field<QWidget>(page(), "w_feedSpeed")->isVisible());
        enter(page(), "sb_feedRate", QStringLiteral("1000"));
        // Y is typed without Tab; enter() on the next line moves the focus to X and so ends the
        // edit.
        type(page(), "sb_ySpeed", QStringLiteral("1200"));
        enter(page(), "sb_xSpeed", QStringLiteral("800"));
        QCOMPARE(spin(page(), "sb_feedRate"), 800);

        click(page(), "btn_apply");
        // Checks that the lowered value is what gets stored, with the override flag set to 1.
        QVERIFY(storedRows().last().startsWith(QStringLiteral("Slow|800,1200,")));
        QVERIFY(storedRows().last().endsWith(QStringLiteral("|1|800")));
    }

    // The limit of the profile shown before must not clip the next one's.
    void pickingAProfileShowsItsOwnFeedRate()
    {
        Sql sql;
        // "Narrow" allows a feed rate up to 600 and "Wide" up to 3000. If the limit of 600 were
        // still in force when "Wide" is filled in, its 2500 would show as 600.
        insertProfile(sql, QStringLiteral("Narrow"), false, QStringLiteral("600,600,100"), 500);
        insertProfile(
            sql, QStringLiteral("Wide"), false, QStringLiteral("3000,3000,100"), 2500, true);
        // The page is already open here, so its list has to follow a reload of the manager for
        // pick() to find the new rows.
        WorkProfileManager::instance()->loadProfiles();
        pick(page(), QStringLiteral("Narrow"));
        QCOMPARE(spin(page(), "sb_feedRate"), 500);
        pick(page(), QStringLiteral("Wide"));
        QCOMPARE(spin(page(), "sb_feedRate"), 2500);
        QVERIFY(field<QWidget>(page(), "w_feedSpeed")->isVisible());
    }

    // An empty "picked" means a new profile, otherwise the named one is edited. An empty "stored"
    // means the save must be refused, with the message in "boxes".
    void namesAreChecked_data()
    {
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("stored");

        // Three blanks count as an empty name, while the later row with leading blanks shows that
        // a valid name is not trimmed.
        QTest::newRow("blank") << QString() << "   "
                               << QStringList { "Incorrect name: A profile name cannot be empty" }
                               << QString();
        QTest::newRow("another's") << QString() << "Wood"
                                   << QStringList { "Already exists: Profile \"Wood\" already "
                                                    "exists" }
                                   << QString();
        QTest::newRow("renamed to another's")
            << "Wood"
            << "Basic" << QStringList { "Already exists: Profile \"Basic\" already exists" }
            << QString();
        QTest::newRow("leading blanks kept") << QString() << "  Pine" << QStringList() << "  Pine";
        // Saving under its own name must not be taken for a clash with itself.
        QTest::newRow("own name") << "Wood"
                                  << "Wood" << QStringList() << "Wood";
    }
    void namesAreChecked()
    {
        QFETCH(QString, picked);
        QFETCH(QString, name);
        QFETCH(QStringList, boxes);
        QFETCH(QString, stored);

        if (picked.isEmpty())
            click(page(), "btn_addNode");
        else
            pick(page(), picked);
        type(page(), "line_profileName", name);
        // 777 marks the saved row: neither prepared profile contains it, and as the third of six
        // rates it has a comma on both sides, which the filter below looks for.
        enter(page(), "sb_zSpeed", QStringLiteral("777"));
        // The answer is ready in every case, but for an accepted name the list of boxes seen must
        // stay empty.
        BoxAnswers answers({ QMessageBox::Ok });
        click(page(), "btn_apply");
        QCOMPARE(answers.seen, boxes);

        const QStringList rows = storedRows();
        if (stored.isEmpty()) {
            // A refused save leaves no trace: neither a third row nor a changed rate in one of the
            // two existing rows.
            QCOMPARE(rows.filter(QStringLiteral(",777,")), QStringList());
            QCOMPARE(rows.size(), 2);
            // The first answer was used up by the click. Saving directly meets the same refusal,
            // shows its own box and must return false.
            BoxAnswers again({ QMessageBox::Ok });
            QVERIFY(!m_page->saveCurrentProfile());
        } else {
            QCOMPARE(rows.filter(QStringLiteral(",777,")).value(0).section(QLatin1Char('|'), 0, 0),
                stored);
            // A new profile adds a third row, while an edited one is updated in place.
            QCOMPARE(rows.size(), picked.isEmpty() ? 3 : 2);
        }
    }

    // For the base profile, only the feed rate override can be edited; its name, speeds,
    // accelerations and junction deviation are locked, and so is deletion.
    void baseProfileKeepsItsLimits()
    {
        pick(page(), QStringLiteral("Basic"));
        for (const char *name : { "line_profileName", "sb_xSpeed", "sb_cSpeed", "sb_yAcceleretion",
                 "dsb_junction", "btn_deleteNode" })
            QVERIFY2(!field<QWidget>(page(), name)->isEnabled(), name);
        for (const char *name : { "chb_ignoreRate", "sb_feedRate", "btn_apply", "btn_reset",
                 "btn_addNode", "btn_deleteAllNode" })
            QVERIFY2(field<QWidget>(page(), name)->isEnabled(), name);

        QTest::mouseClick(field<QCheckBox>(page(), "chb_ignoreRate"), Qt::LeftButton);
        // 2000 is below the base profile's X and Y speeds of 3000, so it is stored unchanged.
        enter(page(), "sb_feedRate", QStringLiteral("2000"));
        click(page(), "btn_apply");
        QCOMPARE(storedRows().first(),
            QStringLiteral("Basic|3000,3000,1000,0,0,0|100,100,50,10,10,10|1|2000"));

        // Picking an ordinary profile afterwards must unlock the fields again.
        pick(page(), QStringLiteral("Wood"));
        QVERIFY(field<QWidget>(page(), "line_profileName")->isEnabled());
        QVERIFY(field<QWidget>(page(), "btn_deleteNode")->isEnabled());
    }

    // Reset drops both a typed name and a speed that was already left with Tab, and goes back to
    // the values "Wood" was inserted with.
    void resetShowsTheStoredValues()
    {
        pick(page(), QStringLiteral("Wood"));
        type(page(), "line_profileName", QStringLiteral("Oak"));
        enter(page(), "sb_xSpeed", QStringLiteral("123"));
        click(page(), "btn_reset");
        QCOMPARE(field<QLineEdit>(page(), "line_profileName")->text(), QStringLiteral("Wood"));
        QCOMPARE(spin(page(), "sb_xSpeed"), 5000);
    }

    void deleteAsksFirst()
    {
        pick(page(), QStringLiteral("Wood"));
        {
            // The block ends the life of this answer before the box that answers Yes is set up.
            BoxAnswers no({ QMessageBox::No });
            click(page(), "btn_deleteNode");
            QCOMPARE(no.seen,
                QStringList {
                    "Delete work profile: Do you really want to detele work profile Wood?" });
        }
        // After No the row, the list and the open settings must all be as before.
        QCOMPARE(storedRows().size(), 2);
        QCOMPARE(tableNames(page()), (QStringList { "1 Basic", "2 Wood" }));
        QVERIFY(field<QWidget>(page(), "w_profileSettings")->isVisible());

        BoxAnswers yes({ QMessageBox::Yes });
        click(page(), "btn_deleteNode");
        QCOMPARE(yes.seen.size(), 1);
        QCOMPARE(storedRows().size(), 1);
        QCOMPARE(tableNames(page()), QStringList { "1 Basic" });
        QVERIFY(field<QWidget>(page(), "w_profileSettings")->isHidden());
        // No current profile is left to save.
        QVERIFY(m_page->saveCurrentProfile());
        QCOMPARE(storedRows().size(), 1);
    }

    void deleteAllLeavesTheBaseProfile()
    {
        // Adds a third profile behind the page's back and picks it, so that the current profile is
        // among those deleted.
        Sql sql;
        insertProfile(sql, QStringLiteral("Metal"), false, QStringLiteral("1,2,3"));
        WorkProfileManager::instance()->loadProfiles();
        QCOMPARE(table(page())->rowCount(), 3);
        pick(page(), QStringLiteral("Metal"));

        {
            BoxAnswers no({ QMessageBox::No });
            click(page(), "btn_deleteAllNode");
            QCOMPARE(no.seen,
                QStringList { "Delete all work profiles: Do you really want to detele all work "
                              "profiles?" });
        }
        QCOMPARE(storedRows().size(), 3);

        // Two answers for two clicks: the question is asked again even when only the base profile
        // is left, and a second Yes must not remove it.
        BoxAnswers yes({ QMessageBox::Yes, QMessageBox::Yes });
        click(page(), "btn_deleteAllNode");
        click(page(), "btn_deleteAllNode");
        QCOMPARE(yes.seen.size(), 2);
        QCOMPARE(
            Sql().column(QStringLiteral("SELECT name FROM work_profile")), QStringList { "Basic" });
        QCOMPARE(tableNames(page()), QStringList { "1 Basic" });
        QVERIFY(field<QWidget>(page(), "w_profileSettings")->isHidden());
    }
};

// Stands in for the usual QTest main, because the tests need the Application instance and its main
// window.
int main(int argc, char *argv[]) { return runInApplication<tst_WorkProfileWidget>(argc, argv); }

#include "tst_workprofilewidget.moc"
