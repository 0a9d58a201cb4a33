/*
 * Tests the progress dialog that waits for a threaded task, and the two event filters that keep
 * input away from widgets. Task bodies sleep to steer the time estimate while the test thread sits
 * in waitFor, whose nested event loop keeps timers firing. ShownDialogs collects dialogs from
 * application-wide Show events, and whileWaiting polls from a timer in that loop, so a test can
 * inspect or press a dialog before waitFor returns. Atomics carry the handshakes between the two
 * threads.
 */
#include "gui/guihelpers.h"
#include "gui/taskprogressdialog.h"
#include "gui/userinteractionblocker.h"
#include "gui/wheelblocker.h"
#include "util/cancelexception.h"
#include "util/threadtask.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// Blocks the calling thread without handling events, so only task bodies use it, not the test
// thread.
void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Records every progress dialog that is shown.
class ShownDialogs : public QObject
{
public:
    // A filter on qApp sees the events of other objects too, so dialogs made inside waitFor are
    // caught without a handle to them. Create the recorder before waiting.
    ShownDialogs() { qApp->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *dialog = qobject_cast<QProgressDialog *>(watched))
                dialogs << dialog;
        }
        // Answering false lets the event through; the recorder must not change what it watches.
        return false;
    }
    // A QPointer turns null when its dialog is deleted, so readers check for an empty list and
    // then for a null entry. A dialog shown twice is listed twice.
    QList<QPointer<QProgressDialog>> dialogs;
};

// Runs check on every turn of the nested event loops until it answers true.
void whileWaiting(QObject *context, std::function<bool()> check)
{
    // The context owns the timer, which ends the polling even if check never answers true. Declare
    // the context after the locals that check captures by reference, so that it is destroyed
    // before them.
    auto *timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, check] {
        // The timer can't be deleted directly here, as it is still emitting timeout.
        if (check())
            timer->deleteLater();
    });
    timer->start(5);
}

} // namespace

class TestTaskProgressDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void quickTaskShowsNoDialog();
    void longTaskShowsItsProgress();
    void dialogGoesToTheOutermostWidget();
    void abortThrowsAfterTheThreadEnded_data();
    void abortThrowsAfterTheThreadEnded();

    void blockerSwallowsItsEvents_data();
    void blockerSwallowsItsEvents();
    void blockedEditIgnoresInput();
    void wheelOverInputsScrollsTheForm();
};

void TestTaskProgressDialog::quickTaskShowsNoDialog()
{
    // Must exist before waitFor, or a dialog shown early would be missed.
    ShownDialogs shown;
    ThreadTask task;
    // Half done after 110 ms: estimated at about 220 ms.
    task.run([](AsyncTask *t) {
        sleepMs(110);
        t->setProgress(50);
        sleepMs(110);
        t->setProgress(100);
    });
    TaskProgressDialog waiter(nullptr);
    waiter.waitFor(&task);
    QVERIFY(task.isFinished());
    // A positive value proves that an estimate was made at all, so the empty list below comes from
    // a short estimate and not from a missing one.
    QVERIFY(task.estimatedTimeMs() > 0);
    QVERIFY(task.estimatedTimeMs() <= 999);
    QVERIFY(shown.dialogs.isEmpty());
}

