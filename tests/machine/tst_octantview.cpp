/*
 * Checks how an OctantView turns an octant number into a matrix and axis signs, and when an
 * ADialog shows itself. The view is tested by mapping a point through its matrix and counting its
 * changed signal. The dialog is tested through a subclass that records what show() finds.
 */
#include "machine/adialog.h"
#include "machine/auserinterface.h"
#include "machine/octantview.h"
#include "support/eventloop.h"

#include <QSignalSpy>
#include <QTest>

// Test columns hold their values as QVariant, which needs the type to be known to Qt's meta-type
// system.
Q_DECLARE_METATYPE(OctantView::Signs)

namespace {

using Actions = QList<ADialog::Action>;

// Records what it shows, as the shell's message box would take it.
class RecordingDialog : public ADialog
{
public:
    using ADialog::ADialog;

    void show() override
    {
        ++shows;
        // Copied at the moment of showing, so the test sees the state that show() met and not a
        // later one.
        shownButtons = buttons();
        shownTitle = title();
    }

    int shows = 0;
    Actions shownButtons;
    QString shownTitle;
};

} // namespace

class TestOctantView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void settingTheOctant_data();
    void settingTheOctant();
    void machineSignsCombineSilently();
    void dialogShowsOnALaterTurn_data();
    void dialogShowsOnALaterTurn();
};

void TestOctantView::settingTheOctant_data()
{
    QTest::addColumn<int>("octant");
    QTest::addColumn<int>("changes");
    QTest::addColumn<OctantView::Signs>("axisSigns");
    QTest::addColumn<bool>("rotated");
    // The image of the point (1, 2, 3).
    QTest::addColumn<QVector<float>>("image");

    QTest::newRow("0, the current one")
        << 0 << 0 << OctantView::Signs { 1, 1, 1 } << false << QVector<float> { 1, -3, 2 };
    QTest::newRow("1") << 1 << 1 << OctantView::Signs { 1, 1, 1 } << true
                       << QVector<float> { -3, 2, 1 };
    QTest::newRow("2") << 2 << 1 << OctantView::Signs { 1, -1, 1 } << true
                       << QVector<float> { 3, -2, 1 };
    QTest::newRow("3") << 3 << 1 << OctantView::Signs { 1, 1, 1 } << false
                       << QVector<float> { 1, 2, 3 };
    // 4 is refused: the view stays at octant 0, with the same image as the first row and no
    // signal.
    QTest::newRow("out of range") << 4 << 0 << OctantView::Signs { 1, 1, 1 } << false
                                  << QVector<float> { 1, -3, 2 };
}

void TestOctantView::settingTheOctant()
{
    QFETCH(int, octant);

    OctantView view;
    QSignalSpy changes(&view, &OctantView::changed);
    view.setOctant(octant);

    QTEST(changes.count(), "changes");
    QTEST(view.axisSigns(), "axisSigns");
    QTEST(view.isRotated(), "rotated");
    const OctantView::Matrix &m = view.matrix();
    const float point[3] = { 1, 2, 3 };
    QVector<float> image;
    // The matrix is stored by columns, so a row's factors lie 4 apart. For octant 0 and row 1 the
    // sum over (1, 2, 3) is -3. The fourth column is left out.
    for (int row = 0; row < 3; ++row)
        image.append(m[row] * point[0] + m[4 + row] * point[1] + m[8 + row] * point[2]);
    QTEST(image, "image");
}

void TestOctantView::machineSignsCombineSilently()
{
    OctantView view;
    view.setOctant(2);
    QSignalSpy changes(&view, &OctantView::changed);

    view.setMachineAxisSigns(1, -1, 1);
    // The signs multiply per axis: octant 2 gives Y -1 and the machine gives -1, which makes 1.
    // Octant 0 has Y 1, so the machine's -1 shows below.
    QCOMPARE(view.axisSigns(), (OctantView::Signs { 1, 1, 1 }));
    view.setOctant(0);
    QCOMPARE(view.axisSigns(), (OctantView::Signs { 1, -1, 1 }));
    // The one signal comes from setOctant(0); setting the machine's signs emitted none.
    QCOMPARE(changes.count(), 1);
}

void TestOctantView::dialogShowsOnALaterTurn_data()
{
    QTest::addColumn<Actions>("buttons");
    QTest::addColumn<Actions>("shown");

    // An empty button list is replaced by a single Ok.
    QTest::newRow("no buttons") << Actions {} << Actions { ADialog::Ok };
    QTest::newRow("yes and no") << Actions { ADialog::Yes, ADialog::No }
                                << Actions { ADialog::Yes, ADialog::No };
}

void TestOctantView::dialogShowsOnALaterTurn()
{
    QFETCH(Actions, buttons);

    // Nothing in the test calls show(); constructing the dialog is enough to have it shown once
    // the event loop runs.
    auto *dialog = new RecordingDialog(1, QString(), QStringLiteral("Go on?"), buttons);
    // Still open to changes until the turn ends.
    dialog->setTitle(QStringLiteral("Probe"));
    QCOMPARE(dialog->shows, 0);
    support::runOneTurn();

    QCOMPARE(dialog->shows, 1);
    QTEST(dialog->shownButtons, "shown");
    QCOMPARE(dialog->shownTitle, QStringLiteral("Probe"));
    QVERIFY(!AUserInterface::instance());
    delete dialog;
}

QTEST_GUILESS_MAIN(TestOctantView)

#include "tst_octantview.moc"
