/*
 * Exercises a jog panel built anew for each case: settings go in, applySettings() or load()
 * carries them into the panel, and mouse events on the pad lead to lines and realtime bytes that
 * are read back from a fake board. The settings, the board, the jog controller and the executor
 * outlive the panel, so init() resets the settings and cleanup() ends a job, drops the panel and
 * has the board report Idle. Line comparisons cover everything received since the last drain, so
 * leftovers must be drained before a click. The extension board case replaces the board and has to
 * stay last.
 */
#include "controller/cncinfo.h"
#include "gui/comboboxitems.h"
#include "gui/dynamicorientation.h"
#include "input/hotkey/actions.h"
#include "machine/ijogcontroller.h"
#include "machine/imainexecutor.h"
#include "ui/jog/jogcmdwidget.h"
#include "ui/jog/jogwidget.h"
#include "ui/mainview/mainview.h"
#include "ui/panels/console.h"
#include "ui/panels/panelboard.h"
#include "util/executable.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QToolButton>

#include <memory>

namespace {

MainSettings *settings() { return Managers::mainSettings(); }
IMainExecutor *executor() { return mainWindow()->mainExecutor(); }
// The panel under test listens to this same object: a case emits its step and feed signals and
// watches the panel's boxes move.
IJogController *jogController() { return mainWindow()->controlFunctions()->jogController(); }

using Lines = QList<QByteArray>;

} // namespace

// The jog panel in the running application, on the main window's jog
// controller and delegate, against the fake controller: what its pad puts on
// the wire, how its rows follow the settings, and what it keeps.
class tst_JogWidget : public QObject
{
    Q_OBJECT

    std::unique_ptr<PanelBoard> m_board;
    // A panel of the test's own, apart from the one in the main window's view. Held by pointer so
    // that a case can delete it halfway.
    std::unique_ptr<JogWidget> m_panel;
    // The executor is handed a plain pointer to this job, so the job must stay alive until
    // execution has ended. cleanup() aborts and waits before it lets go.
    std::unique_ptr<Executable> m_job;

    template <class W = QWidget> W *part(const char *name) const
    {
        return m_panel->findChild<W *>(QLatin1String(name));
    }
    QComboBox *box(const char *name) const { return part<QComboBox>(name); }
    JogCmdWidget *pad() const { return m_panel->jogCmdWidget(); }
    // Searches the pad alone, and afresh on each call, because a change of the machine kind
    // replaces the pad and its buttons.
    QToolButton *padButton(const QString &name) const
    {
        return pad()->findChild<QToolButton *>(name);
    }
    // Returns everything the board received up to the marker, not just the answer to this click. A
    // comparison with a single line therefore also proves that the click sent nothing else.
    Lines click(QToolButton *button, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(button, Qt::LeftButton, modifiers);
        return m_board->linesUntilMarker();
    }
    // The values differ from box to box so that a jog line tells where its numbers came from:
    // F1000 is the common feed, F2000 that of Z, and a 5, 10 or F500 would betray a box that
    // should be out of play.
    void setSteps()
    {
        box("cboJogStepXYZ")->setCurrentText(QStringLiteral("0.1"));
        box("cboJogFeedXY")->setCurrentText(QStringLiteral("1000"));
        box("cboJogFeedZ")->setCurrentText(QStringLiteral("2000"));
        // Boxes the gantry does not use: nothing of them may reach the wire.
        box("cboJogStepY")->setCurrentText(QStringLiteral("5"));
        box("cboJogFeedY")->setCurrentText(QStringLiteral("500"));
        box("cboJogStepZ")->setCurrentText(QStringLiteral("10"));
    }
    // The settings belong to the application and carry over from case to case. A case that changes
    // a further attribute needs it added to this list, or the cases after it start from the
    // changed value.
    static void resetJogStates()
    {
        MainSettings *s = settings();
        for (Attribute *attribute : std::initializer_list<Attribute *> { &s->jogPanel, &s->jogSteps,
                 &s->jogStepsRotary, &s->jogFeeds, &s->jogFeedsRotary, &s->jogStepXYZ, &s->jogStepY,
                 &s->jogStepZ, &s->jogStepA, &s->jogStepB, &s->jogStepC, &s->jogFeedXY,
                 &s->jogFeedY, &s->jogFeedZ, &s->jogFeedA, &s->jogFeedB, &s->jogFeedC,
                 &s->machineType, &s->latheCutterOppositeSide, &s->gantryShowAxis,
                 &s->latheShowAxis, &s->jogLatheSeparateXZStepFeed, &s->jogDiagonalButtonsVisible,
                 &s->panelJogVisible, &s->panelJogButtons, &s->allowWorkZeroChangeOnHold,
                 &s->keyboardControl, &s->moveOnHoldStep })
            attribute->reset();
    }
    // False for a name that does not exist, so a misspelt name fails where a row is expected
    // hidden. Where it is expected shown, the caller checks for existence itself. isHidden() reads
    // the widget's own flag and does not depend on whether its parents are visible.
    bool hidden(const QString &name) const
    {
        QWidget *widget = m_panel->findChild<QWidget *>(name);
        return widget && widget->isHidden();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QTRY_VERIFY(mainWindow());
        // The three settings are the top rates of X, Y and Z. They cap what the pad sends: the
        // default XY feed of 12000 goes out as F5000.
        m_board = std::make_unique<PanelBoard>(
            QList<QByteArray> { "$110=5000", "$111=5000", "$112=5000" });
        QVERIFY(m_board->connect());
    }

