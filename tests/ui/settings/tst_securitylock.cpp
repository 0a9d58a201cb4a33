/*
 * Drives the settings page's password lock from button click to stored text and checks both ends.
 * A test clicks a button on a SecuritySettingWidget, handlers queued in a ModalAnswers fill in and
 * close the PasswordForm dialogs and message boxes that follow, and the result is read back
 * through SecurityManager and by raw SQL. SecurityManager and the page are built without a
 * database argument, so they depend on the TestDatabase that init() has opened. Handlers must be
 * in place before the click, because the whole dialog flow runs inside it. Other tests use
 * PasswordForm on its own, shown without a modal loop.
 */
#include "settings/testdatabase.h"
#include "support/boundedchild.h"
#include "support/messagelog.h"
#include "support/modalanswers.h"
#include "ui/settings/passwordform.h"
#include "ui/settings/securitymanager.h"
#include "ui/settings/securitysettingwidget.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Sorted by id so that list positions are predictable: at(0) is the row the lock reads, and later
// entries are rows it only writes.
const QString storedPasswordSql
    = QStringLiteral("SELECT mprop_change_password FROM security ORDER BY id");

// Looks a widget up by object name and type together, so a name that exists on another widget
// class also counts as missing. The warning names the lookup that failed.
template <class T> T *child(const QWidget *root, const char *name)
{
    auto *widget = root->findChild<T *>(QLatin1String(name));
    if (!widget)
        qWarning() << "no" << name;
    return widget;
}

// Clears the field first because key clicks add to what is already there: a second call with "abc"
// after "abd" leaves "abc". An empty text sends no keys and leaves the field empty.
void type(QWidget *root, const char *name, const QString &text)
{
    auto *line = child<QLineEdit>(root, name);
    line->clear();
    QTest::keyClicks(line, text);
}

void click(const QWidget *root, const char *name)
{
    QTest::mouseClick(child<QPushButton>(root, name), Qt::LeftButton);
}

// Fills the password dialog as an operator would and presses Save.
support::ModalAnswers::Handler fill(
    const QString &password, const QString &confirmation, const QString &old = QString())
{
    // Captured by value because the handler runs later, inside the click, when the arguments given
    // to fill() may be gone. All three fields are filled, including those in rows the dialog's
    // mode hides.
    return [=](QWidget *dialog) {
        type(dialog, "line_oldPassword", old);
        type(dialog, "line_password", password);
        type(dialog, "line_confirmPassword", confirmation);
        click(dialog, "btn_save");
    };
}

support::ModalAnswers::Handler cancel()
{
    return [](QWidget *dialog) { click(dialog, "brn_cancel"); };
}

// The buttons the page shows, in form order.
QStringList shownButtons(const SecuritySettingWidget &page)
{
    QStringList shown;
    for (const char *name : { "btn_setPassword", "btn_changePassword", "btn_deletePassword" }) {
        if (!child<QPushButton>(&page, name)->isHidden())
            shown << QLatin1String(name);
    }
    return shown;
}

// The dialogs run inside the click, so the flow is over when it returns.
bool runs(const support::ModalAnswers &answers)
{
    return !QApplication::activeModalWidget() && !answers.met.isEmpty();
}

} // namespace

// Qt Test runs the private slots in order of declaration and pairs a test with the slot of the
// same name ending in _data. init() and cleanup() run around each test and around each data row,
// so no row sees what another one stored.
class TestSecurityLock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void newDatabaseHasNoPassword();
    void backupWithoutThePasswordRowTakesAPassword();
    void firstRowIsReadAndEveryRowWritten();
    void setPasswordLocksAndChecks();
    void storedFormKeepsEveryPassword();
    void earlierStoredFormStillUnlocks();
    void formModes_data();
    void formModes();
    void mismatchKeepsTheDialogOpen();
    void confirmationCountsOnlyWhereShown();
    void hiddenConfirmationShortensTheDialog();
    void wrongCurrentPasswordAsksAgain();
    void deleteWithTheRightPassword();
    void unreadableTableKeepsTheLockClosed();
    void failedStoreIsTold_data();
    void failedStoreIsTold();
    void storedCountOutsideTheBoundIsRefused_data();
    void storedCountOutsideTheBoundIsRefused();

