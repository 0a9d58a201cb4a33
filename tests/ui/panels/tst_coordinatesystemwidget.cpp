#include "controller/coordinatesystem.h"
#include "machine/imainexecutor.h"
#include "panelboard.h"
#include "ui/panels/coordinatesystemwidget.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QToolButton>

#include <memory>

namespace {

controller::CoordinateSystem *systems()
{
    return Managers::controller()->coordinateSystem.object();
}

} // namespace

// The coordinate-system buttons against the fake controller: what a click
// sends, how a change reported by the controller checks its button, and when
// the buttons may be used.
class tst_CoordinateSystemWidget : public QObject
{
    Q_OBJECT

    std::unique_ptr<PanelBoard> m_board;
    std::unique_ptr<CoordinateSystemWidget> m_panel;

    QToolButton *button(const QString &name) const
    {
        for (QToolButton *button : m_panel->buttons()) {
            if (button->text() == name)
                return button;
        }
        return nullptr;
    }
    QWidget *buttonArea() const { return m_panel->findChild<QWidget *>("widgetCoordinateSystems"); }

private Q_SLOTS:
    void initTestCase()
    {
        QTRY_VERIFY(mainWindow());
        m_board = std::make_unique<PanelBoard>(QList<QByteArray> { "$22=1" });
        // The session start reads the parser state once.
        m_board->script.answers.insert(
            "$G", { "[GC:G0 G54 G17 G21 G90 G94 M5 M9 T0 F0 S0]", "ok" });
        QVERIFY(m_board->connect());
    }

    void init()
    {
        systems()->setCurrentName(QStringLiteral("G54"));
        m_panel = std::make_unique<CoordinateSystemWidget>();
        serve(m_panel.get(), &CoordinateSystemWidget::updateControls);
        m_panel->applySettings();
        m_panel->show();
        m_panel->updateControls();
    }

    void cleanup()
    {
        m_panel.reset();
        QVERIFY(m_board->reportState("Idle"));
        m_board->linesUntilMarker();
    }

    void eightButtonsInTwoRows()
    {
        const QStringList names { "G54", "G55", "G56", "G57", "G58", "G59", "G59.1", "G59.2" };
        QCOMPARE(m_panel->buttons().size(), names.size());
        auto *grid = m_panel->findChild<QGridLayout *>("gridLayout_cs1");
        for (int index = 0; index < names.size(); ++index) {
            QToolButton *found = button(names.at(index));
            QVERIFY2(found, qPrintable(names.at(index)));
            QCOMPARE(found->toolTip(), names.at(index));
            QVERIFY(found->isCheckable() && found->autoExclusive());
            QCOMPARE(found->minimumSize(), QSize(44, 44));
            int row = -1, column = -1, rows = 0, columns = 0;
            grid->getItemPosition(grid->indexOf(found), &row, &column, &rows, &columns);
            QCOMPARE(QPoint(column, row), QPoint(index % 4, index / 4));
        }
    }

    void clickSendsTheSystemOnce()
    {
        QTest::mouseClick(button("G59.1"), Qt::LeftButton);
        QVERIFY(button("G59.1")->isChecked());
        QCOMPARE(systems()->current(), controller::CoordinateSystem::G59_1);
        QCOMPARE(m_board->linesUntilMarker(), QList<QByteArray> { "G59.1" });
        QTest::mouseClick(button("G59.1"), Qt::LeftButton);
        QVERIFY(button("G59.1")->isChecked());
        QCOMPARE(m_board->linesUntilMarker(), QList<QByteArray>());
    }

    void controllerChangeChecksSilently()
    {
        QTest::mouseClick(button("G55"), Qt::LeftButton);
        QCOMPARE(m_board->linesUntilMarker(), QList<QByteArray> { "G55" });
        // Someone else selected G56 on the controller meanwhile.
        m_board->script.answers.insert(
            "$G", { "[GC:G0 G56 G17 G21 G90 G94 M5 M9 T0 F0 S0]", "ok" });
        Managers::controller()->readParserState();
        QTRY_VERIFY(button("G56")->isChecked());
        QVERIFY(!button("G55")->isChecked());
        QCOMPARE(m_board->linesUntilMarker(), QList<QByteArray> { "$G" });
    }

    void usableOnlyOnAnIdleMachineWithNothingRunning_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("idle") << QByteArray("Idle") << true;
        QTest::newRow("run") << QByteArray("Run") << false;
        QTest::newRow("hold") << QByteArray("Hold:0") << false;
        QTest::newRow("alarm") << QByteArray("Alarm") << false;
    }
    void usableOnlyOnAnIdleMachineWithNothingRunning()
    {
        QFETCH(QByteArray, state);
        QFETCH(bool, enabled);
        QVERIFY(m_board->reportState(state));
        QCOMPARE(buttonArea()->isEnabled(), enabled);
    }

    void settingsShowAndGroupCollapses()
    {
        MainSettings *settings = Managers::mainSettings();
        settings->panelCoordSystemsVisible.setValue(false);
        m_panel->applySettings();
        QVERIFY(m_panel->isHidden());
        settings->panelCoordSystemsVisible.setValue(true);
        m_panel->applySettings();
        QVERIFY(!m_panel->isHidden());
        auto *group = m_panel->findChild<QGroupBox *>("grpCoordinateSystems");
        group->setChecked(false);
        QVERIFY(buttonArea()->isHidden());
        group->setChecked(true);
        QVERIFY(!buttonArea()->isHidden());
    }
};

int main(int argc, char *argv[])
{
    return runInApplication<tst_CoordinateSystemWidget>(argc, argv);
}

#include "tst_coordinatesystemwidget.moc"
