#include "app/application.h"
#include "app/managers.h"
#include "controller/cncerror.h"
#include "controller/cncinfo.h"
#include "controller/cncparserstate.h"
#include "controller/command/command.h"
#include "controller/config/config.h"
#include "controller/connection/connection.h"
#include "controller/controller.h"
#include "controller/coordinatesystem.h"
#include "controller/isendqueue.h"
#include "controller/status/cncstatus.h"
#include "gcode/programdata.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/coordinates.h"
#include "gcode/programs/programsorchestrator.h"
#include "gcode/programs/programwithdata.h"
#include "gui/dynamicorientation.h"
#include "input/hotkey/action.h"
#include "input/hotkey/actions.h"
#include "machine/imainexecutor.h"
#include "machine/machine.h"
#include "machine/machinedescriptor.h"
#include "scripting/scriptvars.h"
#include "services/advancedmode.h"
#include "services/control/toolcontrol.h"
#include "services/executivenode/executivenode.h"
#include "services/executivenode/executivenodemanager.h"
#include "services/icontrolfunctions.h"
#include "services/nodetestboard.h"
#include "settings/cncconfig.h"
#include "settings/database/cncbasesettings.h"
#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"
#include "settings/mainsettings.h"
#include "support/databasecommits.h"
#include "support/eventloop.h"
#include "support/waitbound.h"
#include "tasks/mainexecutor.h"
#include "tasks/programtask.h"
#include "tasks/programtasklist.h"
#include "tasks/tasklistholder.h"
#include "ui/cncproperties/frmcncproperties.h"
#include "ui/mainview/mainview.h"
#include "ui/mainwindow/frmmain.h"
#include "ui/panels/console.h"
#include "util/executable.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

frmMain *window() { return Application::instance()->mainWindow(); }
MainSettings *settings() { return Managers::mainSettings(); }
Console *console() { return window()->mainView()->findChild<Console *>(); }

QList<QMessageBox *> openBoxes()
{
    QList<QMessageBox *> boxes;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (box && box->isVisible())
            boxes << box;
    }
    return boxes;
}

QStringList openBoxTexts()
{
    QStringList texts;
    for (const QMessageBox *box : openBoxes())
        texts << box->text();
    return texts;
}

QMessageBox *onlyBox()
{
    const QList<QMessageBox *> boxes = openBoxes();
    return boxes.size() == 1 ? boxes.constFirst() : nullptr;
}

QStringList buttonTexts(const QMessageBox *box)
{
    QStringList texts;
    for (const QAbstractButton *button : box->buttons())
        texts << button->text().remove(QLatin1Char('&'));
    texts.sort();
    return texts;
}

QAbstractButton *button(const QMessageBox *box, const QString &text)
{
    for (QAbstractButton *found : box->buttons()) {
        if (found->text().remove(QLatin1Char('&')) == text)
            return found;
    }
    return nullptr;
}

int count(const QList<QByteArray> &lines, const QByteArray &text)
{
    return int(std::count(lines.cbegin(), lines.cend(), text));
}

QString lastLogLine() { return console()->log()->document()->lastBlock().text(); }

// The last line of the log after the line mark that starts with prefix: the
// station's own reads may be logged after it.
QString logLineAfter(const QString &mark, const QString &prefix)
{
    for (QTextBlock block = console()->log()->document()->lastBlock();
         block.isValid() && block.text() != mark; block = block.previous()) {
        if (block.text().startsWith(prefix))
            return block.text();
    }
    return QString();
}

QAbstractButton *windowButton(const char *name)
{
    return window()->findChild<QAbstractButton *>(QLatin1String(name));
}

// The lines after the first that starts with prefix, less the station's
// parser-state reads.
QList<QByteArray> linesAfter(const QList<QByteArray> &lines, const QByteArray &prefix)
{
    QList<QByteArray> after;
    bool found = false;
    for (const QByteArray &line : lines) {
        if (found && line != "$G")
            after << line;
        found = found || line.startsWith(prefix);
    }
    return after;
}

// The log without the lines of the idle link's failing attempts to connect.
QString logWithoutConnectionErrors()
{
    QStringList lines = console()->log()->toPlainText().split(QLatin1Char('\n'));
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                    [](const QString &line) {
                        return line.startsWith(QStringLiteral("Connection error "));
                    }),
        lines.end());
    return lines.join(QLatin1Char('\n'));
}

// A program file of one move in the folder: its path, empty when it cannot
// be written.
QString oneMoveFile(const QTemporaryDir &folder, const QString &name)
{
    QFile out(folder.filePath(name));
    if (!out.open(QIODevice::WriteOnly) || out.write("G1 X1 F100\n") < 0)
        return QString();
    return out.fileName();
}

void typeCommand(const QString &text)
{
    auto *box = console()->findChild<QComboBox *>(QStringLiteral("cboCommand"));
    box->setFocus();
    box->setEditText(text);
    QTest::keyClick(box, Qt::Key_Return);
}

} // namespace

// The main window's answers to the controller, its program-run hooks and the
// console, in the running application against the fake controller.
class tst_MainWindowEvents : public QObject
{
    Q_OBJECT

    std::unique_ptr<NodeTestBoard> m_board;

    support::FakeController &peer() { return m_board->peer; }

    void connectBoard(const QList<QByteArray> &extraInfo = {}, const QByteArray &model = "4",
        const QByteArray &homing = "$22=1")
    {
        m_board = std::make_unique<NodeTestBoard>(model);
        // Axes that brake within milliseconds: no case here judges braking,
        // and the stop before each case's link goes waits out the braking
        // time (a second on GRBL's defaults).
        m_board->setSettings({ homing, "$30=24000", "$31=0", "$32=0", "$110=500.000",
            "$111=500.000", "$112=500.000", "$120=1000.000", "$121=1000.000", "$122=1000.000",
            "$130=300.000", "$131=300.000", "$132=100.000" });
        if (!extraInfo.isEmpty()) {
            QList<QByteArray> info = m_board->script.answers.value("$I");
            for (const QByteArray &line : extraInfo)
                info.insert(info.size() - 1, line);
            m_board->script.answers.insert("$I", info);
        }
        QVERIFY(m_board->connect(true));
        QVERIFY(m_board->settleSessionStart());
    }

    ProgramWithData *loadProgram(const QStringList &lines)
    {
        ActiveProgramHolder *holder = window()->activeProgramHolder();
        holder->setActiveProgram(nullptr);
        ProgramWithData *program = holder->activeProgram();
        auto *data = qobject_cast<ProgramData *>(program->data());
        data->unload();
        data->loadText(lines.join(QLatin1Char('\n')));
        return program;
    }

    // Runs the loaded program to its end; true when it ended.
    bool runProgram()
    {
        QSignalSpy done(window()->mainExecutor()->events(), &MainExecutorEvents::executionDone);
        window()->mainExecutor()->start();
        return done.wait(support::waitBoundMs);
    }