private:
    std::unique_ptr<TestDatabase> m_db;
};

void TestSecurityLock::init()
{
    m_db = std::make_unique<TestDatabase>();
    QVERIFY(m_db->open());
}

// Destroys the database here, not in the next init(), where the new one would be constructed
// before the assignment released the old one.
void TestSecurityLock::cleanup() { m_db.reset(); }

void TestSecurityLock::newDatabaseHasNoPassword()
{
    // QString() compares equal to both NULL and empty text, so this asks for exactly one row
    // without a password and leaves open which of the two it holds.
    QCOMPARE(m_db->column(storedPasswordSql), QStringList { QString() });
    SecurityManager lock;
    QVERIFY(!lock.hasPassword());
    QVERIFY(!lock.checkPassword(QString()));
    // "pw443" is chosen because its earlier stored form is the empty text. A check that only
    // compared forms would match it against the empty row and unlock a lock that has no password.
    QVERIFY(!lock.checkPassword(QStringLiteral("pw443")));
    SecuritySettingWidget page;
    QCOMPARE(shownButtons(page), QStringList { "btn_setPassword" });
}

// A backup made before the database had its password row, restored and
// opened: the row is added, so a password can be set on it.
void TestSecurityLock::backupWithoutThePasswordRowTakesAPassword()
{
    // Closing and reopening matters: the missing row is added by open(), so deleting it on an open
    // database alone would leave the table empty.
    QVERIFY(m_db->exec({ "DELETE FROM security" }));
    m_db->close();
    QVERIFY(m_db->open());
    QCOMPARE(m_db->column(storedPasswordSql), QStringList { QString() });

    SecuritySettingWidget page;
    // The second handler stands by for a message box such as the one a failed store brings up. The
    // single entry in texts below shows that no box appeared.
    support::ModalAnswers answers(
        { fill(QStringLiteral("abc"), QStringLiteral("abc")), support::press(QMessageBox::Ok) });
    click(&page, "btn_setPassword");
    QVERIFY(runs(answers));
    QCOMPARE(answers.texts, QStringList { "New password" });
    const QStringList stored = m_db->column(storedPasswordSql);
    QCOMPARE(stored.size(), 1);
    QVERIFY2(
        stored.first().startsWith(QLatin1String("pbkdf2-sha256$")), qPrintable(stored.first()));
    QVERIFY(SecurityManager().checkPassword(QStringLiteral("abc")));
}

void TestSecurityLock::firstRowIsReadAndEveryRowWritten()
{
    SecurityManager lock;
    // The added row has a text in it, yet hasPassword() must stay false, because only the row with
    // the lowest id decides.
    QVERIFY(m_db->exec({ "INSERT INTO security (mprop_change_password) VALUES ('second')" }));
    QVERIFY(!lock.hasPassword());

    QVERIFY(lock.setPassword(QStringLiteral("abc")));
    const QStringList stored = m_db->column(storedPasswordSql);
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored.at(1), stored.at(0));
    QVERIFY(lock.checkPassword(QStringLiteral("abc")));

    // Clears the first row behind the back of a SecurityManager that already exists. The second
    // row still holds a full stored form, so the answer must come from a new read of the first row
    // and not from a remembered state.
    QVERIFY(m_db->exec({ "UPDATE security SET mprop_change_password = '' WHERE id = 1" }));
    QVERIFY(!lock.hasPassword());
}

