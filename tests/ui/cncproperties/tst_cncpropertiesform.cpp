/*
 * Checks the properties form at two levels: the generated form with its axis editors on a bare
 * FormDialog, and in the last case the real frmCncProperties dialog. Cases about axes build an
 * AxesBoard from the values of defaults, hand its info to FormDialog and load the editors from its
 * config. What the editors store is read back as "$key=value" texts, where axis n adds n to the
 * first key of its setting. Most cases never show the dialog, so visibility is asked relative to a
 * parent.
 */
#include "axesboard.h"

#include "ui/cncproperties/axescbsline.h"
#include "ui/cncproperties/axescomboline.h"
#include "ui/cncproperties/axescoordtable.h"
#include "ui/cncproperties/axeswidgetset.h"
#include "ui/cncproperties/cncioproperties.h"
#include "ui/cncproperties/cncipproperties.h"
#include "ui/cncproperties/cncmiscproperties.h"
#include "ui/cncproperties/cncpwmproperties.h"
#include "ui/cncproperties/encoderpage.h"
#include "ui/cncproperties/feedratectrl.h"
#include "ui/cncproperties/frmcncproperties.h"
#include "ui/cncproperties/plasmasettings.h"
#include "ui_frmcncproperties.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

using controller::config::Config;
using Values = Config::Values;

namespace {

// The form on a bare dialog that has one of the slots the form connects by
// name, as the properties dialog has.
class FormDialog : public QDialog
{
    Q_OBJECT

public:
    explicit FormDialog(const controller::CncInfo *info = nullptr)
    {
        // setupUi also connects slots by name, so the slot below must be a real slot of this class
        // and be named after the button box and its signal. It also creates the widgets that
        // AxesWidgetSet needs, hence the order.
        form.setupUi(this);
        axes.reset(new AxesWidgetSet(form, info));
    }

    Ui::frmCncProperties form;
    // Declared after the form it was built from, so it is destroyed before it.
    std::unique_ptr<AxesWidgetSet> axes;
    QList<QAbstractButton *> clicked;

private Q_SLOTS:
    void on_buttonBoxOkCancel_clicked(QAbstractButton *button) { clicked << button; }
};

// A board of the given axes with every known key at its default.
Values defaults(int axesCount, const QString &squared)
{
    controller::CncInfo info;
    info.setAxesCount(axesCount);
    // A null string means that no mask is set at all. An empty but non-null string would still be
    // passed on.
    if (!squared.isNull())
        info.setAutosquaringMask(squared);
    std::unique_ptr<Config> config(Config::createWithDefaults(info));
    // Returned by value, so the result outlives the temporary Config.
    return config->values();
}

} // namespace

class TestCncPropertiesForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sixteenPagesInListOrder();
    void fieldsKeepTheirRange_data();
    void fieldsKeepTheirRange();
    void uartDeviceTypes();
    void cancelReportedAndRejects();
    void editorsOnTheirPages();
    void typedMaxRateStoredFixed();
    void homingRatesWithinTheMaximumRate();
    void hiddenAutosquaringNotStored();
    void limitCoordinatesFollowTheirCheckBox();
};