    bool reportState(const QByteArray &state)
    {
        m_board->state = state;
        const auto wanted = controller::DeviceStatus::fromReportText(QString::fromLatin1(state));
        return QTest::qWaitFor(
            [&] { return Managers::cncStatus()->status() == wanted; }, support::waitBoundMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QTRY_VERIFY(window());
        QTRY_VERIFY(window()->mainView());
        qApp->setQuitOnLastWindowClosed(false);
    }

    void cleanup()
    {
        // A case's own answers read its locals, gone by now.
        if (m_board)
            m_board->script.attach(peer());
        for (QMessageBox *box : openBoxes())
            box->done(0);
        QTRY_VERIFY(openBoxes().isEmpty());
        if (m_board) {
            NodeTestBoard::disconnectAll();
            // A machine still counted busy is stopped before its link goes.
            QTRY_VERIFY_WITH_TIMEOUT(!Managers::controller()->session(), support::waitBoundMs);
            QTRY_VERIFY(!Managers::controller()->connection->isOpen());
            m_board.reset();
        }
        // The window learns of the link's end on a later turn and opens its
        // box on the turn after: that box is this case's, closed and deleted
        // here, or the next case's loss would find it and show none of its own.
        support::runTurns(2);
        for (QMessageBox *box : openBoxes())
            box->done(0);
        QTRY_VERIFY(openBoxes().isEmpty());
        support::runDeferredDeletes();
    }

    void alarmBoxes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("homing");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("9") << 9 << true << QStringList { "Home", "OK" };
        QTest::newRow("11") << 11 << true << QStringList { "Home" };
        QTest::newRow("14") << 14 << true << QStringList { "Reset" };
        QTest::newRow("12") << 12 << true << QStringList { "OK" };
        QTest::newRow("9, homing off") << 9 << false << QStringList { "OK" };
        QTest::newRow("11, homing off") << 11 << false << QStringList { "OK" };
    }

