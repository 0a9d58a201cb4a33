/*
 * Checks a lamp label and a sliding switch by their size, signals, return values and the colour of
 * single rendered pixels. Both take status through updateState, which returns whether the given id
 * was theirs. The tests build their own widgets and share no state. Sliding needs a running event
 * loop, so knob offsets are awaited, while the checked state is compared right after the call.
 */
#include "gui/labelindicator.h"
#include "gui/toggleswitch.h"

#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QtTest>

namespace {

QColor pixel(QWidget &widget, const QPoint &point)
{
    // grab() renders a widget even if it was not shown. The point counts in image pixels, which
    // equal widget coordinates at a device pixel ratio of 1.
    return widget.grab().toImage().pixelColor(point);
}

} // namespace

class TestIndicators : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lampSizeAndShape();
    void lampUpdateState_data();
    void lampUpdateState();
    void lampColours();

    void clickLeavesTheSwitchAlone();
    void switchUpdateStateSlidesTheKnob();
    void quickReversalStartsFromTheKnob();
};

void TestIndicators::lampSizeAndShape()
{
    LabelIndicator wide(nullptr, 1, 60, 5, QStringLiteral("X"));
    QCOMPARE(wide.size(), QSize(60, 30));
    QCOMPARE(wide.text(), QStringLiteral("X"));
    wide.setWidth(40);
    QCOMPARE(wide.size(), QSize(40, 30));

    // With 15, half the side of 30, as fourth argument the lamp becomes a disc. The point (1, 1)
    // is 14 pixels from the centre on both axes, about 19.8 in a straight line, so it lies
    // outside.
    LabelIndicator round(nullptr, 1, 30, 15, QString());
    QCOMPARE(round.size(), QSize(30, 30));
    QCOMPARE(pixel(round, QPoint(15, 15)), QColor(Qt::gray));
    QVERIFY(pixel(round, QPoint(1, 1)) != QColor(Qt::gray));
}

void TestIndicators::lampUpdateState_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("keep");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QColor>("lamp");
    QTest::addColumn<QString>("shown");
    const QString old = QStringLiteral("old");
    // Without keep the given text is shown, and the lamp is lit if that text is not empty. With
    // keep the label stays "old" and the lamp is lit even for an empty text. A foreign id changes
    // neither.
    QTest::newRow("text") << 7 << QStringLiteral("on") << false << true << QColor(Qt::red)
                          << QStringLiteral("on");
    QTest::newRow("text kept") << 7 << QStringLiteral("on") << true << true << QColor(Qt::red)
                               << old;
    QTest::newRow("empty kept") << 7 << QString() << true << true << QColor(Qt::red) << old;
    QTest::newRow("empty") << 7 << QString() << false << true << QColor(Qt::gray) << QString();
    QTest::newRow("other id") << 8 << QStringLiteral("on") << false << false << QColor(Qt::gray)
                              << old;
}

void TestIndicators::lampUpdateState()
{
    QFETCH(int, id);
    QFETCH(QString, text);
    QFETCH(bool, keep);
    QFETCH(bool, taken);
    QFETCH(QColor, lamp);
    QFETCH(QString, shown);
    LabelIndicator indicator(nullptr, 7, 40, 3, QStringLiteral("old"));
    QCOMPARE(indicator.updateState(id, text, keep), taken);
    QCOMPARE(indicator.text(), shown);
    // Beside the text.
    QCOMPARE(pixel(indicator, QPoint(2, 15)), lamp);
}

void TestIndicators::lampColours()
{
    LabelIndicator indicator(nullptr, 1, 30, 0, QString());
    indicator.setColor(Qt::blue, LabelIndicator::ActiveColor);
    indicator.setColor(Qt::yellow, 3);
    QCOMPARE(pixel(indicator, QPoint(15, 15)), QColor(Qt::gray));
    indicator.setActive(true);
    QCOMPARE(pixel(indicator, QPoint(15, 15)), QColor(Qt::blue));
    indicator.setInactive();
    QCOMPARE(pixel(indicator, QPoint(15, 15)), QColor(Qt::gray));
    indicator.setBold(true);
    QCOMPARE(indicator.styleSheet(), QStringLiteral("font-weight: bold"));
    indicator.setBold(false);
    QCOMPARE(indicator.styleSheet(), QString());
}