void TestCncPropertiesForm::sixteenPagesInListOrder()
{
    FormDialog dialog;
    const QStringList rows { "IP settings", "Maximum travel", "Step motors", "Homing", "Spindle",
        "Limit switches", "Z probe", "Control signals", "I/O signals", "Parking", "Encoders",
        "Plasma", "Feed rate control", "Control channels", "Misc settings",
        "Configuration management" };
    // Object names of the stacked pages, position by position against the menu texts: row 4
    // "Spindle" belongs to page "pwm", row 8 "I/O signals" to "ioSignalsWidget". Adding or moving
    // a page means changing both lists.
    const QStringList pages { "ip", "maximumTravel", "stepMotors", "homing", "pwm", "limitSwitches",
        "zProbe", "controlSignals", "ioSignalsWidget", "parking", "encoders", "plasma",
        "feedRateCtrl", "controlChannels", "misc", "configMgmt" };
    QStringList rowTexts;
    for (int row = 0; row < dialog.form.listWidgetMenu->count(); ++row)
        rowTexts << dialog.form.listWidgetMenu->item(row)->text();
    QCOMPARE(rowTexts, rows);
    QStringList pageNames;
    for (int page = 0; page < dialog.form.stackedWidgetProperties->count(); ++page)
        pageNames << dialog.form.stackedWidgetProperties->widget(page)->objectName();
    QCOMPARE(pageNames, pages);

    // These casts fail if the form holds a plain QWidget in place of the page's own class.
    QVERIFY(qobject_cast<CncIpProperties *>(dialog.form.ip));
    QVERIFY(qobject_cast<CncPwmProperties *>(dialog.form.pwm));
    QVERIFY(qobject_cast<CncIOProperties *>(dialog.form.ioSignalsWidget));
    QVERIFY(qobject_cast<EncoderPage *>(dialog.form.encoders));
    QVERIFY(qobject_cast<PlasmaSettings *>(dialog.form.plasma));
    QVERIFY(qobject_cast<FeedRateCtrl *>(dialog.form.feedRateCtrl));
    QVERIFY(qobject_cast<CncMiscProperties *>(dialog.form.misc));
    QCOMPARE(dialog.form.misc->parentWidget(), dialog.form.stackedWidgetProperties);

    // In the bare form the menu has no current row while the stack stands on page 7,
    // "controlSignals". The two don't agree until something selects a row.
    QCOMPARE(dialog.form.listWidgetMenu->currentRow(), -1);
    QCOMPARE(dialog.form.stackedWidgetProperties->currentIndex(), 7);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Properties"));
    QCOMPARE(dialog.form.label_86->text(), QStringLiteral("Control Channels"));
    QCOMPARE(dialog.form.label_100->text(), QStringLiteral("Backup control channel"));
}

void TestCncPropertiesForm::fieldsKeepTheirRange_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("step pulse fresh") << "spinBoxDoubleStepPulseTime" << qQNaN() << "2.0";
    QTest::newRow("step pulse below") << "spinBoxDoubleStepPulseTime" << 1.0 << "2.0";
    QTest::newRow("step pulse above") << "spinBoxDoubleStepPulseTime" << 25.0 << "20.0";
    QTest::newRow("step pulse one decimal") << "spinBoxDoubleStepPulseTime" << 7.24 << "7.2";
    QTest::newRow("junction fresh") << "spinBoxDoubleJunctionDeviation" << qQNaN() << "0.010";
    QTest::newRow("junction above") << "spinBoxDoubleJunctionDeviation" << 9.0 << "5.000";
    QTest::newRow("arc fresh") << "spinBoxDoubleArcTolerance" << qQNaN() << "0.002";
    // A double spin box with no decimals, so it shows "1" and not "1.0".
    QTest::newRow("passes below") << "spinBoxDoubleHomingPasses" << 0.0 << "1";
    QTest::newRow("passes above") << "spinBoxDoubleHomingPasses" << 300.0 << "128";
    QTest::newRow("parking above") << "doubleSpinBoxPulloutInc" << 150.0 << "99.990";
}

void TestCncPropertiesForm::fieldsKeepTheirRange()
{
    QFETCH(QString, field);
    QFETCH(double, value);
    QFETCH(QString, shown);
    FormDialog dialog;
    auto *box = dialog.findChild<QDoubleSpinBox *>(field);
    QVERIFY(box);
    // NaN compares unequal even to itself, so it has to be recognised with qIsNaN.
    if (!qIsNaN(value))
        box->setValue(value);
    // Comparing the text rather than the value also checks the number of decimals, as in "5.000".
    QCOMPARE(box->text(), shown);
}

void TestCncPropertiesForm::uartDeviceTypes()
{
    FormDialog dialog;
    QStringList texts;
    for (int i = 0; i < dialog.form.cboUartDeviceType->count(); ++i)
        texts << dialog.form.cboUartDeviceType->itemText(i);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    QCOMPARE(texts,
        (QStringList { "HC-06 Bluetooth module", "Offline UART controller",
            "JDY-31 Bluetooth module", "Extension board ZOR-Q" }));
    QCOMPARE(dialog.form.cboMainControlChannel->count(), 0);
}

