/*
 * Tests the slider box and its indicator, the uptime and status displays, the state colours and a
 * line edit that grows with its text. The tests with a controller run it against a scripted board:
 * answers are stored per command, and a reply can be withheld or replaced to hold the connection
 * at a chosen stage. Replies and state changes arrive through the event loop, so their effects are
 * awaited rather than read at once.
 */
#include "controller/cncinfo.h"
#include "gui/guihelpers.h"
#include "gui/lineeditfitcontent.h"
#include "gui/menucornerwidget.h"
#include "gui/slider.h"
#include "gui/sliderbox.h"
#include "gui/statecolors.h"
#include "gui/statuswidget.h"
#include "support/controllerlink.h"
#include "support/waitbound.h"

#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

namespace {

const QString neutral = QStringLiteral("background-color: palette(button); color: palette(text);");

} // namespace

class TestStatusWidgets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sliderRangeIsTheValueRangeOverTheRatio()
    {
        SliderBox box;
        box.setRatio(50);
        box.setMinimum(25);
        box.setMaximum(100);
        auto *slider = box.findChild<QSlider *>(QStringLiteral("sliValue"));
        // The slider counts in steps of the ratio, divided without remainder: 25 / 50 gives 0 and
        // 100 / 50 gives 2.
        QCOMPARE(slider->minimum(), 0);
        QCOMPARE(slider->maximum(), 2);

        QSignalSpy userChanges(&box, &SliderBox::valueUserChanged);
        slider->setValue(2);
        // triggerAction takes the path of a key press or a click on the groove, while setValue is
        // a change by the program; together they must give one user change. Step 0 stands for 0 *
        // 50 = 0, which is raised to the minimum of 25.
        slider->triggerAction(QAbstractSlider::SliderToMinimum);
        QCOMPARE(box.value(), 25);
        QCOMPARE(userChanges.count(), 1);
    }

    void programChangesGiveOneValueChangedAfterTheBurst()
    {
        SliderBox box;
        QSignalSpy changes(&box, &SliderBox::valueChanged);
        // A new box emits valueChanged once by itself after a delay. That signal is awaited and
        // cleared, or it would be counted with the burst below.
        QVERIFY(changes.wait(support::waitBoundMs));
        changes.clear();
        QSignalSpy userChanges(&box, &SliderBox::valueUserChanged);

        box.setValue(30);
        box.setValue(40);
        box.setValue(50);
        QVERIFY(changes.wait(support::waitBoundMs));
        // The first signal ends the wait above; the extra time gives a second, unwanted one the
        // chance to show up.
        QTest::qWait(400);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(box.value(), 50);
        QCOMPARE(userChanges.count(), 0);
    }

    void differenceFromTheReportedValueIsMarkedWhenChecked_data()
    {
        QTest::addColumn<bool>("checked");
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("marked");
        // The box holds 100, so a reported 90 differs. The mark needs both the difference and the
        // check; the reported value itself is kept in either case.
        QTest::newRow("checked, differs") << true << 90 << true;
        QTest::newRow("checked, same") << true << 100 << false;
        QTest::newRow("unchecked, differs") << false << 90 << false;
    }

    void differenceFromTheReportedValueIsMarkedWhenChecked()
    {
        QFETCH(bool, checked);
        QFETCH(int, current);
        QFETCH(bool, marked);
        SliderBox box;
        box.setValue(100);
        box.setChecked(checked);
        box.setCurrentValue(current);
        auto *spin = box.findChild<QSpinBox *>(QStringLiteral("txtValue"));
        QCOMPARE(hasStyleClass(spin, QStringLiteral("text-danger")), marked);
        QCOMPARE(box.currentValue(), current);
    }

    void indicatorIsDrawnOnlyWhereItDiffers()
    {
        Slider slider;
        slider.setOrientation(Qt::Horizontal);
        slider.setRange(0, 100);
        slider.resize(200, 30);
        QImage red(4, 4, QImage::Format_ARGB32);
        red.fill(Qt::red);
        slider.setIndicator(red);
        slider.setValue(20);
        // Renders the slider anew on each call and counts pure red pixels. An exact match leaves
        // out blended edges, so the result is 0 only if the image left no pure red pixel.
        const auto redPixels = [&slider] {
            const QImage image = slider.grab().toImage();
            int count = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x)
                    count += image.pixelColor(x, y) == QColor(Qt::red) ? 1 : 0;
            }
            return count;
        };

        slider.setIndicatorValue(20);
        QCOMPARE(redPixels(), 0);
        slider.setIndicatorValue(80);
        QVERIFY(redPixels() > 0);
    }

    void uptimeShowsDaysAndTime_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        // 90061 = 86400 + 3600 + 60 + 1. The word "days" does not change for one day.
        QTest::newRow("a day, an hour, a minute, a second") << 90061 << "1 days, 01:01:01";
        QTest::newRow("59 s") << 59 << "0 days, 00:00:59";
    }

    void uptimeShowsDaysAndTime()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        support::ControllerLink link;
        // Declared after link and parent of the corner widget, so the widget is gone before the
        // controller it points to.
        QWidget bar;
        auto *corner = new MenuCornerWidget(&link.controller, &bar);
        auto *uptime = corner->findChild<QLineEdit *>(QStringLiteral("uptimeLineEdit"));
        QTRY_COMPARE(uptime->text(), QStringLiteral("    "));
        corner->setUptime(seconds);
        // Before the controller's information is valid, an uptime is ignored and the field keeps
        // its four blanks.
        QCOMPARE(uptime->text(), QStringLiteral("    "));

        QVERIFY(link.open());
        // An open link is not enough, because the information becomes valid separately; an uptime
        // set too early would be dropped as above.
        QTRY_VERIFY(link.controller.info->isValid());
        corner->setUptime(seconds);
        QTRY_COMPARE(uptime->text(), text);
        QCOMPARE(corner->findChild<QLineEdit *>(QStringLiteral("deviceLineEdit"))->text(),
            link.controller.info->modelName());
    }

    void statusReadsConnectedUntilTheSessionThenTheState()
    {
        support::ControllerLink link;
        const support::BoardScript::Reply identification = link.board.answers.value("$459");
        // Without this answer the identification cannot finish, so the link stays open without a
        // session and "Connected" can be observed. The scripted reply was copied first and is put
        // back below to let the session start.
        link.board.silence("$459");
        StatusWidget widget;
        widget.setConnection(&link.controller);
        // No event loop has run since the link was made, so the widget must show the closed state
        // by itself, without waiting for a signal.
        QCOMPARE(widget.text(), QStringLiteral("Disconnected"));

        QTRY_VERIFY(link.controller.connection->isOpen());
        QCOMPARE(widget.text(), QStringLiteral("Connected"));
        QCOMPARE(widget.styleSheet(), neutral);

        link.board.answers.insert("$459", identification);
        // Set before the session starts, so that the reports that follow it already carry this
        // state.
        link.state = "Alarm";
        QTRY_VERIFY_WITH_TIMEOUT(link.controller.session(), support::waitBoundMs);
        QTRY_COMPARE(widget.text(), link.status()->statusName());
        QVERIFY(link.report("Alarm"));
        QCOMPARE(widget.text(), link.status()->statusName());
        QCOMPARE(widget.styleSheet(), QStringLiteral("background-color: red; color: white;"));

        // No new link behind the lost one: the station tries again at once.
        link.peer.stopListening();
        link.peer.dropConnection();
        QTRY_COMPARE(widget.text(), QStringLiteral("Link lost"));
        QCOMPARE(widget.styleSheet(), QStringLiteral("background-color: red; color: white;"));
    }

    void statusNamesWhatWentWrong_data()
    {
        QTest::addColumn<bool>("refuseIdentification");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("identification refused") << true << "Not identified"
                                                << "\"$458\" was answered with \"error:3\"";
        // The transport's own words, whatever they are.
        QTest::newRow("link lost") << false << "Link lost"
                                   << "";
    }

    // A failure never reads as success: the line says what went wrong in the
    // state colours and why in its tool tip.
    void statusNamesWhatWentWrong()
    {
        QFETCH(bool, refuseIdentification);
        QFETCH(QString, text);
        QFETCH(QString, toolTip);
        support::ControllerLink link;
        // The refusal is in place before the event loop runs, so the first identification already
        // meets it. In the other case a working session is opened first and then lost.
        if (refuseIdentification)
            link.board.answers.insert("$458", { "error:3" });
        StatusWidget widget;
        widget.setConnection(&link.controller);
        if (refuseIdentification) {
            QTRY_COMPARE_WITH_TIMEOUT(widget.text(), text, support::waitBoundMs);
        } else {
            QVERIFY(link.open());
            // No new link behind the lost one: the station tries again at once.
            link.peer.stopListening();
            link.peer.dropConnection();
            QTRY_COMPARE(widget.text(), text);
        }
        QVERIFY(!widget.toolTip().isEmpty());
        QVERIFY2(widget.toolTip().contains(toolTip), qPrintable(widget.toolTip()));
        QCOMPARE(widget.styleSheet(), QStringLiteral("background-color: red; color: white;"));
        // A new identification starts afresh.
        if (refuseIdentification) {
            // The board now answers properly, but the failure stays until reset() makes the
            // controller identify it again. Success has to clear the tool tip along with the text.
            link.board.answers.insert("$458", { "$458=123456", "ok" });
            link.controller.reset();
            QTRY_VERIFY_WITH_TIMEOUT(link.controller.session(), support::waitBoundMs);
            QTRY_COMPARE(widget.text(), link.status()->statusName());
            QCOMPARE(widget.toolTip(), QString());
        }
    }

    void stateColours_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("text");
        // Four groups: idle and sleep take the palette's own colours, run and jog are lime, hold
        // is yellow, and alarm, door and disconnected are red. Status 17, one past sleep, is red
        // as well, so a missing state does not look like a resting machine.
        QTest::newRow("idle") << 1 << "palette(button)"
                              << "palette(text)";
        QTest::newRow("alarm") << 2 << "red"
                               << "white";
        QTest::newRow("run") << 3 << "lime"
                             << "black";
        QTest::newRow("hold") << 5 << "yellow"
                              << "black";
        QTest::newRow("jog") << 10 << "lime"
                             << "black";
        QTest::newRow("door") << 12 << "red"
                              << "white";
        QTest::newRow("disconnected") << 15 << "red"
                                      << "white";
        QTest::newRow("sleep") << 16 << "palette(button)"
                               << "palette(text)";
        QTest::newRow("no state") << 17 << "red"
                                  << "white";
    }

    void stateColours()
    {
        QFETCH(int, status);
        QFETCH(QString, background);
        QFETCH(QString, text);
        QCOMPARE(stateBackgroundColor(status), background);
        QCOMPARE(stateTextColor(status), text);
    }

    void lineEditGrowsWithItsText()
    {
        LineEditFitContent edit;
        edit.setText(QStringLiteral("ab"));
        const int narrow = edit.sizeHint().width();
        edit.setText(QStringLiteral("a much longer text"));
        QVERIFY(edit.sizeHint().width() > narrow);
        // With the minimum equal to the hint, a layout cannot squeeze the field below its text.
        QCOMPARE(edit.minimumSizeHint(), edit.sizeHint());
    }
};

QTEST_MAIN(TestStatusWidgets)
#include "tst_statuswidgets.moc"