void TestSecurityLock::setPasswordLocksAndChecks()
{
    SecuritySettingWidget page;
    support::ModalAnswers answers({ fill(QStringLiteral("abc"), QStringLiteral("abc")) });
    click(&page, "btn_setPassword");
    QVERIFY(runs(answers));
    QCOMPARE(answers.texts, QStringList { "New password" });
    QCOMPARE(shownButtons(page), (QStringList { "btn_changePassword", "btn_deletePassword" }));
    // The dialogs are children of the page, so one that was not deleted after use would stay here
    // and pile up with each click.
    QVERIFY(page.findChildren<PasswordForm *>().isEmpty());

    SecurityManager lock;
    QVERIFY(lock.hasPassword());
    QVERIFY(!lock.checkPassword(QStringLiteral("abd")));
    QVERIFY(!lock.checkPassword(QStringLiteral("ABC")));
    QVERIFY(!lock.checkPassword(QString()));
    QVERIFY(lock.checkPassword(QStringLiteral("abc")));
    const QString stored = m_db->value(storedPasswordSql).toString();
    QVERIFY(stored != SecurityManager::legacyStoredForm(QStringLiteral("abc")));
    QVERIFY2(stored.startsWith(QLatin1String("pbkdf2-sha256$")), qPrintable(stored));

    // Salted: the same password stored again gives another text.
    QVERIFY(lock.setPassword(QStringLiteral("abc")));
    QVERIFY(m_db->value(storedPasswordSql).toString() != stored);
    QVERIFY(lock.checkPassword(QStringLiteral("abc")));
}

void TestSecurityLock::storedFormKeepsEveryPassword()
{
    // The earlier form lost these: an MD5 digest starting with a zero byte
    // stored the empty text, two digests with the same first byte and a zero
    // second byte stored the same text.
    QCOMPARE(SecurityManager::legacyStoredForm(QStringLiteral("pw443")), QString());
    QCOMPARE(SecurityManager::legacyStoredForm(QStringLiteral("pw6134")),
        SecurityManager::legacyStoredForm(QStringLiteral("pw18292")));

    SecurityManager lock;
    QVERIFY(lock.setPassword(QStringLiteral("pw443")));
    QVERIFY(lock.hasPassword());
    QVERIFY(lock.checkPassword(QStringLiteral("pw443")));
    QVERIFY(!lock.checkPassword(QString()));
    SecuritySettingWidget page;
    QCOMPARE(shownButtons(page), (QStringList { "btn_changePassword", "btn_deletePassword" }));

    // "pw6134" and "pw18292" share one earlier stored form, so with that form either would unlock
    // the other. Here only the one that was set may pass.
    QVERIFY(lock.setPassword(QStringLiteral("pw18292")));
    QVERIFY(!lock.checkPassword(QStringLiteral("pw6134")));
    QVERIFY(lock.checkPassword(QStringLiteral("pw18292")));

    const QString accented = QStringLiteral("Gr\u00fc\u00dfe");
    QVERIFY(lock.setPassword(accented));
    QVERIFY(lock.checkPassword(accented));
    // Similar letters must not be folded together: the plain spelling is a different password from
    // the accented one.
    QVERIFY(!lock.checkPassword(QStringLiteral("Grusse")));

    // The empty text is a password too.
    QVERIFY(lock.setPassword(QString()));
    // An empty stored text means no password, so an empty password has to be stored as a text that
    // is not empty. Otherwise setting it would leave the lock open.
    QVERIFY(lock.hasPassword());
    QVERIFY(lock.checkPassword(QString()));
    QVERIFY(!lock.checkPassword(QStringLiteral(" ")));
}

void TestSecurityLock::earlierStoredFormStillUnlocks()
{
    const QString accented = QStringLiteral("Gr\u00fc\u00dfe");
    for (const QString &password : { QStringLiteral("abc"), accented }) {
        // Written as the earlier releases did; their text may hold quotes.
        QString literal = SecurityManager::legacyStoredForm(password);
        // The text goes into a quoted SQL literal, where a single quote is written twice: a'b
        // becomes a''b. The comparison after the update confirms that the form reached the table
        // unchanged.
        literal.replace(QLatin1Char('\''), QLatin1String("''"));
        QVERIFY(m_db->exec(
            { QStringLiteral("UPDATE security SET mprop_change_password = '%1'").arg(literal) }));
        QCOMPARE(
            m_db->value(storedPasswordSql).toString(), SecurityManager::legacyStoredForm(password));

        SecurityManager lock;
        QVERIFY(lock.hasPassword());
        QVERIFY(lock.checkPassword(password));
        QVERIFY(!lock.checkPassword(QStringLiteral("abd")));
    }
}

