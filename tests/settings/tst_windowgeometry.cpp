/*
 * Checks that WindowGeometryManager remembers the place of named windows and gives it back when
 * they are shown again. Hiding a managed window stores its geometry under its object name, and
 * showing it applies what is stored there. The map starts from the WindowGeometry value of the
 * states given to the manager, and MainSettings::save() takes it over when it differs. One manager
 * at a time is the shared instance, so the tests keep their managers in narrow scopes.
 */
#include "settings/mainsettings.h"
#include "settings/windowgeometrymanager.h"
#include "support/messagelog.h"
#include "support/tempapplicationdirectory.h"
#include "util/inplacefilter.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// The name is the key under which the manager files the geometry, so two dialogs made with the
// same name stand for the same window.
std::unique_ptr<QDialog> namedDialog(const QString &name)
{
    auto dialog = std::make_unique<QDialog>();
    dialog->setObjectName(name);
    dialog->resize(200, 150);
    return dialog;
}

} // namespace

class TestWindowGeometry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void managedDialogReopensWhereItWasHidden();
    void sameNameSharesOneEntry();
    void namelessWidgetIsNotManaged();
    void startsFromTheRememberedState_data();
    void startsFromTheRememberedState();
    void oneManagerIsTheInstance();
    void saveTakesTheMapOnlyWhenItDiffers();
};

void TestWindowGeometry::managedDialogReopensWhereItWasHidden()
{
    // Declared before the manager, so it is destroyed after it.
    MainStates states;
    WindowGeometryManager manager(states);
    auto dialog = namedDialog(QStringLiteral("frmSettings"));
    manager.manage(dialog.get());
    QVERIFY(manager.geometries().isEmpty());

    dialog->move(120, 80);
    dialog->show();
    // Showing a window with nothing remembered does not create an entry; hiding it does.
    QVERIFY(manager.geometries().isEmpty());
    const QPoint hiddenAt = dialog->pos();
    dialog->hide();
    QVERIFY(manager.geometries().contains(QStringLiteral("frmSettings")));

    // Moves the hidden dialog away, so that its old place can come back only from the manager.
    dialog->move(10, 10);
    dialog->show();
    QCOMPARE(dialog->pos(), hiddenAt);
    QCOMPARE(hiddenAt, QPoint(120, 80));
}

void TestWindowGeometry::sameNameSharesOneEntry()
{
    MainStates states;
    WindowGeometryManager manager(states);
    auto first = namedDialog(QStringLiteral("dlg"));
    auto second = namedDialog(QStringLiteral("dlg"));
    manager.manage(first.get());
    manager.manage(second.get());

    first->move(50, 60);
    first->show();
    first->hide();
    second->move(5, 5);
    second->show();
    // The entry left by the first dialog wins over the second one's own move to 5, 5.
    QCOMPARE(second->pos(), QPoint(50, 60));
    QCOMPARE(manager.geometries().size(), 1);
}

void TestWindowGeometry::namelessWidgetIsNotManaged()
{
    MainStates states;
    WindowGeometryManager manager(states);
    QWidget widget;
    support::MessageLog log;
    manager.manage(&widget);
    QCOMPARE(log.warnings().size(), 1);
    // The message ends in the widget's address, which differs between runs, so just its start is
    // compared.
    QVERIFY2(log.warnings().first().startsWith(QStringLiteral(
                 "WindowGeometryManager. Can't manage QWidget without name QWidget(0x")),
        qPrintable(log.warnings().first()));
    QVERIFY(widget.findChildren<InplaceFilter *>().isEmpty());
    widget.show();
    widget.hide();
    QVERIFY(manager.geometries().isEmpty());
}