    // The settings are reset before the panel exists, so load() fills the boxes with defaults and
    // applySettings() leaves a gantry pad, the default kind. The cases that use the mouse need the
    // window exposed.
    void init()
    {
        resetJogStates();
        m_panel = std::make_unique<JogWidget>();
        m_panel->resize(520, 480);
        serve(m_panel.get(), &JogWidget::updateState);
        m_panel->init(settings());
        m_panel->load();
        m_panel->applySettings();
        QVERIFY(!m_panel->isHidden());
        QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
        // What a change of the machine kind has the station write is out.
        m_board->linesUntilMarker();
    }

    // The job ends while it still exists, and the panel goes before the Idle report, so the report
    // does not reach a panel a case has left in an odd state. Keyboard actions are switched off
    // again because they are shared by the whole application; their instance may be null, hence
    // the test.
    void cleanup()
    {
        if (m_job) {
            m_job->abort(true);
            QTRY_VERIFY(!executor()->isExecuting());
        }
        m_panel.reset();
        m_job.reset();
        if (hotkey::Actions *actions = hotkey::Actions::instance())
            actions->setEnabled(false);
        QVERIFY(m_board->reportState("Idle"));
        m_board->linesUntilMarker();
    }

    // Both pads have a plus and a minus button for six axes and one stop button, 6 * 2 + 1 = 13.
    // The gantry adds the four diagonals and comes to 17. Buttons of absent axes are hidden, not
    // missing, so they count.
    void padOfTheMachineKind_data()
    {
        QTest::addColumn<int>("machine");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<bool>("diagonals");
        QTest::newRow("gantry") << int(machine::Gantry) << 17 << true;
        QTest::newRow("lathe") << int(machine::Lathe) << 13 << false;
    }
    void padOfTheMachineKind()
    {
        QFETCH(int, machine);
        QFETCH(int, buttons);
        QFETCH(bool, diagonals);
        settings()->machineType.setValue(machine::MachineType(machine));
        m_panel->applySettings();
        const QList<QToolButton *> all = pad()->findChildren<QToolButton *>();
        QCOMPARE(all.size(), buttons);
        for (const QToolButton *button : all) {
            QVERIFY2(button->objectName().startsWith(QLatin1String("cmd")),
                qPrintable(button->objectName()));
            QCOMPARE(button->property("class").toString(), QStringLiteral("btn"));
            // An icon made from a file that cannot be found is not itself null. Asking for a
            // pixmap shows that there is an image to draw.
            QVERIFY2(!button->icon().pixmap(16).isNull(), qPrintable(button->objectName()));
        }
        QCOMPARE(pad()->stopButton()->toolTip(), QStringLiteral("Stop"));
        QCOMPARE(pad()->stopButton()->text(), QString());
        // The one flag tells the two kinds apart in their layouts too: the gantry has arrows for A
        // and no separate A and Y layouts, the lathe the reverse.
        QCOMPARE(pad()->yPlusXMinusButton() != nullptr, diagonals);
        QCOMPARE(pad()->aArrowsLayout() != nullptr, diagonals);
        QCOMPARE(pad()->aLayout() == nullptr, diagonals);
        QCOMPARE(pad()->yLayout() == nullptr, diagonals);
        QVERIFY(pad()->arrowsLayout());
    }

