/*
 * Plays the operator's part in an axis calibration: a case opens the dialog by its menu action,
 * has the test distance jogged out, enters the measured one and follows the jog back. It then
 * compares the lines the board received, and the status label with its colour, against exact
 * expectations. One board connection and the main window's one calibration object serve the whole
 * run, so cleanup() has to bring both back to rest before the next case starts. The calibration
 * follows the board's reports: a jog counts as done when Jog and then Idle have been reported.
 */
#include "gui/thememanager.h"
#include "machine/axiscalibration.h"
#include "support/modalanswers.h"
#include "ui/jog/frmaxis.h"
#include "ui/panels/panelboard.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>

namespace {

using Lines = QList<QByteArray>;

// Looked up from the main window, not from the dialog, because cases and cleanup() read its state
// when the dialog is already gone.
AxisCalibration *calibration() { return findAxisCalibration(mainWindow()); }

// The label holds rich text, so comparing the whole markup checks the colour along with the words.
// Both values go into one arg() call, which fills the places in a single pass: a percent sign in
// the text is not taken for a place marker.
QString statusLine(const QString &color, const QString &text)
{
    return QStringLiteral(
        "<html><head/><body><p><span style='color:%1;'>%2</span></p></body></html>")
        .arg(color, text);
}

} // namespace

// The axis calibration dialog as the main window opens it, with the window's
// calibration and jog controller, against a board of four axes whose A is
// rotary: what reaches the wire and what the dialog tells the operator.
class tst_frmAxis : public QObject
{
    Q_OBJECT

    std::unique_ptr<PanelBoard> m_board;
    // Turns null when the dialog is destroyed, not merely hidden. Waiting for that is how a case
    // knows that closing has really deleted it.
    QPointer<frmAxis> m_dialog;

    // Null where no child has this name and type. The callers use the result unchecked, so the
    // names must match the object names in the dialog's form.
    template <class W> W *part(const char *name) const
    {
        return m_dialog->findChild<W *>(QLatin1String(name));
    }
    QString status() const { return part<QLabel>("lblStatus")->text(); }
    void open()
    {
        QAction *action
            = mainWindow()->findChild<QAction *>(QStringLiteral("actionAxis_Calibration"));
        // The action can lag behind the board's last report, so this waits until an operator could
        // pick it too.
        QTRY_VERIFY(action->isEnabled());
        action->trigger();
        m_dialog = mainWindow()->findChild<frmAxis *>();
        QVERIFY(m_dialog);
        QTRY_VERIFY(m_dialog->isVisible());
    }
    // A real mouse event, not a call of click(): a disabled button ignores it, so a step that goes
    // on from here also shows that the button was enabled.
    void click(const char *name) { QTest::mouseClick(part<QPushButton>(name), Qt::LeftButton); }
    // The test jog out and back: the board reports it running and done.
    void jogDone()
    {
        // Jog has to come first. The board was idle before the line arrived too, so Idle alone
        // would not tell a finished jog from one not yet begun.
        QVERIFY(m_board->reportState("Jog"));
        QVERIFY(m_board->reportState("Idle"));
    }
    // Brings the calibration to the point where it waits for the measured distance. The line
    // waited for is spelled out with X100 and F100, the X axis at its first feed, so the helper
    // fits a distance of 100, which its callers pass.
    void startTest(double distance)
    {
        part<QComboBox>("cboAxisSelect")->setCurrentIndex(0);
        part<QDoubleSpinBox>("txtDistance")->setValue(distance);
        click("cmdStart");
        QVERIFY(m_board->waitForLine("$J=G21G91X100Y0Z0F100"));
        jogDone();
        QTRY_COMPARE(calibration()->state(), AxisCalibration::RECALCULATION_WAITING);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QTRY_VERIFY(mainWindow());
        // $100 is the steps per millimetre that the calibration corrects. $130 to $132 are the
        // travels that become the ranges of the distance boxes. $376=8 has bit 3 set, the fourth
        // axis, which makes A rotary. The 4 is the number of axes.
        m_board = std::make_unique<PanelBoard>(
            QList<QByteArray> { "$100=800.000", "$110=5000", "$111=5000", "$112=5000",
                "$130=300.000", "$131=300.000", "$132=100.000", "$376=8" },
            4);
        QVERIFY(m_board->connect());
        calibration()->setFinishDelay(10);
    }

