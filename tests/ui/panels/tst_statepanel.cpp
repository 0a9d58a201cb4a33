/*
 * Drives the panel from both ends: status reports from a simulated board change what it shows, and
 * clicks or typed entries are judged by the lines that reach the board. One board session serves
 * all the cases. init() builds a new panel from fixed settings for each case, and cleanup()
 * removes it, returns the board to Idle at zero and empties the line record, so a case sees only
 * its own lines. Reports arrive with a delay, so the cases wait for a value before they act on it.
 */
#include "controller/bluetoothstate.h"
#include "controller/coordinatesystem.h"
#include "controller/sendqueue.h"
#include "panelboard.h"
#include "support/waitbound.h"
#include "ui/panels/controlpanel.h"
#include "ui/panels/frmbluetoothinfo.h"
#include "ui/panels/statepanel.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

MainSettings *settings() { return Managers::mainSettings(); }

// The inner edit of a spin box or an input dialog; mouse and key events have to go to it and not
// to the widget around it.
QLineEdit *lineEditOf(QWidget *box) { return box->findChild<QLineEdit *>(); }

// The style's 600 ms before a held tool button opens its menu, made short.
class QuickPopupStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
        QStyleHintReturn *returned) const override
    {
        // Only this one delay differs; all other hints keep the look and behaviour of the usual
        // style.
        if (hint == SH_ToolButton_PopupDelay)
            return 50;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

} // namespace