    // Traced with the values of setSteps(): a step of 0.1 is written with four places as 0.1000,
    // and a diagonal puts it on both axes with their signs. Y+ keeps F1000 although its own box
    // holds 500. Control replaces the step by 1 mm and leaves the feed alone.
    void gantryPadJogsByStepAndFeed_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("X+") << "cmdXPlus" << 0 << QByteArray("$J=G21G91X0.1000F1000");
        QTest::newRow("Y-X+") << "cmdYMinusXPlus" << 0
                              << QByteArray("$J=G21G91X0.1000Y-0.1000F1000");
        QTest::newRow("Y+ takes the common step and feed")
            << "cmdYPlus" << 0 << QByteArray("$J=G21G91Y0.1000F1000");
        QTest::newRow("Z+ takes its own feed")
            << "cmdZPlus" << 0 << QByteArray("$J=G21G91Z0.1000F2000");
        QTest::newRow("Control: one millimetre")
            << "cmdXPlus" << int(Qt::ControlModifier) << QByteArray("$J=G21G91X1.0000F1000");
    }
    void gantryPadJogsByStepAndFeed()
    {
        QFETCH(QString, button);
        QFETCH(int, modifiers);
        QFETCH(QByteArray, line);
        setSteps();
        QCOMPARE(click(padButton(button), Qt::KeyboardModifiers(modifiers)), Lines { line });
    }

    void heldButtonEndsWhenItsPanelGoes_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("the main view turned") << "turn";
        QTest::newRow("the panel deleted") << "delete";
        QTest::newRow("the pad rebuilt") << "rebuild";
    }
    // A pad button held while its panel goes: the jog is cancelled and no jog
    // line follows, and the release reaches nothing half destroyed.
    void heldButtonEndsWhenItsPanelGoes()
    {
        QFETCH(QString, ending);
        JogWidget *panel = m_panel.get();
        // Turning rebuilds the main window's view, so here the button held must be one of the
        // window's own panel. The panel of the test would survive the turn.
        if (ending == QLatin1String("turn"))
            panel = mainWindow()->mainView()->findChild<JogWidget *>();
        QVERIFY(panel && panel->jogCmdWidget());
        QToolButton *xPlus = panel->jogCmdWidget()->xPlusButton();
        QVERIFY(xPlus->isEnabled());
        m_board->takeRealtime();
        m_board->peer.clearReceived();

        QTest::mousePress(xPlus, Qt::LeftButton);
        // The default step is continuous, so a held button sends one piece after another. Three
        // pieces show that the stream is running before the panel is taken away.
        QTRY_VERIFY(m_board->peer.received().count("$J=G21G91X") >= 3);
        if (ending == QLatin1String("turn")) {
            // The turn may destroy the old panel later, from the event loop. The pointer turning
            // null shows that it is gone, and the guard turns the view back for the cases that
            // follow.
            const QPointer<JogWidget> before = panel;
            DynamicOrientation *orientation = DynamicOrientation::find(mainWindow());
            orientation->toggle();
            const auto turnBack = qScopeGuard([orientation] { orientation->toggle(); });
            QTRY_VERIFY(!before);
        } else if (ending == QLatin1String("delete")) {
            m_panel.reset();
        } else {
            settings()->machineType.setValue(machine::Lathe);
            m_panel->applySettings();
        }

        // 0x85 is GRBL's jog cancel, and exactly one is expected. The three reports after it leave
        // time for a late piece, which would then show up behind the last cancel in the received
        // bytes.
        QCOMPARE(m_board->awaitRealtime(1), QByteArray("\x85"));
        QVERIFY(m_board->waitReports(3));
        const QByteArray received = m_board->peer.received();
        QCOMPARE(received.mid(received.lastIndexOf('\x85')).count("$J="), 0);
        QVERIFY(!jogController()->isJogging());
        // The pressed button may no longer exist, so the release goes to the main window. It also
        // clears the pressed state of the mouse for the next case.
        QTest::mouseRelease(mainWindow(), Qt::LeftButton);
    }

    void jogTurnedIntoARunStopsAsARun_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("the next piece refused") << true;
        QTest::newRow("Run reported with a piece unanswered") << false;
    }
    // A board that falls idle between two jog pieces may start a cycle of
    // what it planned, as GRBL 1.1 does: it reports Run, refuses the next
    // piece ("error:8") and ignores the jog cancel. The refusal, or the Run
    // report, which disables the held button and so lets it go, stops it as
    // a run is stopped: the feed hold, then the stop byte. No box opens over
    // the held button; the console shows the refusal.
    void jogTurnedIntoARunStopsAsARun()
    {
        QFETCH(bool, refused);
        PanelBoard &board = *m_board;
        int jogged = 0;
        double travelled = 0;
        QList<PanelBoard::Line> unanswered;
        // Plays the board by hand: scripted answers come first, other lines get a plain ok, and
        // jog lines are handled below. It holds references to locals of this function, so it has
        // to be replaced before they go out of scope.
        board.peer.setResponder([&](const PanelBoard::Line &line) {
            if (board.script.answer(board.peer, line))
                return;
            if (!line.text.startsWith("$J=")) {
                board.peer.reply(line, "ok");
                return;
            }
            // The board runs each answered piece (it reports the position),
            // so that the pacing, which follows the position, asks for the
            // next. It falls idle and starts the cycle as the third arrives.
            if (board.state != "Run" && ++jogged < 3) {
                board.state = "Jog";
                const QRegularExpressionMatch x = QRegularExpression(QStringLiteral("X(-?[0-9.]+)"))
                                                      .match(QString::fromLatin1(line.text));
                // The pieces are relative moves (G91), so the position reported is the sum of
                // their X values.
                travelled += x.captured(1).toDouble();
                board.position = QByteArray::number(travelled, 'f', 3) + ",0.000,0.000";
                board.peer.reply(line, "ok");
                return;
            }
            // Pieces 1 and 2 are answered; the third finds the count at 3 and starts the cycle.
            // The count does not begin again, so a jog piece sent after the stop would put the
            // board back into Run.
            board.state = "Run";
            if (refused)
                board.peer.reply(line, "error:8");
            else
                unanswered << line;
        });
        // The feed hold takes effect in Run alone, and the stop byte 0x19 brings Idle from
        // whatever state. Other bytes, the jog cancel among them, change nothing, which is how
        // this board ignores it.
        const QMetaObject::Connection stops = connect(
            &board.peer, &support::FakeController::realtimeReceived, this, [&board](char byte) {
                if (byte == '!' && board.state == "Run")
                    board.state = "Hold:0";
                else if (byte == '\x19')
                    board.state = "Idle";
            });
        // Sampled at every status report, because a box that opened and closed again during the
        // case would escape a single look at the end.
        int boxesSeen = 0;
        const QMetaObject::Connection boxes
            = connect(Managers::cncStatus(), &controller::CncStatus::reported, this,
                [&boxesSeen] { boxesSeen += QApplication::activeModalWidget() ? 1 : 0; });
        // Declared after the locals that the responder and the two connections use, so it runs
        // before they are destroyed, also when a check fails halfway.
        const auto unscripted = qScopeGuard([&] {
            disconnect(stops);
            disconnect(boxes);
            board.position = "0.000,0.000,0.000";
            board.answerAsScripted();
        });
        QPlainTextEdit *log = mainWindow()->mainView()->findChild<Console *>()->log();
        // Emptied so that a refusal logged by an earlier row cannot pass for this one.
        log->clear();
        QToolButton *xPlus = pad()->xPlusButton();
        QVERIFY(xPlus->isEnabled());
        board.takeRealtime();

        QTest::mousePress(xPlus, Qt::LeftButton);
        if (refused) {
            // The button is still held.
            QTRY_VERIFY(board.realtime.contains('!'));
            QTest::mouseRelease(xPlus, Qt::LeftButton);
        } else {
            QTRY_VERIFY(!unanswered.isEmpty());
            // Run reported: the pad's buttons go disabled, which lets the held
            // one go at once; the stop may end the Run before any wait here
            // sees it.
            QVERIFY(board.waitReports(1));
            QTest::mouseRelease(xPlus, Qt::LeftButton);
            QTRY_VERIFY(board.realtime.contains('!'));
            // The refusals arrive after the stop has been asked for, as from a board that answers
            // late. They must not open a box or cause another realtime byte.
            for (const PanelBoard::Line &line : qAsConst(unanswered))
                board.peer.reply(line, "error:8");
        }

        // Exactly the hold and then the stop, with no jog cancel among them. The reports that
        // follow give a second stop the chance to show, and the realtime bytes must still be empty
        // after them.
        QCOMPARE(board.awaitRealtime(2), QByteArray("!\x19"));
        QVERIFY(board.reportState("Idle"));
        QVERIFY(board.waitReports(3));
        QCOMPARE(boxesSeen, 0);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QVERIFY(board.takeRealtime().isEmpty());
        // A reply to a line the stop dropped has no line left to go with.
        if (refused)
            QTRY_VERIFY2(log->toPlainText().contains(QStringLiteral(" < error:8")),
                qPrintable(log->toPlainText()));
    }

    void padButtonsTakeNoFocus_data()
    {
        QTest::addColumn<int>("machine");
        QTest::newRow("gantry") << int(machine::Gantry);
        QTest::newRow("lathe") << int(machine::Lathe);
    }
    // Neither a click nor Tab puts the keyboard focus on a pad button, so
    // Return, Enter and Space never press one.
    void padButtonsTakeNoFocus()
    {
        QFETCH(int, machine);
        settings()->machineType.setValue(machine::MachineType(machine));
        m_panel->applySettings();
        QApplication::setActiveWindow(m_panel.get());
        QVERIFY(QTest::qWaitForWindowActive(m_panel.get()));
        // Gives the name of the focused pad button, so a failing comparison says which one took
        // the focus; an empty string means that the focus is elsewhere or nowhere.
        const auto focusInPad = [this] {
            QWidget *focus = QApplication::focusWidget();
            return focus && pad()->isAncestorOf(focus) ? focus->objectName() : QString();
        };
        for (QToolButton *button : pad()->findChildren<QToolButton *>()) {
            if (!button->isVisible())
                continue;
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(focusInPad(), QString());
        }
        // One Tab for each widget in the panel is at least a full round of its focus chain, since
        // no more widgets than that can stand in it. The key goes to the window, so each press
        // moves on from the current focus.
        const int widgets = m_panel->findChildren<QWidget *>().size();
        for (int i = 0; i < widgets; ++i) {
            QTest::keyClick(m_panel->windowHandle(), Qt::Key_Tab);
            QCOMPARE(focusInPad(), QString());
        }
    }

    // With the cutter on the opposite side, the caption and the direction swap together: the
    // button known as X plus reads X- and sends X-0.1000. What the operator reads is what the axis
    // does.
    void latheCutterSideFlipsX()
    {
        settings()->machineType.setValue(machine::Lathe);
        settings()->latheCutterOppositeSide.setValue(true);
        m_panel->applySettings();
        QTRY_VERIFY(pad()->isVisible());
        setSteps();
        // A change of the machine kind makes the station write lines of its own. They are drained
        // here, or they would be counted with the first click.
        m_board->linesUntilMarker();
        const QPointer<JogCmdWidget> opposite = pad();
        QCOMPARE(opposite->metaObject()->className(), "JogCmdLatheWidget");
        QCOMPARE(pad()->xPlusButton()->text(), QStringLiteral("X-"));
        QCOMPARE(pad()->xMinusButton()->text(), QStringLiteral("X+"));
        QCOMPARE(click(pad()->xPlusButton()), Lines { "$J=G21G91X-0.1000F1000" });

        settings()->latheCutterOppositeSide.setValue(false);
        m_panel->applySettings();
        // Checked without waiting: applySettings() must have deleted the old pad by the time it
        // returns, so a button pointer taken before it must not be used after it.
        QVERIFY(!opposite);
        QTRY_VERIFY(pad()->isVisible());
        QCOMPARE(pad()->xPlusButton()->text(), QStringLiteral("X+"));
        QCOMPARE(click(pad()->xPlusButton()), Lines { "$J=G21G91X0.1000F1000" });
        QCOMPARE(click(pad()->xMinusButton()), Lines { "$J=G21G91X-0.1000F1000" });
    }

    // The mask has one bit per axis, X = 1, Y = 2, Z = 4: 7 shows all three, 3 leaves out Z, and 5
    // leaves out Y and with it the diagonals, which need both X and Y. The step label names the
    // axes that share the first step box.
    void rowsFollowTheMachineAndItsAxes_data()
    {
        QTest::addColumn<int>("machine");
        QTest::addColumn<int>("mask");
        QTest::addColumn<bool>("separate");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QString>("stepLabel");
        const QStringList rotary { "lblStepA", "cboJogStepA", "lblFeedA", "cboJogFeedA", "lblStepB",
            "cboJogFeedC", "cmdAPlus", "cmdAMinus", "cmdBPlus", "cmdCMinus" };
        QTest::newRow("gantry XYZ") << int(machine::Gantry) << 7 << false
                                    << QStringList { "label_23", "cboJogFeedZ", "cmdZPlus",
                                           "cmdYMinus", "cmdXPlus", "cmdYPlusXPlus" }
                                    << QStringList { "lbl_stepY", "cboJogStepY", "label_26",
                                           "cboJogFeedY", "lbl_stepZ", "cboJogStepZ" }
                + rotary << "Step XYZ:";
        QTest::newRow("gantry without Z")
            << int(machine::Gantry) << 3 << false
            << QStringList { "label_23", "cboJogFeedZ", "cmdYPlusXPlus" }
            << QStringList { "cmdZPlus", "cmdZMinus", "cboJogStepZ" } + rotary << "Step XYZ:";
        QTest::newRow("gantry without Y: no diagonals")
            << int(machine::Gantry) << 5 << false << QStringList { "cmdXPlus", "cmdZPlus" }
            << QStringList { "cmdYPlus", "cmdYPlusXPlus", "cmdYMinusXMinus" } << "Step XYZ:";
        QTest::newRow("lathe XZ shared")
            << int(machine::Lathe) << 5 << false << QStringList { "cmdXPlus", "cmdZMinus" }
            << QStringList { "lbl_stepZ", "cboJogStepZ", "label_23", "cboJogFeedZ", "cmdYPlus" }
            << "Step XZ:";
        // With its own step and feed, Z gets two rows more and the first box serves X alone, so
        // the label shrinks from "Step XZ:" to "Step X:".
        QTest::newRow("lathe Z separate")
            << int(machine::Lathe) << 5 << true
            << QStringList { "lbl_stepZ", "cboJogStepZ", "label_23", "cboJogFeedZ" }
            << QStringList { "cboJogStepY", "cmdYPlus" } << "Step X:";
    }
    void rowsFollowTheMachineAndItsAxes()
    {
        QFETCH(int, machine);
        QFETCH(int, mask);
        QFETCH(bool, separate);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, hidden);
        QFETCH(QString, stepLabel);
        settings()->machineType.setValue(machine::MachineType(machine));
        // Both masks get the value, and the panel reads the one of the machine kind set above.
        settings()->gantryShowAxis.setValue(mask);
        settings()->latheShowAxis.setValue(mask);
        settings()->jogLatheSeparateXZStepFeed.setValue(separate);
        m_panel->applySettings();
        QTRY_VERIFY(pad()->isVisible());
        for (const QString &name : shown)
            QVERIFY2(!this->hidden(name) && m_panel->findChild<QWidget *>(name), qPrintable(name));
        for (const QString &name : hidden)
            QVERIFY2(this->hidden(name), qPrintable(name));
        QCOMPARE(part<QLabel>("lbl_stepXYZ")->text(), stepLabel);
    }

    // Continuous jogging is shown as "Continuously" in a box and stored as "~", in the value and
    // in the list alike. Both directions are followed here, down to the settings file.
    void stepListsLoadAndStoreContinuousAsTilde()
    {
        const QStringList linear { "Continuously", "0.01", "0.1", "1", "5", "10", "100" };
        for (const char *name : { "cboJogStepXYZ", "cboJogStepY", "cboJogStepB", "cboJogStepC" }) {
            QCOMPARE(comboBoxItems(box(name)), linear);
            QCOMPARE(box(name)->currentText(), QStringLiteral("Continuously"));
        }
        QCOMPARE(
            box("cboJogStepA")->itemText(box("cboJogStepA")->count() - 1), QStringLiteral("360"));
        QCOMPARE(box("cboJogFeedA")->itemText(0), QStringLiteral("360"));
        QCOMPARE(box("cboJogFeedB")->itemText(0), QStringLiteral("100"));
        QCOMPARE(box("cboJogFeedXY")->currentText(), QStringLiteral("12000"));

        // Saving a panel that nobody touched must not report a change, so whatever listens to
        // these attributes is not set off for nothing.
        QSignalSpy lists(settings()->jogSteps.events(), &AttrEvents::changed);
        QSignalSpy steps(settings()->jogStepXYZ.events(), &AttrEvents::changed);
        m_panel->save();
        QCOMPARE(lists.count(), 0);
        QCOMPARE(steps.count(), 0);

        settings()->jogStepB.setValue(QStringLiteral("1"));
        m_panel->load();
        QCOMPARE(box("cboJogStepB")->currentText(), QStringLiteral("1"));
        // Item 0 is "Continuously". The stored value was "1" before, so the "~" found below can
        // only come from this choice.
        box("cboJogStepB")->setCurrentIndex(0);
        m_panel->save();
        QCOMPARE(settings()->jogStepB.value(), QStringLiteral("~"));
        QCOMPARE(settings()->jogSteps.value().constFirst(), QStringLiteral("~"));
        settings()->save();
        // Opened separately from the settings object, so it shows what was really written. The key
        // is found by its ending, whatever group it stands in, and must occur once.
        const QSettings file(MainSettings::fileName(), QSettings::IniFormat);
        QStringList keys;
        for (const QString &key : file.allKeys()) {
            if (key.endsWith(QLatin1String("jogStepB")))
                keys << key;
        }
        QCOMPARE(keys.size(), 1);
        QCOMPARE(file.value(keys.constFirst()).toString(), QStringLiteral("~"));
    }

    // Each row gives a stored text, then what its box shows, what is saved and, where a button is
    // named, the jog line it sends. An empty button name means that no jog is tried.
    void storedStepsAndFeeds_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("lathe");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("jog");
        // A step or feed that its box takes is kept, whatever its places.
        QTest::newRow("a lathe's fine Z step")
            << "cboJogStepZ"
            << "0.005" << true << "0.005"
            << "0.005"
            << "cmdZMinus" << QByteArray("$J=G21G91Z-0.0050F2000");
        QTest::newRow("a feed with a decimal") << "cboJogFeedY"
                                               << "250.5" << false << "250.5"
                                               << "250.5" << QString() << QByteArray();
        // Anything else is not read back: the default stands instead, or,
        // where that is continuous jogging, the finest step.
        QTest::newRow("step after Continuously")
            << "cboJogStepXYZ"
            << "Continuously666" << false << "0.01"
            << "0.01"
            << "cmdXPlus" << QByteArray("$J=G21G91X0.0100F5000");
        QTest::newRow("rotary step in letters") << "cboJogStepA"
                                                << "abc" << false << "0.1"
                                                << "0.1" << QString() << QByteArray();
        QTest::newRow("feed beyond the range") << "cboJogFeedZ"
                                               << "500666" << false << "2000"
                                               << "2000" << QString() << QByteArray();
        QTest::newRow("move-on-hold step in letters") << "cboOnHoldStep"
                                                      << "x" << false << "0.01"
                                                      << "0.01" << QString() << QByteArray();
    }
    // A stored step or feed as the panel loads it: what its box shows, what
    // the pad then sends, and what is stored next.
    void storedStepsAndFeeds()
    {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(bool, lathe);
        QFETCH(QString, shown);
        QFETCH(QString, saved);
        QFETCH(QString, button);
        QFETCH(QByteArray, jog);
        MainSettings *s = settings();
        // Maps a box to the attribute behind it. A row for a further box needs an entry here: for
        // an unknown name value() returns a null pointer, which is used right after.
        const QHash<QString, BaseAttribute<QString> *> attributes {
            { "cboJogStepXYZ", &s->jogStepXYZ },
            { "cboJogStepZ", &s->jogStepZ },
            { "cboJogStepA", &s->jogStepA },
            { "cboJogFeedY", &s->jogFeedY },
            { "cboJogFeedZ", &s->jogFeedZ },
            { "cboOnHoldStep", &s->moveOnHoldStep },
        };
        // The lathe reads its own Z step and feed only when they are set as separate from X, so
        // both settings are needed for the row.
        if (lathe) {
            s->machineType.setValue(machine::Lathe);
            s->jogLatheSeparateXZStepFeed.setValue(true);
            m_panel->applySettings();
            QTRY_VERIFY(pad()->isVisible());
            // What the new machine kind has the station write is out.
            m_board->linesUntilMarker();
        }
        BaseAttribute<QString> *attribute = attributes.value(box);
        attribute->setValue(text);
        m_panel->load();
        const QComboBox *loaded = this->box(box.toLatin1().constData());
        // The tool tip opens with the refused text in quotes. The comparison works both ways: a
        // value taken as it stands must not have such a tip.
        QCOMPARE(loaded->currentText(), shown);
        // A refusal is told in the box's tool tip.
        QCOMPARE(loaded->toolTip().startsWith('"' + text + '"'), shown != text);
        if (!button.isEmpty())
            QCOMPARE(click(padButton(button)), Lines { jog });
        // Saving stores what the box shows, so a refused text is replaced in the settings: "abc"
        // goes in and "0.1" comes out.
        m_panel->save();
        QCOMPARE(attribute->value(), saved);
    }

    // The folded title lists the step, the XY feed and the Z feed, with C for continuous:
    // "C/12000/2000" holds the defaults. Unfolded, the boxes show the values and the title is
    // plain.
    void foldedTitleShowsTheKeyboardJogValues()
    {
        hotkey::Actions::instance()->setEnabled(true);
        settings()->keyboardControl.setValue(true);
        auto *group = part<QGroupBox>("grpJog");
        group->setChecked(false);
        QVERIFY(part("widgetJog")->isHidden());
        QCOMPARE(group->title(), QStringLiteral("Jog (C/12000/2000)"));
        m_panel->updateKeyboardControlMark();
        QCOMPARE(group->property("overrided").toBool(), true);

        QComboBox *steps = box("cboJogStepXYZ");
        // Starts one item before the last, at 10. The first signal moves to 100, and the second
        // finds the end of the list and stays there instead of wrapping round to "Continuously".
        steps->setCurrentIndex(steps->count() - 2);
        Q_EMIT jogController()->stepNext();
        QCOMPARE(steps->currentText(), QStringLiteral("100"));
        Q_EMIT jogController()->stepNext();
        QCOMPARE(steps->currentText(), QStringLiteral("100"));
        QCOMPARE(group->title(), QStringLiteral("Jog (100/12000/2000)"));
        Q_EMIT jogController()->feedZPrev();
        QCOMPARE(group->title(), QStringLiteral("Jog (100/12000/1000)"));

        group->setChecked(true);
        QCOMPARE(group->title(), QStringLiteral("Jog"));
        hotkey::Actions::instance()->setEnabled(false);
        m_panel->updateKeyboardControlMark();
        QCOMPARE(group->property("overrided").toBool(), false);
    }

    // During a hold ordinary jogging is not possible, so the linear buttons take another way: each
    // click sends a realtime byte for a small move. Diagonal and rotary buttons have no part in it
    // and stay disabled.
    void heldJobMovesOnHoldByTheLinearButtons()
    {
        settings()->allowWorkZeroChangeOnHold.setValue(true);
        QVERIFY(part("cboOnHoldStep")->isHidden());
        // The job does nothing of its own accord and does not finish by itself, so the executor
        // stays busy while the board reports the hold.
        m_job = std::make_unique<Executable>([](const auto &, Executable *) {});
        executor()->start(m_job.get());
        QTRY_VERIFY(executor()->isExecuting());
        QVERIFY(m_board->reportState("Hold:0"));
        QTRY_VERIFY(executor()->isPaused());
        QVERIFY(!jogController()->canJog());

        QVERIFY(!part("cboOnHoldStep")->isHidden());
        QVERIFY(part("cboOnHoldStep")->isEnabled());
        QVERIFY(!part("lbl_onHoldStep")->isHidden());
        for (QToolButton *button :
            { pad()->xPlusButton(), pad()->xMinusButton(), pad()->yPlusButton(),
                pad()->yMinusButton(), pad()->zPlusButton(), pad()->zMinusButton() })
            QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
        for (QToolButton *button : { pad()->yPlusXPlusButton(), pad()->yMinusXMinusButton(),
                 pad()->aPlusButton(), pad()->cMinusButton() })
            QVERIFY2(!button->isEnabled(), qPrintable(button->objectName()));

        box("cboOnHoldStep")->setCurrentText(QStringLiteral("0.1"));
        // The choice reaches the setting at once; save() is not called here.
        QCOMPARE(settings()->moveOnHoldStep.value(), QStringLiteral("0.1"));
        m_board->peer.clearReceived();
        QTest::mouseClick(pad()->yMinusButton(), Qt::LeftButton);
        // The fake takes 0xDB for a line's byte: it stays in its line buffer.
        QTRY_VERIFY(m_board->peer.received().contains('\xDB'));
        QCOMPARE(m_board->peer.received().count('\xDB'), 1);
        // The line's end brings the buffered byte out. It arrives in front of G4P0, and the line
        // list shows that the click sent no jog line besides.
        Managers::controller()->send(QStringLiteral("G4P0"));
        QVERIFY(m_board->waitForLine("\xDBG4P0"));
        QCOMPARE(m_board->linesUntilMarker(), Lines { "\xDBG4P0" });
    }

    // A setting of 1 gives captions, 0 gives icons. The way back is checked too, since the panel
    // must put the images on the same pad again. The stop button is exempt from the check for
    // captions.
    void buttonsShowTextInsteadOfIcons()
    {
        settings()->panelJogButtons.setValue(1);
        m_panel->applySettings();
        for (QToolButton *button : pad()->findChildren<QToolButton *>()) {
            if (button != pad()->stopButton())
                QVERIFY2(button->icon().isNull(), qPrintable(button->objectName()));
        }
        settings()->panelJogButtons.setValue(0);
        m_panel->applySettings();
        for (QToolButton *button : pad()->findChildren<QToolButton *>())
            QVERIFY2(!button->icon().pixmap(16).isNull(), qPrintable(button->objectName()));
    }

    // The panel follows the status reports with its visibility as well. A change from Run to Idle
    // must not bring back a panel that the operator has switched off.
    void statusChangesKeepAPanelSwitchedOff()
    {
        settings()->panelJogVisible.setValue(false);
        m_panel->applySettings();
        QVERIFY(m_panel->isHidden());
        QVERIFY(m_board->reportState("Run"));
        QVERIFY(m_board->reportState("Idle"));
        QVERIFY(m_board->waitReports(2));
        QVERIFY(m_panel->isHidden());
        settings()->panelJogVisible.setValue(true);
        m_panel->applySettings();
        QVERIFY(!m_panel->isHidden());
    }

    // Last: the session ends on the extension board.
    void extensionBoardHidesThePanel()
    {
        // The new board connects while the old one still exists, and the assignment then destroys
        // the old one. cleanup() works on the new board from there on.
        auto board = std::make_unique<PanelBoard>(QList<QByteArray> { "$110=5000" });
        board->script.answers.insert("$459", { "$459=12", "ok" });
        QVERIFY(board->connect());
        m_board = std::move(board);
        QVERIFY(Managers::cncInfo()->isExtensionBoard());
        // As the window does at every new session.
        m_panel->updateState();
        QVERIFY(m_panel->isHidden());
        // The setting that shows the panel is still on here, so this proves that the kind of board
        // outweighs it when the settings are applied again.
        m_panel->applySettings();
        QVERIFY(m_panel->isHidden());
    }
};

int main(int argc, char *argv[]) { return runInApplication<tst_JogWidget>(argc, argv); }

#include "tst_jogwidget.moc"
