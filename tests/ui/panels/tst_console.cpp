#include "gui/combobox.h"
#include "input/hotkey/actions.h"
#include "panelboard.h"
#include "support/heldkeys.h"
#include "support/waitbound.h"
#include "ui/mainview/mainview.h"
#include "ui/panels/console.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>

namespace {

MainSettings *settings() { return Managers::mainSettings(); }
Console *console() { return mainWindow()->mainView()->findChild<Console *>(); }
ComboBox *commandBox() { return console()->findChild<ComboBox *>(QStringLiteral("cboCommand")); }
QLineEdit *commandLine() { return commandBox()->lineEdit(); }

bool activate(QWidget *window)
{
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// The list of history entries the box offers under it while one is offered.
QAbstractItemView *offeredList()
{
    const QCompleter *completer = commandBox()->completer();
    QAbstractItemView *list = completer ? completer->popup() : nullptr;
    return list && list->isVisible() ? list : nullptr;
}

} // namespace

// The console's command box in the running application on the X window
// system, against the fake controller: Return sends what the line shows,
// which is what was typed unless the operator picked an entry of the
// history it offered, with a key or a click.
class tst_Console : public QObject
{
    Q_OBJECT

    std::unique_ptr<PanelBoard> m_board;

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QTRY_VERIFY(mainWindow());
        m_board = std::make_unique<PanelBoard>(QList<QByteArray>());
        QVERIFY(m_board->connect());
        mainWindow()->show();
        if (console()->isHidden())
            console()->toggleVisibility();
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
        QTRY_VERIFY(commandBox()->isEnabled());
    }

    void init()
    {
        settings()->autoCompletion.setValue(true);
        console()->applySettings();
        commandBox()->clear();
        console()->restoreCommandHistory({ QStringLiteral("G0 X10"), QStringLiteral("G1 Y5") });
        QVERIFY(activate(mainWindow()));
        commandBox()->setFocus();
        QTRY_VERIFY(commandLine()->hasFocus());
        m_board->linesUntilMarker();
    }

    void cleanup()
    {
        settings()->keyboardControl.setValue(false);
        hotkey::Actions::instance()->setEnabled(false);
    }

    void returnSendsWhatTheLineShows_data()
    {
        QTest::addColumn<bool>("keyboardControl");
        QTest::addColumn<QString>("pick");
        QTest::addColumn<QByteArray>("sent");
        for (const bool keys : { false, true }) {
            const char *control = keys ? "keyboard control on" : "keyboard control off";
            QTest::addRow("%s, the longer entry offered", control)
                << keys << QString() << QByteArray("G0 X1");
            QTest::addRow("%s, the entry picked with Down", control)
                << keys << QStringLiteral("key") << QByteArray("G0 X10");
            QTest::addRow("%s, the entry picked with a click", control)
                << keys << QStringLiteral("click") << QByteArray("G0 X10");
        }
    }

    // "G0 X10" in the history, "G0 X1" typed: the entry is offered in a
    // list, the line keeps what was typed, and Return sends it; picked from
    // the list, the entry stands in the line and Return sends it.
    void returnSendsWhatTheLineShows()
    {
        QFETCH(bool, keyboardControl);
        QFETCH(QString, pick);
        QFETCH(QByteArray, sent);
        settings()->keyboardControl.setValue(keyboardControl);
        hotkey::Actions::instance()->setEnabled(keyboardControl);

        support::typeText(QStringLiteral("G0 X1"));
        const bool offered
            = QTest::qWaitFor([] { return offeredList() != nullptr; }, support::waitBoundMs);
        if (offered && !pick.isEmpty()) {
            QAbstractItemView *list = offeredList();
            QCOMPARE(list->model()->rowCount(), 1);
            const QModelIndex entry = list->model()->index(0, 0);
            QCOMPARE(entry.data().toString(), QStringLiteral("G0 X10"));
            if (pick == QLatin1String("key")) {
                support::holdKey(Qt::Key_Down);
            } else {
                const QPoint at = list->visualRect(entry).center();
                QTest::mouseMove(list->viewport(), at);
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
                QTRY_VERIFY(!offeredList());
            }
        }
        const QString shown = commandLine()->text();

        support::holdKey(Qt::Key_Return);
        QCOMPARE(m_board->linesUntilMarker({ sent }), QList<QByteArray> { sent });
        QCOMPARE(shown, QString::fromLatin1(sent));
        QVERIFY2(offered, "no entry of the history was offered");
        QCOMPARE(commandLine()->text(), QString());
        QTRY_VERIFY(!offeredList());
    }
};

int main(int argc, char *argv[]) { return runInApplication<tst_Console>(argc, argv, "xcb"); }

#include "tst_console.moc"
