/*
 * Clicks through the probe page of the running application and checks which lines reach a fake
 * controller, how the page locks while a macro runs, and what it stores. The slots share one board
 * connection and one page: initTestCase sets both up, and cleanup brings the machine, macro
 * scripts and macro names back before the next slot. Form values and added macros are not put back
 * there, so the slot that changes them does it. Slots that check loading, placeholder filling or
 * row visibility build a page or form of their own and leave the shared widgets alone.
 */
#include "gui/guihelpers.h"
#include "machine/imainexecutor.h"
#include "scripting/macromanager.h"
#include "settings/database/macrossettings.h"
#include "settings/database/mainprovider.h"
#include "settings/database/scriptvarssettings.h"
#include "settings/database/settingsbase.h"
#include "settings/records/macroaction.h"
#include "support/messagelog.h"
#include "support/waitbound.h"
#include "ui/jog/probemacroparamswidget.h"
#include "ui/jog/probemacroses.h"
#include "ui/panels/panelboard.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTranslator>

#include <memory>

namespace {

using Lines = QList<QByteArray>;

MacroManager *macros() { return Managers::macroManager(); }
// Goes through the main window on each call, so it can be used only once the window exists;
// initTestCase waits for that first.
IMainExecutor *executor() { return mainWindow()->mainExecutor(); }

// Style class that marks the button whose macro is running. It has to appear on the clicked
// button, go when the run ends, and stay away when the macro was started outside the page.
const QString running = QStringLiteral("danger");
// These work opposite to the probing buttons: enabled while a macro runs, disabled once it has
// ended.
const QStringList stopButtons { "btn_cancelOut", "btn_cancelIn", "btn_cancelRotate",
    "btn_cancelCorner", "btn_cancelMeasure" };
// The parameter forms lock together during a run, whichever tab started it. In storage w_paramsOut
// is row 1 and w_paramsRotate is row 3, as editsAreStoredAtOnce relies on.
const QStringList forms { "w_paramsOut", "w_paramsIn", "w_paramsRotate", "w_paramsCorner",
    "w_paramsMeasure" };

// The data rows use QVariantMap so that whole numbers and fractions can stand side by side in an
// initializer list; the form's init takes plain doubles.
QMap<QString, double> doubles(const QVariantMap &values)
{
    QMap<QString, double> map;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        map.insert(it.key(), it.value().toDouble());
    return map;
}

// Renders the macro names and directions of the page otherwise, and one
// tool tip, as a translation that should leave them alone would.
class RenamingTranslator : public QTranslator
{
public:
    // A QTranslator without a loaded file counts as empty, and Qt announces no language change for
    // an empty one. The texts here come from translate() alone, so it has to claim content.
    bool isEmpty() const override { return false; }
    // A null string means "no translation here", and Qt then goes on to the next translator or the
    // source text. An empty but non-null string would blank the text instead.
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        if (qstrcmp(context, "ProbeMacroses") != 0)
            return QString();
        const QByteArray text(source);
        if (text == "corner_outside")
            return QStringLiteral("renamed");
        // The replacement is a valid direction too, so a check that the property is a number would
        // still pass; only comparing the exact text shows the difference.
        if (text == "+1")
            return QStringLiteral("-1");
        if (text == "Far left corner search")
            return QStringLiteral("Coin gauche");
        return QString();
    }
};

} // namespace

// The view panel's probe page in the running application, with the
// template's probe macros and parameters, against the fake controller.
class tst_ProbeMacroses : public QObject
{
    Q_OBJECT

    std::unique_ptr<PanelBoard> m_board;
    // Belongs to the main window and is looked up in initTestCase, so it must not be deleted here.
    ProbeMacroses *m_page = nullptr;
    // Original scripts by macro name, filled by setScript and written back by cleanup.
    QMap<QString, QString> m_scripts;
    // Original names by macro id. The id is the key because the name is the very thing that
    // changes.
    QMap<QUuid, QString> m_names;

