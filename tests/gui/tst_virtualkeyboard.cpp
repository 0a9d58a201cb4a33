#include "gui/virtualkeyboard.h"
#include "support/eventloop.h"
#include "support/waitbound.h"
#include "touchapplication.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScreen>
#include <QSpinBox>
#include <QTest>

namespace {

QQuickWidget *keyboardWindow()
{
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *widget : windows) {
        if (auto *window = qobject_cast<QQuickWidget *>(widget))
            return window;
    }
    return nullptr;
}

// The keyboard style's object: the one with a design width.
QObject *keyboardStyle(QQuickWidget *window)
{
    const QList<QObject *> objects = window->rootObject()->findChildren<QObject *>();
    for (QObject *object : objects) {
        if (object->metaObject()->indexOfProperty("keyboardDesignWidth") >= 0)
            return object;
    }
    return nullptr;
}

// A form of a line edit, a spin box and a button, its top at y on screen. The
// button stands right of the keyboard's 700 pixels, so a tap on it is never a
// tap on the keyboard.
struct Form
{
    QWidget window;
    QLineEdit *edit = new QLineEdit(&window);
    QSpinBox *digits = new QSpinBox(&window);
    QPushButton *button = new QPushButton(QStringLiteral("Elsewhere"), &window);

    explicit Form(int y)
    {
        window.setWindowFlags(Qt::FramelessWindowHint);
        edit->setGeometry(10, 10, 200, 30);
        digits->setGeometry(10, 50, 200, 30);
        button->setGeometry(800, 90, 150, 30);
        window.setGeometry(50, y, 1000, 130);
    }
};

} // namespace

class TestVirtualKeyboard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Taps need not stand apart by the desktop's double-click time.
        QApplication::setDoubleClickInterval(50);
        m_sinceTap.start();
        new software_keyboard::VirtualKeyboard(qApp);
        m_keyboard = keyboardWindow();
        QVERIFY(m_keyboard);
        QTRY_VERIFY_WITH_TIMEOUT(
            m_keyboard->status() != QQuickWidget::Loading, support::waitBoundMs);
        if (m_keyboard->status() != QQuickWidget::Ready)
            QSKIP("The virtual keyboard's QML modules are missing; scripts/setup-debian.sh "
                  "installs them");
        QVERIFY(!m_keyboard->isVisible());
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 1280, 1024));
    }

    void touchShowsTheKeyboardBesideTheEdit_data()
    {
        QTest::addColumn<int>("formTop");
        QTest::addColumn<bool>("below");
        QTest::newRow("room below") << 100 << true;
        QTest::newRow("screen ends below") << 1024 - 140 << false;
    }

    void touchShowsTheKeyboardBesideTheEdit()
    {
        QFETCH(int, formTop);
        QFETCH(bool, below);
        Form form(formTop);
        QVERIFY(show(form));

        tap(form.edit);
        QTRY_VERIFY(m_keyboard->isVisible());
        QCOMPARE(m_keyboard->size(), QSize(700, 250));
        const QRect edit(form.edit->mapToGlobal(QPoint(0, 0)), form.edit->size());
        const int y = below ? edit.bottom() + 5 : edit.top() - 255;
        QCOMPARE(m_keyboard->pos(), QPoint(edit.left(), y));
        hideKeyboard(form);
    }

    void realMouseNeverShowsIt()
    {
        Form form(100);
        QVERIFY(show(form));
        QTest::mouseClick(form.edit, Qt::LeftButton);
        QTest::mouseClick(form.edit, Qt::LeftButton);
        // The keyboard follows the input method at once; a hide is posted.
        support::runTurns(2);
        QVERIFY(!m_keyboard->isVisible());
        QVERIFY(!QGuiApplication::inputMethod()->isVisible());
    }

    void touchOutsideHidesItAndTouchInsideKeepsIt()
    {
        Form form(100);
        QVERIFY(show(form));
        tap(form.edit);
        QTRY_VERIFY(m_keyboard->isVisible());

        tap(m_keyboard, QPoint(5, 5));
        // A touch outside the keyboard would have posted the hide.
        support::runTurns(2);
        QVERIFY(m_keyboard->isVisible());

        tap(form.button);
        QTRY_VERIFY(!m_keyboard->isVisible());
    }

    void digitsLayoutResizesAtTheNextShow()
    {
        Form form(100);
        QVERIFY(show(form));
        tap(form.digits);
        QTRY_VERIFY(m_keyboard->isVisible());

        QTRY_COMPARE(m_keyboard->size(), QSize(300, 300));
        QObject *style = keyboardStyle(m_keyboard);
        QVERIFY(style);
        QCOMPARE(style->property("keyboardDesignWidth").toDouble(), 900.0);
        QCOMPARE(style->property("keyboardDesignHeight").toDouble(), 900.0);
        hideKeyboard(form);
    }

    // The idle program sleeps: nothing in the hidden keyboard wakes it. A
    // hidden input line's cursor timer runs again once the line shows.
    void hiddenKeyboardRunsNoTimers()
    {
        QCOMPARE(runningTimers(), QStringList());
        Form form(100);
        QVERIFY(show(form));
        tap(form.edit);
        QTRY_VERIFY(m_keyboard->isVisible());
        hideKeyboard(form);
        QCOMPARE(runningTimers(), QStringList());

        // The full-screen mode's control, which holds the line.
        auto *control = m_keyboard->rootObject()->findChild<QQuickItem *>(
            QStringLiteral("shadowInputControl"));
        QVERIFY(control);
        control->setVisible(true);
        QCOMPARE(runningTimers(), QStringList({ "shadowInput" }));
        control->setVisible(false);
        QCOMPARE(runningTimers(), QStringList());
    }

private:
    // The owners of the keyboard's running QML timers, by object name.
    QStringList runningTimers() const
    {
        QStringList owners;
        const QList<QObject *> objects = m_keyboard->rootObject()->findChildren<QObject *>();
        for (QObject *object : objects) {
            if (object->inherits("QQmlTimer") && object->property("running").toBool())
                owners.append(object->parent() ? object->parent()->objectName() : QString());
        }
        return owners;
    }

    bool show(Form &form)
    {
        form.window.show();
        form.window.activateWindow();
        return QTest::qWaitForWindowActive(&form.window);
    }

    // A tap, after the double-click time of the last one.
    void tap(QWidget *widget, QPoint at = QPoint())
    {
        if (at.isNull())
            at = widget->rect().center();
        touch(widget, at);
        // A focusing tap may only focus; the next one asks for the keyboard.
        if (widget != m_keyboard && !QGuiApplication::inputMethod()->isVisible()
            && widget->hasFocus())
            touch(widget, at);
    }
    // A press and release, once they can make no double click with the last.
    void touch(QWidget *widget, QPoint at)
    {
        support::waitOutTheDoubleClick(m_sinceTap.elapsed());
        QTest::touchEvent(widget, m_device).press(0, at, widget);
        QTest::touchEvent(widget, m_device).release(0, at, widget);
        m_sinceTap.start();
    }

    void hideKeyboard(Form &form)
    {
        tap(form.button);
        QTRY_VERIFY(!m_keyboard->isVisible());
    }

    QTouchDevice *m_device = QTest::createTouchDevice();
    QQuickWidget *m_keyboard = nullptr;
    QElapsedTimer m_sinceTap;
};

int main(int argc, char *argv[])
{
    software_keyboard::VirtualKeyboard::prepareEnvironment();
    support::TouchApplication app(argc, argv);
    TestVirtualKeyboard test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_virtualkeyboard.moc"
