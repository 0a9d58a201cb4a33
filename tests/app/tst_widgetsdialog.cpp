/*
 * Asks a WidgetsInterface for dialogs and checks the QMessageBox that appears on the main window,
 * along with the answer that comes back through ADialog. A test calls createDialog, waits in
 * openBox until the box is visible, then compares its buttons, icon or title, or ends it by click,
 * Escape or deletion. Buttons are identified by the action number stored in a property on them,
 * not by their text. The window and the interface are built anew before every test row, so no box
 * is left over from an earlier one.
 */
#include "app/widgetsdialog.h"
#include "app/widgetsinterface.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Lets a list of actions be stored in a QVariant, which the "buttons" columns below need. The
// macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<ADialog::Action>)

namespace {

using Actions = QList<ADialog::Action>;

// Polls the window's children while running the event loop, so a box that opens later is found
// too. Returns null when the wait runs out, which callers must check before using the result.
QMessageBox *openBox(QWidget *window)
{
    QMessageBox *found = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        found = window->findChild<QMessageBox *>();
        return found && found->isVisible();
    });
    // After a timeout found may still point to a hidden box, so the pointer counts only if the
    // wait succeeded.
    return shown ? found : nullptr;
}

int actionOf(const QAbstractButton *button)
{
    // A button without the property gives an invalid QVariant, which converts to 0. So 0 covers
    // both "no button" and "button without an action", and the tables use it for a missing escape
    // button.
    return button ? button->property(WidgetsDialog::actionProperty).toInt() : 0;
}

QList<int> shownActions(const QMessageBox *box)
{
    QList<int> actions;
    const QList<QAbstractButton *> buttons = box->buttons();
    for (const QAbstractButton *button : buttons)
        actions.append(actionOf(button));
    // Sorted by number, so the comparison does not depend on the order in which the box lists its
    // buttons.
    std::sort(actions.begin(), actions.end());
    return actions;
}

} // namespace