    // Searches the whole tree below the given page, or below the shared page if none is given. The
    // result is null when the name is missing or the widget is not a W, and most callers use it
    // unchecked, so names and types must match the form.
    template <class W = QWidget> W *part(const QString &name, QWidget *page = nullptr) const
    {
        return (page ? page : m_page)->findChild<W *>(name);
    }
    QToolButton *button(const QString &name) const { return part<QToolButton>(name); }
    // Chooses by object name, so a new probing button must start with "btn_" and a stop button
    // must contain "cancel" to be sorted correctly. The prefix also leaves out tool buttons that
    // Qt creates itself, such as a tab bar's scroll buttons.
    QList<QToolButton *> probingButtons(QWidget *page = nullptr) const
    {
        QList<QToolButton *> buttons;
        for (QToolButton *button : (page ? page : m_page)->findChildren<QToolButton *>()) {
            if (button->objectName().startsWith(QLatin1String("btn_"))
                && !button->objectName().contains(QLatin1String("cancel")))
                buttons << button;
        }
        return buttons;
    }
    void setScript(const QString &name, const QString &script)
    {
        MacroAction *macro = macros()->macroByName(name);
        QVERIFY(macro);
        // Keeps the first original only. A second call for the same macro within one slot would
        // otherwise save the test's own script as the one to restore.
        if (!m_scripts.contains(name))
            m_scripts.insert(name, macro->script());
        macro->setScript(script);
    }
    // Shows the tab that holds the button and clicks it.
    void click(QToolButton *target)
    {
        auto *tabs = part<QTabWidget>(QStringLiteral("tabWidget"));
        // The tab pages are the ancestors to look for, since a button may sit several widgets deep
        // inside one. If no page holds the target, the current tab stays.
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->widget(i)->isAncestorOf(target))
                tabs->setCurrentIndex(i);
        }
        QTRY_VERIFY(target->isVisible());
        // A real mouse event, which a disabled button ignores, so a click that starts something
        // also shows that the button was enabled.
        QTest::mouseClick(target, Qt::LeftButton);
    }
    // Clicks the button and returns the lines the board got for the whole run. wait() counts only
    // signals that arrive after it starts, so macroDone has to come from the event loop and not
    // from inside the click. On a timeout the made-up line "not done" makes the caller's
    // comparison fail with a readable text.
    Lines run(const QString &name)
    {
        QSignalSpy done(executor()->events(), &MainExecutorEvents::macroDone);
        click(button(name));
        if (!done.wait(support::waitBoundMs))
            return { "not done" };
        return m_board->linesUntilMarker();
    }
    // The form is named as well as the field because field names repeat: dsb_sizeX exists in the
    // outside, inside and measure forms. QSpinBox and QDoubleSpinBox share no setValue in their
    // common base, hence the two casts; for a whole-number box the fraction is cut off. Both names
    // must exist.
    void setParam(const char *form, const char *field, double value)
    {
        auto *box = part<QWidget>(QLatin1String(form))->findChild<QAbstractSpinBox *>(field);
        if (auto *whole = qobject_cast<QSpinBox *>(box))
            whole->setValue(int(value));
        else
            qobject_cast<QDoubleSpinBox *>(box)->setValue(value);
    }
    // A second page on the application's own macros, executor and status, which shows what a fresh
    // page reads from storage. The caller owns it, and it is not shown.
    std::unique_ptr<ProbeMacroses> newPage() const
    {
        auto page = std::make_unique<ProbeMacroses>();
        page->init(macros(), executor(), Managers::cncStatus());
        return page;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QTRY_VERIFY(mainWindow());
        m_board = std::make_unique<PanelBoard>(QList<QByteArray> { "$22=1" });
        QVERIFY(m_board->connect());
        // Clicks need a visible page, so the panel is switched on and the probe tab brought
        // forward before the page's visibility is awaited.
        Managers::mainSettings()->panelProbeVisible.setValue(true);
        auto *display = mainWindow()->findChild<QTabWidget *>(QStringLiteral("t_display"));
        display->setCurrentWidget(mainWindow()->findChild<QWidget *>(QStringLiteral("tab_probe")));
        m_page = mainWindow()->findChild<ProbeMacroses *>(QStringLiteral("w_probeMacros"));
        QVERIFY(m_page);
        QTRY_VERIFY(m_page->isVisible());
        // Going through Run gives the page a change of state to react to even if it was idle
        // before. An enabled w_outBtns is the sign that it accepts clicks.
        QVERIFY(m_board->reportState("Run"));
        QVERIFY(m_board->reportState("Idle"));
        QTRY_VERIFY(part(QStringLiteral("w_outBtns"))->isEnabled());
    }

    // Runs after each data row, also after a failed one, so it must cope with a macro that is
    // still waiting for a held reply. The abort comes first so that releasing the reply does not
    // let the macro go on to its next line. Idle is reported only after the executor has stopped.
    void cleanup()
    {
        if (executor()->isExecuting())
            executor()->abort();
        m_board->releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(!executor()->isExecuting(), support::waitBoundMs);
        QVERIFY(m_board->reportState("Idle"));
        QVERIFY(PanelBoard::stopEnded());
        // Scripts are found by name and restored before the names are. A slot that sets a macro's
        // script and then renames that macro would make this lookup fail.
        for (auto it = m_scripts.cbegin(); it != m_scripts.cend(); ++it)
            macros()->macroByName(it.key())->setScript(it.value());
        m_scripts.clear();
        for (auto it = m_names.cbegin(); it != m_names.cend(); ++it)
            macros()->macro(it.key())->setName(it.value());
        m_names.clear();
        // Waits for the page to unlock, which the Idle report above brings about when a slot ended
        // in Run. The lines still pending are then read away, so that the next slot compares its
        // own lines only.
        QTRY_VERIFY(part(QStringLiteral("w_outBtns"))->isEnabled());
        m_board->linesUntilMarker();
    }

    // Both edge rows run the same macro, so the sign of X can come only from the button, while
    // F8000 comes from the form. In the size rows the X value tells which form was read: 11 is the
    // outside form, 22 the measure form. The measure macro has "inside" in its name, and taking
    // the inside form by mistake would give 33.
    void clickRunsTheFilledMacro_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("macro");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QByteArray>("line");
        const QString edge = QStringLiteral("G0 X%X_DIRECTION Y%Y_DIRECTION F%XY_FAST_RATE");
        const QString size = QStringLiteral("G0 X%SIZE_X Y%Y_DIRECTION");
        QTest::newRow("left edge") << "btn_outsideLeft"
                                   << "xy_edge_outside" << edge << QByteArray("G0 X1 Y0 F8000");
        QTest::newRow("right edge") << "btn_outsideRigth"
                                    << "xy_edge_outside" << edge << QByteArray("G0 X-1 Y0 F8000");
        QTest::newRow("outside corner: the outside form")
            << "btn_outsideTopLeft"
            << "corner_outside" << size << QByteArray("G0 X11 Y-1");
        QTest::newRow("inside measure: the measure form")
            << "btn_measureInX"
            << "measure_inside_length" << size << QByteArray("G0 X22 Y0");
    }
    void clickRunsTheFilledMacro()
    {
        QFETCH(QString, button);
        QFETCH(QString, macro);
        QFETCH(QString, script);
        QFETCH(QByteArray, line);
        // Three different sizes, so that the sent line identifies its form.
        setParam("w_paramsOut", "dsb_sizeX", 11);
        setParam("w_paramsIn", "dsb_sizeX", 33);
        setParam("w_paramsMeasure", "dsb_sizeX", 22);
        setScript(macro, script);
        const int count = macros()->count();
        QCOMPARE(run(button), Lines { line });
        // The placeholders are filled in a temporary copy. The stored macro must keep its %NAMES
        // for the next run, and the unchanged count shows that the copy was removed again.
        QCOMPARE(macros()->macroByName(macro)->script(), script);
        QCOMPARE(macros()->count(), count);
        // These edits went to the shared page and are stored as they are made, and cleanup does
        // not undo them.
        setParam("w_paramsOut", "dsb_sizeX", 100);
        setParam("w_paramsIn", "dsb_sizeX", 100);
        setParam("w_paramsMeasure", "dsb_sizeX", 100);
    }

    // A second click on the running button and a click on the stop button must end the run in the
    // same way.
    void runningMacroLocksThePage_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::newRow("its own button") << "btn_outsideLeft";
        QTest::newRow("the stop button") << "btn_cancelOut";
    }
    void runningMacroLocksThePage()
    {
        QFETCH(QString, stop);
        // Two lines, of which the first is held: if the stop works, "G0 Y1" is not sent.
        setScript(QStringLiteral("xy_edge_outside"), QStringLiteral("G0 X%X_DIRECTION\nG0 Y1"));
        // Withholding the reply to this line keeps the macro running for as long as the checks
        // below need.
        m_board->hold = [](const QByteArray &text) { return text == "G0 X1"; };
        click(button(QStringLiteral("btn_outsideLeft")));
        QVERIFY(m_board->waitForLine("G0 X1"));
        QTRY_VERIFY(hasStyleClass(button(QStringLiteral("btn_outsideLeft")), running));
        // The running button stays enabled because it doubles as a stop button.
        QVERIFY(button(QStringLiteral("btn_outsideLeft"))->isEnabled());
        for (QToolButton *other : probingButtons()) {
            if (other->objectName() != QLatin1String("btn_outsideLeft"))
                QVERIFY2(!other->isEnabled(), qPrintable(other->objectName()));
        }
        for (const QString &name : forms)
            QVERIFY2(!part(name)->isEnabled(), qPrintable(name));
        for (const QString &name : stopButtons)
            QVERIFY2(button(name)->isEnabled(), qPrintable(name));
        // The container must stay enabled: Qt disables the children of a disabled widget, which
        // would take the running button with it.
        QVERIFY(part(QStringLiteral("w_outBtns"))->isEnabled());

        // Counted while the filled copy is still in the manager, so one macro fewer is expected
        // after the stop.
        const int count = macros()->count();
        // Drops what came in before, so that a stop byte found below belongs to this click and "G0
        // X1" is not among the lines compared at the end.
        m_board->peer.clearReceived();
        QSignalSpy done(executor()->events(), &MainExecutorEvents::macroDone);
        click(button(stop));
        // The run ends at once; the stop byte follows the feed hold's delay.
        QTRY_VERIFY(m_board->peer.realtimeBytes().contains('\x19'));
        // The fake answers the held line only now, as a stopped board would.
        m_board->releaseHeld();
        // macroDone may already have arrived while the stop byte was awaited, and wait() would not
        // count it then. The spy is therefore looked at first.
        QVERIFY(!done.isEmpty() || done.wait(support::waitBoundMs));
        QCOMPARE(macros()->count(), count - 1);
        QVERIFY(!hasStyleClass(button(QStringLiteral("btn_outsideLeft")), running));
        for (QToolButton *any : probingButtons())
            QVERIFY2(any->isEnabled(), qPrintable(any->objectName()));
        for (const QString &name : forms)
            QVERIFY2(part(name)->isEnabled(), qPrintable(name));
        for (const QString &name : stopButtons)
            QVERIFY2(!button(name)->isEnabled(), qPrintable(name));
        QCOMPARE(m_board->linesUntilMarker(), Lines());
    }

    // Runs a macro directly on the executor. The page has to lock and offer its stop buttons, but
    // it has no button to mark and no result of its own to show.
    void macroFromElsewhereLocksWithoutAMark()
    {
        auto *macro = new MacroAction(QUuid::createUuid(), 0, 0, QStringLiteral("park"), QString(),
            QStringLiteral("G0 Z5"), QKeySequence());
        macros()->addUserMacro(macro);
        const QUuid id = macro->id();
        // Changes the saved result behind the page's back. The view must keep its old text, since
        // it is reloaded after the page's own runs and not after this one.
        ScriptVarsSettings().setVar(QStringLiteral("probe_outside_res"), QStringLiteral("X=1"));
        const QString shown
            = part<QPlainTextEdit>(QStringLiteral("text_outLastResult"))->toPlainText();
        m_board->hold = [](const QByteArray &text) { return text == "G0 Z5"; };
        QSignalSpy done(executor()->events(), &MainExecutorEvents::macroDone);
        executor()->runMacro(id);
        QVERIFY(m_board->waitForLine("G0 Z5"));
        QTRY_VERIFY(!button(QStringLiteral("btn_outsideLeft"))->isEnabled());
        for (QToolButton *any : probingButtons())
            QVERIFY2(
                !hasStyleClass(any, running) && !any->isEnabled(), qPrintable(any->objectName()));
        QVERIFY(button(QStringLiteral("btn_cancelIn"))->isEnabled());
        m_board->releaseHeld();
        QVERIFY(done.wait(support::waitBoundMs));
        QVERIFY(button(QStringLiteral("btn_outsideLeft"))->isEnabled());
        QCOMPARE(part<QPlainTextEdit>(QStringLiteral("text_outLastResult"))->toPlainText(), shown);
        // The page removes only copies it made itself, so this macro must survive its run. Cleanup
        // does not know about it, so the slot removes it.
        QVERIFY(macros()->contains(id));
        macros()->removeMacro(id);
    }

    void resultViewShowsWhatTheMacroSaved()
    {
        // The braces hold script code that is run and not sent, so the board sees no line. The
        // variable saved there is the one the outside result view reads, both after the run and
        // when a new page is set up.
        setScript(QStringLiteral("xy_edge_outside"),
            QStringLiteral("{\n$.savevar(\"probe_outside_res\", \"X=12.5\");\n}"));
        QCOMPARE(run(QStringLiteral("btn_outsideRigth")), Lines());
        QCOMPARE(part<QPlainTextEdit>(QStringLiteral("text_outLastResult"))->toPlainText(),
            QStringLiteral("X=12.5"));
        const auto page = newPage();
        QCOMPARE(
            part<QPlainTextEdit>(QStringLiteral("text_outLastResult"), page.get())->toPlainText(),
            QStringLiteral("X=12.5"));
        QVERIFY(part<QPlainTextEdit>(QStringLiteral("text_outLastResult"))->isReadOnly());
    }

    void macroThatIsNotStoredRunsNothing()
    {
        MacroAction *macro = macros()->macroByName(QStringLiteral("xy_edge_outside"));
        // Noted before the renaming, so that cleanup can restore the name even if a check below
        // fails.
        m_names.insert(macro->id(), macro->name());
        macro->setName(QStringLiteral("xy_edge_outside_old"));
        const int count = macros()->count();
        // Must exist before the click to catch its message.
        const support::MessageLog log;
        click(button(QStringLiteral("btn_outsideLeft")));
        QVERIFY(log.messages().contains(
            QStringLiteral("critical: Macro xy_edge_outside is not defined")));
        QCOMPARE(m_board->linesUntilMarker(), Lines());
        QCOMPARE(macros()->count(), count);
        QVERIFY(!executor()->isExecuting());
        QVERIFY(!hasStyleClass(button(QStringLiteral("btn_outsideLeft")), running));
        QVERIFY(button(QStringLiteral("btn_outsideRigth"))->isEnabled());
    }

    // The machine is busy although no macro runs. The page must refuse by itself, without adding a
    // filled copy, even when its disabled buttons are bypassed.
    void busyMachineGetsNoCopy()
    {
        setScript(QStringLiteral("xy_edge_outside"), QStringLiteral("G0 X%X_DIRECTION"));
        QVERIFY(m_board->reportState("Run"));
        QTRY_VERIFY(!part(QStringLiteral("w_outBtns"))->isEnabled());
        // The signal is emitted directly below because a disabled button would swallow a mouse
        // click, and the page's own check would not be reached.
        const int count = macros()->count();
        const support::MessageLog log;
        // A click that reaches the page while it is locked.
        Q_EMIT button(QStringLiteral("btn_outsideLeft"))->clicked();
        QCOMPARE(macros()->count(), count);
        QCOMPARE(log.warnings(),
            QStringList { "Macro xy_edge_outside not started: the machine is not ready" });
        QCOMPARE(m_board->linesUntilMarker(), Lines());
    }

    void placeholdersTakeTheFormValues_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<QString>("filled");
        // Case is ignored but the name has to match as a whole: %Size_Xy is not %SIZE_X followed
        // by "y", so it stays as it is.
        QTest::newRow("any case, whole name")
            << 1 << QVariantMap { { "size_x", 100 } } << "%size_x %SIZE_X %Size_Xy" << 0 << 0
            << "100 100 %Size_Xy";
        // Three names end in OFFSET, and each must get its own value. The third has no stored
        // value and becomes 0.
        QTest::newRow("offset apart from longer names")
            << 2 << QVariantMap { { "offset", 1 }, { "edge_offset", 5 } }
            << "%OFFSET %EDGE_OFFSET %SECOND_POINT_OFFSET" << 0 << 0 << "1 5 0";
        // Numbers are written with six significant digits, so 1000000 turns into 1e+06, and
        // 123.4567 further down into 123.457.
        QTest::newRow("a million") << 3 << QVariantMap { { "search_dist", 1000000 } }
                                   << "%SEARCH_DIST" << 0 << 0 << "1e+06";
        QTest::newRow("negative") << 4 << QVariantMap { { "first_edge_start_point_dx", -30 } }
                                  << "%FIRST_EDGE_START_POINT_DX" << 0 << 0 << "-30";
        QTest::newRow("fraction") << 1 << QVariantMap { { "tool_diam", 0.125 } } << "%TOOL_DIAM"
                                  << 0 << 0 << "0.125";
        QTest::newRow("six digits")
            << 1 << QVariantMap { { "size_y", 123.4567 } } << "%SIZE_Y" << 0 << 0 << "123.457";
        QTest::newRow("whole numbers") << 5 << QVariantMap { { "xy_fast_rate", 8000 } }
                                       << "F%XY_FAST_RATE" << 0 << 0 << "F8000";
        // A checked box gives 1. The second flag is missing from the values and counts as
        // unchecked, which gives 0.
        QTest::newRow("check boxes") << 1 << QVariantMap { { "zero_xy_after", 1 } }
                                     << "%ZERO_XY_AFTER %ZERO_Z_AFTER" << 0 << 0 << "1 0";
        QTest::newRow("along Y") << 4 << QVariantMap { { "select_rotation_edge", 1 } }
                                 << "%SELECT_ROTATION_EDGE" << 0 << 0 << "1";
        QTest::newRow("directions")
            << 1 << QVariantMap() << "%X_DIRECTION %Y_DIRECTION" << -1 << 0 << "-1 0";
        // %CORNER_OFFSET takes the edge offset's value, here 20, even though kind 1 does not show
        // that row.
        QTest::newRow("corner offset, hidden")
            << 1 << QVariantMap { { "edge_offset", 20 } } << "%CORNER_OFFSET" << 0 << 0 << "20";
        // An unknown placeholder is left in the text and not replaced by 0 or nothing.
        QTest::newRow("unknown name") << 1 << QVariantMap() << "%NOPE" << 0 << 0 << "%NOPE";
    }
    void placeholdersTakeTheFormValues()
    {
        QFETCH(int, kind);
        QFETCH(QVariantMap, values);
        QFETCH(QString, text);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(QString, filled);
        ProbeMacroParamsWidget form;
        // Watches init: loading values into the form is not an edit and must not be reported as
        // one.
        QSignalSpy reports(&form, &ProbeMacroParamsWidget::updateParams);
        form.init(kind, doubles(values));
        QCOMPARE(reports.count(), 0);
        // The directions are passed beside the form because they belong to the clicked button.
        QCOMPARE(fillMacroPlaceholders(text, &form, x, y), filled);
    }

    // Neither kind nor flag decides alone. With zero_z_after set, kind 2 shows the edge offset row
    // and kind 1 does not; with cs_rotate_enable set, kind 4 shows the whole rotation group, but
    // kind 3 leaves out the edge choice.
    void rowsFollowKindAndFlags_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("hidden");
        const QStringList edge { "spacer_edgeOffset", "lbl_edgeOffset", "dsb_edgeOffset" };
        const QStringList rotation { "spacer_csRatateEdge", "lbl_csRatateEdge", "cb_csRatateEdge",
            "lbl_wclbl", "dsb_rotationX", "spacer_rotationY", "dsb_rotationY" };
        QTest::newRow("inside, zero Z") << 2 << QVariantMap { { "zero_z_after", 1 } } << edge
                                        << rotation + QStringList { "dsb_searchDistance" };
        QTest::newRow("outside, zero Z") << 1 << QVariantMap { { "zero_z_after", 1 } }
                                         << QStringList { "dsb_sizeX", "chb_zeroZAfter" }
                                         << edge + QStringList { "chb_rotation" };
        QTest::newRow("corner, rotation") << 4 << QVariantMap { { "cs_rotate_enable", 1 } }
                                          << rotation + QStringList { "dsb_firstEdgeXOffset" }
                                          << edge + QStringList { "dsb_sizeX" };
        QTest::newRow("rotation") << 3 << QVariantMap { { "cs_rotate_enable", 1 } }
                                  << QStringList { "lbl_wclbl", "dsb_rotationX",
                                         "dsb_searchDistance" }
                                  << QStringList { "cb_csRatateEdge", "chb_zeroXYAfter" };
    }
    void rowsFollowKindAndFlags()
    {
        QFETCH(int, kind);
        QFETCH(QVariantMap, values);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, hidden);
        ProbeMacroParamsWidget form;
        form.init(kind, doubles(values));
        // Qt counts a child that was not shown explicitly as hidden until its parent is first
        // shown, so isHidden() would mislead without this.
        form.show();
        for (const QString &name : shown)
            QVERIFY2(!part(name, &form)->isHidden(), qPrintable(name));
        for (const QString &name : hidden)
            QVERIFY2(part(name, &form)->isHidden(), qPrintable(name));
        // Unchecked, the flag's rows go again.
        part<QCheckBox>(QStringLiteral("chb_rotation"), &form)->setChecked(false);
        part<QCheckBox>(QStringLiteral("chb_zeroZAfter"), &form)->setChecked(false);
        // With both flags off these rows are gone for each kind, so one list serves all data rows.
        for (const char *name : { "dsb_edgeOffset", "cb_csRatateEdge", "dsb_rotationY" })
            QVERIFY2(part(QLatin1String(name), &form)->isHidden(), name);
    }

    void editsAreStoredAtOnce()
    {
        auto *rate = part(QStringLiteral("w_paramsOut"))
                         ->findChild<QSpinBox *>(QStringLiteral("sb_searchRate"));
        // Types the digits without Enter or a change of focus, so the value is stored by the
        // typing itself.
        rate->clear();
        QTest::keyClicks(rate, QStringLiteral("12"));
        QCOMPARE(
            MacrosSettings().loadProbeParams().value(1).value(QStringLiteral("search_rate")), 12.0);
        {
            // A new page must read the edit back from storage. The shared page would show 12 in
            // any case.
            const auto page = newPage();
            QCOMPARE(part<QWidget>(QStringLiteral("w_paramsOut"), page.get())
                         ->findChild<QSpinBox *>(QStringLiteral("sb_searchRate"))
                         ->value(),
                12);
        }
        rate->setValue(500);

        // A row gone from the table comes back with the edit.
        QVERIFY(applicationDatabase()->executeCommand(
            QStringLiteral("DELETE FROM probe_params WHERE id = 3")));
        {
            // This page finds no row 3, so its edit has to create one. The scope ends before the
            // next page is built, which can then get 77 only from the table.
            const auto page = newPage();
            part<QWidget>(QStringLiteral("w_paramsRotate"), page.get())
                ->findChild<QSpinBox *>(QStringLiteral("sb_searchRate"))
                ->setValue(77);
        }
        const auto page = newPage();
        QCOMPARE(part<QWidget>(QStringLiteral("w_paramsRotate"), page.get())
                     ->findChild<QSpinBox *>(QStringLiteral("sb_searchRate"))
                     ->value(),
            77);
        // A value that was in the deleted row and was not edited reads as 0.
        QCOMPARE(
            MacrosSettings().loadProbeParams().value(3).value(QStringLiteral("tool_diam")), 0.0);
    }

    // Names and directions sit in button properties and steer which macro runs and which way it
    // moves, so a translation must not touch them, while tool tips are meant to change.
    void buttonsCarryTheirMacroAsWritten()
    {
        RenamingTranslator translator;
        QCoreApplication::installTranslator(&translator);
        // Only the constructor runs under the translator, since the texts are set there. It is
        // removed at once so that it does not affect later texts.
        const auto page = std::make_unique<ProbeMacroses>();
        QCoreApplication::removeTranslator(&translator);
        const QList<QToolButton *> buttons = probingButtons(page.get());
        // The fixed count keeps the loop from passing on an empty or shortened list; adding a
        // probing button means raising it.
        QCOMPARE(buttons.size(), 34);
        for (QToolButton *any : buttons) {
            QVERIFY2(!any->property("name").toString().isEmpty(), qPrintable(any->objectName()));
            // toInt reports failure for an empty text, so a missing direction is caught as well as
            // a misspelt one. A leading plus, as in "+1", is accepted.
            bool x = false;
            bool y = false;
            any->property("x_direction").toString().toInt(&x);
            any->property("y_direction").toString().toInt(&y);
            QVERIFY2(x && y, qPrintable(any->objectName()));
            QVERIFY2(!any->icon().pixmap(80).isNull(), qPrintable(any->objectName()));
        }
        // A stop button must carry no macro data. property() gives an invalid value for a name
        // that was not set.
        for (const QString &name : stopButtons) {
            const QToolButton *stop = part<QToolButton>(name, page.get());
            for (const char *property : { "name", "x_direction", "y_direction" })
                QVERIFY2(!stop->property(property).isValid(), qPrintable(name));
        }
        const QToolButton *corner
            = part<QToolButton>(QStringLiteral("btn_outsideTopLeft"), page.get());
        // The changed tool tip proves that the translator was in effect, which gives the unchanged
        // properties below their meaning.
        QCOMPARE(corner->toolTip(), QStringLiteral("Coin gauche"));
        QCOMPARE(corner->property("name").toString(), QStringLiteral("corner_outside"));
        QCOMPARE(corner->property("x_direction").toString(), QStringLiteral("+1"));
        QCOMPARE(corner->property("y_direction").toString(), QStringLiteral("-1"));
        QCOMPARE(part<QTabWidget>(QStringLiteral("tabWidget"), page.get())->currentIndex(), 0);
    }
};

// The tests need the application's main window and managers, so the helper that runs them inside
// the application takes the place of Qt's usual test main.
int main(int argc, char *argv[]) { return runInApplication<tst_ProbeMacroses>(argc, argv); }

#include "tst_probemacroses.moc"
