/*
 * Checks the panel that works out the steps per unit of a revolving X or Y axis from a workpiece
 * diameter, a reduction gear and a microstep figure, and sends them as $100 or $101. One board
 * session serves all the cases, while each case builds its own panel with makePanel(), switches it
 * with toggle() and compares the lines that reached the board. The axes' own values, 80 at the
 * start, live in the shared settings and outlast a panel, so cleanup() puts them back. Log
 * messages are collected as well, because some cases prove by them which way the panel went.
 */
#include "controller/config/config.h"
#include "gui/comboboxitems.h"
#include "gui/comboboxkey.h"
#include "logger/qtdebugswitch.h"
#include "machine/imainexecutor.h"
#include "panelbench.h"
#include "settings/mainsettings.h"
#include "support/waitbound.h"
#include "ui/panels/revolvingaxispanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRegularExpression>

#include <memory>

using controller::config::Config;
using Lines = QList<QByteArray>;

namespace {

MainSettings *settings() { return Managers::mainSettings(); }

// The debug lines the panel writes, beside the usual output.
QStringList g_logged;
// Set when collect() is installed, and put back in cleanupTestCase().
QtMessageHandler g_previous = nullptr;
void collect(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Messages of every type are recorded, so a case can search one list.
    g_logged << text;
    // Debug lines stop here. The others must go on to the earlier handler: QTest::ignoreMessage()
    // in zeroFigureSendsNoValue() has to see the panel's warning.
    if (type != QtDebugMsg)
        g_previous(type, context, text);
}

} // namespace

