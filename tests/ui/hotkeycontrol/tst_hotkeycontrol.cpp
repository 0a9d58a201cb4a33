#include "controller/coordinatesystem.h"
#include "controller/executors/machinestop.h"
#include "gcode/programdata.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/programwithdata.h"
#include "gui/jogvaluebox.h"
#include "gui/sliderbox.h"
#include "input/hotkey/action.h"
#include "input/hotkey/actions.h"
#include "input/hotkey/serializableholder.h"
#include "machine/ijogcontroller.h"
#include "machine/imainexecutor.h"
#include "scripting/macromanager.h"
#include "services/control/overriding.h"
#include "services/control/toolcontrol.h"
#include "settings/records/macroaction.h"
#include "support/heldkeys.h"
#include "support/hotkeyreports.h"
#include "support/modalanswers.h"
#include "support/testfiles.h"
#include "support/windowclicks.h"
#include "tasks/programtasklist.h"
#include "tasks/tasklistholder.h"
#include "ui/hotkeycontrol/controlattach.h"
#include "ui/jog/jogcmdwidget.h"
#include "ui/jog/jogwidget.h"
#include "ui/mainview/mainview.h"
#include "ui/panels/console.h"
#include "ui/panels/panelboard.h"
#include "util/applicationdirectory.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScopeGuard>
#include <QSettings>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <optional>

using hotkey::HotKeys;

namespace {

MainSettings *settings() { return Managers::mainSettings(); }
hotkey::Actions *registry() { return hotkey::Actions::instance(); }
IMainExecutor *executor() { return mainWindow()->mainExecutor(); }
ActiveProgramHolder *programs() { return mainWindow()->activeProgramHolder(); }
ProgramTaskList *taskList() { return mainWindow()->taskListHolder()->taskList(); }
QString hotkeysFile() { return applicationDirectory() + QStringLiteral("/hotkeys.ini"); }
MainView *mainView() { return mainWindow()->mainView(); }
QTableView *programTable() { return mainView()->findChild<QTableView *>("tblProgram"); }
JogWidget *jogPanel() { return mainView()->findChild<JogWidget *>(); }

// The operator's pick of an item with the mouse: a click on the box's arrow,
// the pointer moved onto the item of the list, a click on it.
bool pickWithMouse(QComboBox *box, const QString &item)
{
    const int row = box->findText(item);
    if (row < 0 || !box->isVisible())
        return false;
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 6, box->height() / 2));
    QAbstractItemView *list = box->view();
    if (!QTest::qWaitFor([list] { return list->isVisible(); }))
        return false;
    // The list takes the click once the pointer has moved in it: from a
    // point beside the item, wherever the last pick left the pointer.
    const QPoint at = list->visualRect(box->model()->index(row, 0)).center();
    QTest::mouseMove(list->viewport(), at + QPoint(1, 0));
    QTest::mouseMove(list->viewport(), at);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    return QTest::qWaitFor([list] { return !list->isVisible(); });
}

// The value "settings.ini" holds for the key, the window's settings saved.
QString storedValue(const QString &key)
{
    mainWindow()->saveSettings();
    const QSettings file(MainSettings::fileName(), QSettings::IniFormat);
    for (const QString &stored : file.allKeys()) {
        if (stored == key || stored.endsWith(QLatin1Char('/') + key))
            return file.value(stored).toString();
    }
    return QString();
}

// The jog lines of a list of lines.
QList<QByteArray> jogLines(const QList<QByteArray> &lines)
{
    QList<QByteArray> jogs;
    for (const QByteArray &line : lines) {
        if (line.startsWith("$J="))
            jogs << line;
    }
    return jogs;
}

// The line edit the operator clicks into: the input's own, a box's or a spin
// box's.
QLineEdit *textOf(QWidget *input)
{
    auto *edit = qobject_cast<QLineEdit *>(input);
    return edit ? edit : input->findChild<QLineEdit *>();
}

// Whether the input has the focus, and so shows the text cursor.
bool hasCursor(QWidget *input)
{
    QWidget *focus = QApplication::focusWidget();
    return focus && (focus == input || focus == textOf(input));
}

// One click on the text, as the operator enters a field to type, once a
// panel just shown has laid it out.
bool clickInto(QWidget *input)
{
    QLineEdit *edit = textOf(input);
    if (!QTest::qWaitFor([edit] { return edit->width() > 3; }))
        return false;
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(3, edit->height() / 2));
    return hasCursor(input);
}

// The hidden panels above a widget shown while this lives: the console and
// the panels of a kind of program are shown for it.
class ShownPanels
{
public:
    explicit ShownPanels(QWidget *widget)
    {
        for (QWidget *panel = widget; panel != mainView(); panel = panel->parentWidget()) {
            if (panel->isHidden())
                m_hidden << panel;
        }
        for (QWidget *panel : qAsConst(m_hidden))
            panel->show();
    }
    ~ShownPanels()
    {
        for (QWidget *panel : qAsConst(m_hidden))
            panel->hide();
    }

private:
    QList<QWidget *> m_hidden;
};

// The left panel's spindle speed field.
QSpinBox *speedField()
{
    QWidget *slider = mainView()->findChild<QWidget *>(QStringLiteral("slbSpindle"));
    return slider ? slider->findChild<QSpinBox *>(QStringLiteral("txtValue")) : nullptr;
}

void pressOnKeypad(Qt::Key key)
{
    support::holdKey(mainWindow()->windowHandle(), key, Qt::KeypadModifier);
}

// The pad's button, which takes no focus.
void clickPadButton(QToolButton *(JogCmdWidget::*button)() const)
{
    QTest::mouseClick((jogPanel()->jogCmdWidget()->*button)(), Qt::LeftButton);
}

// The step, the XY feed and the Z feed of the jog panel's boxes for a case,
// taken by the jog, and back after it.
class JogBoxes
{
public:
    JogBoxes(const QString &step, const QString &feed)
    {
        const QPair<const char *, QString> values[]
            = { { "cboJogStepXYZ", step }, { "cboJogFeedXY", feed }, { "cboJogFeedZ", feed } };
        for (const auto &[name, value] : values) {
            auto *box = jogPanel()->findChild<QComboBox *>(name);
            m_before.append({ box, box->currentText() });
            box->setCurrentText(value);
        }
        jogPanel()->applySettings();
    }
    ~JogBoxes()
    {
        for (const auto &[box, text] : qAsConst(m_before))
            box->setCurrentText(text);
        mainWindow()->setFocus();
    }
    QComboBox *step() const { return m_before.at(0).first; }
    QComboBox *feed() const { return m_before.at(1).first; }

private:
    QList<QPair<QComboBox *, QString>> m_before;
};

struct Key
{
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

const QHash<QString, Key> keys {
    { "4", { Qt::Key_4, Qt::NoModifier } },
    { "Alt+4", { Qt::Key_4, Qt::AltModifier } },
    { "Ctrl+4", { Qt::Key_4, Qt::ControlModifier } },
    { "Alt+F9", { Qt::Key_F9, Qt::AltModifier } },
    { "w", { Qt::Key_W, Qt::NoModifier } },
    { "Z", { Qt::Key_Z, Qt::NoModifier } },
    { "X", { Qt::Key_X, Qt::NoModifier } },
    { ".", { Qt::Key_Period, Qt::NoModifier } },
    { "e", { Qt::Key_E, Qt::NoModifier } },
    { "0", { Qt::Key_0, Qt::NoModifier } },
    { "Space", { Qt::Key_Space, Qt::NoModifier } },
    { "Backspace", { Qt::Key_Backspace, Qt::NoModifier } },
    { "F2", { Qt::Key_F2, Qt::NoModifier } },
};

// The keys whose presses started their actions, of those given, each held
// down and released once on window.
QStringList firing(QWidget *window, const hotkey::Actions &actions,
    const QList<QPair<QString, HotKeys::Action>> &pressed)
{
    QStringList fired;
    for (const auto &[name, id] : pressed) {
        QSignalSpy started(actions.action(id), &hotkey::Action::started);
        const Key key = keys.value(name);
        support::holdKey(window, key.key, key.modifiers);
        if (!started.isEmpty())
            fired << name;
    }
    return fired;
}

} // namespace

// The hot keys of the running application against the fake controller: the
// table and its file, held keys with their auto-repeats, the switch, a
// running job, the modifier combinations, the zeroing question, and the
// editor's copy applied.
class tst_HotKeyControl : public QObject
{
    Q_OBJECT

    std::unique_ptr<PanelBoard> m_board;
    QTemporaryDir m_folder;

    int jogLinesTowardXMinus() const
    {
        int count = 0;
        for (const QByteArray &line : m_board->peer.lineTexts())
            count += line.startsWith("$J=") && line.contains("X-");
        return count;
    }
    // The lines sent since the last look that zero work coordinates.
    QList<QByteArray> zeroingLines()
    {
        QList<QByteArray> zeroing;
        for (const QByteArray &line : m_board->linesUntilMarker()) {
            if (line.startsWith("G10"))
                zeroing << line;
        }
        return zeroing;
    }
    static bool activate(QWidget *window)
    {
        QApplication::setActiveWindow(window);
        return QTest::qWaitForWindowActive(window);
    }
    // A job of three moves, loaded and ready to start.
    bool loadJob()
    {
        const QString job = m_folder.filePath(QStringLiteral("job.nc"));
        if (!support::writeFile(job, "G1 X1 F100\nG1 X2 F100\nG1 X3 F100\n"))
            return false;
        // Loaded again, the job is a new program; the old one's lines do
        // not count, and its edits are not saved.
        const QPointer<ProgramWithData> before = programs()->activeProgram();
        support::ModalAnswers discard({ support::press(QMessageBox::No) });
        taskList()->clear();
        taskList()->addTasks({ job }, false);
        const auto loaded = [&before] {
            ProgramWithData *program = programs()->activeProgram();
            return program && program != before && program->hasLoadedLines()
                && taskList()->hasEnabledTasks();
        };
        return QTest::qWaitFor(loaded, 15000) && activate(mainWindow());
    }
    // The same job, the first move held by the board, started and running.
    bool startHeldJob()
    {
        m_board->hold = [](const QByteArray &line) { return line.startsWith("G1 X"); };
        if (!loadJob())
            return false;
        executor()->start();
        return m_board->waitForLine("G1 X1 F100") && executor()->isExecutingProgram();
    }
    void endJob()
    {
        QVERIFY(endRun(*m_board));
        taskList()->clear();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QTRY_VERIFY(mainWindow());
        QFile::remove(hotkeysFile());
        // A spindle ($32=0): the tool panel shows its speed field.
        m_board = std::make_unique<PanelBoard>(PanelBoard::jogSettings() << "$32=0");
        m_board->fields = "|H:1,7";
        QVERIFY(m_board->connect());
        settings()->keyboardControl.setValue(true);
    }