void TestCncPropertiesForm::cancelReportedAndRejects()
{
    FormDialog dialog;
    dialog.show();
    QSignalSpy finished(&dialog, &QDialog::finished);
    QPushButton *cancel = dialog.form.buttonBoxOkCancel->button(QDialogButtonBox::Cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    // The slot must receive the very button that was clicked; this proves the connection by name.
    QCOMPARE(dialog.clicked, QList<QAbstractButton *> { cancel });
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));

    // OK and Apply reach nothing but the slot.
    dialog.show();
    // Cancel closed the dialog, so it has been shown again for these clicks. OK must not close it
    // by itself.
    QPushButton *ok = dialog.form.buttonBoxOkCancel->button(QDialogButtonBox::Ok);
    QTest::mouseClick(ok, Qt::LeftButton);
    QTest::mouseClick(
        dialog.form.buttonBoxApplyDefaults->button(QDialogButtonBox::Apply), Qt::LeftButton);
    // Cancel from before and OK now make two. Apply is in the other button box, for which this
    // dialog has no slot, and adds nothing.
    QCOMPARE(dialog.clicked.size(), 2);
    QCOMPARE(finished.count(), 1);
    QVERIFY(dialog.isVisible());
}

void TestCncPropertiesForm::editorsOnTheirPages()
{
    AxesBoard board(4, "X", 2, defaults(4, "X"));
    FormDialog dialog(&board.info);
    const AxesWidgetSet &set = *dialog.axes;
    QCOMPARE(set.maximumTravelPage().size(), 2);
    QCOMPARE(set.stepMotorsPage().size(), 6);
    QCOMPARE(set.limitSwitchesPage().size(), 2);
    QCOMPARE(set.homingPage().size(), 7);
    // The four pages give 2 + 6 + 2 + 7 = 17 editors, and searchType, which is in none of them, is
    // the eighteenth and last.
    QCOMPARE(set.all().size(), 18);
    QCOMPARE(set.all().last(), set.searchType);
    QCOMPARE(set.searchType->comboBoxes().first()->count(), 2);

    for (AxesWidget *widget : set.all())
        widget->updateAxes(&board.provider);
    for (AxesWidget *widget : set.all())
        widget->load(board.config.get());

    // Every editor stands on its page, with its units.
    const QList<QPair<QWidget *, QList<AxesWidget *>>> pages { { dialog.form.maximumTravel,
                                                                   set.maximumTravelPage() },
        { dialog.form.stepMotors, set.stepMotorsPage() },
        { dialog.form.limitSwitches, set.limitSwitchesPage() },
        { dialog.form.homing, set.homingPage() } };
    // The first entry of an editor stands for the whole: if it lies under the page, the editor was
    // put into the right layout.
    for (const auto &page : pages) {
        for (AxesWidget *widget : page.second)
            QVERIFY(page.first->isAncestorOf(widget->axisEntries().first().first()));
    }
    QCOMPARE(set.acceleration->unitLabels().first()->text(), QStringLiteral("mm/sec^2"));
    QCOMPARE(set.travelResolution->unitLabels().first()->text(), QStringLiteral("step/mm"));
    QCOMPARE(set.pullOff->axisLabels().first()->text(), QStringLiteral("X1:"));

    // Stored as read, only the limit pins of the two axes the board lacks are
    // cleared; the second pull-off of X is written.
    QStringList written;
    // The copy is out of reach once the helper returns, so its full text is taken inside the
    // lambda. A key written with an unchanged value shows up there but not in the difference.
    const QStringList difference = scopedDifference(*board.config, [&](Config *copy) {
        for (AxesWidget *widget : set.all())
            widget->storeIfShown(copy);
        written = copy->toStringList();
    });
    // Four axes keep bits 0 to 3 of $5: 1 + 2 + 4 + 8 = 15.
    QCOMPARE(difference, QStringList { "$5=15" });
    QVERIFY(written.contains(QStringLiteral("$200=%1").arg(board.config->text(200))));
}

void TestCncPropertiesForm::typedMaxRateStoredFixed()
{
    AxesBoard board(3, QString(), 0, defaults(3, QString()));
    FormDialog dialog(&board.info);
    dialog.show();
    // Box 1 is the second axis, whose key is 110 + 1 = 111.
    QDoubleSpinBox *rate = dialog.axes->maxRate->spinBoxes().at(1);
    // Selecting everything makes the typed digits replace the old value instead of joining it.
    rate->selectAll();
    QTest::keyClicks(rate, QStringLiteral("500"));
    // Makes the box take the typed text as its value without Return or a change of focus.
    rate->interpretText();
    QCOMPARE(AxesBoard::written(*dialog.axes->maxRate).at(1), QStringLiteral("$111=500.000000"));
}