void TestTaskProgressDialog::longTaskShowsItsProgress()
{
    QWidget window;
    window.show();
    ShownDialogs shown;
    // Handshake between the threads: the task only reads it, the timer check only writes it. At 0
    // the task holds at 5 of 100, at 1 it moves on to 50 of 200 with a new label, at 2 it may end.
    std::atomic<int> stage { 0 };
    ThreadTask task;
    // The dialog goes to the outermost widget above the waiter's parent.
    TaskProgressDialog waiter(new QObject(&window));
    task.run([&stage, &waiter](AsyncTask *t) {
        sleepMs(150);
        // 5 of 100 after 150 ms: estimated at 3000 ms.
        t->setProgress(5);
        // Holds the first values until the check has read them; otherwise the next lines could
        // replace them before the dialog was seen.
        while (stage < 1)
            sleepMs(2);
        t->setMaximum(200);
        t->setProgress(50);
        // Called from the task's thread, while the dialog it changes is read in the test's thread.
        waiter.setLabelText(QStringLiteral("Halfway"));
        while (stage < 2)
            sleepMs(2);
    });

    int maximumSeen = 0;
    int valueSeen = 0;
    QObject context;
    whileWaiting(&context, [&] {
        if (shown.dialogs.isEmpty() || !shown.dialogs.first())
            return false;
        QProgressDialog *dialog = shown.dialogs.first();
        // Reads the values only in stage 0 and from a visible dialog, so they are the 100 and 5
        // from before the task moves on.
        if (stage == 0 && dialog->isVisible()) {
            maximumSeen = dialog->maximum();
            valueSeen = dialog->value();
            stage = 1;
        } else if (stage == 1 && dialog->maximum() == 200 && dialog->value() == 50
            && dialog->labelText() == QLatin1String("Halfway")) {
            stage = 2;
            return true;
        }
        return false;
    });
    waiter.waitFor(&task, QStringLiteral("Estimating"));

    QCOMPARE(stage.load(), 2);
    QCOMPARE(shown.dialogs.size(), 1);
    QProgressDialog *dialog = shown.dialogs.first();
    // The dialog outlives the wait: it is hidden, not deleted, while the waiter exists.
    QVERIFY(dialog);
    QCOMPARE(dialog->parentWidget(), &window);
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QCOMPARE(maximumSeen, 100);
    QCOMPARE(valueSeen, 5);
    QVERIFY(!dialog->isVisible());
    QVERIFY(task.isFinished());
    QCOMPARE(waiter.task(), &task);
}

void TestTaskProgressDialog::dialogGoesToTheOutermostWidget()
{
    QWidget window;
    auto *inner = new QWidget(&window);
    QObject loose;
    // The first three rows reach the same window, from a plain QObject below a widget, from a
    // child widget and from the window itself. The last has no widget above it.
    const struct
    {
        QObject *parent;
        QWidget *expected;
    } rows[] = { { new QObject(inner), &window }, { inner, &window }, { &window, &window },
        { &loose, nullptr } };
    for (const auto &row : rows) {
        const TaskProgressDialog waiter(row.parent);
        // The dialog exists from construction on. Three rows share one window, so a dialog left
        // behind by an earlier waiter would make the count 2.
        const QList<QProgressDialog *> made = row.expected
            ? row.expected->findChildren<QProgressDialog *>(QString(), Qt::FindDirectChildrenOnly)
            : QList<QProgressDialog *> {};
        QCOMPARE(made.size(), row.expected ? 1 : 0);
    }
    QCOMPARE(outermostWidgetOf(nullptr), nullptr);
    // The helper looks only above its argument, so a top-level widget gives null, though a waiter
    // given that same widget puts its dialog on it.
    QCOMPARE(outermostWidgetOf(&window), nullptr);
    QCOMPARE(outermostWidgetOf(inner), &window);
}

void TestTaskProgressDialog::abortThrowsAfterTheThreadEnded_data()
{
    QTest::addColumn<bool>("byButton");
    QTest::newRow("Abort") << true;
    QTest::newRow("dialog closed") << false;
}

void TestTaskProgressDialog::abortThrowsAfterTheThreadEnded()
{
    QFETCH(bool, byButton);
    ShownDialogs shown;
    std::atomic<bool> ended { false };
    ThreadTask task;
    task.run([&ended](AsyncTask *t) {
        sleepMs(150);
        t->setProgress(5);
        // Cancelling is cooperative: the body runs on until it asks for the flag itself.
        while (!t->isCancelled())
            sleepMs(2);
        // Winding down takes a while after the request.
        sleepMs(100);
        ended = true;
    });
    QObject context;
    whileWaiting(&context, [&] {
        if (shown.dialogs.isEmpty() || !shown.dialogs.first()
            || !shown.dialogs.first()->isVisible())
            return false;
        QProgressDialog *dialog = shown.dialogs.first();
        if (byButton) {
            QPushButton *abort = dialog->findChild<QPushButton *>();
            if (abort && abort->text() == QLatin1String("Abort"))
                abort->click();
        } else {
            dialog->reject();
        }
        // Ends the polling after one attempt, so the dialog is asked to cancel just once.
        return true;
    });

    bool cancelled = false;
    try {
        // The temporary waiter is destroyed while the exception unwinds, before the handler runs.
        TaskProgressDialog(nullptr).waitFor(&task);
    } catch (const CancelException &e) {
        // Without this flag, a waitFor that returned normally would skip the handler and its
        // checks unnoticed.
        cancelled = true;
        // Holds only if waitFor sat out the 100 ms of winding down before it threw.
        QVERIFY(ended);
        QCOMPARE(QByteArray(e.what()), QByteArray("Operation was cancelled"));
    }
    QVERIFY(cancelled);
    QVERIFY(task.isCancelled());
}

