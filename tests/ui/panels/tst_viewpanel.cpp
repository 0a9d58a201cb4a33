/*
 * Shows a ViewPanel in a real window and checks which of its tabs are visible and that its pages
 * draw something. Each test gets its own bench and calls setUpPanel first; the tests about the
 * extension board and the drawn pages then connect a fake board with chosen settings. After that a
 * setting, a configuration value or a report field is changed, and the tabs or widgets have to
 * follow without any further call to the panel.
 */
#include "pagebench.h"

#include "controller/config/config.h"
#include "controller/status/iostate.h"
#include "ui/jog/probemacroses.h"
#include "ui/panels/viewpanel.h"
#include "visualiser/widget/visualizerwidget.h"

#include <QImage>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <memory>

// The view panel on a real GL surface under the application base, against
// the fake controller.
class TestViewPanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<ControlBench> m_bench;
    std::unique_ptr<ViewPanel> m_panel;

    QTabWidget *tabs() const { return field<QTabWidget>(m_panel.get(), "t_display"); }
    bool tabShown(const char *name) const
    {
        // A page that is not in the tab widget has index -1, which counts as not visible, so it
        // reads the same as a hidden tab.
        return tabs()->isTabVisible(tabs()->indexOf(field<QWidget>(m_panel.get(), name)));
    }
    void setUpPanel()
    {
        m_panel = std::make_unique<ViewPanel>();
        m_panel->resize(1000, 700);
        // Whatever the form left current, the set-up ends on the 3D view.
        tabs()->setCurrentIndex(2);
        m_bench->hand(m_panel.get());
        m_panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    }
    // Pixels of the page other than its most common colour.
    static int otherPixels(const QImage &image)
    {
        // Counts the pixels of each colour and takes the largest count as the background. A 10 by
        // 10 image with 90 white pixels and 10 black ones gives 100 - 90 = 10; a page of one
        // colour gives 0.
        QMap<QRgb, int> counts;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                ++counts[image.pixel(x, y)];
        }
        int most = 0;
        for (int count : counts)
            most = qMax(most, count);
        return image.width() * image.height() - most;
    }

private Q_SLOTS:
    void init()
    {
        m_bench = std::make_unique<ControlBench>();
        QVERIFY(m_bench->start());
    }
    void cleanup()
    {
        // The panel goes first, because its probe page points to the executor and the status that
        // belong to the bench.
        m_panel.reset();
        m_bench.reset();
    }

    void pagesAndTabsAfterStartUp()
    {
        setUpPanel();
        // setUpPanel selected tab 2 before handing the panel over, so index 0 shows that the
        // start-up itself moved to the first page.
        QCOMPARE(tabs()->currentIndex(), 0);
        QCOMPARE(tabs()->tabText(0), QStringLiteral("View"));
        QCOMPARE(tabs()->tabText(3), QStringLiteral("Extention board"));
        QCOMPARE(m_panel->visualizer(), field<VisualizerWidget>(m_panel.get(), "visualizerWidget"));
        QVERIFY(tabShown("tab_state"));
        QVERIFY(tabShown("tab_io"));
        QVERIFY(!tabShown("tab_probe"));
        const auto *probe = field<ProbeMacroses>(m_panel.get(), "w_probeMacros");
        QCOMPARE(probe->mainExecutor(), &m_bench->executor);
        QCOMPARE(probe->cncStatus(), m_bench->cncStatus());
    }

    void probeTabFollowsTheSettingLive()
    {
        setUpPanel();
        QVERIFY(!tabShown("tab_probe"));
        m_bench->settings.panelProbeVisible.setValue(true);
        QVERIFY(tabShown("tab_probe"));
        m_bench->settings.panelProbeVisible.setValue(false);
        QVERIFY(!tabShown("tab_probe"));
    }

    void extensionBoardTabFollowsTheUartDevice()
    {
        setUpPanel();
        QVERIFY(m_bench->connectBoard(withSetting(pageBoardSettings(), 453, 3)));
        QVERIFY(tabShown("tab_extBoard"));
        // A change of the device type in the controller's settings.
        m_bench->config()->set(453, 0);
        QVERIFY(!tabShown("tab_extBoard"));
        // The hidden page still follows the reports.
        m_bench->board->fields += "|Xs:Run";
        // The state line is read through the page's widget, which exists whether or not its tab is
        // visible.
        const QWidget *board = field<QWidget>(m_panel.get(), "extStatus");
        QTRY_COMPARE(field<QLineEdit>(board, "line_state")->text(), QStringLiteral("Run"));
        m_bench->config()->set(453, 3);
        QVERIFY(tabShown("tab_extBoard"));
        // A session whose settings name another device.
        QVERIFY(m_bench->connectBoard(withSetting(pageBoardSettings(), 453, 1)));
        // Of the values tried here, 3 shows the tab, while 0 and 1 hide it.
        QVERIFY(!tabShown("tab_extBoard"));
    }

    void directlyConnectedBoardNeverShowsItsTab()
    {
        setUpPanel();
        ControlBoard board(withSetting(pageBoardSettings(), 453, 3));
        // The answer has to be in the script before connecting, as $459 is asked during the
        // session start.
        board.script.answers.insert("$459", { "$459=12", "ok" });
        QVERIFY(m_bench->connectTo(board));
        QVERIFY(!tabShown("tab_extBoard"));
        // The same change brought the tab back in the test above; on this board it must have no
        // effect.
        m_bench->config()->set(453, 3);
        QVERIFY(!tabShown("tab_extBoard"));
    }

    void statusAndIoPagesAreDrawn()
    {
        setUpPanel();
        // The two announced counts match the reported fields, which carry two values each for Adc
        // and EncPos.
        QVERIFY(m_bench->connectBoard(pageBoardSettings(), { "[ADC_CHAN:2]", "[ENCODERS:2]" }));
        m_bench->board->fields += "|FS:100,2000|Pn:XZ|Op:S|Adc:1.5,0|EncPos:1,2";
        // An active input shows that the report has been taken in, so the pages are not grabbed
        // before there are values to draw.
        QTRY_COMPARE(m_bench->cncStatus()->inputs()->isActive(1), true);
        for (const char *name : { "tab_state", "tab_io" }) {
            tabs()->setCurrentWidget(field<QWidget>(m_panel.get(), name));
            QCoreApplication::processEvents();
            const QImage image = tabs()->currentWidget()->grab().toImage();
            // More than one percent of the page must differ from the background: on a page of 900
            // by 600 that is over 5400 pixels. The page's name is the failure message, as both
            // share this check.
            QVERIFY2(otherPixels(image) > image.width() * image.height() / 100, name);
        }
    }
};

QTEST_MAIN(TestViewPanel)
#include "tst_viewpanel.moc"