    void alarmBoxes()
    {
        QFETCH(int, code);
        QFETCH(bool, homing);
        QFETCH(QStringList, buttons);
        connectBoard({}, "4", homing ? "$22=1" : "$22=0");
        peer().sendLine("ALARM:" + QByteArray::number(code));
        QTRY_VERIFY(onlyBox());
        QMessageBox *box = onlyBox();
        QVERIFY(box->windowTitle().startsWith(QStringLiteral("Alarm %1: ").arg(code)));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->parentWidget(), window());
        QCOMPARE(buttonTexts(box), buttons);
    }

    void failedProbeStopsAndUnlockPutsBackTheModes_data()
    {
        QTest::addColumn<bool>("macro");
        QTest::addColumn<int>("alarm");
        QTest::addColumn<QString>("what");
        const QString noContact = "Probe fail: no contact within the travel of \"%1\".";
        QTest::newRow("macro, no contact") << true << 5 << noContact;
        QTest::newRow("macro, touching already")
            << true << 4 << "Probe fail: the probe was already in contact when \"%1\" started.";
        QTest::newRow("Z probe, no contact") << false << 5 << noContact;
    }

    // A probe that fails ends in an alarm: nothing is sent after the probe
    // line, the box says what failed, and once the operator unlocks, the
    // distance mode and units of before are back.
    void failedProbeStopsAndUnlockPutsBackTheModes()
    {
        QFETCH(bool, macro);
        QFETCH(int, alarm);
        QFETCH(QString, what);
        settings()->useProbeMacro.setValue(macro);
        settings()->probeMacro.setValue(
            QStringLiteral("{\n$.send(\"G91\")\n$.send(\"G21G17\")\n$.send(\"G38.2 Z-50 F100\")\n"
                           "$.send(\"G0Z1\")\n$.send(\"G90\")\n}"));
        const auto restoreSettings = qScopeGuard([] {
            settings()->useProbeMacro.setValue(false);
            settings()->probeMacro.setValue(QString());
        });
        connectBoard();
        // A controller that keeps its modes as lines set them, refuses
        // lines in alarm and whose probe fails.
        QByteArray units = "G20";
        QByteArray distance = "G90";
        bool alarmed = false;
        QByteArray probeLine;
        peer().setResponder([&](const support::FakeController::Line &line) {
            const QByteArray &text = line.text;
            // It holds the spindle speed the station asks for, so that the
            // speed sync sends nothing into the alarm before a report shows it.
            if (text == "$G") {
                peer().reply(
                    line, "[GC:G0 G54 G17 " + units + ' ' + distance + " G94 M5 M9 T0 F0 S100]");
            } else if (text == "$X") {
                alarmed = false;
                m_board->state = "Idle";
            } else if (alarmed && !text.startsWith('$')) {
                peer().reply(line, "error:9");
                return;
            } else if (m_board->script.answer(peer(), line)) {
                return;
            }
            for (const QByteArray &word : { "G20", "G21" })
                units = text.contains(word) ? QByteArray(word) : units;
            for (const QByteArray &word : { "G90", "G91" })
                distance = text.contains(word) ? QByteArray(word) : distance;
            if (text.startsWith("G38.2")) {
                probeLine = text;
                alarmed = true;
                m_board->state = "Alarm";
                peer().sendLine("ALARM:" + QByteArray::number(alarm));
                peer().reply(line, "[PRB:0.000,0.000,-50.000:0]");
            }
            peer().reply(line, "ok");
        });
        controller::CncParserState *parser = Managers::controller()->parserState.object();
        QTRY_VERIFY(parser->isModalKnown() && !parser->isMetric());
        peer().clearReceived();

        QAbstractButton *probe = windowButton("cmdTouch");
        QTRY_VERIFY(probe->isEnabled());
        QTest::mouseClick(probe, Qt::LeftButton);
        QTRY_VERIFY(onlyBox());
        QMessageBox *box = onlyBox();
        QCOMPARE(
            box->windowTitle(), QStringLiteral("Alarm %1: ").arg(alarm) + CncAlarm::title(alarm));
        QCOMPARE(box->text(),
            what.arg(QString::fromLatin1(probeLine))
                + "\nCheck the probe and its connection, then unlock the machine.");
        QCOMPARE(buttonTexts(box), (QStringList { "Home", "OK" }));
        QCOMPARE(linesAfter(m_board->linesUntilMarker(), "G38.2"), QList<QByteArray>());
        QCOMPARE(distance, QByteArray("G91"));
        QCOMPARE(units, QByteArray("G21"));

        QTest::mouseClick(button(box, QStringLiteral("OK")), Qt::LeftButton);
        QTRY_VERIFY(openBoxes().isEmpty());
        QAbstractButton *unlock = windowButton("cmdUnlock");
        QTRY_VERIFY(unlock->isEnabled());
        QTest::mouseClick(unlock, Qt::LeftButton);
        QTRY_COMPARE(units + ' ' + distance, QByteArray("G20 G90"));
        QCOMPARE(linesAfter(m_board->linesUntilMarker(), "$X"), (QList<QByteArray> { "G90G20" }));
        QTRY_VERIFY(!parser->isMetric() && parser->isAbsolute());
        QCOMPARE(openBoxTexts().join(QLatin1Char('\n')), QString());
    }

    void alarmHomeOnlyOnItsClick_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("homes");
        QTest::newRow("9, Home") << 9 << "Home" << true;
        QTest::newRow("9, OK") << 9 << "OK" << false;
        QTest::newRow("11, Home") << 11 << "Home" << true;
        QTest::newRow("11, Esc") << 11 << "Esc" << false;
        QTest::newRow("11, closed") << 11 << "close" << false;
    }

    void alarmHomeOnlyOnItsClick()
    {
        QFETCH(int, code);
        QFETCH(QString, how);
        QFETCH(bool, homes);
        settings()->useHomePositionLimits.setValue(true);
        connectBoard();
        QVERIFY(reportState("Alarm"));
        peer().sendLine("ALARM:" + QByteArray::number(code));
        QTRY_VERIFY(onlyBox());
        QMessageBox *box = onlyBox();
        QVERIFY(QTest::qWaitForWindowExposed(box));
        if (how == QLatin1String("Esc"))
            QTest::keyClick(box, Qt::Key_Escape);
        else if (how == QLatin1String("close"))
            box->close();
        else
            button(box, how)->click();
        QTRY_VERIFY(openBoxes().isEmpty());
        QCOMPARE(count(m_board->linesUntilMarker(), "$H"), homes ? 1 : 0);
    }

    void alarmResetResets()
    {
        connectBoard();
        peer().sendLine("ALARM:14");
        QTRY_VERIFY(onlyBox());
        button(onlyBox(), QStringLiteral("Reset"))->click();
        QTRY_VERIFY(peer().realtimeBytes().contains('\x18'));
        // What the reset starts is out before the link goes.
        QVERIFY(m_board->settleSessionStart());
    }

    void alarmSitsOnTheOpenPropertiesDialog()
    {
        connectBoard();
        auto *properties = new frmCncProperties(window());
        properties->show();
        QCOMPARE(frmCncProperties::instance(), properties);
        peer().sendLine("ALARM:1");
        QTRY_VERIFY(!openBoxes().isEmpty());
        QMessageBox *box = openBoxes().constFirst();
        QCOMPARE(box->parentWidget(), properties);
        box->done(0);
        QTRY_VERIFY(openBoxes().isEmpty());
        properties->hide();
        QVERIFY(!frmCncProperties::instance());
        delete properties;
    }

    // One box per known code at a time; an unknown code opens one each time.
    void errorBoxes()
    {
        connectBoard();
        peer().sendLine("error:20");
        peer().sendLine("error:20");
        QVERIFY(m_board->settleSessionStart());
        QTRY_COMPARE(openBoxes().size(), 1);
        QMessageBox *box = onlyBox();
        QVERIFY(box->windowTitle().startsWith(QStringLiteral("Error 20: ")));
        QCOMPARE(box->icon(), QMessageBox::Warning);
        box->done(0);
        QTRY_VERIFY(openBoxes().isEmpty());
        peer().sendLine("error:20");
        QTRY_COMPARE(openBoxes().size(), 1);
        onlyBox()->done(0);
        QTRY_VERIFY(openBoxes().isEmpty());

        peer().sendLine("error:99");
        peer().sendLine("error:99");
        const auto unknownBoxes = [] {
            int found = 0;
            for (const QMessageBox *box : openBoxes())
                found += box->windowTitle().startsWith(QStringLiteral("Error 99: ")) ? 1 : 0;
            return found;
        };
        QTRY_COMPARE(unknownBoxes(), 2);
    }

    // A board seen first gets its row and the default nodes, once; its
    // section of the CNC settings is selected.
    void newBoardGetsARowAndDefaultNodes_data()
    {
        QTest::addColumn<QList<QByteArray>>("info");
        QTest::addColumn<QStringList>("nodes");
        QTest::newRow("without THC") << QList<QByteArray>() << QStringList { "0", "1", "2" };
        QTest::newRow("with THC") << QList<QByteArray> { "[PLASMA, THC]" }
                                  << QStringList { "0", "1", "2", "4" };
    }

    void newBoardGetsARowAndDefaultNodes()
    {
        QFETCH(QList<QByteArray>, info);
        QFETCH(QStringList, nodes);
        const QByteArray serial = "S" + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
        const auto withSerial = [&] {
            QList<QByteArray> lines = info;
            lines << "[BOARD SERIAL:" + serial + "]";
            return lines;
        };
        const CncConfig *before = &window()->currentCncSettings();
        // The new board's rows go in one commit: each waits for the disk,
        // and the session's polls with it.
        const QString database = applicationDatabase()->filePath();
        const quint32 commits = support::databaseCommits(database);
        connectBoard(withSerial());
        QCOMPARE(support::databaseCommits(database) - commits, 1u);
        const CncConfig *section = &window()->currentCncSettings();
        QVERIFY(section != before);
        const controller::CncInfo *cnc = Managers::cncInfo();
        QCOMPARE(cnc->boardSerial(), QString::fromLatin1(serial));
        const int id = cnc->controllerId();
        QVERIFY(id > 0);
        const auto nodeTypes = [] {
            QStringList types;
            for (const executivenode::ExecutiveNode *node :
                ExecutiveNodeManager::instance()->nodes())
                types << QString::number(node->toolType());
            types.sort();
            return types;
        };
        QCOMPARE(nodeTypes(), nodes);
        bool created = true;
        QCOMPARE(CncBaseSettings().controllerIdForKey(cnc->uniqueId(), created), id);
        QVERIFY(!created);

        // The same board again: the same row, no new node.
        NodeTestBoard::disconnectAll();
        QTRY_VERIFY(!Managers::controller()->session());
        m_board.reset();
        connectBoard(withSerial());
        QCOMPARE(Managers::cncInfo()->controllerId(), id);
        QCOMPARE(nodeTypes(), nodes);
        QCOMPARE(&window()->currentCncSettings(), section);
    }

    // With Plasma chosen, a THC board offers only Plasma unless in advanced
    // mode; without THC Plasma is not offered.
    void toolOffer_data()
    {
        QTest::addColumn<int>("function");
        QTest::addColumn<bool>("thc");
        QTest::addColumn<bool>("advanced");
        QTest::addColumn<QList<int>>("tools");
        const QList<int> all { controller::Tool::Milling, controller::Tool::Laser,
            controller::Tool::TangentialBlade, controller::Tool::Plasma };
        const QList<int> withoutPlasma = all.mid(0, 3);
        QTest::newRow("plasma, THC")
            << 1 << true << false << QList<int> { controller::Tool::Plasma };
        QTest::newRow("plasma, THC, advanced") << 1 << true << true << all;
        QTest::newRow("plasma, no THC") << 1 << false << false << withoutPlasma;
        QTest::newRow("milling, THC") << 0 << true << false << withoutPlasma;
    }

    void toolOffer()
    {
        QFETCH(int, function);
        QFETCH(bool, thc);
        QFETCH(bool, advanced);
        QFETCH(QList<int>, tools);
        settings()->advancedMode.setValue(advanced);
        settings()->machineFunction.setValue(function);
        // Advanced mode needs a board model that has it.
        connectBoard(thc ? QList<QByteArray> { "[PLASMA, THC]" } : QList<QByteArray>(),
            advanced ? "10" : "4");
        QTRY_COMPARE(AdvancedMode::instance()->isEnabled(), advanced);
        QList<int> offered;
        for (controller::Tool::ToolType tool :
            machine::MachineDescriptor::instance()->gantryMachine()->availableTools())
            offered << tool;
        QCOMPARE(offered, tools);
        settings()->machineFunction.setValue(0);
        settings()->advancedMode.setValue(false);
    }

    // A T word takes effect when the line goes out and is taken back when
    // the line fails.
    void consoleToolNumber_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("tool");
        QTest::newRow("ok") << QByteArray("ok") << 3;
        QTest::newRow("error") << QByteArray("error:20") << 7;
    }

    void consoleToolNumber()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, tool);
        connectBoard();
        ScriptVars *vars = window()->scriptVars();
        vars->setToolNumber(7);
        m_board->script.answers.insert("G0 T3 (X)", { reply });
        bool seenAtOnce = false;
        QObject::connect(&peer(), &support::FakeController::lineReceived, this,
            [&](const support::FakeController::Line &line) {
                if (line.text == "G0 T3 (X)")
                    seenAtOnce = true;
            });
        const QString mark = QStringLiteral("-- %1").arg(QLatin1String(QTest::currentDataTag()));
        console()->appendLine(mark);
        typeCommand(QStringLiteral("g0 t3 (x)"));
        QTRY_VERIFY(seenAtOnce);
        const QString sent = QStringLiteral("G0 T3 (X) <");
        QTRY_VERIFY(logLineAfter(mark, sent).endsWith(QLatin1Char('.')));
        QCOMPARE(logLineAfter(mark, sent),
            QStringLiteral("%1 %2.").arg(sent, QString::fromLatin1(reply)));
        QCOMPARE(vars->toolNumber(), tool);
        QCOMPARE(console()->commandHistory().value(0), QStringLiteral("g0 t3 (x)"));
    }

    void consoleHistory()
    {
        connectBoard();
        auto *box = console()->findChild<QComboBox *>(QStringLiteral("cboCommand"));
        box->clear();
        typeCommand(QStringLiteral("$I"));
        typeCommand(QStringLiteral("$I"));
        QCOMPARE(console()->commandHistory(), QStringList { "$I" });
        auto *send = console()->findChild<QAbstractButton *>(QStringLiteral("cmdCommandSend"));
        for (int i = 0; i < 2; ++i) {
            box->setEditText(QStringLiteral("$G"));
            send->click();
        }
        QCOMPARE(console()->commandHistory(), (QStringList { "$G", "$G", "$I" }));
        for (int i = 0; i < 10; ++i) {
            box->setEditText(QStringLiteral("G4 P%1").arg(i));
            send->click();
        }
        QCOMPARE(box->count(), 10);
        QCOMPARE(console()->commandHistory().constFirst(), QStringLiteral("G4 P9"));
        QCOMPARE(console()->commandHistory().constLast(), QStringLiteral("G4 P0"));
        QCOMPARE(box->currentIndex(), -1);
        QVERIFY(box->currentText().isEmpty());
        // Nothing typed, nothing sent. The window's parser-state reads, which
        // this suite keeps, wait meanwhile; the spindle-speed sync is not the
        // console's.
        const QSignalBlocker quiet(Managers::toolControl());
        QVERIFY(m_board->settleSessionStart());
        send->click();
        QCOMPARE(m_board->linesUntilMarker(), QList<QByteArray>());
    }

    void consoleFoldsRepeatedLines()
    {
        Console *log = console();
        log->findChild<QAbstractButton *>(QStringLiteral("cmdClearConsole"))->click();
        for (int i = 0; i < 3; ++i)
            log->appendLine(QStringLiteral("Disconnected"));
        QCOMPARE(log->log()->toPlainText(), QStringLiteral("Disconnected [3]"));
        log->appendLine(QStringLiteral("a"));
        log->appendLine(QStringLiteral("b"));
        log->appendLine(QStringLiteral("a"));
        QCOMPARE(log->log()->toPlainText(), QStringLiteral("Disconnected [3]\na\nb\na"));
        for (int i = 0; i < Console::maximumLogLines; ++i)
            log->appendLine(QString::number(i));
        QCOMPARE(log->log()->document()->blockCount(), Console::maximumLogLines);
        QCOMPARE(log->log()->document()->firstBlock().text(), QStringLiteral("0"));
    }

    // The reply shows once the command is answered, also while the command
    // has not ended; a reply of several lines continues on the following
    // lines, and the closing "." goes after its last line, also when other
    // lines came in between. Shown or not, the log holds the same.
    void consoleShowsReplyAndEnd_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("hidden") << false;
        QTest::newRow("shown") << true;
    }

    void consoleShowsReplyAndEnd()
    {
        QFETCH(bool, shown);
        using controller::command::Command;
        using controller::command::TCommand;
        Console *panel = console();
        const bool wasVisible = panel->isVisible();
        panel->setVisible(shown);
        panel->log()->clear();
        const auto send = [](const TCommand &command) {
            Q_EMIT Managers::sendQueue()->events()->commandSent(command);
        };
        TCommand first = Command::create(QStringLiteral("$#"));
        send(first);
        QTRY_COMPARE(logWithoutConnectionErrors(), QStringLiteral("$#"));
        first->addResponse(QStringLiteral("[G54:1.000,0.000,0.000]"));
        first->addFinalResponse(QStringLiteral("ok"));
        QTRY_COMPARE(
            logWithoutConnectionErrors(), QStringLiteral("$# < [G54:1.000,0.000,0.000]\nok"));
        panel->appendLine(QStringLiteral("[MSG:Pgm End]"));
        TCommand second = Command::create(QStringLiteral("$G"));
        send(second);
        QTRY_VERIFY(logWithoutConnectionErrors().endsWith(QStringLiteral("\n$G")));
        // Both end, the second with a reply of two lines, on the turn the
        // next command is written.
        second->addResponse(QStringLiteral("[GC:G0 G54]"));
        second->addFinalResponse(QStringLiteral("ok"));
        first.reset();
        second.reset();
        const TCommand third = Command::create(QStringLiteral("G0 X1"));
        send(third);
        // The console's own posted calls only, without what else waits.
        QCoreApplication::sendPostedEvents(panel, QEvent::MetaCall);
        QTRY_COMPARE(logWithoutConnectionErrors(),
            QStringLiteral("$# < [G54:1.000,0.000,0.000]\nok.\n[MSG:Pgm End]\n"
                           "$G < [GC:G0 G54]\nok.\nG0 X1"));
        panel->setVisible(wasVisible);
    }

    // A full log drops its oldest line for each new one. Filled while
    // hidden, it shows its last line once shown; a view scrolled up keeps
    // showing the same lines, also past dropped lines of several rows; a
    // view at the bottom follows the new lines.
    void consoleViewOfFullLog()
    {
        Console *panel = console();
        const bool wasVisible = panel->isVisible();
        QPlainTextEdit *log = panel->log();
        panel->show();
        QTRY_VERIFY(log->isVisible());
        log->clear();
        panel->hide();
        const auto lineAt
            = [log](int y) { return log->cursorForPosition(QPoint(1, y)).block().text(); };
        const auto bottomLine = [&] { return lineAt(log->viewport()->height() - 3); };
        for (int i = 0; i < Console::maximumLogLines; ++i)
            panel->appendLine(i % 10 ? QString::number(i) : QString(400, QLatin1Char('w')));
        panel->show();
        QTRY_VERIFY(log->isVisible() && log->viewport()->height() > 40);
        QTRY_COMPARE(bottomLine(), QStringLiteral("999"));
        QScrollBar *bar = log->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        const QString top = lineAt(1);
        for (int i = 0; i < 25; ++i)
            panel->appendLine(QStringLiteral("new %1").arg(i));
        QCOMPARE(log->document()->firstBlock().text(), QStringLiteral("25"));
        QCOMPARE(lineAt(1), top);
        bar->setValue(bar->maximum());
        for (int i = 25; i < 50; ++i)
            panel->appendLine(QStringLiteral("new %1").arg(i));
        QTRY_COMPARE(bottomLine(), QStringLiteral("new 49"));
        panel->setVisible(wasVisible);
    }

    void consoleShowsConnectionAndFloatingLines()
    {
        connectBoard();
        peer().sendLine("[MSG:'$H'|'$X' to unlock]");
        QTRY_COMPARE(lastLogLine(), QStringLiteral("[MSG:'$H'|'$X' to unlock]"));
        NodeTestBoard::disconnectAll();
        // The serial port that replaces the link cannot open; its attempts
        // fold into one line.
        QTRY_VERIFY(lastLogLine().startsWith(QStringLiteral("Connection error ")));
        QTRY_VERIFY(lastLogLine().endsWith(QLatin1Char(']')));
        m_board.reset();
    }

    // Typed lines always show; whatever the station sends of its own
    // accord, its internal reads too, shows by one setting, marked.
    void consoleShownCommands_data()
    {
        QTest::addColumn<bool>("uiCommands");
        QTest::newRow("UI commands on") << true;
        QTest::newRow("UI commands off") << false;
    }

    void consoleShownCommands()
    {
        QFETCH(bool, uiCommands);
        settings()->showUICommands.setValue(uiCommands);
        settings()->useHomePositionLimits.setValue(true);
        connectBoard();
        QVERIFY(reportState("Idle"));
        QPlainTextEdit *log = console()->log();
        log->clear();
        Managers::controller()->send(QStringLiteral("G4 P0.1"));
        window()->controlFunctions()->home();
        typeCommand(QStringLiteral("$#"));
        const auto lines = [log] { return log->toPlainText().split(QLatin1Char('\n')); };
        QTRY_VERIFY(lines().contains(QStringLiteral("$# < ok.")));
        if (uiCommands) {
            QTRY_VERIFY(lines().contains(QStringLiteral("[station] G4 P0.1 < ok.")));
            QTRY_VERIFY(lines().contains(QStringLiteral("[station] $H < ok.")));
        }
        const QString text = log->toPlainText();
        QCOMPARE(text.contains(QStringLiteral("G4 P0.1")), uiCommands);
        QCOMPARE(text.contains(QStringLiteral("$H")), uiCommands);
        for (const QString &line : lines()) {
            QVERIFY2(line.startsWith(QLatin1String("[station] ")) || line.startsWith('$'),
                qPrintable(line));
        }
        settings()->showUICommands.setValue(true);
    }

    void consoleSettingWrite_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("value");
        QTest::newRow("answered ok") << QByteArray("ok") << "1234.5";
        QTest::newRow("refused") << QByteArray("error:3") << "300.000";
    }

    // A setting typed in the console is the controller's once it took it:
    // the configuration shows it and writes nothing back.
    void consoleSettingWrite()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, value);
        connectBoard();
        m_board->script.answers.insert("$130=1234.5", { reply });
        controller::config::Config *config = Managers::controller()->config.object();
        QCOMPARE(config->text(130), QStringLiteral("300.000"));
        typeCommand(QStringLiteral("$130=1234.5"));
        QTRY_VERIFY(console()->log()->toPlainText().contains(QStringLiteral("$130=1234.5 < ")));
        QTRY_COMPARE(config->text(130), value);
        // The station's periodic reads may come in between; no setting goes back.
        QList<QByteArray> writes;
        for (const QByteArray &line : m_board->linesUntilMarker()) {
            if (line.startsWith('$') && line.contains('='))
                writes << line;
        }
        QCOMPARE(writes, QList<QByteArray> { "$130=1234.5" });
    }

    // The log is the session's record: a turn of the screen keeps it.
    void consoleKeepsItsLogAcrossATurn()
    {
        console()->appendLine(QStringLiteral("before the turn"));
        const QPointer<MainView> before = window()->mainView();
        DynamicOrientation *orientation = DynamicOrientation::find(window());
        orientation->toggle();
        const auto turnBack = qScopeGuard([orientation] { orientation->toggle(); });
        QTRY_VERIFY(!before && window()->mainView());
        QCOMPARE(lastLogLine(), QStringLiteral("before the turn"));
        console()->appendLine(QStringLiteral("after the turn"));
        QCOMPARE(lastLogLine(), QStringLiteral("after the turn"));
    }

    void failuresAreToldOnce_data()
    {
        QTest::addColumn<bool>("identification");
        QTest::addColumn<QString>("text");
        QTest::newRow("not identified")
            << true
            << "The controller did not identify itself: \"$458\" was answered with \"error:3\"";
        QTest::newRow("link lost") << false << "The link to the controller was lost: ";
    }

    // A failure never reads as success: one message that does not block,
    // however often the station tries again.
    void failuresAreToldOnce()
    {
        QFETCH(bool, identification);
        QFETCH(QString, text);
        controller::connection::Connection *link = Managers::controller()->connection.object();
        if (identification) {
            m_board = std::make_unique<NodeTestBoard>();
            m_board->script.answers.insert("$458", { "error:3" });
            settings()->tcpIP.setValue(QStringLiteral("127.0.0.1"));
            settings()->tcpPort.setValue(peer().listenTcp(32768, 60999));
            settings()->connProtocol.setValue(MainSettings::TCP);
        } else {
            connectBoard();
            // The board is gone for good: every attempt to connect again fails.
            peer().stopListening();
            peer().dropConnection();
        }
        QTRY_VERIFY_WITH_TIMEOUT(onlyBox(), support::waitBoundMs);
        QVERIFY2(onlyBox()->text().startsWith(text), qPrintable(onlyBox()->text()));
        QCOMPARE(onlyBox()->windowModality(), Qt::WindowModal);
        QVERIFY(!Managers::controller()->session());
        // What follows adds no box: polls of the unidentified board, or the
        // link's next attempt to open.
        if (identification) {
            QVERIFY(peer().waitPolls(5));
        } else {
            QSignalSpy attempts(link, &controller::connection::Connection::openError);
            QVERIFY(attempts.wait(support::waitBoundMs));
        }
        QCOMPARE(openBoxes().size(), 1);
    }

    // A controller that does not identify itself, as a plain firmware: its
    // one box says what that costs, Start and Properties stay grey and say
    // why, and a start by a key names the controller, not the tasks.
    void unidentifiedControllerSaysWhy()
    {
        QTemporaryDir folder;
        ProgramTaskList *list = window()->taskListHolder()->taskList();
        QVERIFY(list->createTask(oneMoveFile(folder, QStringLiteral("job.nc"))));
        const auto clearList = qScopeGuard([list] { list->clear(); });
        m_board = std::make_unique<NodeTestBoard>();
        m_board->script.answers.insert("$458", { "error:3" });
        settings()->tcpIP.setValue(QStringLiteral("127.0.0.1"));
        settings()->tcpPort.setValue(peer().listenTcp(32768, 60999));
        settings()->connProtocol.setValue(MainSettings::TCP);
        QTRY_VERIFY_WITH_TIMEOUT(onlyBox(), support::waitBoundMs);
        QCOMPARE(onlyBox()->text(),
            QStringLiteral("The controller did not identify itself: \"$458\" was answered with "
                           "\"error:3\"\nJobs and the controller's properties are not available "
                           "until it does."));
        onlyBox()->done(0);

        const auto *start
            = window()->mainView()->findChild<QAbstractButton *>(QStringLiteral("cmdFileSend"));
        QTRY_COMPARE(start->toolTip(),
            QStringLiteral("The controller did not identify itself: jobs cannot run"));
        QVERIFY(!start->isEnabled());
        const QAction *properties
            = window()->findChild<QAction *>(QStringLiteral("action_Properties"));
        QCOMPARE(properties->toolTip(),
            QStringLiteral(
                "The controller did not identify itself: its properties cannot be read"));
        QVERIFY(!properties->isEnabled());
        QVERIFY(window()->findChild<QMenu *>(QStringLiteral("menuMachine"))->toolTipsVisible());

        // As the start key and a pendant's start button start.
        window()->mainExecutor()->startOrContinue();
        QTRY_VERIFY(onlyBox());
        QCOMPARE(onlyBox()->text(),
            QStringLiteral("The job cannot start: the controller did not identify itself."));
        QTRY_VERIFY(!window()->mainExecutor()->isExecuting());
        QVERIFY(!peer().lineTexts().contains("G1 X1 F100"));
    }

    // The command box takes commands only while a controller is connected.
    void hotkeysOffFocusesTheCommandBox()
    {
        connectBoard();
        console()->show();
        QApplication::setActiveWindow(window());
        hotkey::Action *key = hotkey::Actions::instance()->action(hotkey::HotKeys::HOTKEYS_ON_OFF);
        settings()->keyboardControl.setValue(true);
        Q_EMIT key->started(false);
        const QComboBox *box = console()->findChild<QComboBox *>(QStringLiteral("cboCommand"));
        // The window's focus child, also while the X server has another
        // window active.
        QTRY_VERIFY(window()->focusWidget() == box || box->isAncestorOf(window()->focusWidget()));
        // Hot keys stay off, as they start: on, the window's keys (Return
        // among them) would drive the machine, not the command box.
        QVERIFY(!hotkey::Actions::instance()->isEnabled());
    }

    // After the reset of a connection, a true tick reads "$G" once and no
    // more while it waits; its end makes the next tick read again.
    void parserStateReads()
    {
        QList<support::FakeController::Line> held;
        m_board = std::make_unique<NodeTestBoard>();
        support::FakeController *board = &m_board->peer;
        board->setResponder([&held, board, this](const support::FakeController::Line &line) {
            if (line.text == "$G")
                held << line;
            else if (!m_board->script.answer(*board, line))
                board->reply(line, "ok");
        });
        QVERIFY(m_board->connect(true));
        QVERIFY(m_board->settleSessionStart());
        auto *tool = window()->findChild<ToolControl *>();
        QVERIFY(tool);
        // Only the case's own ticks: on a busy machine the control's timer
        // would tick between its steps.
        tool->setSyncTickInterval(std::numeric_limits<int>::max());
        const auto restore = qScopeGuard(
            [tool] { tool->setSyncTickInterval(ToolControl::defaultSyncTickIntervalMs); });
        for (int i = 0; i < 5; ++i)
            Q_EMIT tool->speedSyncTick(true);
        m_board->linesUntilMarker();
        const int waiting = held.size();
        // The session's tool read and one read of the parser state.
        QCOMPARE(waiting, 2);
        for (const support::FakeController::Line &line : qAsConst(held)) {
            board->reply(line, "[GC:G0 G55 G17 G21 G90 G94 M5 M9 T4 F0 S0]");
            board->reply(line, "ok");
        }
        held.clear();
        QTRY_COMPARE(window()->scriptVars()->toolNumber(), 4);
        QTRY_COMPARE(Managers::coordinateSystem()->currentName(), QStringLiteral("G55"));
        Q_EMIT tool->speedSyncTick(false);
        QVERIFY(m_board->linesUntilMarker() != QList<QByteArray> { "no marker" });
        QCOMPARE(held.size(), 0);
        Q_EMIT tool->speedSyncTick(true);
        QTRY_COMPARE(held.size(), 1);
    }

    // A controller that keeps its buffer over the stop byte stays in a feed
    // hold with the job's lines buffered. Nothing but real-time bytes goes
    // past its buffer, no parser-state read piles up behind the lines, the
    // hold is told, Start sends no cycle start, and a reset that brings no
    // banner offers to reconnect.
    void stopOverAKeptBuffer()
    {
        connectBoard();
        controller::Controller *cnc = Managers::controller();
        controller::ReadTimings timings;
        timings.resetTimeoutMs = 300;
        cnc->setReadTimings(timings);
        const auto timingsBack = qScopeGuard([cnc] { cnc->setReadTimings({}); });
        auto *tool = window()->findChild<ToolControl *>();
        tool->setSyncTickInterval(std::numeric_limits<int>::max());
        const auto ticksBack = qScopeGuard(
            [tool] { tool->setSyncTickInterval(ToolControl::defaultSyncTickIntervalMs); });
        QStringList lines;
        for (int i = 0; i < 60; ++i)
            lines << QStringLiteral("G1 X%1 F100").arg(i);
        loadProgram(lines);

        // From the sixth line on the planner is full: the board reads lines
        // into its buffer and answers none.
        bool full = false;
        int buffered = 0;
        int mostBuffered = 0;
        int readsAfterStop = 0;
        bool stopped = false;
        peer().setResponder([&](const support::FakeController::Line &line) {
            if (m_board->script.answer(peer(), line))
                return;
            full = full || line.text == "G1 X5 F100";
            if (!full) {
                peer().reply(line, "ok");
                return;
            }
            if (stopped && line.text == "$G")
                ++readsAfterStop;
            buffered += line.text.size() + 1 + (line.number >= 0 ? 5 : 0);
            mostBuffered = std::max(mostBuffered, buffered);
        });
        QObject::connect(
            &peer(), &support::FakeController::realtimeReceived, &peer(), [this](char byte) {
                if (byte == '!')
                    m_board->state = "Hold:0";
            });
        IMainExecutor *executor = window()->mainExecutor();
        executor->start();
        QTRY_VERIFY(full);
        QVERIFY(reportState("Run"));
        executor->stop(false);
        stopped = true;
        for (int i = 0; i < 10; ++i) {
            Q_EMIT tool->speedSyncTick(true);
            QVERIFY(peer().waitPolls(2));
        }
        const QString held = QStringLiteral(
            "The controller still holds the stopped job: it is in Hold with the job's lines in "
            "its buffer, and a start would run them. Reset the controller to clear them.");
        QTRY_VERIFY_WITH_TIMEOUT(onlyBox() && onlyBox()->text() == held, support::waitBoundMs);
        QVERIFY(!executor->isExecuting());
        QVERIFY(mostBuffered > 100);
        QVERIFY2(mostBuffered <= 127, qPrintable(QString::number(mostBuffered)));
        QCOMPARE(readsAfterStop, 0);

        // Start (what the Start button and its hot key call) resumes
        // nothing: no cycle start, the same box.
        executor->startOrContinue();
        QVERIFY(peer().waitPolls(3));
        QVERIFY(!peer().realtimeBytes().contains('~'));
        QCOMPARE(openBoxes().size(), 1);
        QVERIFY(!executor->isExecuting());
        onlyBox()->done(0);

        // The reset's banner never comes: the station says so and offers to
        // connect again, which brings a new session.
        peer().setResetBanner({});
        window()->controlFunctions()->reset();
        QTRY_VERIFY(onlyBox());
        QCOMPARE(onlyBox()->text(),
            QStringLiteral("The controller did not answer the reset. Reconnect to it?"));
        peer().setResetBanner(m_board->script.banner);
        m_board->state = "Idle";
        peer().setResponder(nullptr);
        m_board->script.attach(peer());
        QSignalSpy sessions(cnc, &controller::Controller::newSession);
        button(onlyBox(), QStringLiteral("Reconnect"))->click();
        QVERIFY(sessions.wait(support::waitBoundMs));
    }

    void droppedConnectionAbortsTheRun()
    {
        connectBoard();
        QStringList lines;
        for (int i = 0; i < 200; ++i)
            lines << QStringLiteral("G1 X%1 F100").arg(i);
        loadProgram(lines);
        m_board->script.answers.insert("G1 X5 F100", {});
        bool ended = false;
        bool aborted = false;
        QMetaObject::Connection watch = QObject::connect(window()->mainExecutor()->events(),
            &MainExecutorEvents::executionDone, this, [&](Executable *run) {
                ended = true;
                aborted = run && run->isAborted();
            });
        window()->mainExecutor()->start();
        QTRY_VERIFY(window()->mainExecutor()->isExecuting());
        peer().dropConnection();
        QTRY_VERIFY_WITH_TIMEOUT(ended, support::waitBoundMs);
        QVERIFY(aborted);
        QObject::disconnect(watch);
    }

    // The work coordinate system in use before "M2" comes back after a good
    // end; an aborted run leaves it.
    void programEndKeepsTheCoordinateSystem()
    {
        connectBoard();
        Managers::coordinateSystem()->setCurrentName(QStringLiteral("G55"));
        loadProgram({ QStringLiteral("G1 X1 F100"), QStringLiteral("M2") });
        peer().clearReceived();
        QVERIFY(runProgram());
        // A parser-state read ("$G") may go out whenever its tick comes.
        QList<QByteArray> sent = m_board->linesUntilMarker();
        sent.removeAll("$G");
        QVERIFY(sent.contains("M2"));
        QCOMPARE(sent.mid(sent.indexOf("M2") + 1).value(0), QByteArray("G55"));

        m_board->script.answers.insert("G1 X1 F100", {});
        peer().clearReceived();
        QSignalSpy done(window()->mainExecutor()->events(), &MainExecutorEvents::executionDone);
        window()->mainExecutor()->start();
        QTRY_VERIFY(peer().lineTexts().contains("G1 X1 F100"));
        window()->mainExecutor()->abort();
        QVERIFY(!done.isEmpty() || done.wait(support::waitBoundMs));
        // The aborter may put back the system in use once, when the stop
        // ends idle; the end hook adds nothing.
        QVERIFY(count(m_board->linesUntilMarker(), "G55") <= 1);
    }

    void leavingCheckModeRestoresTheCoordinateSystem()
    {
        connectBoard();
        ProgramsOrchestrator *programs = ProgramsOrchestrator::instance();
        programs->setCheckMode(true);
        QVERIFY(m_board->settleSessionStart());
        Managers::coordinateSystem()->setCurrentName(QStringLiteral("G56"));
        programs->setCheckMode(false);
        QTRY_VERIFY(peer().lineTexts().contains("G56"));
        // A parser-state read ("$G") may go out whenever its tick comes.
        QList<QByteArray> sent = peer().lineTexts();
        sent.removeAll("$G");
        QCOMPARE(sent.mid(sent.indexOf("$C"), 2), (QList<QByteArray> { "$C", "G56" }));
    }

    // In check mode the controller refuses "$#" (not idle): a run does not
    // ask for it, and no box opens in the middle of the run.
    void checkModeRunOpensNoBox()
    {
        settings()->showGcodeResult.setValue(false);
        const auto showResult = qScopeGuard([] { settings()->showGcodeResult.setValue(true); });
        connectBoard();
        bool checking = false;
        peer().setResponder([&](const support::FakeController::Line &line) {
            if (line.text == "$C") {
                checking = !checking;
                m_board->state = checking ? "Check" : "Idle";
            } else if (checking && line.text == "$#") {
                peer().reply(line, "error:8");
                return;
            } else if (m_board->script.answer(peer(), line)) {
                return;
            }
            peer().reply(line, "ok");
        });
        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("checked.nc")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("G1 X1 F100\nG1 X2\n");
        file.close();
        ProgramTaskList *list = window()->taskListHolder()->taskList();
        const auto clearList = qScopeGuard([list] { list->clear(); });
        ProgramTask *task = list->createTask(file.fileName());
        QVERIFY(task);
        task->setSelectedExecutors(QList<int> { 1 });
        QAbstractButton *check = windowButton("chkTestMode");
        QTRY_VERIFY(check->isEnabled());
        QTest::mouseClick(check, Qt::LeftButton);
        QTRY_VERIFY(Managers::cncStatus()->isCheck());
        peer().clearReceived();

        QSignalSpy done(window()->mainExecutor()->events(), &MainExecutorEvents::executionDone);
        int boxesDuringTheRun = 0;
        const QMetaObject::Connection watch
            = connect(Managers::cncStatus(), &controller::CncStatus::reported, this,
                [&] { boxesDuringTheRun = qMax(boxesDuringTheRun, int(openBoxes().size())); });
        window()->mainExecutor()->start(list->executable());
        QVERIFY(done.wait(support::waitBoundMs));
        QObject::disconnect(watch);
        QCOMPARE(boxesDuringTheRun, 0);
        QVERIFY(openBoxes().isEmpty());
        QList<QByteArray> sent = m_board->linesUntilMarker();
        sent.removeAll("$G");
        QCOMPARE(sent, (QList<QByteArray> { "G1 X1 F100", "G1 X2" }));
        QTest::mouseClick(check, Qt::LeftButton);
        QTRY_VERIFY(!Managers::cncStatus()->isCheck());
    }

    void probeResultOfAHandSentLine()
    {
        connectBoard();
        ScriptVars *vars = window()->scriptVars();
        vars->setProbeCoordinates(0, 0, 0, 0, 0, 0);
        m_board->script.answers.insert("G38.2 Z-5", { "[PRB:1.000,2.000,-3.500:1]", "ok" });
        typeCommand(QStringLiteral("G38.2 Z-5"));
        QTRY_COMPARE(vars->probeCoordinates()->z(), -3.5);
        QCOMPARE(vars->probeCoordinates()->x(), 1.0);
        QCOMPARE(vars->probeCoordinates()->y(), 2.0);

        vars->setProbeCoordinates(0, 0, 0, 0, 0, 0);
        loadProgram({ QStringLiteral("G38.2 Z-5") });
        QVERIFY(runProgram());
        QCOMPARE(vars->probeCoordinates()->z(), 0.0);
    }

    // An error reply to a program line holds the machine and asks; any
    // answer stops the run without remembering it.
    void programLineErrorHoldsAndStops()
    {
        connectBoard();
        QStringList lines;
        for (int i = 1; i <= 14; ++i)
            lines << QStringLiteral("G1 X%1 F100").arg(i);
        loadProgram(lines);
        m_board->script.answers.insert("G1 X12 F100", { "error:20" });
        QSignalSpy remember(dynamic_cast<MainExecutor *>(window()->mainExecutor()),
            &MainExecutor::setRestoreOnAbort);
        QSignalSpy done(window()->mainExecutor()->events(), &MainExecutorEvents::executionDone);
        window()->mainExecutor()->start();
        QMessageBox *box = nullptr;
        QTRY_VERIFY((box = [] {
            for (QMessageBox *open : openBoxes()) {
                if (open->text().startsWith(QStringLiteral("Error message(s) received:\n")))
                    return open;
            }
            return static_cast<QMessageBox *>(nullptr);
        }()));
        QVERIFY(box->text().contains(QStringLiteral("\n12: G1 X12 F100 < error:20\n")));
        QTRY_VERIFY(peer().realtimeBytes().contains('!'));
        button(box, QStringLiteral("Abort"))->click();
        QVERIFY(!done.isEmpty() || done.wait(support::waitBoundMs));
        for (const QList<QVariant> &told : qAsConst(remember))
            QVERIFY(!told.at(0).toBool());
    }

    void jobDoneReport_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("shown") << true;
        QTest::newRow("off") << false;
    }

    void jobDoneReport()
    {
        QFETCH(bool, shown);
        settings()->showGcodeResult.setValue(shown);
        connectBoard();
        loadProgram({ QStringLiteral("G1 X1 F100"), QStringLiteral("M2") });
        QSignalSpy report(
            dynamic_cast<MainExecutor *>(window()->mainExecutor()), &MainExecutor::showWorkReport);
        QVERIFY(runProgram());
        QTRY_COMPARE(report.count(), 1);
        if (shown) {
            QTRY_VERIFY(onlyBox());
            QVERIFY(onlyBox()->text().startsWith(QStringLiteral("Job done.\nTime elapsed: ")));
        } else {
            QVERIFY(m_board->settleSessionStart());
            QVERIFY(openBoxes().isEmpty());
        }
        settings()->showGcodeResult.setValue(true);
    }

    void taskWithoutExecutorsStopsTheList()
    {
        connectBoard();
        QTemporaryDir folder;
        ProgramTaskList *list = window()->taskListHolder()->taskList();
        ProgramTask *first = list->createTask(oneMoveFile(folder, QStringLiteral("one.nc")));
        ProgramTask *second = list->createTask(oneMoveFile(folder, QStringLiteral("two.nc")));
        QVERIFY(first && second);
        QVERIFY(!first->pauseBeforeTaskStart());
        first->setSelectedExecutors(QList<int> { 1 });
        second->setSelectedExecutors(QList<int>());
        second->setEnabled(true);
        peer().clearReceived();
        window()->mainExecutor()->start(list->executable());
        QTRY_VERIFY(onlyBox());
        QCOMPARE(onlyBox()->text(),
            QStringLiteral("At least one executor should be selected for task 2"));
        QCOMPARE(onlyBox()->windowTitle(), second->fileName());
        QTRY_VERIFY(!window()->mainExecutor()->isExecuting());
        QVERIFY(!m_board->linesUntilMarker().contains("G1 X1 F100"));
        list->clear();
    }

    // A task made before any session (the command line's) has no executor
    // to run with; the session gives it the controller's active node.
    void taskMadeBeforeTheSessionGetsTheActiveNode()
    {
        QTemporaryDir folder;
        const QString early = oneMoveFile(folder, QStringLiteral("early.nc"));
        QVERIFY(!early.isEmpty());
        ProgramTaskList *list = window()->taskListHolder()->create(QString());
        ProgramTask *task = list->createTask(early);
        task->setSelectedExecutors(QList<int>());
        connectBoard();
        const executivenode::ExecutiveNode *node = ExecutiveNodeManager::instance()->activeNode();
        QVERIFY(node);
        QCOMPARE(task->selectedExecutors(), QList<int> { node->id() });
        QCOMPARE(task->mode(), node->toolType());
        QSignalSpy done(window()->mainExecutor()->events(), &MainExecutorEvents::executionDone);
        window()->mainExecutor()->start(list->executable());
        QVERIFY(done.wait(support::waitBoundMs));
        for (const QMessageBox *box : openBoxes())
            QVERIFY2(!box->text().startsWith(QLatin1String("At least one executor")),
                qPrintable(box->text()));
        QVERIFY(m_board->linesUntilMarker().contains("G1 X1 F100"));
        list->clear();
    }

    // A program end word clears what waits; other M words do not.
    void programEndClearsTheQueue_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("M21") << "M21" << false;
        QTest::newRow("M200") << "M200" << false;
        QTest::newRow("M30") << "M30" << true;
        QTest::newRow("M 30") << "M 30" << true;
    }

    void programEndClearsTheQueue()
    {
        QFETCH(QString, word);
        QFETCH(bool, cleared);
        connectBoard();
        peer().clearReceived();
        controller::Controller *cnc = Managers::controller();
        const controller::command::TCommand end = cnc->send(word);
        for (int i = 0; i < 60; ++i)
            cnc->send(QStringLiteral("G1 X%1.000 Y1.000").arg(i));
        QTRY_VERIFY(end->isOk());
        QTest::qWait(0);
        const QList<QByteArray> lines = m_board->linesUntilMarker();
        QCOMPARE(lines.contains("G1 X59.000 Y1.000"), !cleared);
    }

    // Last: the application quits.
    void unsupportedFirmwareQuits()
    {
        m_board = std::make_unique<NodeTestBoard>();
        m_board->script.setFirmware("4.4.30");
        m_board->script.attach(m_board->peer);
        settings()->tcpIP.setValue(QStringLiteral("127.0.0.1"));
        settings()->tcpPort.setValue(peer().listenTcp(32768, 60999));
        settings()->connProtocol.setValue(MainSettings::TCP);
        QTRY_VERIFY_WITH_TIMEOUT(onlyBox(), support::waitBoundMs);
        QMessageBox *box = onlyBox();
        QCOMPARE(box->windowTitle(), QStringLiteral("Attention!"));
        QCOMPARE(box->text(),
            QStringLiteral("Firmware version of your CNC controller is not supported (4.4.30). "
                           "Please upgrade to 4.4.40 or newer."));
        QCOMPARE(buttonTexts(box), QStringList { "Exit" });
        QEventLoop loop;
        QTimer::singleShot(0, box, [box] { box->close(); });
        QTimer::singleShot(20000, &loop, [&loop] { loop.exit(1); });
        QCOMPARE(loop.exec(), 0);
        m_board.reset();
    }
};

int main(int argc, char *argv[])
{
    support::TemporaryApplicationDirectory folder;
    support::TemporaryDataLocation data;
    auto application = std::make_unique<Application>(argc, argv);
    if (!application->isStarted())
        return 1;
    tst_MainWindowEvents test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindowevents.moc"