    // The order matters: the dialog goes first, then the extra report field, so that the Idle
    // report no longer shows a calibration mode and the calibration can settle at INIT. Draining
    // the lines comes last, because the cases compare everything received since the previous
    // drain.
    void cleanup()
    {
        if (m_dialog)
            m_dialog->close();
        QTRY_VERIFY(!m_dialog);
        m_board->fields.clear();
        QVERIFY(m_board->reportState("Idle"));
        QTRY_COMPARE(calibration()->state(), AxisCalibration::INIT);
        m_board->linesUntilMarker();
    }

    // First: a cancel just before would have the calibration take the mode
    // for its echo.
    void windowAsksOnceToLeaveAModeNobodyStarted()
    {
        // Three dialogs come and go first. If each left a listener of its own behind, the question
        // would be asked more than once and the list of texts at the end would be longer.
        for (int i = 0; i < 3; ++i) {
            open();
            click("cmdClose");
            QTRY_VERIFY(!m_dialog);
        }
        support::ModalAnswers answers({ [](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QCOMPARE(box->windowTitle(), QStringLiteral("Attention!"));
            QCOMPARE(box->buttons().size(), 1);
            QCOMPARE(box->buttons().constFirst()->text(), QStringLiteral("Leave calibration"));
            box->buttons().constFirst()->click();
        } });
        // From here the board's reports carry the mode field without a dialog having started a
        // calibration. The answer to the question must send $M=0.
        m_board->fields = "|Sys:32768";
        QVERIFY(m_board->waitForLine("$M=0"));
        QTRY_COMPARE(calibration()->state(), AxisCalibration::INIT);
        // Three further reports give a second question the occasion to appear before the texts are
        // counted.
        QVERIFY(m_board->waitReports(3));
        QCOMPARE(answers.texts, QStringList { "CNC controller is now in calibration mode!" });
    }