void TestTaskProgressDialog::blockerSwallowsItsEvents_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("swallowed");
    // Raw QEvent::Type values, which also serve as row names.
    const QList<int> swallowed { 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 23, 60, 61, 62, 63, 127, 128,
        129 };
    for (int type : swallowed)
        QTest::addRow("%d", type) << type << true;
    for (int type : { int(QEvent::Wheel), int(QEvent::Paint), int(QEvent::TouchBegin),
             int(QEvent::Resize), int(QEvent::Show), int(QEvent::ContextMenu) })
        QTest::addRow("%d", type) << type << false;
}

void TestTaskProgressDialog::blockerSwallowsItsEvents()
{
    QFETCH(int, type);
    QFETCH(bool, swallowed);
    QObject watched;
    UserInteractionBlocker blocker(&watched);
    // A bare QEvent carries nothing but its type, so the answer can depend on the type alone.
    QEvent event(static_cast<QEvent::Type>(type));
    QCOMPARE(blocker.eventFilter(&watched, &event), swallowed);
}

void TestTaskProgressDialog::blockedEditIgnoresInput()
{
    QLineEdit edit(QStringLiteral("fixed"));
    edit.installEventFilter(new UserInteractionBlocker(&edit));
    edit.show();
    QVERIFY(QTest::qWaitForWindowActive(&edit));
    // On an unfiltered edit the double click would select the word.
    QTest::mouseDClick(&edit, Qt::LeftButton);
    QCOMPARE(edit.selectedText(), QString());
    QTest::keyClicks(&edit, QStringLiteral("typed"));
    QCOMPARE(edit.text(), QStringLiteral("fixed"));
}

void TestTaskProgressDialog::wheelOverInputsScrollsTheForm()
{
    QScrollArea area;
    auto *form = new QWidget;
    auto *layout = new QVBoxLayout(form);
    auto *spin = new QSpinBox;
    auto *doubleSpin = new QDoubleSpinBox;
    auto *combo = new QComboBox;
    combo->addItems({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") });
    auto *slider = new QSlider(Qt::Horizontal);
    for (QWidget *input : QList<QWidget *> { spin, doubleSpin, combo, slider })
        layout->addWidget(input);
    // Makes the form far taller than the 200 pixel area; without it the scroll bar would have no
    // range to move in.
    layout->addSpacing(2000);
    area.setWidget(form);
    area.resize(200, 200);
    blockWheelOnInputs(&area);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));

    const auto wheelDown = [](QWidget *target) {
        const QPoint center = target->rect().center();
        // An angle delta of -120 is one notch downwards, which raises the scroll bar's value.
        QWheelEvent wheel(center, target->mapToGlobal(center), QPoint(), QPoint(0, -120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Only a wheel turn from the platform travels up to the parents; sendEvent
        // would mark it as the program's own.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(target, &wheel);
    };
    QScrollBar *bar = area.verticalScrollBar();
    for (QWidget *input : QList<QWidget *> { spin, doubleSpin, combo }) {
        const int before = bar->value();
        wheelDown(input);
        QVERIFY2(bar->value() > before, input->metaObject()->className());
        // Back to the top, so each input starts with the full range below it.
        bar->setValue(0);
    }
    QCOMPARE(spin->value(), 0);
    QCOMPARE(doubleSpin->value(), 0.0);
    QCOMPARE(combo->currentIndex(), 0);
    // Starts inside the default range of 0 to 99, so a turn has room to move it. Sliders keep
    // their wheel.
    slider->setValue(50);
    wheelDown(slider);
    QVERIFY(slider->value() != 50);
}

QTEST_MAIN(TestTaskProgressDialog)
#include "tst_taskprogressdialog.moc"