void TestWindowGeometry::startsFromTheRememberedState_data()
{
    // Qt leaves room for a title bar above a restored window; a screen
    // without a window manager draws none, and such a window would creep
    // down at each start.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QTest::addColumn<QRect>("frame");
    QTest::newRow("inside the screen") << QRect(70, 40, 200, 150);
    QTest::newRow("at the screen's top") << QRect(screen.topLeft(), QSize(200, 150));
    QTest::newRow("the whole screen") << screen;
}

void TestWindowGeometry::startsFromTheRememberedState()
{
    QFETCH(QRect, frame);
    auto source = namedDialog(QStringLiteral("frmTools"));
    source->show();
    // The widths of the window frame on each side, all zero where none is drawn. right() and
    // bottom() are one less than the true edge on both rectangles, so that cancels out.
    const QMargins margins(source->geometry().left() - source->frameGeometry().left(),
        source->geometry().top() - source->frameGeometry().top(),
        source->frameGeometry().right() - source->geometry().right(),
        source->frameGeometry().bottom() - source->geometry().bottom());
    // setGeometry() places the inside of the window, so the frame comes off first. With a title
    // bar of 20, a frame at 70, 40 sized 200 by 150 gives an inside at 70, 60 sized 200 by 130.
    source->setGeometry(frame.marginsRemoved(margins));
    const QRect geometry = source->geometry();
    // Makes sure that the window really took the wanted place before its state is saved as the
    // reference.
    QCOMPARE(source->frameGeometry(), frame);
    const QByteArray remembered = source->saveGeometry();
    source->hide();

    MainStates states;
    states.WindowGeometry.setValue({ { QStringLiteral("frmTools"), remembered } });
    WindowGeometryManager manager(states);
    auto dialog = namedDialog(QStringLiteral("frmTools"));
    manager.manage(dialog.get());
    dialog->show();
    // Position and size must match exactly; a shift by a title bar's height would fail here.
    QCOMPARE(dialog->geometry(), geometry);
}

void TestWindowGeometry::oneManagerIsTheInstance()
{
    QCOMPARE(WindowGeometryManager::instance(), nullptr);
    MainStates states;
    {
        WindowGeometryManager manager(states);
        WindowGeometryManager second(states);
        // The first manager stays the instance while a second one exists. The second is destroyed
        // first, as locals go in reverse order.
        QCOMPARE(WindowGeometryManager::instance(), &manager);
    }
    QCOMPARE(WindowGeometryManager::instance(), nullptr);
}

void TestWindowGeometry::saveTakesTheMapOnlyWhenItDiffers()
{
    // Comes before the settings are created, so that they work in a temporary directory.
    support::TemporaryApplicationDirectory dir;
    // The length is given because the data contains zero bytes; read as a C string it would end
    // after four.
    const QByteArray block("\x01\xd9\xd0\xcb\x00\x03\x00\x00", 8);
    std::unique_ptr<MainSettings> settings(MainSettings::create());
    settings->WindowGeometry.setValue({ { QStringLiteral("frmMain"), block } });
    // Attached after the value is set, so the count starts at 0.
    QSignalSpy spy(settings->WindowGeometry.events(), &AttrEvents::changed);
    {
        // This manager starts with the same map as the settings, so saving must not report a
        // change. The scope ends it before the next manager is made.
        WindowGeometryManager manager(*settings);
        settings->save();
        QCOMPARE(spy.count(), 0);
    }

    QByteArray oneByteOff = block;
    // The difference sits behind the zero bytes, so a comparison that stopped at the first zero
    // would miss it.
    oneByteOff[7] = '\x01';
    MainStates states;
    states.WindowGeometry.setValue({ { QStringLiteral("frmMain"), oneByteOff } });
    WindowGeometryManager manager(states);
    // This manager was built from other states, yet save() takes its map, which now differs by one
    // byte.
    settings->save();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(settings->WindowGeometry.value().value(QStringLiteral("frmMain")), oneByteOff);
}

// Dialogs need a full application object, which this main() creates before the tests run.
QTEST_MAIN(TestWindowGeometry)
#include "tst_windowgeometry.moc"