void TestIndicators::clickLeavesTheSwitchAlone()
{
    ToggleSwitch toggle(3);
    QCOMPARE(toggle.id(), 3);
    QCOMPARE(toggle.size(), QSize(74, 30));
    QVERIFY(toggle.isCheckable());
    QSignalSpy clicked(&toggle, &QAbstractButton::clicked);
    QSignalSpy toggled(&toggle, &QAbstractButton::toggled);
    QTest::mouseClick(&toggle, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    // A plain checkable button would turn on here and report true. This one reports the click with
    // its unchanged state, false.
    QCOMPARE(clicked.first().first(), QVariant(false));
    QCOMPARE(toggled.count(), 0);
    QVERIFY(!toggle.isChecked());
    QCOMPARE(toggle.offset(), 3);
}

void TestIndicators::switchUpdateStateSlidesTheKnob()
{
    ToggleSwitch toggle;
    toggle.setId(4);
    toggle.setCheckedColor(Qt::darkGreen);
    QVERIFY(!toggle.updateState(5, QStringLiteral("ON"), false));
    QVERIFY(!toggle.isChecked());

    QVERIFY(toggle.updateState(4, QStringLiteral("ON"), false));
    QVERIFY(toggle.isChecked());
    QTRY_COMPARE(toggle.offset(), 47);
    // With the knob at 47, x = 60 lies on the white knob and x = 3 on the track. Back at offset 3
    // the knob has left x = 60, which then shows the gray track.
    QCOMPARE(pixel(toggle, QPoint(60, 15)), QColor(Qt::white));
    QCOMPARE(pixel(toggle, QPoint(3, 15)), QColor(Qt::darkGreen));
    // Every status report repeats the state: the knob at rest stays at rest,
    // instead of sliding in place and repainting for every frame.
    const auto *slide = toggle.findChild<QPropertyAnimation *>();
    QVERIFY(slide);
    QTRY_COMPARE(slide->state(), QAbstractAnimation::Stopped);
    QVERIFY(toggle.updateState(4, QStringLiteral("ON"), false));
    QCOMPARE(slide->state(), QAbstractAnimation::Stopped);
    QCOMPARE(toggle.offset(), 47);

    QVERIFY(toggle.updateState(4, QString(), true));
    QVERIFY(toggle.isChecked());
    QVERIFY(toggle.updateState(4, QString(), false));
    QVERIFY(!toggle.isChecked());
    QTRY_COMPARE(toggle.offset(), 3);
    QCOMPARE(pixel(toggle, QPoint(60, 15)), QColor(Qt::gray));
}

void TestIndicators::quickReversalStartsFromTheKnob()
{
    ToggleSwitch toggle;
    QList<int> offsets;
    toggle.setCheckedAnimated(true);
    // The reversal has to happen in mid-slide, so both resting offsets, 3 and 47, are excluded.
    QTRY_VERIFY(toggle.offset() > 3 && toggle.offset() < 47);
    const int turn = toggle.offset();
    // Recorded through the property the animation writes.
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, this, [&] { offsets << toggle.offset(); });
    toggle.setUnchecked();
    // Read before the event loop runs again: a slide restarted from the far end would put 47 here,
    // above turn. It also makes sure that offsets.first() exists.
    offsets << toggle.offset();
    sampler.start(5);
    QTRY_COMPARE(toggle.offset(), 3);
    QVERIFY2(offsets.first() <= turn, qPrintable(QString::number(offsets.first())));
    // The knob may rest between two samples but must not move back: 20, 12, 12, 3 passes, 20, 24
    // fails.
    for (int i = 1; i < offsets.size(); ++i)
        QVERIFY(offsets.at(i) <= offsets.at(i - 1));
}

QTEST_MAIN(TestIndicators)
#include "tst_indicators.moc"