class tst_RevolvingAxisPanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<NodeTestBoard> m_board;
    // Declared before m_panel, so it is destroyed after it.
    PanelHost m_host;
    std::unique_ptr<RevolvingAxisPanel> m_panel;

    // Looks in the current panel, so makePanel() has to come first.
    template <class W> W *w(const char *name) { return part<W>(m_panel.get(), name); }
    // Takes what has arrived up to the marker and empties the record, so each call returns only
    // the lines since the one before. Reading has to come before clearing, or the lines would be
    // lost.
    Lines sent()
    {
        const Lines lines = m_board->linesUntilMarker();
        m_board->peer.clearReceived();
        return support::withoutSpeedSync(lines);
    }
    // The stored figures, shown as the main view's settings load does.
    void makePanel(const QString &diameter, const QString &gear, const QString &microsteps,
        const QString &axis = QStringLiteral("Y"))
    {
        // Everything is stored before the panel exists, so that load() finds this case's figures
        // and not those of the case before.
        settings()->revolvingAxisWorkpieceDiameter.setValue(diameter);
        settings()->revolvingAxisReductionGear.setValue(gear);
        settings()->revolvingAxisMicrostepResolution.setValue(microsteps);
        settings()->revolvingAxisValue.setValue(axis);
        // Off at the start, so the first toggle() of a case switches on and the second one off.
        settings()->revolvingAxisActivate.setValue(false);
        m_panel = std::make_unique<RevolvingAxisPanel>();
        m_panel->init(settings());
        m_panel->load();
        m_host.hand(m_panel.get());
        m_panel->updateState();
        // The later comparisons with 80 hold only if the case starts from the machine's own value.
        QCOMPARE(settings()->originalGrbl101Value.value(), 80.0);
    }
    // Flips the present state; the direction depends on how often it was called before.
    void toggle() { w<QCheckBox>("chkActivateRevolvingAxis")->click(); }
    // Return is what finishes the edit: a QLineEdit reports that only when its validator accepts
    // the text, which editWhileOffSendsNothing() uses with a 0.
    void edit(const char *name, const QString &text)
    {
        auto *line = w<QLineEdit>(name);
        line->clear();
        QTest::keyClicks(line, text);
        QTest::keyClick(line, Qt::Key_Return);
    }

    // The lines the station sends on its own time (macros, reads): waits
    // for that many, then for the marker, which then proves nothing more came.
    Lines awaited(int count)
    {
        // Only looks at the record and clears nothing, so sent() can still return the same lines
        // afterwards.
        const auto texts = [this] {
            Lines lines;
            for (const support::FakeController::Line &line : m_board->peer.lines()) {
                // Settings only: not the spindle-speed sync.
                if (line.text.startsWith('$'))
                    lines << line.text;
            }
            return lines;
        };
        // On a timeout the lines so far are returned, so the caller's comparison shows what did
        // come.
        if (!QTest::qWaitFor([&] { return texts().size() >= count; }, support::waitBoundMs))
            return texts();
        // Returns more than count lines if more came: with three lines after awaited(2), the
        // caller's comparison fails.
        return sent();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QTRY_VERIFY(Application::instance()->mainWindow());
        m_board = std::make_unique<NodeTestBoard>();
        // The 80.000 of $100 and $101 are the own values that the cases expect to get back.
        m_board->setSettings({ "$30=24000", "$31=0", "$32=0", "$100=80.000", "$101=80.000",
            "$102=400.000", "$130=300.000", "$131=300.000", "$132=100.000" });
        QVERIFY(m_board->connect());
        QVERIFY(m_board->settleSessionStart());
        // The settings arrive after the connection is made, so wait until the station has read
        // them.
        QTRY_COMPARE(Managers::config()->text(101), QStringLiteral("80.000"));
        // The main window's own panel shares the remembered values; the
        // cases watch this one alone.
        for (QWidget *widget : QApplication::allWidgets()) {
            if (auto *own = qobject_cast<RevolvingAxisPanel *>(widget)) {
                Managers::config()->disconnect(own);
                Managers::controller()->disconnect(own);
            }
        }
        // Several cases look for the panel's debug lines in g_logged, which needs debug output
        // switched on.
        logger::setQtDebugEnabled(true);
        g_previous = qInstallMessageHandler(collect);
    }
    void cleanupTestCase()
    {
        qInstallMessageHandler(g_previous);
        m_panel.reset();
        NodeTestBoard::disconnectAll();
        // The session ends some time after the request, so wait for it before the application
        // goes.
        QTRY_VERIFY(!Managers::controller()->session());
    }
    void init()
    {
        // Cases check for lines that are present and for lines that are absent, so nothing from an
        // earlier case may stay.
        g_logged.clear();
        QVERIFY(m_board->settleSessionStart());
    }
    void cleanup()
    {
        // Back to the machine's own values for the next case.
        m_panel.reset();
        // Reported only after the panel is gone, so this case's panel cannot take these values as
        // a change.
        reportSettings({ { 100, QStringLiteral("80.000") }, { 101, QStringLiteral("80.000") } });
        // Written directly, because a case may have left other values here, such as 81 and 82.
        settings()->originalGrbl100Value.setValue(80.0);
        settings()->originalGrbl101Value.setValue(80.0);
    }

    void onSendsTheValueAfterTheReadAndOffTheOwnValues_data();
    void onSendsTheValueAfterTheReadAndOffTheOwnValues();
    void zeroFigureSendsNoValue_data();
    void zeroFigureSendsNoValue();
    void propertiesChangeKeepsTheOtherAxis();
    void propertiesChangePassesWhileOff();
    void editWhileOffSendsNothing();
    void hiddenAndDisabledByState();
    void panelDrawsItsParts();
};

// Steps per unit are microsteps times gear over the circumference: 400 * 3 / (pi * 50) = 1200 /
// 157.08 = 7.639. The chosen axis decides only the key.
void tst_RevolvingAxisPanel::onSendsTheValueAfterTheReadAndOffTheOwnValues_data()
{
    QTest::addColumn<QString>("axis");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("Y") << "Y" << QByteArray("$101=7.639");
    QTest::newRow("X") << "X" << QByteArray("$100=7.639");
}

// Follows one full cycle: on, a later read of the changed value, and off again.
void tst_RevolvingAxisPanel::onSendsTheValueAfterTheReadAndOffTheOwnValues()
{
    QFETCH(QString, axis);
    QFETCH(QByteArray, line);
    makePanel(QStringLiteral("50"), QStringLiteral("3"), QStringLiteral("400"), axis);
    toggle();
    // The read of the settings goes first, so the own values are fresh before one of them is
    // replaced on the machine.
    QCOMPARE(awaited(2), (Lines { "$$", line }));
    QVERIFY(g_logged.contains(QStringLiteral("updateRevolvingAxisValues5")));
    QVERIFY(g_logged.contains(QStringLiteral("New values: (%1)").arg(QString::fromLatin1(line))));
    // The switching-on read is through; a later read shows the revolving
    // value, which must not become the own one.
    QVERIFY(m_board->settleSessionStart());
    // Characters 1 to 3 of "$101=7.639" give the key, 101.
    reportSettings({ { line.mid(1, 3).toInt(), QStringLiteral("7.639") } });
    QCOMPARE(settings()->originalGrbl100Value.value(), 80.0);
    QCOMPARE(settings()->originalGrbl101Value.value(), 80.0);
    // X is at index 0 and Y at 1; the revolved axis still gives its own 80, not 7.639.
    QCOMPARE(m_panel->baseTravelResolutions()[axis == "X" ? 0 : 1], 80.0f);

    toggle();
    // Both axes are written back, although only one was changed.
    QCOMPARE(awaited(2), (Lines { "$100=80.000", "$101=80.000" }));
}