// The state panel against the fake controller, with the main window's
// control functions: the axis rows and what their buttons send, the
// work-position editor, the widening of the coordinate boxes and the
// Bluetooth and mobile-app indicators.
class tst_StatePanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<PanelBoard> m_board;
    // setStyle() does not take ownership, so the style has to outlive the buttons that use it:
    // declared before m_panel, it is destroyed after it.
    QuickPopupStyle m_quickPopups;
    std::unique_ptr<StatePanel> m_panel;

    // Rows are indexed by axis number, X being 0. The reference is good only as long as the
    // current panel lives.
    const StatePanel::AxisRows &rows(controller::AxisId axis) const
    {
        return m_panel->axisRows().at(size_t(axis));
    }
    QToolButton *tool(const char *name) const { return m_panel->findChild<QToolButton *>(name); }
    // Moves the machine to x on X, with no work offset.
    bool moveTo(const QByteArray &x)
    {
        // The board gives this position in its next status report; the wait below ends when the
        // station has read it.
        m_board->position = x + ",0.000,0.000";
        const double wanted = x.toDouble();
        return QTest::qWaitFor(
            [&] {
                // qFuzzyCompare() compares relative to the size of the numbers and is of no use at
                // 0, so 1 is added to both sides. The wanted value is first brought to float
                // precision.
                return qFuzzyCompare(
                    Managers::cncStatus()->machinePos()[0] + 1.0, float(wanted) + 1.0);
            },
            support::waitBoundMs);
    }
    // Gives null if no dialog opened or its window was not shown in time, so callers check it
    // before use.
    QInputDialog *openEditor()
    {
        QTest::mouseDClick(lineEditOf(rows(controller::X).work.value), Qt::LeftButton);
        auto *dialog = m_panel->findChild<QInputDialog *>();
        return dialog && QTest::qWaitForWindowExposed(dialog) ? dialog : nullptr;
    }
    // The lines sent since the last look, once the expected ones came, less
    // the spindle speed that the tool control sends when the machine starts
    // running.
    QList<QByteArray> panelLines(const QList<QByteArray> &expected = {})
    {
        QList<QByteArray> lines = m_board->linesUntilMarker(expected);
        // Every line that begins with S is dropped, so a spindle speed sent by the panel itself
        // would not show up here either.
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                        [](const QByteArray &line) { return line.startsWith('S'); }),
            lines.end());
        return lines;
    }
    // Whether this button is enabled tells if the dialog accepts the text typed.
    static QPushButton *okOf(QInputDialog *dialog)
    {
        return dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QTRY_VERIFY(mainWindow());
        // $130 is the X travel; its 300 is the limit that the entry 301 goes beyond in
        // workPositionEditorWantsAnAcceptableEntry().
        m_board
            = std::make_unique<PanelBoard>(QList<QByteArray> { "$22=3", "$130=300.000", "$453=0" });
        // The scripted answer to the Bluetooth query: one line for each figure that the dialog
        // shows, closed by "ok".
        m_board->script.answers.insert(
            "$BT", { "[BLUETOOTH:on]", "[NAME:<b>cnc</b>]", "[PIN:1234]", "[ERR CODE:3]", "ok" });
        QVERIFY(m_board->connect());
    }

    void init()
    {
        // These settings are shared with the other cases, which change several of them, so each
        // case starts by setting them all. This has to come before load() and applySettings(),
        // which bring them into the panel.
        settings()->confirmZeroWork.setValue(false);
        settings()->units.setValue(0);
        // One bit for each axis from X up: 0x3f is all six, X to C.
        settings()->gantryShowAxis.setValue(0x3f);
        settings()->coordinatesWork.setValue(true);
        settings()->machineType.setValue(machine::Gantry);
        // G54 is the first coordinate system, which is why the expected G10 lines carry P1.
        Managers::controller()->coordinateSystem->setCurrentName(QStringLiteral("G54"));
        m_panel = std::make_unique<StatePanel>();
        m_panel->init(settings());
        m_panel->load();
        serve(m_panel.get(), &StatePanel::updateState);
        m_panel->applySettings();
        m_panel->updateState();
        m_panel->show();
        // The cases click and type into the panel, so its window has to be on the screen first.
        QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    }

    void cleanup()
    {
        // The panel goes first, so it does not react while the board is put back.
        m_panel.reset();
        // Takes back the mobile-app mode and the homed axes that a case may have reported.
        m_board->fields = "|MPG:0|H:0";
        m_board->position = "0.000,0.000,0.000";
        QVERIFY(m_board->reportState("Idle"));
        // The state may be Idle already: the station takes lines again only
        // once it has read that the mobile app let go.
        QTRY_VERIFY(Managers::controller()->isOnlineWithoutMpg());
        QVERIFY(m_board->waitReports(1));
        // Reads away what is left, so the next case starts with an empty record.
        m_board->linesUntilMarker();
    }

    void rowsForEveryAxisInBothGrids()
    {
        QCOMPARE(m_panel->axisRows().size(), size_t(6));
        const QString names = QStringLiteral("XYZABC");
        auto *workGrid = m_panel->findChild<QGridLayout *>("gridCoordinatesWork");
        auto *machineGrid = m_panel->findChild<QGridLayout *>("gridCoordinatesMachine");
        for (int i = 0; i < 6; ++i) {
            // The axis number is also the row in both grids, so i serves for the name, the pair
            // and the cell.
            const StatePanel::AxisRows &pair = rows(controller::AxisId(i));
            const QString name = names.at(i);
            QCOMPARE(pair.work.label->text(), name + ':');
            QCOMPARE(pair.work.actionButton->toolTip(), "Zero " + name);
            QCOMPARE(pair.work.moveButton->toolTip(), "Move " + name + " to work zero");
            QCOMPARE(pair.machine.actionButton->toolTip(), "Home " + name);
            QCOMPARE(pair.machine.moveButton->toolTip(), "Move " + name + " to machine zero");
            QCOMPARE(workGrid->itemAtPosition(i, 2)->widget(), pair.work.value);
            QCOMPARE(machineGrid->itemAtPosition(i, 3)->widget(), pair.machine.actionButton);
            QVERIFY(pair.work.value->isReadOnly());
            // Units 0 show three decimals; settingsGiveDecimalsAndAxes() covers the four of units
            // 1.
            QCOMPARE(pair.work.value->decimals(), 3);
        }
        // The remembered choice shows the work page.
        QVERIFY(m_panel->findChild<QRadioButton *>("radCoordinatesWork")->isChecked());
        // Page 1 holds the work coordinates and page 0 the machine's.
        QCOMPARE(m_panel->findChild<QStackedWidget *>("stackCoordinates")->currentIndex(), 1);
    }

    void machineChoiceIsRemembered()
    {
        // A radio button takes clicks only on its indicator and text. The default point, the
        // middle of the widget, can miss both when the layout stretches it, so click near the
        // corner.
        QTest::mouseClick(m_panel->findChild<QRadioButton *>("radCoordinatesMachine"),
            Qt::LeftButton, {}, QPoint(4, 4));
        QCOMPARE(m_panel->findChild<QStackedWidget *>("stackCoordinates")->currentIndex(), 0);
        m_panel->save();
        QCOMPARE(settings()->coordinatesWork.value(), false);
    }

    void storedMachineChoiceChecksTheMachineButton()
    {
        // The work button is checked; a stored false must not leave it so.
        settings()->coordinatesWork.setValue(false);
        // Created after the value is stored, so it counts only what load() and save() do.
        QSignalSpy changed(settings()->coordinatesWork.events(), &AttrEvents::changed);
        m_panel->load();
        QVERIFY(m_panel->findChild<QRadioButton *>("radCoordinatesMachine")->isChecked());
        QVERIFY(!m_panel->findChild<QRadioButton *>("radCoordinatesWork")->isChecked());
        QCOMPARE(m_panel->findChild<QStackedWidget *>("stackCoordinates")->currentIndex(), 0);
        m_panel->save();
        QCOMPARE(settings()->coordinatesWork.value(), false);
        // Showing the stored choice must not write it: a change here would mean that the button's
        // first state had reached the settings on the way.
        QCOMPARE(changed.count(), 0);
    }

    // All entries start from a position of 10. A leading plus adds to it, so "+(2.5)" gives 12.5
    // and "+2" gives 12. A minus is only the sign of the number: "-3" means -3 and not 7. G10 L20
    // then sets the offset so that the present position reads as that value, in millimetres
    // because of G21.
    void workPositionEditorSends_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<QList<QByteArray>>("sent");
        QTest::newRow("relative") << "+(2.5)" << QByteArray("Idle")
                                  << QList<QByteArray> { "G21", "G10 L20 P1 X12.5" };
        QTest::newRow("plus") << "+2" << QByteArray("Idle")
                              << QList<QByteArray> { "G21", "G10 L20 P1 X12" };
        QTest::newRow("absolute") << "-3" << QByteArray("Idle")
                                  << QList<QByteArray> { "G21", "G10 L20 P1 X-3" };
        QTest::newRow("three decimals")
            << "12.345" << QByteArray("Idle") << QList<QByteArray> { "G21", "G10 L20 P1 X12.345" };
        QTest::newRow("program running") << "+(2.5)" << QByteArray("Run") << QList<QByteArray>();
    }
    void workPositionEditorSends()
    {
        QFETCH(QString, typed);
        QFETCH(QByteArray, state);
        QFETCH(QList<QByteArray>, sent);
        QVERIFY(moveTo("10.000"));
        // The editor opens with the position shown, so wait for the box to reach 10 first.
        QTRY_COMPARE(rows(controller::X).work.value->value(), 10.0);
        QInputDialog *dialog = openEditor();
        QVERIFY(dialog);
        QLineEdit *edit = lineEditOf(dialog);
        QCOMPARE(dialog->labelText(), QStringLiteral("Work position X:"));
        QCOMPARE(edit->text(), QStringLiteral("10"));
        // The typed text has to replace the "10" and not follow it.
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        // The editor refuses keys that lead to no acceptable text, so equality shows that none was
        // dropped.
        QCOMPARE(edit->text(), typed);
        QVERIFY(okOf(dialog)->isEnabled());
        // The state changes while the dialog is open. In the "program running" row the entry is
        // fine and OK is enabled, yet nothing may be sent once the machine runs.
        QVERIFY(m_board->reportState(state));
        QTest::mouseClick(okOf(dialog), Qt::LeftButton);
        // The dialog is not gone at once after the click, so wait for it.
        QTRY_VERIFY(!m_panel->findChild<QInputDialog *>());
        QCOMPARE(panelLines(sent), sent);
    }

    // One row for each reason to refuse: more decimals than the three of millimetres, a value past
    // the travel of 300, and an expression that is not complete.
    void workPositionEditorWantsAnAcceptableEntry_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("four decimals") << "12.3456";
        QTest::newRow("beyond the travel") << "301";
        QTest::newRow("no number") << "+(";
    }
    void workPositionEditorWantsAnAcceptableEntry()
    {
        QFETCH(QString, typed);
        QInputDialog *dialog = openEditor();
        QVERIFY(dialog);
        QLineEdit *edit = lineEditOf(dialog);
        // As a paste would: typing stops at the last acceptable text.
        edit->setText(typed);
        // With OK disabled, such an entry cannot be sent; rejecting the dialog then leaves the
        // line record empty.
        QVERIFY(!okOf(dialog)->isEnabled());
        dialog->reject();
        QTRY_VERIFY(!m_panel->findChild<QInputDialog *>());
        QCOMPARE(panelLines(), QList<QByteArray>());
    }

    // The range grows tenfold until the position fits: 250 stays within 10000, 15000 needs one
    // step to 100000 and 150000 needs two to 1000000. The sign plays no part, so -150000 gives the
    // same range.
    void farPositionsWidenTheBox_data()
    {
        QTest::addColumn<QByteArray>("position");
        QTest::addColumn<double>("maximum");
        QTest::newRow("within") << QByteArray("250.000") << 10000.0;
        QTest::newRow("once") << QByteArray("15000.000") << 100000.0;
        QTest::newRow("twice") << QByteArray("150000.000") << 1000000.0;
        QTest::newRow("negative") << QByteArray("-150000.000") << 1000000.0;
    }
    void farPositionsWidenTheBox()
    {
        QFETCH(QByteArray, position);
        QFETCH(double, maximum);
        QVERIFY(moveTo(position));
        QDoubleSpinBox *box = rows(controller::X).machine.value;
        // A box cuts a value to its range, so showing the full position proves that the range was
        // widened before the value was set.
        QTRY_COMPARE(box->value(), position.toDouble());
        QCOMPARE(box->maximum(), maximum);
        // Both ends move together, whichever side the position is on.
        QCOMPARE(box->minimum(), -maximum);
    }

    // With the question switched off the line goes out at once; answered with No, nothing may go
    // out.
    void zeroButton_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QList<QByteArray>>("sent");
        QTest::newRow("no question") << false << QList<QByteArray> { "G10 L20 P1 Y0" };
        QTest::newRow("answered no") << true << QList<QByteArray>();
    }
    void zeroButton()
    {
        QFETCH(bool, confirm);
        QFETCH(QList<QByteArray>, sent);
        settings()->confirmZeroWork.setValue(confirm);
        // Stays empty if no question appears, so one comparison below covers both rows.
        QString asked;
        // Set up before the click, because the click is what raises the question.
        if (confirm)
            answerNextQuestion(QMessageBox::No, &asked);
        QTest::mouseClick(rows(controller::Y).work.actionButton, Qt::LeftButton);
        QCOMPARE(asked, confirm ? "Do you really want to zero work coordinate Y?" : QString());
        QCOMPARE(panelLines(sent), sent);
    }

    void holdingZeroOffersChange()
    {
        QToolButton *zero = rows(controller::X).work.actionButton;
        // Only this button gets the short delay, so the hold below need not last the usual time.
        zero->setStyle(&m_quickPopups);
        QMenu *menu = zero->menu();
        QVERIFY(menu);
        QCOMPARE(menu->actions().constFirst()->text(), QStringLiteral("Change"));
        // The held button runs the menu in a loop of its own.
        bool shown = false;
        // Looks every 10 ms whether the menu is open and sets itself up again until it is. It
        // refers to itself and to the local variables, so it must not run after this function
        // ends; the wait for shown below sees to that.
        std::function<void()> choose = [&] {
            if (!menu->isVisible()) {
                // With the menu as context, the timer is dropped if the menu is destroyed.
                QTimer::singleShot(10, menu, choose);
                return;
            }
            shown = true;
            menu->actions().constFirst()->trigger();
            // Triggering an action from code does not close the menu; hiding it ends the menu's
            // loop, so the test can go on.
            menu->hide();
        };
        // Queued before the press, so that it is already looking when the menu opens.
        QTimer::singleShot(0, menu, choose);
        QTest::mousePress(zero, Qt::LeftButton);
        QTRY_VERIFY(shown);
        QTest::mouseRelease(zero, Qt::LeftButton);
        QTRY_VERIFY(m_panel->findChild<QInputDialog *>());
        m_panel->findChild<QInputDialog *>()->reject();
        // Neither holding the button nor rejecting the editor may zero the axis.
        QCOMPARE(panelLines(), QList<QByteArray>());
    }

    void axisButtonsFollowTheMachineState()
    {
        const StatePanel::AxisRows &x = rows(controller::X);
        QVERIFY(x.machine.actionButton->isEnabled());
        QVERIFY(m_board->reportState("Run"));
        // Homing, zeroing and both moves are all barred while a program runs.
        for (QWidget *button : { x.machine.actionButton, x.machine.moveButton, x.work.actionButton,
                 x.work.moveButton })
            QVERIFY(!button->isEnabled());
        QVERIFY(m_board->reportState("Idle"));
        m_board->fields = "|H:1,1";
        // The report has to be read before updateState() can colour the button. Only X counts as
        // homed, so the button of Y keeps its plain class.
        QTRY_VERIFY(Managers::cncStatus()->isAxisHomed(0));
        m_panel->updateState();
        QCOMPARE(
            x.machine.actionButton->property("class").toString(), QStringLiteral("btn success"));
        QCOMPARE(rows(controller::Y).machine.actionButton->property("class").toString(),
            QStringLiteral("btn"));
        // The moves to a zero are jogs at the axis' maximum rate (the
        // station's default here): a controller refuses a jog without a feed.
        m_board->refuseJogsWithoutFeed = true;
        // A failed check leaves the function early; the guard switches the refusal off for the
        // later cases even then.
        const auto asBefore = qScopeGuard([this] { m_board->refuseJogsWithoutFeed = false; });
        QTest::mouseClick(x.machine.actionButton, Qt::LeftButton);
        // Nothing moves the machine while it homes: the move waits for the
        // homing's end.
        const auto *queue = dynamic_cast<const controller::SendQueue *>(
            Managers::controller()->sendQueue.object());
        // Three things have to hold before the next click: the board has the homing line, the
        // homing is over, and no sent line still waits for its answer. If the cast gives null, the
        // wait fails instead of crashing.
        QTRY_VERIFY(m_board->peer.lineTexts().contains("$HX") && queue && !queue->isHoming()
            && queue->sentCount() == 0);
        QTest::mouseClick(x.machine.moveButton, Qt::LeftButton);
        // G53 makes X0 the machine's zero. The work move further down has no G53, so its X0 is the
        // zero of the current coordinate system.
        QCOMPARE(panelLines(), (QList<QByteArray> { "$HX", "$J=G21G90G53X0F12000" }));
        // A jog under way holds the buttons back until it is answered.
        QTRY_VERIFY(x.work.moveButton->isEnabled());
        QTest::mouseClick(x.work.moveButton, Qt::LeftButton);
        QCOMPARE(panelLines(), QList<QByteArray> { "$J=G21G90X0F12000" });
        // The board notes each line it refuses, so an empty list shows that both jogs carried a
        // feed.
        QCOMPARE(m_board->refused, QList<QByteArray>());
    }

    void settingsGiveDecimalsAndAxes()
    {
        settings()->units.setValue(1);
        // 0x07 sets the lowest three bits: X, Y and Z stay, while A, B and C disappear from both
        // grids.
        settings()->gantryShowAxis.setValue(0x07);
        m_panel->applySettings();
        for (const StatePanel::AxisRows &pair : m_panel->axisRows()) {
            QCOMPARE(pair.work.value->decimals(), 4);
            QCOMPARE(pair.machine.value->decimals(), 4);
            // Axis numbers rise from X to C, so a comparison with Z splits the shown axes from the
            // hidden ones.
            const bool visible = pair.work.axis <= controller::Z;
            QCOMPARE(!pair.work.value->isHidden(), visible);
            QCOMPARE(!pair.machine.actionButton->isHidden(), visible);
            QCOMPARE(!pair.machine.label->isHidden(), visible);
        }
    }

    void buttonsAsHighAsTheBoxes()
    {
        m_panel->updateButtonSizes();
        const StatePanel::AxisRows &x = rows(controller::X);
        // Everything is measured against the height a coordinate box asks for. With a height of
        // 24, the home icon is 13 (13.2 rounded) and the move icon 14 (14.4 rounded).
        const int h = x.machine.value->sizeHint().height();
        QCOMPARE(x.work.actionButton->size(), QSize(h, h));
        QCOMPARE(x.work.actionButton->iconSize(), QSize(h, h));
        QCOMPARE(x.machine.actionButton->iconSize(), QSize(qRound(h * 0.55), qRound(h * 0.55)));
        QCOMPARE(x.machine.moveButton->iconSize(), QSize(qRound(h * 0.6), qRound(h * 0.6)));
    }

    void bluetoothAnswersOnlyAtRest()
    {
        QToolButton *bluetooth = tool("bluetoothButton");
        QVERIFY(m_panel->bluetoothState()->isEnabled());
        // The button becomes usable only after the panel has taken in the board's state, so wait
        // for it.
        QTRY_VERIFY(bluetooth->isEnabled());
        QVERIFY(m_board->reportState("Run"));
        QTest::mouseClick(bluetooth, Qt::LeftButton);
        // A click during a run opens no dialog and sends no query.
        QVERIFY(!m_panel->findChild<frmBluetoothInfo *>());
        QCOMPARE(panelLines(), QList<QByteArray>());

        QVERIFY(m_board->reportState("Idle"));
        QTest::mouseClick(bluetooth, Qt::LeftButton);
        auto *dialog = m_panel->findChild<frmBluetoothInfo *>();
        QVERIFY(dialog);
        auto *label = dialog->findChild<QLabel *>("btInfoLabel");
        // The dialog opens before the answer is there, and its text is filled in later. Once this
        // line shows, the other figures are expected along with it.
        QTRY_VERIFY(label->text().contains(QStringLiteral("Bluetooth configured: On")));
        QVERIFY(label->text().contains(QStringLiteral("Device name: <b>cnc</b><br/>")));
        QVERIFY(label->text().contains(QStringLiteral("Pin code: 1234")));
        QVERIFY(label->text().contains(QStringLiteral("Error code: 3")));
        // Exactly one query for the two clicks: the one made during the run was not saved up for
        // later.
        QCOMPARE(panelLines(), QList<QByteArray> { "$BT" });
        dialog->accept();
    }

    void rightColumnIsDrawn()
    {
        // The layout and both panels are children of this local widget and are deleted with it.
        QWidget column;
        auto *layout = new QVBoxLayout(&column);
        auto *state = new StatePanel(&column);
        auto *control = new ControlPanel(&column);
        layout->addWidget(state);
        layout->addWidget(control);
        serve(state);
        serve(control);
        state->applySettings();
        state->updateState();
        control->updateControls();
        column.resize(440, 560);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        state->updateButtonSizes();
        // The new button sizes only post a request for a new layout. Handling it now makes the
        // picture show the final arrangement.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QImage image = column.grab().toImage();
        QVERIFY(!image.isNull());
        QSet<QRgb> colours;
        // Every fourth pixel in both directions is enough: about 110 by 140 samples for a column
        // of 440 by 560.
        for (int y = 0; y < image.height(); y += 4) {
            for (int x = 0; x < image.width(); x += 4)
                colours.insert(image.pixel(x, y));
        }
        // An empty column would give a single colour or a few; text, icons and borders give many
        // more.
        QVERIFY2(colours.size() > 8, "the column is blank");
    }

    void mobileAppIndicatorOnly()
    {
        QToolButton *mobile = tool("mobileModeButton");
        QCOMPARE(mobile->property("class").toString(), QStringLiteral("btn danger"));
        QCOMPARE(mobile->toolTip(), QStringLiteral("Mobile app not active"));
        // Later cases need the board out of this mode again; cleanup() reports MPG:0 and waits
        // until the station has read it.
        m_board->fields = "|MPG:1";
        QTRY_VERIFY(Managers::cncStatus()->isMobileAppMode());
        QCOMPARE(mobile->property("class").toString(), QStringLiteral("btn success"));
        QCOMPARE(mobile->toolTip(), QStringLiteral("Mobile app active"));
        QSignalSpy clicks(mobile, &QToolButton::clicked);
        QTest::mouseClick(mobile, Qt::LeftButton);
        // The button only shows the state: a click on it has no effect, not even a signal.
        QCOMPARE(clicks.count(), 0);
    }
};

// Runs the cases inside the application, because initTestCase() waits for its main window.
int main(int argc, char *argv[]) { return runInApplication<tst_StatePanel>(argc, argv); }

#include "tst_statepanel.moc"