void TestSecurityLock::formModes_data()
{
    // The mode is a plain int so that a row can pass a number without a mode of its own. Row
    // "other" does so with 7 and expects the fallback: title "Dialog", no row hidden, button
    // "Save".
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("hiddenRows");
    QTest::addColumn<QString>("passwordLabel");
    QTest::addColumn<QString>("saveText");

    const QString password = QStringLiteral("Password:");
    QTest::newRow("new") << 0 << "New password" << QStringList { "w_oldPasswod" } << password
                         << "Save";
    QTest::newRow("change") << 1 << "Change password" << QStringList() << "New password:"
                            << "Save";
    QTest::newRow("delete") << 2 << "Delete password"
                            << QStringList { "w_oldPasswod", "w_confirmPasswod" } << password
                            << "Save";
    QTest::newRow("unlock") << 3 << "Unlock menu"
                            << QStringList { "w_oldPasswod", "w_confirmPasswod" } << password
                            << "Unlock";
    QTest::newRow("other") << 7 << "Dialog" << QStringList() << password << "Save";
}

void TestSecurityLock::formModes()
{
    QFETCH(int, mode);
    QFETCH(QString, title);
    QFETCH(QStringList, hiddenRows);
    QFETCH(QString, passwordLabel);
    QFETCH(QString, saveText);

    PasswordForm form(mode);
    QCOMPARE(form.windowTitle(), title);
    QStringList hidden;
    for (const char *row : { "w_oldPasswod", "w_newPasswod", "w_confirmPasswod" }) {
        // The form has not been shown, so only isHidden() tells the rows its constructor hid from
        // the rest.
        if (child<QWidget>(&form, row)->isHidden())
            hidden << QLatin1String(row);
    }
    QCOMPARE(hidden, hiddenRows);
    QCOMPARE(child<QLabel>(&form, "lbl_password")->text(), passwordLabel);
    QCOMPARE(child<QPushButton>(&form, "btn_save")->text(), saveText);
    QVERIFY(child<QLabel>(&form, "lbl_passwordEqual")->isHidden());
    QCOMPARE(child<QLineEdit>(&form, "line_password")->echoMode(), QLineEdit::Password);
}

void TestSecurityLock::mismatchKeepsTheDialogOpen()
{
    for (const int mode : { PasswordForm::NewPassword, PasswordForm::ChangePassword }) {
        PasswordForm form(mode);
        // show() returns at once, unlike exec(), so the test can type and click in sequence
        // without a ModalAnswers.
        form.show();
        type(&form, "line_password", QStringLiteral("abc"));
        type(&form, "line_confirmPassword", QStringLiteral("abd"));
        click(&form, "btn_save");
        // A dialog's result starts out as Rejected, so the result alone can't tell an untouched
        // dialog from a closed one. Visibility shows that Save left it open.
        QVERIFY(form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Rejected));
        const auto *mismatch = child<QLabel>(&form, "lbl_passwordEqual");
        QVERIFY(mismatch->isVisible());
        QCOMPARE(mismatch->text(), QStringLiteral("Passwords mismatch"));
        QVERIFY(mismatch->styleSheet().contains(QLatin1String("rgb(255, 0, 4)")));

        // Typing alone does not hide it; Save does.
        type(&form, "line_confirmPassword", QStringLiteral("abc"));
        QVERIFY(mismatch->isVisible());
        click(&form, "btn_save");
        QVERIFY(!form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(form.password(), QStringLiteral("abc"));
    }
}