// Axis A is index 3, so its travel is $133 and its backlash $163. Value 8 in $376 is bit 3, which
// makes A rotary.
void TestCncPropertiesForm::homingRatesWithinTheMaximumRate()
{
    Values values = defaults(4, QString());
    values[110] = QStringLiteral("1000.000");
    values[170] = QStringLiteral("2500.000");
    values[133] = QStringLiteral("200.000");
    values[163] = QStringLiteral("400.000");
    values[376] = QStringLiteral("8");
    AxesBoard board(4, QString(), 0, values);
    FormDialog dialog(&board.info);
    const AxesWidgetSet &set = *dialog.axes;
    // The ranges are narrowed before loading, so the loaded values get clipped: $170 asks for 2500
    // but $110 allows 1000, and 1000 is shown and stored.
    dialog.axes->narrowRanges(*board.config, board.axes.get(), board.info.axesCount());
    for (AxesWidget *widget : set.all())
        widget->load(board.config.get());
    QCOMPARE(set.seekRate->spinBoxes().at(0)->value(), 1000.0);
    QCOMPARE(AxesBoard::written(*set.seekRate).first(), QStringLiteral("$170=1000.000000"));
    // A rotary A keeps its backlash within a turn, not within its travel.
    QCOMPARE(set.backlash->spinBoxes().at(3)->maximum(), 360.0);
    // The loaded 400 is cut to one turn. The travel of 200 doesn't limit it, but does set the
    // lowest limit coordinate, -200, checked next.
    QCOMPARE(set.backlash->spinBoxes().at(3)->value(), 360.0);
    QCOMPARE(set.limitCoordinate->spinBoxes().at(3)->minimum(), -200.0);
}

void TestCncPropertiesForm::hiddenAutosquaringNotStored()
{
    AxesBoard board(3, "X", 0, defaults(3, "X"));
    FormDialog dialog(&board.info);
    // Relies on the autosquaring editor being the last one of its page; the next line confirms it
    // by its container.
    AxesWidget *autosquaring = dialog.axes->limitSwitchesPage().last();
    QCOMPARE(autosquaring->container(), dialog.form.widgetAutosquaring);
    dialog.form.widgetAutosquaring->hide();
    // A hidden container means nothing is written at all, not even the unchanged value. The dialog
    // itself is never shown, so what counts is the container's own hidden state and not whether it
    // is on screen.
    QCOMPARE(AxesBoard::written(*autosquaring), QStringList());
    dialog.form.widgetAutosquaring->show();
    QCOMPARE(AxesBoard::written(*autosquaring), QStringList { "$451=0" });
}

// Uses the real dialog, because the link between check box and coordinates is not part of the bare
// form.
void TestCncPropertiesForm::limitCoordinatesFollowTheirCheckBox()
{
    frmCncProperties dialog;
    auto *check = dialog.findChild<QCheckBox *>(QStringLiteral("checkBoxSetMachineOriginToZero"));
    auto *coordinates = dialog.findChild<QWidget *>(QStringLiteral("w_limitSwitchCoord"));
    QVERIFY(check && coordinates);
    QVERIFY(coordinates->isVisibleTo(coordinates->parentWidget()));
    // Unchecked from the start: nothing changes until the box does.
    check->setChecked(false);
    // Unchecking a box that is already unchecked emits no toggled signal, so the coordinates stay
    // visible although the box is off.
    QVERIFY(coordinates->isVisibleTo(coordinates->parentWidget()));
    // Checking first makes the following uncheck a real change, and that change hides the
    // coordinates.
    check->setChecked(true);
    check->setChecked(false);
    QVERIFY(!coordinates->isVisibleTo(coordinates->parentWidget()));
    check->setChecked(true);
    QVERIFY(coordinates->isVisibleTo(coordinates->parentWidget()));
    // The axis editors stand in the form's layouts.
    QVERIFY(coordinates->findChild<QDoubleSpinBox *>());
}

// Two classes here have Q_OBJECT, FormDialog and the test itself, so the moc output included below
// serves both.
QTEST_MAIN(TestCncPropertiesForm)
#include "tst_cncpropertiesform.moc"