// A diameter of 0 would mean a division by zero, and a gear of 0 would give 0 steps per unit.
void tst_RevolvingAxisPanel::zeroFigureSendsNoValue_data()
{
    QTest::addColumn<QString>("diameter");
    QTest::addColumn<QString>("gear");
    QTest::addColumn<QString>("microsteps");
    QTest::newRow("gear 0") << "50"
                            << "0"
                            << "400";
    QTest::newRow("diameter 0") << "0"
                                << "3"
                                << "400";
    QTest::newRow("diameter unreadable") << ""
                                         << "3"
                                         << "400";
}

void tst_RevolvingAxisPanel::zeroFigureSendsNoValue()
{
    QFETCH(QString, diameter);
    QFETCH(QString, gear);
    QFETCH(QString, microsteps);
    makePanel(diameter, gear, microsteps);
    // Has to be set before the click that causes the warning; the case also fails if the warning
    // never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No steps per unit"));
    toggle();
    const Lines lines = awaited(1);
    // The read still goes out; only the value after it is held back.
    QVERIFY2(lines == Lines { "$$" }, lines.join(' ').constData());
    QCOMPARE(settings()->originalGrbl101Value.value(), 80.0);
}

void tst_RevolvingAxisPanel::propertiesChangeKeepsTheOtherAxis()
{
    makePanel(QStringLiteral("50"), QStringLiteral("3"), QStringLiteral("400"));
    toggle();
    QCOMPARE(awaited(2), (Lines { "$$", "$101=7.639" }));
    QVERIFY(m_board->settleSessionStart());
    // Y is revolving, so its 82 must not reach the machine now. The panel takes key 101 out of the
    // change and keeps 82 as Y's own value, while 81 for X passes.
    Config diff(false, nullptr, { { 100, QStringLiteral("81") }, { 101, QStringLiteral("82") } });
    m_panel->beforeConfigApply(&diff);
    QCOMPARE(diff.keys(), QList<int> { 100 });
    QCOMPARE(diff.text(100), QStringLiteral("81"));
    // What the dialog then writes.
    Managers::config()->merge(diff, false);
    QCOMPARE(awaited(1), Lines { "$100=81" });
    QCOMPARE(settings()->originalGrbl100Value.value(), 81.0);
    QCOMPARE(settings()->originalGrbl101Value.value(), 82.0);

    // A custom axis text revolves Y as well.
    auto *axis = w<ComboBoxKey>("cboAxisToRevolve");
    axis->setEditable(true);
    axis->setEditText(QStringLiteral("x"));
    keepComboCustomValue(axis, false);
    QCOMPARE(axis->currentText(), QStringLiteral("x"));
    // Typing and keeping the entry each change the text: Y's key each time.
    const Lines custom = awaited(1);
    QVERIFY(!custom.isEmpty());
    for (const QByteArray &line : custom)
        QCOMPARE(line, QByteArray("$101=7.639"));

    toggle();
    // The values from the change come back, not the 80 from the start of the case.
    QCOMPARE(awaited(2), (Lines { "$100=81.000", "$101=82.000" }));
}

void tst_RevolvingAxisPanel::propertiesChangePassesWhileOff()
{
    makePanel(QStringLiteral("50"), QStringLiteral("3"), QStringLiteral("400"));
    Config diff(false, nullptr, { { 100, QStringLiteral("81") }, { 101, QStringLiteral("82") } });
    m_panel->beforeConfigApply(&diff);
    QCOMPARE(diff.keys(), (QList<int> { 100, 101 }));
    // With the panel off, looking at the change stores nothing; only the report below does.
    QCOMPARE(settings()->originalGrbl100Value.value(), 80.0);
    // Written while off, the read values become the own ones.
    reportSettings({ { 100, QStringLiteral("81.000") } });
    QCOMPARE(settings()->originalGrbl100Value.value(), 81.0);
}