void TestSecurityLock::confirmationCountsOnlyWhereShown()
{
    for (const int mode : { PasswordForm::DeletePassword, PasswordForm::UnlockMenu }) {
        PasswordForm form(mode);
        form.show();
        type(&form, "line_password", QStringLiteral("abc"));
        // This row is hidden in both modes, so its differing text must not block Save: the user
        // could not see what to correct.
        type(&form, "line_confirmPassword", QStringLiteral("other"));
        click(&form, "btn_save");
        QCOMPARE(form.result(), int(QDialog::Accepted));
    }
    // Two empty fields pass.
    PasswordForm form(PasswordForm::NewPassword);
    form.show();
    click(&form, "btn_save");
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(form.password(), QString());
}

void TestSecurityLock::hiddenConfirmationShortensTheDialog()
{
    PasswordForm fullForm(PasswordForm::NewPassword);
    PasswordForm deleteForm(PasswordForm::DeletePassword);
    // Both modes hide the row for the old password, so the two heights differ by the confirmation
    // row alone. The height must be above zero, or the comparison would also hold for a dialog
    // that was not shortened at all.
    const int rowHeight = child<QWidget>(&fullForm, "w_confirmPasswod")->height();
    QVERIFY(rowHeight > 0);
    QCOMPARE(fullForm.height() - deleteForm.height(), rowHeight);
    QCOMPARE(deleteForm.width(), fullForm.width());
    QCOMPARE(PasswordForm(7).size(), QSize(462, 172));
}

void TestSecurityLock::wrongCurrentPasswordAsksAgain()
{
    SecurityManager lock;
    QVERIFY(lock.setPassword(QStringLiteral("abc")));
    const QString stored = m_db->value(storedPasswordSql).toString();
    SecuritySettingWidget page;
    QList<QWidget *> parents;
    QList<bool> modal;
    // Called for the password dialogs only, not for the message box between them, so both lists
    // end up with two entries. The locals captured by reference are declared before the answers
    // that use them and so outlive them.
    const auto note = [&](QWidget *dialog) {
        parents << dialog->parentWidget();
        modal << dialog->isModal();
    };
    QString boxTitle;
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    // One handler per dialog, in the order they appear: a wrong current password, the error box,
    // then the dialog asked again. The last handler cancels, since another wrong entry would start
    // the round once more.
    support::ModalAnswers answers({
        [&](QWidget *dialog) {
            note(dialog);
            fill(QStringLiteral("new"), QStringLiteral("new"), QStringLiteral("abd"))(dialog);
        },
        [&](QWidget *box) {
            boxTitle = box->windowTitle();
            if (auto *messageBox = qobject_cast<QMessageBox *>(box))
                boxIcon = messageBox->icon();
            support::press(QMessageBox::Ok)(box);
        },
        [&](QWidget *dialog) {
            note(dialog);
            // The second dialog must start empty and not carry over the rejected "abd".
            QCOMPARE(child<QLineEdit>(dialog, "line_oldPassword")->text(), QString());
            cancel()(dialog);
        },
    });
    click(&page, "btn_changePassword");
    QVERIFY(runs(answers));
    QCOMPARE(answers.texts,
        (QStringList {
            "Change password", "The current password is incorrect", "Change password" }));
    QCOMPARE(boxTitle, QStringLiteral("Incorrect password"));
    QCOMPARE(boxIcon, QMessageBox::Critical);
    QCOMPARE(parents, (QList<QWidget *> { &page, &page }));
    QCOMPARE(modal, (QList<bool> { true, true }));
    QVERIFY(page.findChildren<PasswordForm *>().isEmpty());
    // Comparing the stored text is stricter than checking the password: each store uses a new
    // salt, so even writing "abc" again would change it. Equal text means nothing was written.
    QCOMPARE(m_db->value(storedPasswordSql).toString(), stored);
    QVERIFY(lock.checkPassword(QStringLiteral("abc")));

    // The right current password changes it.
    support::ModalAnswers right(
        { fill(QStringLiteral("new"), QStringLiteral("new"), QStringLiteral("abc")) });
    click(&page, "btn_changePassword");
    QVERIFY(runs(right));
    QVERIFY(lock.checkPassword(QStringLiteral("new")));
    QVERIFY(!lock.checkPassword(QStringLiteral("abc")));
}