    void init()
    {
        registry()->setEnabled(true);
        settings()->confirmZeroWork.setValue(false);
        Managers::controller()->coordinateSystem->setCurrentName(QStringLiteral("G54"));
        // Every jog key press jogs on until released.
        Managers::jogController()->setSteps(Vector6D());
        Managers::jogController()->setFeeds({ 600, 600, 600, 600, 600, 600 });
        QVERIFY(activate(mainWindow()));
        // Not a text input: the keys are the hot keys'.
        mainWindow()->setFocus();
        m_board->linesUntilMarker();
        // An earlier case's jog has ended once the reports show it: until
        // then the stop key stops it in any field, and "5" types nothing.
        QTRY_VERIFY_WITH_TIMEOUT(!Managers::jogController()->mayBeMoving(), support::waitBoundMs);
        m_board->takeRealtime();
    }

    void cleanup()
    {
        m_board->releaseHeld();
        QFile::remove(hotkeysFile());
    }

    // Without "hotkeys.ini" the table has its default keys; saved, it reads
    // back the same.
    void defaultTable()
    {
        QWidget window;
        hotkey::Actions actions;
        actions.init(&window);
        actions.save();
        QSettings file(hotkeysFile(), QSettings::IniFormat);
        QCOMPARE(file.childGroups(), (QStringList { "COMMON", "GCODE", "JOGGING", "SPINDLE" }));
        QCOMPARE(file.allKeys().size(), 39);
        QCOMPARE(file.value("COMMON/HOTKEYS_ON_OFF").toString(), "active_1 | ScrollLock, F3");
        QCOMPARE(file.value("JOGGING/JOG_FEED_Z_NEXT").toString(), "active_1 | Alt++");
        QCOMPARE(file.value("JOGGING/JOG_MOD_FAST").toString(), "active_1 | ");

        hotkey::Actions reread;
        reread.init(nullptr);
        QCOMPARE(
            reread.action(HotKeys::JOG_A_AHEAD)->keySequence(), QKeySequence(Qt::Key_Backslash));
        QVERIFY(!reread.action(HotKeys::JOG_MOD_FAST));
        QCOMPARE(reread.action(HotKeys::CONSOLE)->menuText(false), "Console\tF2");
        QCOMPARE(
            reread.findByKeyText("F2"), qMakePair(QStringLiteral("Console"), QStringLiteral("F2")));
        QCOMPARE(reread.findByKeyText("F11"), qMakePair(QString(), QString()));
    }