void tst_RevolvingAxisPanel::editWhileOffSendsNothing()
{
    makePanel(QStringLiteral("50"), QStringLiteral("3"), QStringLiteral("400"));
    edit("txtWorkpieceDiameter", QStringLiteral("60"));
    // Proves that the edit reached the panel, so the silence checked next is not just a missed
    // signal.
    QVERIFY(g_logged.contains(QStringLiteral("updateRevolvingAxisValues2")));
    QCOMPARE(sent(), Lines {});
    for (const QString &line : qAsConst(g_logged))
        QVERIFY2(!line.startsWith(QLatin1String("New values:")), qPrintable(line));
    // Switched on, an edit sends the new value at once.
    toggle();
    // 1200 / (pi * 60) = 6.366, so the diameter typed while off is used.
    QCOMPARE(awaited(2), (Lines { "$$", "$101=6.366" }));
    edit("txtMicrostepResolution", QStringLiteral("800"));
    // 800 * 3 / (pi * 60) = 12.732. With the panel already on, no new read goes before it.
    QCOMPARE(awaited(1), Lines { "$101=12.732" });
    // Sent at once, the value is still in the log line.
    QVERIFY(g_logged.contains(QStringLiteral("New values: ($101=12.732)")));
    // Out of range: the edit cannot finish.
    edit("txtMicrostepResolution", QStringLiteral("0"));
    QCOMPARE(sent(), Lines {});
    toggle();
    // Switching off needs no valid figures: the own values go out although the microstep field
    // holds 0.
    QCOMPARE(awaited(2), (Lines { "$100=80.000", "$101=80.000" }));
}

void tst_RevolvingAxisPanel::hiddenAndDisabledByState()
{
    makePanel(QStringLiteral("50"), QStringLiteral("3"), QStringLiteral("400"));
    // The stored choice takes effect through applySettings(), so each change is followed by a
    // call. isHidden() tells the panel's own state even though no window is shown.
    settings()->panelRevolvingAxisVisible.setValue(false);
    m_panel->applySettings();
    QVERIFY(m_panel->isHidden());
    settings()->panelRevolvingAxisVisible.setValue(true);
    m_panel->applySettings();
    QVERIFY(!m_panel->isHidden());
    QVERIFY(w<QWidget>("widgetRevolvingAxis")->isEnabled());
    w<QGroupBox>("grpRevolvingAxis")->setChecked(false);
    // Unchecking the group folds its content away instead of greying it out.
    QVERIFY(w<QWidget>("widgetRevolvingAxis")->isHidden());
    w<QGroupBox>("grpRevolvingAxis")->setChecked(true);
    settings()->panelRevolvingAxisVisible.setValue(false);
}

void tst_RevolvingAxisPanel::panelDrawsItsParts()
{
    makePanel(QStringLiteral("50"), QStringLiteral("3"), QStringLiteral("400"));
    QCOMPARE(w<QLineEdit>("txtWorkpieceDiameter")->text(), QStringLiteral("50"));
    QCOMPARE(w<QLineEdit>("txtReductionGear")->text(), QStringLiteral("3"));
    QCOMPARE(w<ComboBoxKey>("cboAxisToRevolve")->currentText(), QStringLiteral("Y"));
    m_panel->resize(300, 180);
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    // The picture is saved only if PANEL_PNG names a file for it.
    const QImage image = m_panel->grab().toImage();
    if (!qEnvironmentVariableIsEmpty("PANEL_PNG"))
        image.save(qEnvironmentVariable("PANEL_PNG"));
    // Widths mean something only once the layout has run, hence the wait for the window above.
    QVERIFY(w<QLineEdit>("txtWorkpieceDiameter")->width() > 40);
}

// The cases need the application with its main window, so the plain QTEST_MAIN would not do.
int main(int argc, char *argv[]) { return runInApplication<tst_RevolvingAxisPanel>(argc, argv); }

#include "tst_revolvingaxispanel.moc"