class tst_WidgetsDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QSignalSpy can record the argument of finished only if its type is known to the meta-object
    // system.
    void initTestCase() { qRegisterMetaType<ADialog::Action>(); }
    void init()
    {
        m_window = std::make_unique<QMainWindow>();
        // emptyTitleTakesTheWindows expects this title.
        m_window->setWindowTitle(QStringLiteral("Station"));
        m_window->show();
        m_interface = new WidgetsInterface(m_window.get());
    }
    // The interface was built on this window, so m_interface must not be used after this until
    // init assigns a new one.
    void cleanup() { m_window.reset(); }

    // The shown column lists action numbers in ascending order, to match shownActions. A 0 as
    // default or escape action means that the box has no such button.
    void buttons_data()
    {
        QTest::addColumn<Actions>("buttons");
        QTest::addColumn<QList<int>>("shown");
        QTest::addColumn<int>("defaultAction");
        QTest::addColumn<int>("escapeAction");

        QTest::newRow("none gives one default OK") << Actions() << QList<int> { 1 } << 1 << 0;
        QTest::newRow("Yes default, No escape")
            << Actions { ADialog::Yes, ADialog::No } << QList<int> { 3, 4 } << 3 << 4;
        // Ok (1) and Yes (3) could both be the default, and Cancel (2) and Abort (5) both the
        // escape button. The earlier one in the list wins, giving 1 and 2.
        QTest::newRow("first of each kind only")
            << Actions { ADialog::Ok, ADialog::Yes, ADialog::Cancel, ADialog::Abort }
            << QList<int> { 1, 2, 3, 5 } << 1 << 2;
        // Skip (6) comes first in the list, yet the default goes to Ok (1).
        QTest::newRow("Skip is neither")
            << Actions { ADialog::Skip, ADialog::Ok } << QList<int> { 1, 6 } << 1 << 0;
        QTest::newRow("unknown value adds nothing")
            << Actions { ADialog::Ok, ADialog::Action(9) } << QList<int> { 1 } << 1 << 0;
    }
    void buttons()
    {
        QFETCH(Actions, buttons);
        QFETCH(QList<int>, shown);
        QFETCH(int, defaultAction);
        QFETCH(int, escapeAction);

        m_interface->createDialog(
            this, 0, QStringLiteral("Title"), QStringLiteral("Text"), buttons);
        QMessageBox *box = openBox(m_window.get());
        QVERIFY(box);
        QCOMPARE(shownActions(box), shown);
        QCOMPARE(actionOf(box->defaultButton()), defaultAction);
        QCOMPARE(actionOf(box->escapeButton()), escapeAction);
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        box->close();
    }

    // A clicked value of -1 stands for pressing Escape instead of clicking a button.
    void answer_data()
    {
        QTest::addColumn<Actions>("buttons");
        QTest::addColumn<int>("clicked");
        QTest::addColumn<int>("reported");

        QTest::newRow("default OK clicked") << Actions() << 1 << 1;
        // Escape answers with the escape button's action, here No (4).
        QTest::newRow("Escape on Yes, No") << Actions { ADialog::Yes, ADialog::No } << -1 << 4;
        QTest::newRow("Skip clicked") << Actions { ADialog::Skip, ADialog::Ok } << 6 << 6;
    }
    void answer()
    {
        QFETCH(Actions, buttons);
        QFETCH(int, clicked);
        QFETCH(int, reported);

        ADialog *dialog
            = m_interface->createDialog(this, 1, QString(), QStringLiteral("?"), buttons);
        // The spy and the guard are in place before openBox runs the event loop, so neither an
        // answer nor a deletion can slip by.
        QSignalSpy finished(dialog, &ADialog::finished);
        QPointer<ADialog> alive(dialog);
        QMessageBox *box = openBox(m_window.get());
        QVERIFY(box);
        if (clicked < 0) {
            QTest::keyClick(box, Qt::Key_Escape);
        } else {
            const QList<QAbstractButton *> all = box->buttons();
            for (QAbstractButton *button : all) {
                // If no button carries the number, nothing is clicked and the wait for finished
                // below fails.
                if (actionOf(button) == clicked)
                    button->click();
            }
        }
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).value<ADialog::Action>(), ADialog::Action(reported));
        // The box went and took the dialog with it.
        QTRY_VERIFY(!alive);
    }

    // Kinds outside 1 to 3, such as 7 and -1, must give the same Information icon as 0.
    void icon_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("icon");

        QTest::newRow("0") << 0 << int(QMessageBox::Information);
        QTest::newRow("7") << 7 << int(QMessageBox::Information);
        QTest::newRow("-1") << -1 << int(QMessageBox::Information);
        QTest::newRow("question") << 1 << int(QMessageBox::Question);
        QTest::newRow("warning") << 2 << int(QMessageBox::Warning);
        QTest::newRow("critical") << 3 << int(QMessageBox::Critical);
    }
    void icon()
    {
        QFETCH(int, kind);
        QFETCH(int, icon);

        m_interface->createDialog(this, kind, QStringLiteral("T"), QStringLiteral("x"), {});
        QMessageBox *box = openBox(m_window.get());
        QVERIFY(box);
        QCOMPARE(int(box->icon()), icon);
        box->close();
    }

    void emptyTitleTakesTheWindows()
    {
        ADialog *dialog = m_interface->createDialog(this, 0, QString(), QStringLiteral("x"), {});
        QMessageBox *box = openBox(m_window.get());
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Station"));
        // Read before the box closes, because a closing box takes the dialog with it.
        QCOMPARE(dialog->title(), QStringLiteral("Station"));
        box->close();
    }

    // A dialog deleted while its box is open closes the box and answers
    // nothing: the box's end must not reach the half-destroyed dialog.
    void deletedDialogClosesItsBoxSilently()
    {
        ADialog *dialog = m_interface->createDialog(
            this, 0, QString(), QStringLiteral("x"), { ADialog::Ok, ADialog::Cancel });
        // The guard turns null when the box is destroyed, where a plain pointer would dangle.
        QPointer<QMessageBox> box = openBox(m_window.get());
        QVERIFY(box);
        QSignalSpy finished(dialog, &ADialog::finished);
        delete dialog;
        QTRY_VERIFY(!box);
        // The spy outlives its sender and would have counted an answer emitted while the dialog
        // was being destroyed.
        QCOMPARE(finished.count(), 0);
    }

private:
    std::unique_ptr<QMainWindow> m_window;
    WidgetsInterface *m_interface = nullptr;
};

QTEST_MAIN(tst_WidgetsDialog)
#include "tst_widgetsdialog.moc"