    void heldMoveKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("otherRelease");
        QTest::addColumn<QByteArray>("cancel");
        QTest::newRow("4") << "4" << false << QByteArray("\x85");
        QTest::newRow("Alt+4, fast") << "Alt+4" << false << QByteArray("\x85");
        // One millimetre: a step, nothing to cancel.
        QTest::newRow("Ctrl+4, 1 mm") << "Ctrl+4" << false << QByteArray();
        QTest::newRow("another key's release") << "4" << true << QByteArray("\x85");
    }

    // A held move key starts one jog, auto-repeats and all, and its release
    // (or any other key's) cancels it once its jog line is answered.
    void heldMoveKey()
    {
        QFETCH(QString, key);
        QFETCH(bool, otherRelease);
        QFETCH(QByteArray, cancel);
        m_board->hold = [](const QByteArray &line) { return line.startsWith("$J="); };
        support::HotKeyReports seen(registry()->action(HotKeys::JOG_X_LEFT));
        const Key pressed = keys.value(key);
        QWidget *window = mainWindow();
        support::pressKey(window, pressed.key, pressed.modifiers);
        QTRY_COMPARE(jogLinesTowardXMinus(), 1);
        QStringList expected { "key down", "started(false)" };
        if (!otherRelease) {
            for (int i = 0; i < 3; ++i) {
                support::releaseKey(window, pressed.key, pressed.modifiers, true);
                support::pressKey(window, pressed.key, pressed.modifiers, true);
                expected << "finished(true)"
                         << "started(true)";
            }
        }
        support::releaseKey(window, otherRelease ? Qt::Key_F5 : pressed.key, pressed.modifiers);
        expected << "key up"
                 << "finished(false)";
        QCOMPARE(seen.take(), expected);
        // The cancel waits for the answer to the jog line the board holds: a
        // line still in the controller would run after it.
        QVERIFY(m_board->waitReports(2));
        QCOMPARE(m_board->takeRealtime(), QByteArray());
        m_board->releaseHeld();
        QCOMPARE(m_board->awaitRealtime(cancel.size()), cancel);
        QCOMPARE(jogLinesTowardXMinus(), 1);
        // Whatever the release wrote is in before the marker.
        m_board->linesUntilMarker();
        QCOMPARE(m_board->takeRealtime(), QByteArray());
    }

    // Off, only the common keys and send-or-pause act and the keyboard is
    // free; on again, it is held for the active window only.
    void switchedOff()
    {
        registry()->setEnabled(false);
        const QList<QPair<QString, HotKeys::Action>> pressed { { "4", HotKeys::JOG_X_LEFT },
            { "w", HotKeys::JOG_XY_WORK_ZERO }, { "F2", HotKeys::CONSOLE },
            { "F2", HotKeys::CONSOLE }, { "Space", HotKeys::GCODE_SEND_PAUSE } };
        QCOMPARE(firing(mainWindow(), *registry(), pressed), (QStringList { "F2", "F2", "Space" }));
        QVERIFY(!QWidget::keyboardGrabber());

        QWidget other;
        other.show();
        QVERIFY(activate(&other));
        registry()->setEnabled(true);
        QVERIFY(!QWidget::keyboardGrabber());
        QVERIFY(activate(mainWindow()));
        QTRY_COMPARE(QWidget::keyboardGrabber(), mainWindow());
    }

    void fileChangesTheKeys_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("pressed");
        QTest::addColumn<QStringList>("firing");
        QTest::newRow("X left on F9")
            << "JOGGING/JOG_X_LEFT"
            << "F9" << int(HotKeys::JOG_X_LEFT) << QStringList { "Alt+F9", "Alt+4" }
            << QStringList { "Alt+F9" };
        QTest::newRow("fast jogging off") << "JOGGING/JOG_MOD_FAST"
                                          << "active_0 | " << int(HotKeys::JOG_X_LEFT)
                                          << QStringList { "Alt+4", "4" } << QStringList { "4" };
        // Its exemptions come after the file: switched off there, it stays off.
        QTest::newRow("send or pause off") << "GCODE/GCODE_SEND_PAUSE"
                                           << "active_0 | Space" << int(HotKeys::GCODE_SEND_PAUSE)
                                           << QStringList { "Space" } << QStringList();
    }

    // A registry of its own on a window of its own, read from the file and
    // attached to the machine as the main window's is.
    void fileChangesTheKeys()
    {
        QFETCH(QString, entry);
        QFETCH(QString, value);
        QFETCH(int, action);
        QFETCH(QStringList, pressed);
        QFETCH(QStringList, firing);
        QSettings(hotkeysFile(), QSettings::IniFormat).setValue(entry, value);
        QWidget window;
        window.show();
        hotkey::Actions actions;
        actions.init(&window);
        hotkey::ControlAttach(&actions).attach(Managers::controlFunctions(), settings());
        QVERIFY(activate(&window));
        QList<QPair<QString, HotKeys::Action>> presses;
        for (const QString &name : pressed)
            presses.append({ name, HotKeys::Action(action) });
        QCOMPARE(::firing(&window, actions, presses), firing);
        // Each jog that started is cancelled.
        const int jogs = action == HotKeys::JOG_X_LEFT ? firing.size() : 0;
        QCOMPARE(m_board->awaitRealtime(jogs), QByteArray(jogs, '\x85'));
        m_board->linesUntilMarker();
    }

    void zeroing_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QList<QByteArray>>("sent");
        const QString question = QStringLiteral("Do you really want to zero work coordinate %1?");
        QTest::newRow("asked, no") << true << "Z" << int(QMessageBox::No)
                                   << QStringList { question.arg("Z") } << QList<QByteArray>();
        QTest::newRow("asked, yes")
            << true << "Z" << int(QMessageBox::Yes) << QStringList { question.arg("Z") }
            << QList<QByteArray> { "G10 L20 P1 Z0" };
        // Held, it zeroes once all the same.
        QTest::newRow("not asked")
            << false << "X" << 0 << QStringList() << QList<QByteArray> { "G10 L20 P1 X0Y0" };
    }

    void zeroing()
    {
        QFETCH(bool, confirm);
        QFETCH(QString, key);
        QFETCH(int, answer);
        QFETCH(QStringList, asked);
        QFETCH(QList<QByteArray>, sent);
        settings()->confirmZeroWork.setValue(confirm);
        support::ModalAnswers answers({ support::press(QMessageBox::StandardButton(answer)) });
        support::holdKey(mainWindow(), keys.value(key).key, {}, confirm ? 0 : 3);
        QCOMPARE(answers.texts, asked);
        QCOMPARE(zeroingLines(), sent);
    }

    // The editor's copy: unchanged, nothing is written; one flag changed,
    // the whole file; keys removed, their modifier combinations and menu
    // text go too.
    void applyEditedCopy()
    {
        registry()->save();
        hotkey::Actions copy;
        copy.init(nullptr);
        QVERIFY(QFile::remove(hotkeysFile()));
        registry()->apply(copy);
        QVERIFY(!QFile::exists(hotkeysFile()));

        copy.action(HotKeys::GCODE_ABORT)->setActive(false);
        registry()->apply(copy);
        {
            QSettings file(hotkeysFile(), QSettings::IniFormat);
            QCOMPARE(file.allKeys().size(), 39);
            QCOMPARE(file.value("GCODE/GCODE_ABORT").toString(), "active_0 | .");
        }
        QVERIFY(!registry()->action(HotKeys::GCODE_ABORT)->isActive());

        hotkey::Action *left = registry()->action(HotKeys::JOG_X_LEFT);
        QAction entry(left->menuText(false));
        left->associate(&entry);
        QCOMPARE(entry.text(), "Move X left\t4");
        copy.action(HotKeys::JOG_X_LEFT)->setKeySequence(QKeySequence());
        registry()->apply(copy);
        QCOMPARE(entry.text(), "Move X left");
        QCOMPARE(
            firing(mainWindow(), *registry(), { { "Alt+4", HotKeys::JOG_X_LEFT } }), QStringList());

        copy.action(HotKeys::GCODE_ABORT)->setActive(true);
        copy.action(HotKeys::JOG_X_LEFT)->addKeys(QStringLiteral("4"));
        registry()->apply(copy);
        QCOMPARE(firing(mainWindow(), *registry(), { { "Alt+4", HotKeys::JOG_X_LEFT } }),
            QStringList { "Alt+4" });
        QCOMPARE(m_board->awaitRealtime(1), QByteArray("\x85"));
    }

    // While a job runs only pause, abort, the overrides, the spindle,
    // send-or-pause and the common keys act; at its end all do again.
    void runningJob()
    {
        QVERIFY(startHeldJob());
        const QList<QPair<QString, HotKeys::Action>> silent { { "4", HotKeys::JOG_X_LEFT },
            { "Alt+4", HotKeys::JOG_X_LEFT }, { "w", HotKeys::JOG_XY_WORK_ZERO },
            { "Z", HotKeys::GCODE_ZERO_Z } };
        QCOMPARE(firing(mainWindow(), *registry(), silent), QStringList());
        const QList<QPair<QString, HotKeys::Action>> acting { { "e", HotKeys::FEED_PLUS },
            { "0", HotKeys::SPINDLE_ON_OFF }, { "F2", HotKeys::CONSOLE },
            { "F2", HotKeys::CONSOLE }, { "Space", HotKeys::GCODE_SEND_PAUSE },
            { "Backspace", HotKeys::GCODE_PAUSE }, { ".", HotKeys::GCODE_ABORT } };
        QStringList names;
        for (const auto &pair : acting)
            names << pair.first;
        QCOMPARE(firing(mainWindow(), *registry(), acting), names);
        endJob();
        QCOMPARE(firing(mainWindow(), *registry(), { { "4", HotKeys::JOG_X_LEFT } }),
            QStringList { "4" });
    }

    // A held key raises the feed once and pauses once.
    void heldKeysDuringRun()
    {
        AOverridingValue *feed = Managers::controlFunctions()->overriding()->feed();
        feed->setValue(100);
        QVERIFY(startHeldJob());
        QVERIFY(m_board->reportState("Run"));
        m_board->takeRealtime();
        support::holdKey(mainWindow(), Qt::Key_Space, {}, 3);
        support::holdKey(mainWindow(), Qt::Key_E, {}, 3);
        QCOMPARE(feed->value(), 110);
        QVERIFY(m_board->waitReports(2));
        QCOMPARE(m_board->takeRealtime().count('!'), 1);
        endJob();
    }

    void typedIntoInputs_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("enter");
        QTest::addColumn<QList<QByteArray>>("sent");
        // Return is the console's too: the line goes out, no job is asked for.
        QTest::newRow("console") << "cboCommand"
                                 << "G0 X6"
                                 << "G0 X6" << true << QList<QByteArray> { "G0 X6" };
        QTest::newRow("jog feed box") << "cboJogFeedXY"
                                      << "6"
                                      << "6" << false << QList<QByteArray>();
        // The box shows the value it stored at once.
        QTest::newRow("height map spin box") << "txtRefPointX"
                                             << "6"
                                             << "6.000" << false << QList<QByteArray>();
        QTest::newRow("program line") << "tblProgram"
                                      << "G0 X6"
                                      << "G0 X6" << false << QList<QByteArray>();
    }

    // Keys as the window system sends them while keyboard control is on:
    // typed into a text input of the main window, "0" (the spindle), Space
    // (send or pause), "X" (zero XY) and "6" (X right) go into its text and
    // nothing reaches the wire but what the input sends itself; once the
    // focus has left the input, the jog keys jog again.
    void typedIntoInputs()
    {
        QFETCH(QString, input);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, enter);
        QFETCH(QList<QByteArray>, sent);
        QVERIFY(loadJob());
        QCOMPARE(QWidget::keyboardGrabber(), mainWindow());
        // A question would be the send key's.
        support::ModalAnswers answers({ support::press(QMessageBox::No) });
        auto *widget = mainView()->findChild<QWidget *>(input);
        QVERIFY(widget);
        const ShownPanels panels(widget);
        QVERIFY(widget->isVisible());
        if (auto *table = qobject_cast<QTableView *>(widget)) {
            const QModelIndex line = table->model()->index(0, 1);
            table->setCurrentIndex(line);
            table->edit(line);
        } else {
            widget->setFocus();
        }
        // A box's or a spin box's own line edit, or the cell's editor.
        QWidget *focus = QApplication::focusWidget();
        auto *edit = qobject_cast<QLineEdit *>(focus);
        if (!edit && focus)
            edit = focus->findChild<QLineEdit *>();
        QVERIFY(edit);
        edit->selectAll();
        const QString before = edit->text();

        support::typeText(typed);
        QCOMPARE(edit->text(), shown);
        if (enter)
            support::holdKey(Qt::Key_Return);
        QCOMPARE(m_board->linesUntilMarker(sent), sent);
        QCOMPARE(m_board->takeRealtime(), QByteArray());
        QCOMPARE(answers.texts, QStringList());
        // Escape closes the line's editor unchanged; a box takes its text
        // back.
        const QPointer<QLineEdit> kept(edit);
        support::holdKey(Qt::Key_Escape);
        if (kept)
            kept->setText(before);

        mainWindow()->setFocus();
        support::holdKey(Qt::Key_4);
        QCOMPARE(m_board->awaitRealtime(1), QByteArray("\x85"));
        QCOMPARE(jogLinesTowardXMinus(), 1);
        m_board->linesUntilMarker();
    }

    void heldToggleActsOnce_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("state");
        // Switched off, the focus goes to the console's command box; F3
        // switches back from there.
        QTest::newRow("keyboard switch") << int(Qt::Key_F3) << "keyboard control";
        QTest::newRow("console") << int(Qt::Key_F2) << "console";
        QTest::newRow("left panel") << int(Qt::Key_F1) << "left panel";
        QTest::newRow("visualization") << int(Qt::Key_F4) << "visualization";
    }

    // One press with three auto-repeats, as the window system sends a held
    // key, toggles once; the next press toggles back.
    void heldToggleActsOnce()
    {
        QFETCH(int, key);
        QFETCH(QString, state);
        const auto isOn = [&state] {
            if (state == QLatin1String("keyboard control"))
                return settings()->keyboardControl.value();
            if (state == QLatin1String("visualization"))
                return settings()->visualization.value();
            const auto *panel = state == QLatin1String("console")
                ? mainView()->findChild<Console *>()
                : mainView()->findChild<QWidget *>(QStringLiteral("wgtPanelLeft"));
            return !panel->isHidden();
        };
        const bool before = isOn();
        support::holdKey(Qt::Key(key), {}, 3);
        QCOMPARE(isOn(), !before);
        support::holdKey(Qt::Key(key));
        QCOMPARE(isOn(), before);
        QCOMPARE(m_board->linesUntilMarker(), QList<QByteArray>());
    }

    void heldLineKeyActsOnce_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("added");
        QTest::addColumn<QStringList>("asked");
        QTest::newRow("Insert") << int(Qt::Key_Insert) << 1 << QStringList();
        QTest::newRow("Delete") << int(Qt::Key_Delete) << -1 << QStringList { "Delete lines?" };
    }

    // A held Insert adds one line to the program, a held Delete asks once
    // and, answered Yes, deletes one.
    void heldLineKeyActsOnce()
    {
        QFETCH(int, key);
        QFETCH(int, added);
        QFETCH(QStringList, asked);
        QVERIFY(loadJob());
        QTableView *table = programTable();
        table->selectRow(0);
        const int lines = table->model()->rowCount();
        support::ModalAnswers answers(
            QVector<support::ModalAnswers::Handler>(4, support::press(QMessageBox::Yes)).toList());
        support::holdKey(Qt::Key(key), {}, 3);
        QCOMPARE(answers.texts, asked);
        QCOMPARE(table->model()->rowCount(), lines + added);
    }

    // A held macro key runs its macro once; a repeat neither runs it again
    // nor interrupts it.
    void heldMacroKeyRunsOnce()
    {
        MacroManager *macros = Managers::macroManager();
        auto *macro = new MacroAction(QUuid::createUuid(), 0, 0, QStringLiteral("held"), QString(),
            QStringLiteral("G0 X7"), false, true, true, 0, QKeySequence(QStringLiteral("Ctrl+M")));
        macros->addUserMacro(macro);
        // The view makes its macro keys anew, as after a load.
        Q_EMIT macros->macrosLoaded();
        const auto removeMacro = qScopeGuard([macros, macro] {
            macros->removeMacro(macro);
            Q_EMIT macros->macrosLoaded();
        });
        m_board->hold = [](const QByteArray &line) { return line == "G0 X7"; };
        support::holdKey(mainWindow()->windowHandle(), Qt::Key_M, Qt::ControlModifier, 3);
        QVERIFY(m_board->waitForLine("G0 X7"));
        QVERIFY(executor()->isMacroRunning());
        m_board->releaseHeld();
        QTRY_VERIFY(!executor()->isExecuting());
        QCOMPARE(m_board->linesUntilMarker().count("G0 X7"), 1);
        QCOMPARE(m_board->takeRealtime(), QByteArray());
    }

    void heldReturnStartsNothing_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Return") << int(Qt::Key_Return) << 0;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }

    // A held Return asks once whether to run the job. The question opens on
    // No; the key's repeats into it answer nothing; once the operator has
    // answered No, the repeats that follow ask nothing more and nothing of
    // the job reaches the board.
    void heldReturnStartsNothing()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        const auto held = Qt::Key(key);
        const auto mods = Qt::KeyboardModifiers(modifiers);
        QVERIFY(loadJob());
        QString defaultButton;
        bool focusOnDefault = false;
        bool openAfterRepeats = false;
        const auto repeatThenNo = [&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (box->defaultButton())
                defaultButton = box->defaultButton()->text().remove(QLatin1Char('&'));
            focusOnDefault = box->focusWidget() && box->focusWidget() == box->defaultButton();
            for (int i = 0; i < 3; ++i) {
                support::releaseKey(box->windowHandle(), held, mods, true);
                support::pressKey(box->windowHandle(), held, mods, true);
            }
            openAfterRepeats = box->isVisible();
            if (openAfterRepeats)
                box->button(QMessageBox::No)->click();
        };
        support::ModalAnswers answers({ repeatThenNo, support::press(QMessageBox::No) });
        support::holdKey(mainWindow()->windowHandle(), held, mods, 3);
        QCOMPARE(answers.texts.size(), 1);
        QVERIFY(answers.texts.constFirst().startsWith(QLatin1String("Run G code program ")));
        QCOMPARE(defaultButton, QStringLiteral("No"));
        QVERIFY(focusOnDefault);
        QVERIFY(openAfterRepeats);
        QVERIFY(!executor()->isExecuting());
        QCOMPARE(m_board->linesUntilMarker(), QList<QByteArray>());
    }

    // With keyboard control off, neither a click on a pad button nor a
    // dialog closed leaves the focus on the pad: Return, Enter and Space
    // that follow jog nothing.
    void padTakesNoFocus()
    {
        taskList()->clear();
        settings()->keyboardControl.setValue(false);
        registry()->setEnabled(false);
        const auto restore = qScopeGuard([] {
            settings()->keyboardControl.setValue(true);
            registry()->setEnabled(true);
        });
        // A 1 mm step: any press of a pad button sends a line.
        Managers::jogController()->setSteps({ 1, 1, 1, 1, 1, 1 });
        JogCmdWidget *pad = mainView()->findChild<JogWidget *>()->jogCmdWidget();
        QToolButton *diagonal = pad->yMinusXMinusButton();
        QTest::mouseClick(diagonal, Qt::LeftButton);
        QTRY_COMPARE(jogLinesTowardXMinus(), 1);
        m_board->linesUntilMarker();
        QVERIFY(QApplication::focusWidget() != diagonal);
        const auto pressAll = [this] {
            support::holdKey(Qt::Key_Return);
            support::holdKey(Qt::Key_Enter, Qt::KeypadModifier);
            support::holdKey(Qt::Key_Space);
            QCOMPARE(m_board->linesUntilMarker(), QList<QByteArray>());
            QCOMPARE(m_board->takeRealtime(), QByteArray());
        };
        pressAll();

        mainWindow()->findChild<QAction *>("actionATC")->trigger();
        QTRY_VERIFY(QApplication::activeWindow() != mainWindow());
        QApplication::activeWindow()->close();
        QVERIFY(activate(mainWindow()));
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(!focused || !pad->isAncestorOf(focused));
        // What the dialog read for itself.
        m_board->linesUntilMarker();
        pressAll();
    }

    void jogKeyAfterAPick_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("repeats");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QByteArray>("jog");
        QTest::addColumn<QByteArray>("cancel");
        // Three seconds held: sixty repeats.
        QTest::newRow("step 5, pressed once") << "cboJogStepXYZ"
                                              << "5" << 0 << "jogStepXYZ"
                                              << "5" << QByteArray("X5.0000F") << QByteArray();
        QTest::newRow("step 5, held") << "cboJogStepXYZ"
                                      << "5" << 60 << "jogStepXYZ"
                                      << "5" << QByteArray("X5.0000F") << QByteArray();
        QTest::newRow("continuously, held") << "cboJogStepXYZ"
                                            << "Continuously" << 60 << "jogStepXYZ"
                                            << "~" << QByteArray("F600") << QByteArray("\x85");
        QTest::newRow("feed 500, held") << "cboJogFeedXY"
                                        << "500" << 60 << "jogFeedXY"
                                        << "500" << QByteArray("F500") << QByteArray("\x85");
    }

    // An item picked from a jog box's list with the mouse, then keypad 6
    // (X right) pressed or held: the key jogs by the picked value and types
    // nothing into the box, whose text and stored value stay; the pad's X+
    // after it jogs by the same value.
    void jogKeyAfterAPick()
    {
        QFETCH(QString, box);
        QFETCH(QString, item);
        QFETCH(int, repeats);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QByteArray, jog);
        QFETCH(QByteArray, cancel);
        auto *picked = jogPanel()->findChild<QComboBox *>(box);
        const QString before = picked->currentText();
        const auto restore = qScopeGuard([picked, before] { picked->setCurrentText(before); });
        QVERIFY(pickWithMouse(picked, item));
        QCOMPARE(picked->currentText(), item);
        QVERIFY(QApplication::focusWidget() != picked);

        support::holdKey(mainWindow()->windowHandle(), Qt::Key_6, Qt::KeypadModifier, repeats);
        QCOMPARE(m_board->awaitRealtime(cancel.size()), cancel);
        QCOMPARE(picked->currentText(), item);
        QCOMPARE(storedValue(key), stored);
        QTest::mouseClick(jogPanel()->jogCmdWidget()->xPlusButton(), Qt::LeftButton);
        QCOMPARE(m_board->awaitRealtime(cancel.size()), cancel);
        // At least one line for each; a continuous jog may have sent more
        // pieces before its cancel.
        const QList<QByteArray> jogs = jogLines(m_board->linesUntilMarker());
        QVERIFY2(jogs.size() >= 2, jogs.join(' ').constData());
        for (const QByteArray &line : jogs)
            QVERIFY2(line.contains(jog), line.constData());
    }

    void jogKeyIntoAFieldNotEntered_data()
    {
        QTest::addColumn<int>("reason");
        QTest::newRow("given as the window was activated") << int(Qt::ActiveWindowFocusReason);
        QTest::newRow("given back as a list closed") << int(Qt::PopupFocusReason);
        // As from a control hidden or disabled, with no Tab key pressed.
        QTest::newRow("moved on from another control") << int(Qt::TabFocusReason);
    }

    // A jog box the focus came to without the operator's entering it: keypad
    // 6 jogs by its step and types nothing into it.
    void jogKeyIntoAFieldNotEntered()
    {
        QFETCH(int, reason);
        auto *field = jogPanel()->findChild<QComboBox *>("cboJogStepXYZ");
        const QString before = field->currentText();
        const auto restore = qScopeGuard([field, before] { field->setCurrentText(before); });
        field->setCurrentText(QStringLiteral("5"));
        field->setFocus(Qt::FocusReason(reason));
        QCOMPARE(QApplication::focusWidget(), field);
        support::holdKey(mainWindow()->windowHandle(), Qt::Key_6, Qt::KeypadModifier);
        QCOMPARE(field->currentText(), QStringLiteral("5"));
        QTRY_COMPARE(jogLines(m_board->peer.lineTexts()).size(), 1);
        const QList<QByteArray> jogs = jogLines(m_board->linesUntilMarker());
        QCOMPARE(jogs.size(), 1);
        QVERIFY2(jogs.constFirst().contains("X5.0000F"), jogs.constFirst().constData());
    }

    void typedJogValue_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QByteArray>("jog");
        QTest::addColumn<QByteArray>("cancel");
        const QString steps = QStringLiteral(
            "was refused: this box takes a number from 0.0001 to 10000 or \"Continuously\".");
        const QString feeds
            = QStringLiteral("was refused: this box takes a number from 1 to 100000.");
        // A continuous jog is cancelled as the button is let go.
        QTest::newRow("step typed") << "cboJogStepXYZ"
                                    << "5" << true << "7"
                                    << "Return"
                                    << "7" << QString() << "jogStepXYZ"
                                    << "7" << QByteArray("X7.0000F") << QByteArray();
        QTest::newRow("step typed, the field left")
            << "cboJogStepXYZ"
            << "5" << true << "7"
            << "pad"
            << "7" << QString() << "jogStepXYZ"
            << "7" << QByteArray("X7.0000F") << QByteArray();
        QTest::newRow("step beyond the range") << "cboJogStepXYZ"
                                               << "5" << true << "20000"
                                               << "Return"
                                               << "5"
                                               << "\"20000\" " + steps << "jogStepXYZ"
                                               << "5" << QByteArray("X5.0000F") << QByteArray();
        QTest::newRow("step beyond the range, the field left")
            << "cboJogStepXYZ"
            << "5" << true << "20000"
            << "pad"
            << "5"
            << "\"20000\" " + steps << "jogStepXYZ"
            << "5" << QByteArray("X5.0000F") << QByteArray();
        // As a stored step is kept, whatever its places; not cut to 0.00.
        QTest::newRow("a fine step typed") << "cboJogStepXYZ"
                                           << "5" << true << "0.005"
                                           << "Return"
                                           << "0.005" << QString() << "jogStepXYZ"
                                           << "0.005" << QByteArray("X0.0050F") << QByteArray();
        // Not cut to its digits.
        QTest::newRow("letters and a digit over a step, Tab")
            << "cboJogStepXYZ"
            << "5" << true << "Continuously6"
            << "Tab"
            << "5"
            << "\"Continuously6\" " + steps << "jogStepXYZ"
            << "5" << QByteArray("X5.0000F") << QByteArray();
        QTest::newRow("an emptied box") << "cboJogStepXYZ"
                                        << "5" << true << "\b"
                                        << "Return"
                                        << "5"
                                        << "\"\" " + steps << "jogStepXYZ"
                                        << "5" << QByteArray("X5.0000F") << QByteArray();
        QTest::newRow("letters") << "cboJogStepXYZ"
                                 << "Continuously" << true << "abc"
                                 << "Return"
                                 << "Continuously"
                                 << "\"abc\" " + steps << "jogStepXYZ"
                                 << "~" << QByteArray("F600") << QByteArray("\x85");
        QTest::newRow("a digit after Continuously")
            << "cboJogStepXYZ"
            << "Continuously" << false << "6"
            << "Return"
            << "Continuously"
            << "\"Continuously6\" " + steps << "jogStepXYZ"
            << "~" << QByteArray("F600") << QByteArray("\x85");
        QTest::newRow("a digit after Continuously, Tab")
            << "cboJogStepXYZ"
            << "Continuously" << false << "6"
            << "Tab"
            << "Continuously"
            << "\"Continuously6\" " + steps << "jogStepXYZ"
            << "~" << QByteArray("F600") << QByteArray("\x85");
        QTest::newRow("feed beyond the range") << "cboJogFeedXY"
                                               << "500" << true << "200000"
                                               << "Return"
                                               << "500"
                                               << "\"200000\" " + feeds << "jogFeedXY"
                                               << "500" << QByteArray("F500") << QByteArray("\x85");
        // A step is a distance: only Continuously jogs on.
        QTest::newRow("step 0") << "cboJogStepXYZ"
                                << "5" << true << "0"
                                << "Return"
                                << "5"
                                << "\"0\" " + steps << "jogStepXYZ"
                                << "5" << QByteArray("X5.0000F") << QByteArray();
        QTest::newRow("a negative step") << "cboJogStepXYZ"
                                         << "5" << true << "-5"
                                         << "Return"
                                         << "5"
                                         << "\"-5\" " + steps << "jogStepXYZ"
                                         << "5" << QByteArray("X5.0000F") << QByteArray();
        // Written to a jog line's four places it would be 0.
        QTest::newRow("a step finer than a jog line states")
            << "cboJogStepXYZ"
            << "5" << true << "0.00000001"
            << "Return"
            << "5"
            << "\"0.00000001\" " + steps << "jogStepXYZ"
            << "5" << QByteArray("X5.0000F") << QByteArray();
        QTest::newRow("feed 0") << "cboJogFeedXY"
                                << "500" << true << "0"
                                << "Return"
                                << "500"
                                << "\"0\" " + feeds << "jogFeedXY"
                                << "500" << QByteArray("F500") << QByteArray("\x85");
    }

    // A value typed into a jog box the operator clicked into, then Return,
    // Tab or the field left: a number within the box's range is taken,
    // anything else is refused whole, says so in the box's tool tip, shown
    // at once, and gives the last good value back; neither starts a job.
    // The pad's X+ then jogs by what the box holds, and that is what is
    // stored; a click on it that left a refused text jogs nothing.
    void typedJogValue()
    {
        QFETCH(QString, box);
        QFETCH(QString, item);
        QFETCH(bool, replace);
        QFETCH(QString, typed);
        QFETCH(QString, ending);
        QFETCH(QString, kept);
        QFETCH(QString, refusal);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QByteArray, jog);
        QFETCH(QByteArray, cancel);
        auto *field = jogPanel()->findChild<QComboBox *>(box);
        const QString before = field->currentText();
        const QString toolTip = field->toolTip();
        const auto restore = qScopeGuard([field, before] { field->setCurrentText(before); });
        support::ModalAnswers answers({ support::press(QMessageBox::No) });
        QVERIFY(pickWithMouse(field, item));
        // A double click at its start selects the word; a click and End put
        // the cursor after it.
        QLineEdit *edit = field->lineEdit();
        if (replace) {
            QTest::mouseDClick(edit, Qt::LeftButton, {}, QPoint(3, edit->height() / 2));
        } else {
            QTest::mouseClick(edit, Qt::LeftButton);
            support::holdKey(Qt::Key_End);
        }
        support::typeText(typed);
        const bool byPad = ending == QLatin1String("pad");
        if (!byPad)
            support::holdKey(ending == QLatin1String("Tab") ? Qt::Key_Tab : Qt::Key_Return);
        // The pad's buttons take no focus: the click leaves the field.
        const auto clickPad
            = [] { QTest::mouseClick(jogPanel()->jogCmdWidget()->xPlusButton(), Qt::LeftButton); };
        if (byPad)
            clickPad();
        QCOMPARE(field->currentText(), kept);
        QCOMPARE(field->toolTip(), refusal.isEmpty() ? toolTip : refusal);
        if (!refusal.isEmpty())
            QTRY_COMPARE(QToolTip::text(), refusal);
        QCOMPARE(answers.texts, QStringList());

        if (byPad && !refusal.isEmpty())
            QCOMPARE(jogLines(m_board->linesUntilMarker()), QList<QByteArray>());
        if (!byPad || !refusal.isEmpty())
            clickPad();
        QCOMPARE(field->currentText(), kept);
        QCOMPARE(m_board->awaitRealtime(cancel.size()), cancel);
        const QList<QByteArray> jogs = jogLines(m_board->linesUntilMarker());
        QVERIFY2(!jogs.isEmpty(), "no jog");
        for (const QByteArray &line : jogs)
            QVERIFY2(line.contains(jog), line.constData());
        QCOMPARE(storedValue(key), stored);
        // The next value taken ends the refusal.
        QVERIFY(pickWithMouse(field, item));
        QCOMPARE(field->toolTip(), toolTip);
    }

    void jogKeysNeverTypeAValue_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<QByteArray>>("jogs");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("feed");
        QTest::addColumn<QString>("storedStep");
        QTest::addColumn<QString>("storedFeed");
        const QByteArray x1 = "$J=G21G91X1.0000F1000";
        const QByteArray x5 = "$J=G21G91X5.0000F1000";
        QTest::newRow("(a) a pick, one click on the text")
            << QStringList { "pick step 5", "click step", "keypad 6", "pad X+" }
            << QList<QByteArray> { x5, x5 } << "5"
            << "1000"
            << "5"
            << "1000";
        QTest::newRow("(b) a step typed and taken") << QStringList { "double-click step", "type 5",
            "Return", "keypad 6", "keypad 6", "keypad 6" }
                                                    << QList<QByteArray> { x5, x5, x5 } << "5"
                                                    << "1000"
                                                    << "5"
                                                    << "1000";
        QTest::newRow("(c) a feed typed and taken")
            << QStringList { "double-click feed", "type 500", "Return", "keypad 6" }
            << QList<QByteArray> { "$J=G21G91X1.0000F500" } << "1"
            << "500"
            << "1"
            << "500";
        QTest::newRow("(d) Tab from the step into the feed")
            << QStringList { "double-click step", "Tab", "keypad 6" } << QList<QByteArray> { x1 }
            << "1"
            << "1000"
            << "1"
            << "1000";
        // The focus moved on with the Tab reason as by a control disabled;
        // main-row 4 (X left) then jogs too.
        QTest::newRow("(e) a Tab long past")
            << QStringList { "double-click step", "Tab", "pad X+", "moved on to step", "keypad 6",
                   "main-row 4" }
            << QList<QByteArray> { x1, x1, "$J=G21G91X-1.0000F1000" } << "1"
            << "1000"
            << "1"
            << "1000";
        QTest::newRow("(f) main-row digits typed")
            << QStringList { "double-click step", "type 4.5", "Return", "keypad 6", "main-row 4" }
            << QList<QByteArray> { "$J=G21G91X4.5000F1000", "$J=G21G91X-4.5000F1000" } << "4.5"
            << "1000"
            << "4.5"
            << "1000";
        // Saved while the operator types: the value, not the text.
        QTest::newRow("a step typed, not taken")
            << QStringList { "double-click step", "type 7" } << QList<QByteArray>() << "7"
            << "1000"
            << "1"
            << "1000";
    }

    // The operator's clicks and keys in the step and feed boxes, keyboard
    // control on: a key that jogs (keypad 6 here) jogs by the step shown
    // wherever the focus is, and never types into a box; the main row types
    // values, which Return takes, giving the keys back to the hot keys. The
    // jogs on the wire and the values shown and stored after.
    void jogKeysNeverTypeAValue()
    {
        QFETCH(QStringList, steps);
        QFETCH(QList<QByteArray>, jogs);
        QFETCH(QString, step);
        QFETCH(QString, feed);
        QFETCH(QString, storedStep);
        QFETCH(QString, storedFeed);
        const QHash<QString, QComboBox *> boxes {
            { "step", jogPanel()->findChild<QComboBox *>("cboJogStepXYZ") },
            { "feed", jogPanel()->findChild<QComboBox *>("cboJogFeedXY") },
        };
        const QString stepBefore = boxes["step"]->currentText();
        const QString feedBefore = boxes["feed"]->currentText();
        // A jog of the row is over before the next row types: a main-row 5
        // typed during one is the stop key.
        const auto restore = qScopeGuard([&] {
            boxes["step"]->setCurrentText(stepBefore);
            boxes["feed"]->setCurrentText(feedBefore);
            mainWindow()->setFocus();
            QVERIFY(m_board->reportState("Idle"));
            QTRY_VERIFY(!Managers::jogController()->isJogRunning());
        });
        boxes["step"]->setCurrentText(QStringLiteral("1"));
        boxes["feed"]->setCurrentText(QStringLiteral("1000"));
        // The boxes' values to the jog, which the suite's start made
        // continuous.
        jogPanel()->applySettings();
        support::ModalAnswers answers({ support::press(QMessageBox::No) });

        for (const QString &action : steps) {
            const QString object = action.section(QLatin1Char(' '), -1);
            QComboBox *box = boxes.value(action.section(QLatin1Char(' '), -2, -2));
            QLineEdit *edit = boxes.value(object) ? boxes.value(object)->lineEdit() : nullptr;
            const QPoint text(3, edit ? edit->height() / 2 : 0);
            if (action.startsWith(QLatin1String("pick ")))
                QVERIFY(pickWithMouse(box, object));
            else if (action.startsWith(QLatin1String("click ")))
                QTest::mouseClick(edit, Qt::LeftButton, {}, text);
            else if (action.startsWith(QLatin1String("double-click ")))
                QTest::mouseDClick(edit, Qt::LeftButton, {}, text);
            else if (action.startsWith(QLatin1String("type ")))
                support::typeText(object);
            else if (action == QLatin1String("Return"))
                support::holdKey(Qt::Key_Return);
            else if (action == QLatin1String("Tab"))
                support::holdKey(Qt::Key_Tab);
            else if (action == QLatin1String("keypad 6"))
                support::holdKey(mainWindow()->windowHandle(), Qt::Key_6, Qt::KeypadModifier);
            else if (action == QLatin1String("main-row 4"))
                support::holdKey(mainWindow()->windowHandle(), Qt::Key_4);
            else if (action == QLatin1String("pad X+"))
                QTest::mouseClick(jogPanel()->jogCmdWidget()->xPlusButton(), Qt::LeftButton);
            else if (action.startsWith(QLatin1String("moved on to ")))
                boxes.value(object)->setFocus(Qt::TabFocusReason);
            else
                QFAIL(qPrintable(action));
        }

        QCOMPARE(jogLines(m_board->linesUntilMarker()), jogs);
        QCOMPARE(m_board->takeRealtime(), QByteArray());
        QCOMPARE(answers.texts, QStringList());
        QCOMPARE(boxes["step"]->currentText(), step);
        QCOMPARE(boxes["feed"]->currentText(), feed);
        QCOMPARE(storedValue("jogStepXYZ"), storedStep);
        QCOMPARE(storedValue("jogFeedXY"), storedFeed);
    }

    void clickOnAFieldAfterAPopup_data()
    {
        QTest::addColumn<QString>("popup");
        QTest::addColumn<bool>("escape");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("keyboardControl");
        QTest::addColumn<bool>("activeLate");
        const QPair<const char *, const char *> fields[] = { { "step box", "cboJogStepXYZ" },
            { "Speed field", "txtValue" }, { "command line", "cboCommand" } };
        const QPair<const char *, const char *> lists[] = { { "step list", "cboJogStepXYZ" },
            { "Feed XY's list", "cboJogFeedXY" }, { "Mode list", "cb_mode" } };
        for (const auto &[listShown, list] : lists) {
            for (const auto &[fieldShown, field] : fields) {
                QTest::addRow("%s closed by Escape, %s", listShown, fieldShown)
                    << list << true << field << true << false;
            }
        }
        const QPair<const char *, const char *> popups[] = { { "File menu", "mnuFile" },
            { "Service menu", "mnuService" }, { "Machine menu", "menuMachine" },
            { "Help menu", "mnuHelp" }, { "program table's menu", "tblProgram" },
            { "console's menu", "txtConsole" }, { "Feed XY's list", "cboJogFeedXY" } };
        // Active late: the window was not the active one as the popup
        // opened, as after a dialog, and is activated once it closed.
        const QPair<bool, bool> ways[]
            = { { true, false }, { false, false }, { true, true }, { false, true } };
        for (const auto &[on, late] : ways) {
            for (const auto &[popupShown, popup] : popups) {
                for (const auto &[fieldShown, field] : fields) {
                    // The menu covers the field.
                    if (popup == QLatin1String("mnuService") && field == QLatin1String("txtValue"))
                        continue;
                    QTest::addRow("%s open, %s, keyboard control %s%s", popupShown, fieldShown,
                        on ? "on" : "off", late ? ", window active late" : "")
                        << popup << false << field << on << late;
                }
            }
        }
    }

    // A job loaded: a menu of the menu bar opened by a click on its title, a
    // context menu by a right click, or a list by its arrow, and left open
    // or closed with Escape; then one click after the text of a field, and
    // main-row 1, 0, 0 and a space typed, all through the window as the
    // window system sends them. The click gives the field the cursor,
    // whatever popup it closed and whether keyboard control is on or off,
    // and the keys type into it: no step chosen, the spindle off, the job
    // not started; nothing reaches the wire.
    void clickOnAFieldAfterAPopup()
    {
        QFETCH(QString, popup);
        QFETCH(bool, escape);
        QFETCH(QString, field);
        QFETCH(bool, keyboardControl);
        QFETCH(bool, activeLate);
        QVERIFY(loadJob());
        registry()->setEnabled(keyboardControl);
        support::ModalAnswers answers({ support::press(QMessageBox::No) });
        // Laid out as on the operator's screen: the window's clicks reach
        // every panel.
        const QSize size = mainWindow()->size();
        mainWindow()->resize(1024, 768);
        const JogBoxes boxes(QStringLiteral("5"), QStringLiteral("500"));
        QWidget *input = field == QLatin1String("txtValue")
            ? static_cast<QWidget *>(speedField())
            : mainView()->findChild<QWidget *>(field);
        auto *menu = mainWindow()->findChild<QMenu *>(popup);
        QWidget *opener = menu ? mainWindow()->menuBar() : mainView()->findChild<QWidget *>(popup);
        QVERIFY(input && opener);
        std::optional<ShownPanels> shownOpener;
        if (!menu)
            shownOpener.emplace(opener);
        const ShownPanels shownInput(input);
        QLineEdit *edit = textOf(input);
        const auto restore = qScopeGuard([this, edit, size] {
            while (QWidget *open = QApplication::activePopupWidget())
                open->close();
            support::holdKey(Qt::Key_Escape);
            if (qobject_cast<QComboBox *>(edit->parentWidget()))
                edit->clear();
            registry()->setEnabled(true);
            // A context menu deleted as it closed may leave no window with
            // the keyboard.
            mainWindow()->activateWindow();
            mainWindow()->setFocus();
            mainWindow()->resize(size);
            m_board->linesUntilMarker();
            m_board->takeRealtime();
        });
        QTRY_VERIFY(opener->isVisible() && input->isVisible() && input->isEnabled());
        QVERIFY(QTest::qWaitFor([edit] { return edit->width() > 6; }));
        // From 0, the typed digits stay within the spindle's range.
        QSpinBox *speed = speedField();
        const int speedBefore = speed->value();
        const auto restoreSpeed
            = qScopeGuard([speed, speedBefore] { speed->setValue(speedBefore); });
        speed->setValue(0);
        if (field == QLatin1String("cboCommand"))
            edit->clear();
        const QString before = edit->text();
        auto *stepBox = dynamic_cast<JogValueBox *>(boxes.step());
        QVERIFY(stepBox);
        const QString step = stepBox->value();

        if (activeLate)
            QApplication::setActiveWindow(nullptr);
        QWidget *open = support::openPopup(mainWindow(), popup);
        QVERIFY(open);
        const QPoint end(edit->width() - 3, edit->height() / 2);
        if (escape) {
            support::holdKey(Qt::Key_Escape);
            QVERIFY(!open->isVisible());
        } else {
            QVERIFY2(
                !open->geometry().contains(edit->mapToGlobal(end)), "the popup covers the field");
        }
        support::clickThroughWindow(edit, end);
        QVERIFY(!QApplication::activePopupWidget());
        if (activeLate) {
            // The window system gives the window the keyboard again.
            mainWindow()->activateWindow();
            QVERIFY(QTest::qWaitFor([] {
                return QGuiApplication::focusWindow() == mainWindow()->windowHandle()
                    && QApplication::activeWindow() == mainWindow();
            }));
        }
        QVERIFY(hasCursor(input));
        support::typeText(QStringLiteral("100 "));

        // The spin box refuses the blank.
        const QString typed = field == QLatin1String("txtValue") ? "100" : "100 ";
        QCOMPARE(edit->text(), before + typed);
        QVERIFY(hasCursor(input));
        QCOMPARE(stepBox->value(), step);
        QCOMPARE(answers.texts, QStringList());
        QVERIFY(!executor()->isExecuting());
        QCOMPARE(m_board->linesUntilMarker(), QList<QByteArray>());
        QCOMPARE(m_board->takeRealtime(), QByteArray());
    }

    void valueTypedIntoAField_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("shown");
        // Empty: what "settings.ini" held before.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QByteArray>("jog");
        // Taken, the value leaves the field: main-row 6 then jogs X right.
        QTest::newRow("Speed, 250 Return, main-row 6")
            << "Speed"
            << "100" << true << "250"
            << "Return"
            << "250"
            << "250" << QByteArray("$J=G21G91X5.0000F500");
        QTest::newRow("Speed, 7 typed, keypad Enter, main-row 6")
            << "Speed"
            << "250" << false << "7"
            << "keypad Enter"
            << "2507"
            << "2507" << QByteArray("$J=G21G91X5.0000F500");
        QTest::newRow("Step XYZ 2.5, 7 typed, keypad Enter, main-row 6")
            << "Step XYZ"
            << "2.5" << false << "7"
            << "keypad Enter"
            << "2.57"
            << "2.57" << QByteArray("$J=G21G91X2.5700F500");
        // The cursor stays: the pad's X+ takes the field's value.
        QTest::newRow("Step XYZ 1, 5 typed, Escape, pad X+")
            << "Step XYZ"
            << "1" << false << "5"
            << "Escape"
            << "1"
            << "1" << QByteArray("$J=G21G91X1.0000F500");
        // Nothing taken: "settings.ini" keeps what it held.
        QTest::newRow("Speed 250, 7 typed, Escape, pad X+")
            << "Speed"
            << "250" << false << "7"
            << "Escape"
            << "250" << QString() << QByteArray("$J=G21G91X5.0000F500");
    }

    // Keyboard control on, a job loaded: a value typed into the step box or
    // the spindle's Speed field the operator clicked into, then Return or
    // keypad Enter, which take it and give the keys back to the hot keys, or
    // Escape, which drops it and shows the value in force again. None asks
    // to run the job or sends any of it; the field shows and "settings.ini"
    // keeps the value taken; the next jog key or the pad's X+ jogs by the
    // step shown, and that jog is all the wire gets.
    void valueTypedIntoAField()
    {
        QFETCH(QString, field);
        QFETCH(QString, start);
        QFETCH(bool, replace);
        QFETCH(QString, typed);
        QFETCH(QString, ending);
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        QFETCH(QByteArray, jog);
        QVERIFY(loadJob());
        support::ModalAnswers answers({ support::press(QMessageBox::No) });
        const bool isSpeed = field == QLatin1String("Speed");
        const JogBoxes boxes(isSpeed ? QStringLiteral("5") : start, QStringLiteral("500"));
        QSpinBox *speed = speedField();
        QVERIFY(speed);
        const ShownPanels panels(speed);
        QTRY_VERIFY(speed->isVisible() && speed->isEnabled());
        // A speed taken is the tool's, and stored: the next case finds the
        // one before.
        auto *speedBox = qobject_cast<SliderBox *>(speed->parentWidget());
        QVERIFY(speedBox);
        const int speedBefore = speed->value();
        const QString speedStored = storedValue("spindleSpeed");
        const auto restoreSpeed = qScopeGuard([speedBox, speedBefore, speedStored] {
            speedBox->setValue(speedBefore);
            QTRY_COMPARE(storedValue("spindleSpeed"), speedStored);
        });
        if (isSpeed)
            speed->setValue(start.toInt());
        const QString storedBefore = isSpeed ? speedStored : storedValue("jogStepXYZ");
        QWidget *input = isSpeed ? static_cast<QWidget *>(speed) : boxes.step();
        QLineEdit *edit = textOf(input);

        if (replace) {
            QTest::mouseDClick(edit, Qt::LeftButton, {}, QPoint(3, edit->height() / 2));
        } else {
            QVERIFY(clickInto(input));
            support::holdKey(Qt::Key_End);
        }
        support::typeText(typed);
        if (ending == QLatin1String("keypad Enter"))
            support::holdKey(Qt::Key_Enter, Qt::KeypadModifier);
        else
            support::holdKey(ending == QLatin1String("Escape") ? Qt::Key_Escape : Qt::Key_Return);
        QCOMPARE(edit->text(), shown);
        QCOMPARE(hasCursor(input), ending == QLatin1String("Escape"));
        if (ending == QLatin1String("Escape"))
            clickPadButton(&JogCmdWidget::xPlusButton);
        else
            support::holdKey(mainWindow()->windowHandle(), Qt::Key_6);

        QCOMPARE(edit->text(), shown);
        QCOMPARE(m_board->linesUntilMarker({ jog }), QList<QByteArray> { jog });
        QCOMPARE(m_board->takeRealtime(), QByteArray());
        QCOMPARE(answers.texts, QStringList());
        QVERIFY(!executor()->isExecuting());
        const QString key = isSpeed ? QStringLiteral("spindleSpeed") : QStringLiteral("jogStepXYZ");
        // The field's value reaches the settings once its burst of changes
        // is over.
        QTRY_COMPARE(storedValue(key), stored.isEmpty() ? storedBefore : stored);
    }

    void keypadKeyInAField_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("feed");
        QTest::addColumn<QByteArray>("jog");
        QTest::addColumn<QByteArray>("realtime");
        QTest::addColumn<QByteArray>("line");
        struct Press
        {
            const char *name;
            Qt::Key key;
            const char *step;
            const char *feed;
            QByteArray jog;
            QByteArray realtime;
            QByteArray line;
        };
        // From step 5 and feed 500; the stop key while the board jogs.
        const QByteArray none;
        const Press presses[] = {
            { "1, step next", Qt::Key_1, "10", "500", none, none, none },
            { "7, step previous", Qt::Key_7, "1", "500", none, none, none },
            { "5, stop jogging", Qt::Key_5, "5", "500", none, "\x85", none },
            { "+, feed XY next", Qt::Key_Plus, "5", "1000", none, none, none },
            { "-, feed XY previous", Qt::Key_Minus, "5", "100", none, none, none },
            { "0, spindle on/off", Qt::Key_0, "5", "500", none, none, "M3" },
            { "*, spindle speed up", Qt::Key_Asterisk, "5", "500", none, "\x9a", none },
            { "/, spindle slow down", Qt::Key_Slash, "5", "500", none, "\x9b", none },
            { "2, Y back", Qt::Key_2, "5", "500", "$J=G21G91Y-5.0000F500", none, none },
            { "3, Z down", Qt::Key_3, "5", "500", "$J=G21G91Z-5.0000F500", none, none },
            { "4, X left", Qt::Key_4, "5", "500", "$J=G21G91X-5.0000F500", none, none },
            { "6, X right", Qt::Key_6, "5", "500", "$J=G21G91X5.0000F500", none, none },
            { "8, Y ahead", Qt::Key_8, "5", "500", "$J=G21G91Y5.0000F500", none, none },
            { "9, Z up", Qt::Key_9, "5", "500", "$J=G21G91Z5.0000F500", none, none },
        };
        const QPair<const char *, const char *> fields[] = { { "Step XYZ", "cboJogStepXYZ" },
            { "Feed XY", "cboJogFeedXY" }, { "Speed", "txtValue" } };
        for (const auto &[shown, field] : fields) {
            for (const Press &press : presses) {
                QTest::addRow("%s in %s", press.name, shown)
                    << field << int(press.key) << press.step << press.feed << press.jog
                    << press.realtime << press.line;
            }
        }
    }

    // Keyboard control on, one click on the text of the step box, the feed
    // box or the spindle speed field, then a hot key of the keypad: the
    // key's action reaches the wire (a jog, a step or feed the pad's X+ then
    // jogs by, an override byte, the spindle, the jog cancel), and the key
    // types nothing: the field shows what it did or what the key chose, and
    // "settings.ini" holds what the boxes and the field show.
    void keypadKeyInAField()
    {
        QFETCH(QString, field);
        QFETCH(int, key);
        QFETCH(QString, step);
        QFETCH(QString, feed);
        QFETCH(QByteArray, jog);
        QFETCH(QByteArray, realtime);
        QFETCH(QByteArray, line);
        const JogBoxes boxes(QStringLiteral("5"), QStringLiteral("500"));
        QSpinBox *speed = speedField();
        QVERIFY(speed);
        const ShownPanels shown(speed);
        // Disabled while the last case's jog line waits for its answer.
        QTRY_VERIFY(speed->isVisible() && speed->isEnabled());
        const QString speedShown = speed->text();
        const QString speedStored = storedValue("spindleSpeed");
        // The board reports the overrides, which the station steps towards
        // its own values: from 100 the spindle's keys send one byte each.
        Overriding *overriding = Managers::controlFunctions()->overriding();
        const auto resetOverrides = [overriding] {
            overriding->feed()->setValue(100);
            overriding->spindle()->setValue(100);
        };
        resetOverrides();
        m_board->fields = "|H:1,7|Ov:100,100,100";
        const auto restore = qScopeGuard([this, resetOverrides] {
            resetOverrides();
            m_board->fields = "|H:1,7";
            QVERIFY(m_board->reportState("Idle"));
        });
        QVERIFY(m_board->waitReports(1));
        if (key == Qt::Key_5)
            QVERIFY(m_board->reportState("Jog"));

        QWidget *input = field == QLatin1String("txtValue")
            ? static_cast<QWidget *>(speed)
            : jogPanel()->findChild<QComboBox *>(field);
        QVERIFY(clickInto(input));
        pressOnKeypad(Qt::Key(key));
        QCOMPARE(m_board->awaitRealtime(realtime.size()), realtime);
        QVERIFY(m_board->reportState("Idle"));
        QCOMPARE(boxes.step()->currentText(), step);
        QCOMPARE(boxes.feed()->currentText(), feed);
        QCOMPARE(speed->text(), speedShown);

        clickPadButton(&JogCmdWidget::xPlusButton);
        const QList<QByteArray> lines = m_board->linesUntilMarker();
        QList<QByteArray> jogs;
        if (!jog.isEmpty())
            jogs << jog;
        jogs << "$J=G21G91X" + QByteArray::number(step.toDouble(), 'f', 4) + "F" + feed.toLatin1();
        QCOMPARE(jogLines(lines), jogs);
        QCOMPARE(int(std::count_if(lines.cbegin(), lines.cend(),
                     [&line](const QByteArray &sent) { return sent.startsWith(line); })),
            line.isEmpty() ? lines.size() : 1);
        QCOMPARE(m_board->takeRealtime(), QByteArray());
        QCOMPARE(storedValue("jogStepXYZ"), step);
        QCOMPARE(storedValue("jogFeedXY"), feed);
        QCOMPARE(storedValue("spindleSpeed"), speedStored);
    }

    void stopKeyDuringAJog_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        const int keypad = Qt::KeypadModifier;
        QTest::newRow("jog box, keypad 5") << "cboJogStepXYZ" << int(Qt::Key_5) << keypad;
        QTest::newRow("jog box, main-row 5") << "cboJogStepXYZ" << int(Qt::Key_5) << 0;
        QTest::newRow("console, keypad 5") << "cboCommand" << int(Qt::Key_5) << keypad;
        QTest::newRow("console, main-row 5") << "cboCommand" << int(Qt::Key_5) << 0;
        // With Num Lock off keypad 5 sends Clear.
        QTest::newRow("no field, keypad 5, Num Lock off") << "" << int(Qt::Key_Clear) << keypad;
        QTest::newRow("jog box, keypad 5, Num Lock off")
            << "cboJogStepXYZ" << int(Qt::Key_Clear) << keypad;
        QTest::newRow("console, keypad 5, Num Lock off")
            << "cboCommand" << int(Qt::Key_Clear) << keypad;
    }

    // A jog of 100 mm under way (the board reports Jog), the operator clicks
    // into a jog box or the console's command line, or nowhere, and presses
    // the stop key: the jog is cancelled, and nothing is typed.
    void stopKeyDuringAJog()
    {
        QFETCH(QString, input);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        const JogBoxes boxes(QStringLiteral("100"), QStringLiteral("500"));
        auto *widget = mainView()->findChild<QComboBox *>(input);
        QVERIFY(widget || input.isEmpty());
        std::optional<ShownPanels> shown;
        if (widget)
            shown.emplace(widget);
        const auto idle = qScopeGuard([this] { QVERIFY(m_board->reportState("Idle")); });
        clickPadButton(&JogCmdWidget::xPlusButton);
        QCOMPARE(
            jogLines(m_board->linesUntilMarker()), QList<QByteArray> { "$J=G21G91X100.0000F500" });
        QVERIFY(m_board->reportState("Jog"));
        const QString text = widget ? widget->currentText() : QString();

        if (widget)
            QVERIFY(clickInto(widget));
        support::holdKey(
            mainWindow()->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(m_board->awaitRealtime(1), QByteArray("\x85"));
        if (widget)
            QCOMPARE(widget->currentText(), text);
        QCOMPARE(m_board->linesUntilMarker(), QList<QByteArray>());
    }

    void stopKeyDuringAMove_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("console, keypad 5") << "cboCommand" << int(Qt::KeypadModifier);
        QTest::newRow("console, main-row 5") << "cboCommand" << 0;
        QTest::newRow("jog box, keypad 5") << "cboJogStepXYZ" << int(Qt::KeypadModifier);
    }

    // The operator's move from the console runs (the board reports Run):
    // the stop key in the console's command line or a jog box stops it with
    // the feed hold, and types nothing.
    void stopKeyDuringAMove()
    {
        QFETCH(QString, input);
        QFETCH(int, modifiers);
        auto *widget = mainView()->findChild<QComboBox *>(input);
        QVERIFY(widget);
        const ShownPanels shown(widget);
        const auto idle = qScopeGuard([this] {
            QVERIFY(m_board->reportState("Idle"));
            QTRY_VERIFY_WITH_TIMEOUT(
                !controller::isStopUnderWay(Managers::controller()), support::waitBoundMs);
            m_board->takeRealtime();
        });
        Managers::controller()->send(QStringLiteral("G0 X300"));
        QVERIFY(m_board->reportState("Run"));
        m_board->takeRealtime();
        QVERIFY(clickInto(widget));
        const QString text = widget->currentText();
        support::holdKey(mainWindow()->windowHandle(), Qt::Key_5, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(m_board->awaitRealtime(1), QByteArray("!"));
        QCOMPARE(widget->currentText(), text);
    }

    // A jog's line is answered before any report shows the jog, and GRBL
    // refuses a speed line during a jog: the spindle speed set meanwhile goes
    // only once the reports show the machine at rest again.
    void noSpeedLineWhileAJogMayRun()
    {
        const JogBoxes boxes(QStringLiteral("100"), QStringLiteral("500"));
        auto *tool = mainWindow()->findChild<ToolControl *>();
        QVERIFY(tool);
        tool->setSyncTickInterval(20);
        const auto back = qScopeGuard([this, tool] {
            tool->setSyncTickInterval(ToolControl::defaultSyncTickIntervalMs);
            m_board->reportsHeld = false;
            QVERIFY(m_board->reportState("Idle"));
        });
        const auto speedLines = [this] {
            QList<QByteArray> lines;
            for (const support::FakeController::Line &line : m_board->peer.lines()) {
                if (line.text.startsWith('S'))
                    lines << line.text;
            }
            return lines;
        };
        // This board reports no spindle speed: the speed is never in sync,
        // and its line would go at every tick.
        QVERIFY(!tool->isSpeedSynced());
        m_board->reportsHeld = true;
        clickPadButton(&JogCmdWidget::xPlusButton);
        QVERIFY(m_board->waitForLine("$J=G21G91X100.0000F500"));
        m_board->peer.clearReceived();
        QSignalSpy ticks(tool, &IToolControl::speedSyncTick);
        QTRY_VERIFY(ticks.count() >= 5);
        m_board->state = "Jog";
        m_board->reportsHeld = false;
        QVERIFY(m_board->waitReports(3));
        ticks.clear();
        QTRY_VERIFY(ticks.count() >= 5);
        QCOMPARE(speedLines(), QList<QByteArray>());
        QVERIFY(m_board->reportState("Idle"));
        QTRY_VERIFY_WITH_TIMEOUT(!speedLines().isEmpty(), support::waitBoundMs);
    }

    void keypadTypesInConsoleAndDialogs_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("shown");
        QTest::newRow("console") << "console"
                                 << "G0 X165";
        QTest::newRow("program line") << "program"
                                      << "G0 X165";
        QTest::newRow("move-to dialog's X") << "dialog"
                                            << "165 mm";
    }

    // Keyboard control on, no jog under way: the console's command line, a
    // program line's editor and a dialog's number field type the keypad's
    // digits as the main row's, and nothing reaches the wire.
    void keypadTypesInConsoleAndDialogs()
    {
        QFETCH(QString, where);
        QFETCH(QString, shown);
        QWidget *widget = mainView()->findChild<QWidget *>("cboCommand");
        std::optional<ShownPanels> panels;
        QPointer<QWidget> dialog;
        const auto closeDialog = qScopeGuard([&dialog] {
            if (dialog)
                dialog->close();
        });
        if (where == QLatin1String("console")) {
            panels.emplace(widget);
        } else if (where == QLatin1String("program")) {
            QVERIFY(loadJob());
            QTableView *table = programTable();
            const QModelIndex line = table->model()->index(0, 1);
            QTest::mouseClick(
                table->viewport(), Qt::LeftButton, {}, table->visualRect(line).center());
            QTest::mouseDClick(
                table->viewport(), Qt::LeftButton, {}, table->visualRect(line).center());
            QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
            widget = QApplication::focusWidget();
        } else {
            mainView()->findChild<QAbstractButton *>("cmdMoveTo")->click();
            QTRY_VERIFY(QApplication::activeWindow() != mainWindow());
            dialog = QApplication::activeWindow();
            dialog->findChild<QAbstractButton *>("checkBoxEnabledX")->click();
            widget = dialog->findChild<QWidget *>("doubleSpinBoxValueX");
        }
        QVERIFY(widget && widget->isVisible() && widget->isEnabled());
        if (where != QLatin1String("program"))
            QVERIFY(clickInto(widget));
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget)) {
            spin->selectAll();
        } else {
            textOf(widget)->selectAll();
            support::typeText(QStringLiteral("G0 X"));
        }
        QWindow *window = QGuiApplication::focusWindow();
        support::holdKey(window, Qt::Key_1, Qt::KeypadModifier);
        support::holdKey(window, Qt::Key_6, Qt::KeypadModifier);
        support::holdKey(window, Qt::Key_5);
        QCOMPARE(textOf(widget)->text(), shown);
        QCOMPARE(m_board->linesUntilMarker(), QList<QByteArray>());
        QCOMPARE(m_board->takeRealtime(), QByteArray());
        if (where == QLatin1String("program"))
            support::holdKey(Qt::Key_Escape);
        else
            textOf(widget)->clear();
    }

    void jogRunsWhatTheBoxShows_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QList<QByteArray>>("jogs");
        QTest::newRow("step 2.5, 7 typed")
            << "cboJogStepXYZ"
            << "2.5"
            << "7" << QString()
            << QList<QByteArray> { "$J=G21G91X-2.5700F100", "$J=G21G91X-2.5700F100" };
        QTest::newRow("feed 100, 0 typed")
            << "cboJogFeedXY"
            << "100"
            << "0" << QString()
            << QList<QByteArray> { "$J=G21G91X-2.5000F1000", "$J=G21G91X-2.5000F1000" };
        // The key jogs nothing; the pad's X- then jogs by the step shown again.
        QTest::newRow("step 2.5, a second point typed")
            << "cboJogStepXYZ"
            << "2.5"
            << "." << QStringLiteral("\"2.5.\" was refused")
            << QList<QByteArray> { "$J=G21G91X-2.5000F100" };
    }

    // One click after the text of a jog box, a main-row key typed, no Return,
    // then keypad 4 (X left) and the pad's X-: each jog runs what the box
    // shows at that moment. The key takes the typed text first, or, refused,
    // jogs nothing and says why in the box's tool tip.
    void jogRunsWhatTheBoxShows()
    {
        QFETCH(QString, box);
        QFETCH(QString, value);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        QFETCH(QList<QByteArray>, jogs);
        const JogBoxes boxes(QStringLiteral("2.5"), QStringLiteral("100"));
        auto *field = jogPanel()->findChild<QComboBox *>(box);
        QCOMPARE(field->currentText(), value);
        QLineEdit *edit = field->lineEdit();
        QTest::mouseClick(edit, Qt::LeftButton);
        support::holdKey(Qt::Key_End);
        support::typeText(typed);
        const QString shown = refusal.isEmpty() ? value + typed : value;

        pressOnKeypad(Qt::Key_4);
        QCOMPARE(field->currentText(), shown);
        QVERIFY2(field->toolTip().startsWith(refusal), qPrintable(field->toolTip()));
        clickPadButton(&JogCmdWidget::xMinusButton);
        QCOMPARE(field->currentText(), shown);
        QCOMPARE(jogLines(m_board->linesUntilMarker()), jogs);
        QCOMPARE(m_board->takeRealtime(), QByteArray());
    }
};

int main(int argc, char *argv[]) { return runInApplication<tst_HotKeyControl>(argc, argv); }

#include "tst_hotkeycontrol.moc"