void TestSecurityLock::deleteWithTheRightPassword()
{
    SecurityManager lock;
    QVERIFY(lock.setPassword(QStringLiteral("abc")));
    SecuritySettingWidget page;
    // The last handler types a confirmation that differs from the password. Delete hides that row,
    // so "ignored" against "abc" must still go through.
    support::ModalAnswers wrongThenRight({
        fill(QStringLiteral("abd"), QString()),
        support::press(QMessageBox::Ok),
        fill(QStringLiteral("abc"), QStringLiteral("ignored")),
    });
    click(&page, "btn_deletePassword");
    QVERIFY(runs(wrongThenRight));
    QCOMPARE(wrongThenRight.texts,
        (QStringList {
            "Delete password", "The current password is incorrect", "Delete password" }));
    // value() returns a QVariant, whose isNull() separates NULL from an empty text. Deleting must
    // write NULL, as opposed to ''.
    QVERIFY(m_db->value(storedPasswordSql).isNull());
    QVERIFY(!lock.hasPassword());
    QCOMPARE(shownButtons(page), QStringList { "btn_setPassword" });

    // Cancelling Set stores nothing.
    support::ModalAnswers cancelled({ cancel() });
    click(&page, "btn_setPassword");
    QVERIFY(runs(cancelled));
    QVERIFY(m_db->value(storedPasswordSql).isNull());
}

void TestSecurityLock::unreadableTableKeepsTheLockClosed()
{
    // With the table renamed, each query on it fails. The lock must then report a password and
    // accept none, because an error taken for "no password" would open it.
    QVERIFY(m_db->exec({ "ALTER TABLE security RENAME TO security_moved" }));
    support::MessageLog log;
    SecurityManager lock;
    QVERIFY(lock.hasPassword());
    QVERIFY(!lock.checkPassword(QString()));
    QVERIFY(!lock.checkPassword(QStringLiteral("abc")));
    // Copied before the page is built, so that anything the page logs is not counted. The three
    // calls above account for one "stay locked" message each.
    const QStringList messages = log.messages();
    QCOMPARE(messages.filter(QLatin1String("stay locked")).size(), 3);
    SecuritySettingWidget page;
    // The page must not offer Set here, which would let a new password be chosen without knowing
    // the current one.
    QCOMPARE(shownButtons(page), (QStringList { "btn_changePassword", "btn_deletePassword" }));
}

void TestSecurityLock::failedStoreIsTold_data()
{
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("button");
    // Password, confirmation and current password typed into the dialog.
    QTest::addColumn<QStringList>("typed");
    // The trigger makes each UPDATE fail with an SQL error. The row that deletes from the table
    // covers the quieter case: an UPDATE that matches no row succeeds in SQL and still stores
    // nothing, so success can't be judged by the absence of an error.
    const QString refuse = QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON security "
                                          "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    QTest::newRow("set, on a table without its row")
        << false << "DELETE FROM security"
        << "btn_setPassword" << QStringList { "abc", "abc", "" };
    QTest::newRow("set, refused") << false << refuse << "btn_setPassword"
                                  << QStringList { "abc", "abc", "" };
    QTest::newRow("change, refused")
        << true << refuse << "btn_changePassword" << QStringList { "new", "new", "abc" };
    QTest::newRow("delete, refused")
        << true << refuse << "btn_deletePassword" << QStringList { "abc", "", "" };
}