    // The ranges follow the board's settings: 300 for X from $130, 100 for Z from $132. The rotary
    // A has no travel set there and gets 1000000, with degrees in its labels and 360 as its first
    // feed.
    void axisChoiceSetsUnitsAndRanges_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("distance");
        QTest::addColumn<QString>("feed");
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("recalculate");
        QTest::addColumn<double>("range");
        QTest::addColumn<QString>("firstFeed");
        QTest::newRow("X") << 0 << "Distance, mm"
                           << "Feed rate, mm/min"
                           << "Actual distance, mm"
                           << "Recalculate steps/mm" << 300.0 << "100";
        QTest::newRow("Z") << 2 << "Distance, mm"
                           << "Feed rate, mm/min"
                           << "Actual distance, mm"
                           << "Recalculate steps/mm" << 100.0 << "100";
        QTest::newRow("A") << 3 << "Rotation angle, deg"
                           << "Feed rate, deg/min"
                           << "Actual rotation, deg"
                           << "Recalculate steps/deg" << 1000000.0 << "360";
    }
    void axisChoiceSetsUnitsAndRanges()
    {
        QFETCH(int, index);
        QFETCH(QString, distance);
        QFETCH(QString, feed);
        QFETCH(QString, actual);
        QFETCH(QString, recalculate);
        QFETCH(double, range);
        QFETCH(QString, firstFeed);
        open();
        auto *axes = part<QComboBox>("cboAxisSelect");
        QCOMPARE(axes->count(), 4);
        QCOMPARE(axes->itemText(3), QStringLiteral("A"));
        axes->setCurrentIndex(index);
        QCOMPARE(part<QLabel>("labelDistance")->text(), distance);
        QCOMPARE(part<QLabel>("labelFeedRate")->text(), feed);
        QCOMPARE(part<QLabel>("labelActualDistance")->text(), actual);
        QCOMPARE(part<QPushButton>("cmdRecalculate")->text(), recalculate);
        // The range is symmetric, so a test may run in either direction: Z takes -100 to 100. The
        // measured distance has the same limits as the commanded one.
        for (const char *name : { "txtDistance", "txtActualDistance" }) {
            QCOMPARE(part<QDoubleSpinBox>(name)->maximum(), range);
            QCOMPARE(part<QDoubleSpinBox>(name)->minimum(), -range);
        }
        QCOMPARE(part<QComboBox>("cboFeedRate")->currentText(), firstFeed);
        QVERIFY(part<QPushButton>("cmdStart")->isEnabled());
        QVERIFY(!part<QPushButton>("cmdRecalculate")->isEnabled());
        QCOMPARE(status(), QString());
    }

    // The corrected value is the old one times commanded over measured distance: 800 * 100 / 99.5
    // = 804.0201, written as 804.02.
    void calibrationCorrectsTheStepsPerMillimetre()
    {
        open();
        startTest(100);
        QCOMPARE(m_board->linesUntilMarker(), (Lines { "$$", "$M=1", "$J=G21G91X100Y0Z0F100" }));
        const QString link = ThemeManager::instance()->currentTheme().linkColor().name();
        QCOMPARE(status(),
            statusLine(link,
                "Please measure actual distance travelled and enter it into the \"Actual "
                "distance, mm\" field, then press \"Recalculate steps/mm\" button."));
        QVERIFY(part<QDoubleSpinBox>("txtActualDistance")->isEnabled());
        QVERIFY(!part<QPushButton>("cmdStart")->isEnabled());

        part<QDoubleSpinBox>("txtActualDistance")->setValue(99.5);
        click("cmdRecalculate");
        QVERIFY(m_board->waitForLine("$J=G21G91X-100Y0Z0F100"));
        QTRY_COMPARE(calibration()->state(), AxisCalibration::RETURN_TO_ZERO_IN_PROGRESS);
        QCOMPARE(status(), QString());
        // The two reports of jogDone() are given one by one here, because the title's warning
        // shows just between them.
        QVERIFY(m_board->reportState("Jog"));
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Axis Calibration (Machine not idle!)"));
        QVERIFY(m_board->reportState("Idle"));
        QVERIFY(m_board->waitForLine("$M=0"));
        QTRY_COMPARE(status(),
            statusLine("#008000",
                "Calibration done. New value of steps per mm for X axis: 804.02. Press Close."));
        // The first reading consumed the lines of the way out, so this list begins with the return
        // jog. The new $100 is written after the return and before $M=0 leaves the mode.
        QCOMPARE(m_board->linesUntilMarker(),
            (Lines { "$J=G21G91X-100Y0Z0F100", "$100=804.02", "$M=0" }));
        QVERIFY(part<QPushButton>("cmdStart")->isEnabled());
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Axis Calibration"));
    }

    // A measured 0 would have 800 * 100 divided by zero. The axis still travels back and the mode
    // is still left, but no $100 line may appear among those received.
    void measuredZeroWritesNothing()
    {
        open();
        startTest(100);
        part<QDoubleSpinBox>("txtActualDistance")->setValue(0);
        click("cmdRecalculate");
        QVERIFY(m_board->waitForLine("$J=G21G91X-100Y0Z0F100"));
        jogDone();
        QTRY_COMPARE(status(),
            statusLine(
                "#FF0000", "Something bad happend during recalculation. Reset to initial state."));
        QCOMPARE(m_board->linesUntilMarker(),
            (Lines { "$$", "$M=1", "$J=G21G91X100Y0Z0F100", "$J=G21G91X-100Y0Z0F100", "$M=0" }));
        QVERIFY(part<QPushButton>("cmdStart")->isEnabled());
    }

    void recalculateOutOfTurnResets()
    {
        open();
        startTest(100);
        // Left behind the dialog's back: its measurement stays enabled.
        calibration()->leaveCalibration();
        QTRY_COMPARE(calibration()->state(), AxisCalibration::INIT);
        QVERIFY(part<QPushButton>("cmdRecalculate")->isEnabled());
        // The click finds the calibration at INIT instead of waiting for a measurement. The dialog
        // resets at once, hence the plain comparisons, and the line list shows no return jog.
        click("cmdRecalculate");
        QCOMPARE(status(),
            statusLine("#FF0000", "Invalid calibration state INIT, move to initial state"));
        QCOMPARE(calibration()->state(), AxisCalibration::INIT);
        QVERIFY(!part<QPushButton>("cmdRecalculate")->isEnabled());
        QCOMPARE(
            m_board->linesUntilMarker(), (Lines { "$$", "$M=1", "$J=G21G91X100Y0Z0F100", "$M=0" }));
    }
};

int main(int argc, char *argv[]) { return runInApplication<tst_frmAxis>(argc, argv); }

#include "tst_frmaxis.moc"