// A store that takes nothing is told, and the lock stays as it was.
void TestSecurityLock::failedStoreIsTold()
{
    QFETCH(bool, locked);
    QFETCH(QString, failure);
    QFETCH(QString, button);
    QFETCH(QStringList, typed);
    SecurityManager lock;
    if (locked)
        QVERIFY(lock.setPassword(QStringLiteral("abc")));
    // Has to come after setPassword(), which the trigger would refuse as well, leaving the
    // "locked" rows without their password.
    QVERIFY(m_db->exec({ failure }));
    SecuritySettingWidget page;
    const QStringList buttons = shownButtons(page);

    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    support::ModalAnswers answers({ fill(typed.at(0), typed.at(1), typed.at(2)), [&](QWidget *box) {
                                       title = box->windowTitle();
                                       if (auto *messageBox = qobject_cast<QMessageBox *>(box))
                                           icon = messageBox->icon();
                                       support::press(QMessageBox::Ok)(box);
                                   } });
    click(&page, qPrintable(button));
    QVERIFY(runs(answers));
    // The dialog and one message box, no more: a failed store ends the flow, whereas a wrong
    // current password opens the dialog again.
    QCOMPARE(answers.texts.size(), 2);
    QCOMPARE(answers.texts.last(),
        QStringLiteral("The change could not be stored in the database; the lock is as it was."));
    QCOMPARE(title, QStringLiteral("Password not stored"));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(lock.hasPassword(), locked);
    // One comparison serves both starting states. With a lock set, "abc" must still open it, even
    // after the refused change to "new". Without one, the "abc" just typed must not have become
    // the password.
    QCOMPARE(lock.checkPassword(QStringLiteral("abc")), locked);
    QCOMPARE(shownButtons(page), buttons);
}

void TestSecurityLock::storedCountOutsideTheBoundIsRefused_data()
{
    QTest::addColumn<QString>("count");
    QTest::addColumn<bool>("unlocks");
    // This row writes back the same count and so acts as the control: it shows that splitting and
    // joining the text does not itself spoil the stored form.
    QTest::newRow("the count stored") << "10000" << true;
    // Run, it would hold the window for hours at every unlock.
    QTest::newRow("two thousand million") << "2000000000" << false;
    QTest::newRow("none") << "0" << false;
}

// Only the count differs from a sound stored form.
void TestSecurityLock::storedCountOutsideTheBoundIsRefused()
{
    QFETCH(QString, count);
    QFETCH(bool, unlocks);
    SecurityManager lock;
    QVERIFY(lock.setPassword(QStringLiteral("abc")));
    // The stored form is four fields joined by '$', with the count in the second. The check for
    // 10000 makes a changed default show up here, where the control row would otherwise no longer
    // match it.
    QStringList parts = m_db->value(storedPasswordSql).toString().split(QLatin1Char('$'));
    QCOMPARE(parts.size(), 4);
    QCOMPARE(parts.at(1), QStringLiteral("10000"));
    parts[1] = count;
    QVERIFY(m_db->exec({ QStringLiteral("UPDATE security SET mprop_change_password = '%1'")
                             .arg(parts.join(QLatin1Char('$'))) }));

    // Checked in a child whose processor time is capped: a check that runs a
    // count past the bound fails the case within seconds, instead of holding
    // the suite until the test watchdog ends it.
    const support::ChildResult checked = support::runInChild(
        [] {
            support::MessageLog log;
            const bool unlocked = SecurityManager().checkPassword(QStringLiteral("abc"));
            return QStringLiteral("unlocks %1, warned %2")
                .arg(unlocked)
                .arg(log.warnings().filter(QLatin1String("unknown form")).size());
        },
        20);
    QVERIFY2(checked.finished, "the check ran past 20 s of processor time");
    QCOMPARE(
        checked.text, QStringLiteral("unlocks %1, warned %2").arg(unlocks).arg(unlocks ? 0 : 1));
    // A stored form that is refused still counts as a password: the lock stays shut and does not
    // turn into one without a password.
    QVERIFY(lock.hasPassword());
}

// Creates the QApplication that the widgets need and runs the slots. The moc output is included
// afterwards because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestSecurityLock)
#include "tst_securitylock.moc"
