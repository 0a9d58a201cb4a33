/*
 * Tests ThemeManager against small theme folders written to a temporary application directory. A
 * test gets its manager from managerFor, which stores the wanted title in the settings first, and
 * then checks what reached the application: style sheet, palette, registered resource and the
 * colours of tool button icons. Icon checks start from a plain white icon, so one sampled pixel
 * tells which tint was applied, if any. Style sheet and palette belong to the whole application,
 * so cleanup resets them after each test.
 */
#include "gui/guihelpers.h"
#include "gui/thememanager.h"
#include "machine/aapplication.h"
#include "settings/mainsettings.h"
#include "support/tempapplicationdirectory.h"
#include "themefolder.h"

#include <QApplication>
#include <QMenu>
#include <QStyle>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// The font rules that the default settings produce, joined without separators. Tests compare the
// whole sheet, so order and spacing count; a theme's own sheet follows directly after them.
const QString fontFragments = QStringLiteral(
    "* { font-size: 11pt }.coordinates { font-size: 12pt }* { font-family: \"Verdana\" }");

// Icons up in blue, pressed in red; "danger" buttons green and white.
const QString tealSettings = QStringLiteral("title=Teal\niconPrimaryColor=#0000ff\n"
                                            "iconSecondaryColor=#ff0000\nlinkColor=#00897b\n");
// In a pressed rule, background-color becomes the icon's normal colour and color its pressed one:
// "danger" gives #00ff00 at rest and white when pressed. Keep one declaration per line, as rules
// written on a single line are not picked up.
const QByteArray tealSheet = "QWidget { color: #eeeeee; }\n"
                             "QToolButton.danger:pressed {\n"
                             "    color: white;\n"
                             "    background-color: #00ff00;\n"
                             "}\n"
                             "QToolButton.success:pressed {\n"
                             "    color: #ffff00;\n"
                             "    background-color: #00ffff;\n"
                             "}\n";
// Has no pressed rule, so switching to this theme must empty the table of pressed colours.
const QByteArray plainSheet = "QWidget { color: #111111; }\n";

// Includes alpha, so opaque blue reads #ff0000ff and a transparent pixel can't pass for it.
QString hex(const QColor &color) { return color.name(QColor::HexArgb); }

QString iconColor(const QAbstractButton *button)
{
    // The icon is one flat colour, so the pixel in the middle stands for all of it.
    return hex(button->icon().pixmap(QSize(16, 16)).toImage().pixelColor(8, 8));
}

// White differs from the teal theme's icon colours, so a result of #ffffffff means the icon was
// left untinted.
QIcon whiteIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::white);
    return QIcon(pixmap);
}

// Reads the style sheet through its fixed resource path. Empty when the file can't be opened,
// which is how the tests see that no package is registered.
QString registeredResource()
{
    QFile file(QStringLiteral(":/styles/default.qss"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A move with the left button held: no button caused the event, but LeftButton is in the held
// state. The position may lie outside the widget, as it does in a drag.
void sendMove(QWidget *widget, const QPoint &position)
{
    QMouseEvent move(QEvent::MouseMove, position, widget->mapToGlobal(position), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// Old and new position are the same, so only where the pointer is now can matter.
void sendHover(QWidget *widget, const QPoint &position)
{
    QHoverEvent hover(QEvent::HoverMove, position, position);
    QApplication::sendEvent(widget, &hover);
}

// The teal theme's primary icon colour, shown at rest, and below it the secondary one, shown while
// pressed or checked.
const QString blue = QStringLiteral("#ff0000ff");
const QString red = QStringLiteral("#ffff0000");

} // namespace

class TestThemeManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void loadsTheConfiguredTheme();
    void appliesTheCurrentThemeAgainOnlyWhenForced();
    void unknownTitleLeavesTheFontFragments();
    void registersOnePackageAtATime();
    void fontFragmentsApplyOnlyWhenChanged();
    void pressedRules_data();
    void pressedRules();
    void linkColoursFallBackToTheStyle();
    void appliesNothingWhileInitializing();

    void checkedButtonShowsPressedColour();
    void pressDraggedOutAndBackIn();
    void checkablePressFollowsThePointer();
    void closedMenuRestoresNormalColour();
    void styleClassRuleGivesColours();
    void attachesButtonsWithIcons();
    void destroyedButtonLeavesTheTable();

private:
    // Selects the theme by title and builds the manager. The manager is given m_settings by
    // reference, so it must be gone before cleanup resets them; a local in the test ensures that.
    std::unique_ptr<ThemeManager> managerFor(const QString &title);

    std::unique_ptr<support::TemporaryApplicationDirectory> m_dir;
    std::unique_ptr<MainSettings> m_settings;
};

void TestThemeManager::init()
{
    // Comes first: writeThemeFolder receives only a folder name, so the temporary directory has to
    // be in place by then.
    m_dir = std::make_unique<support::TemporaryApplicationDirectory>();
    QVERIFY(m_dir->isValid());
    m_settings.reset(MainSettings::defaults());
    QVERIFY(support::writeThemeFolder(QStringLiteral("teal"), tealSettings, tealSheet));
    QVERIFY(support::writeThemeFolder(
        QStringLiteral("plain"), QStringLiteral("title=Plain\n"), plainSheet));
}

void TestThemeManager::cleanup()
{
    // QtTest runs cleanup after a failed test too, so one failure doesn't leak its theme into the
    // next test.
    qApp->setStyleSheet(QString());
    QApplication::setPalette(QApplication::style()->standardPalette());
    m_settings.reset();
    m_dir.reset();
}

std::unique_ptr<ThemeManager> TestThemeManager::managerFor(const QString &title)
{
    // Must precede construction, because the constructor already loads and applies the configured
    // theme.
    m_settings->theme.setValue(title);
    return std::make_unique<ThemeManager>(*m_settings);
}

void TestThemeManager::loadsTheConfiguredTheme()
{
    const auto manager = managerFor(QStringLiteral("Teal"));
    QCOMPARE(ThemeManager::instance(), manager.get());
    // The two folders written by init.
    QCOMPARE(manager->themes().size(), 2);
    QCOMPARE(manager->currentTheme().title(), QStringLiteral("Teal"));
    QCOMPARE(manager->currentTheme(), manager->themeByTitle(QStringLiteral("Teal")));
    QCOMPARE(qApp->styleSheet(), fontFragments + QString::fromUtf8(tealSheet));
}

void TestThemeManager::appliesTheCurrentThemeAgainOnlyWhenForced()
{
    const auto manager = managerFor(QStringLiteral("Teal"));
    QSignalSpy updated(manager.get(), &ThemeManager::updated);
    // Clears the sheet behind the manager's back, so any new application of the theme would show
    // up as a non-empty sheet.
    qApp->setStyleSheet(QString());

    manager->applyTheme(manager->themeByTitle(QStringLiteral("Teal")));
    QCOMPARE(updated.count(), 0);
    QCOMPARE(qApp->styleSheet(), QString());

    manager->applyTheme(manager->currentTheme(), true);
    // One full application emits updated three times, the same count as the first refresh after
    // initialization.
    QCOMPARE(updated.count(), 3);
    QCOMPARE(qApp->styleSheet(), fontFragments + QString::fromUtf8(tealSheet));
}

void TestThemeManager::unknownTitleLeavesTheFontFragments()
{
    const auto manager = managerFor(QStringLiteral("Nowhere"));
    QCOMPARE(manager->currentTheme(), Theme());
    // With no theme found, the constructor applies nothing; the font fragments arrive only with
    // the refresh below.
    QCOMPARE(qApp->styleSheet(), QString());
    manager->refresh();
    QCOMPARE(qApp->styleSheet(), fontFragments);
    QCOMPARE(registeredResource(), QString());
    QVERIFY(manager->pressedColors().isEmpty());
}

void TestThemeManager::registersOnePackageAtATime()
{
    auto manager = managerFor(QStringLiteral("Teal"));
    QCOMPARE(registeredResource(), QString::fromUtf8(tealSheet));
    // Both packages use the same resource path, so reading Plain's sheet there shows that Teal's
    // has made way for it.
    manager->applyTheme(manager->themeByTitle(QStringLiteral("Plain")));
    QCOMPARE(registeredResource(), QString::fromUtf8(plainSheet));
    QVERIFY(manager->pressedColors().isEmpty());
    // An empty theme unregisters the package without a successor and leaves only the font
    // fragments.
    manager->applyTheme(Theme());
    QCOMPARE(registeredResource(), QString());
    QCOMPARE(qApp->styleSheet(), fontFragments);

    manager->applyTheme(manager->themeByTitle(QStringLiteral("Teal")));
    // Destroying the manager must also withdraw its package and clear the instance pointer.
    manager.reset();
    QCOMPARE(registeredResource(), QString());
    QCOMPARE(ThemeManager::instance(), nullptr);
}

void TestThemeManager::fontFragmentsApplyOnlyWhenChanged()
{
    const auto manager = managerFor(QStringLiteral("Nowhere"));
    QSignalSpy updated(manager.get(), &ThemeManager::updated);

    // The second argument decides whether the sheet is applied at once or only stored for a later
    // refresh.
    manager->setFontSize(QStringLiteral("14"), true);
    QVERIFY2(qApp->styleSheet().startsWith(QStringLiteral("* { font-size: 14pt }")),
        qPrintable(qApp->styleSheet()));
    QCOMPARE(updated.count(), 1);
    qApp->setStyleSheet(QString());
    // The size is already 14, so nothing is applied or signalled even though the call asks for it.
    manager->setFontSize(QStringLiteral("14"), true);
    QCOMPARE(updated.count(), 1);
    QCOMPARE(qApp->styleSheet(), QString());

    // Stored only: the sheet, cleared above, stays empty until refresh.
    manager->setFontFamily(QStringLiteral("Sans"), false);
    manager->setCoordinatesFontSize(QStringLiteral("20"), false);
    QCOMPARE(qApp->styleSheet(), QString());
    // Drops the general size rule, so the refreshed sheet has just the coordinates and family
    // rules, both with the values stored above.
    manager->removeStyleSheetFragment(QStringLiteral("fontCommon"));
    manager->refresh();
    QCOMPARE(qApp->styleSheet(),
        QStringLiteral(".coordinates { font-size: 20pt }* { font-family: \"Sans\" }"));
}

void TestThemeManager::pressedRules_data()
{
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<QStringList>("classes");
    QTest::addColumn<QStringList>("normal");
    QTest::addColumn<QStringList>("pressed");
    const QStringList btn { QStringLiteral("btn") };
    const QStringList teal { QStringLiteral("#ff00897b") };
    const QStringList white { QStringLiteral("#ffffffff") };
    // The background #00897b is expected as the normal colour and the text colour white as the
    // pressed one, both as opaque ARGB.
    QTest::newRow("three lines") << QByteArray(
        "QToolButton.btn:pressed {\n  color: white;\n  background-color: #00897b;\n}")
                                 << btn << teal << white;
    // Line endings and the kind of indentation make no difference.
    QTest::newRow("three lines, CRLF") << QByteArray(
        "QToolButton.btn:pressed {\r\n\tcolor: white;\r\n\tbackground-color: "
        "#00897b;\r\n}") << btn << teal << white;
    // Valid as a style sheet, yet it gives no icon colours: the declarations must stand on lines
    // of their own.
    QTest::newRow("one line") << QByteArray(
        "QToolButton.btn:pressed { color: white; background-color: #00897b; }")
                              << QStringList() << QStringList() << QStringList();
    // One declaration without the blank is enough for the whole rule to be passed over.
    QTest::newRow("no blank after a colon")
        << QByteArray("QToolButton.btn:pressed {\n  color:white;\n  background-color: #00897b;\n}")
        << QStringList() << QStringList() << QStringList();
    // Both rules name the same class, and the second overwrites red and blue.
    QTest::newRow("later rule wins")
        << QByteArray("QToolButton.btn:pressed {\n  color: red;\n  background-color: blue;\n}\n"
                      "QToolButton.btn:pressed {\n  color: white;\n  background-color: #00897b;\n}")
        << btn << teal << white;
    // Class names may contain a hyphen. The expected lists follow key order, since a QMap returns
    // its keys sorted.
    QTest::newRow("two classes")
        << QByteArray("QToolButton.a:pressed {\n color: #010101;\n background-color: #020202;\n}\n"
                      "QToolButton.b-c:pressed {\n color: #030303;\n background-color: #040404;\n}")
        << QStringList { QStringLiteral("a"), QStringLiteral("b-c") }
        << QStringList { QStringLiteral("#ff020202"), QStringLiteral("#ff040404") }
        << QStringList { QStringLiteral("#ff010101"), QStringLiteral("#ff030303") };
}

void TestThemeManager::pressedRules()
{
    QFETCH(QByteArray, sheet);
    QFETCH(QStringList, classes);
    QFETCH(QStringList, normal);
    QFETCH(QStringList, pressed);
    // The folder has to be written before the manager is built, as its constructor looks for the
    // title.
    QVERIFY(
        support::writeThemeFolder(QStringLiteral("rules"), QStringLiteral("title=Rules"), sheet));
    const auto manager = managerFor(QStringLiteral("Rules"));
    // A reference into the manager, valid only while that lives.
    const QMap<QString, ThemeManager::Colors> &colors = manager->pressedColors();
    // Ends the test on a mismatch, so the loop below reads the lists only when the classes agree.
    QCOMPARE(colors.keys(), classes);
    for (int i = 0; i < classes.size(); ++i) {
        QCOMPARE(hex(colors.value(classes.at(i)).normal), normal.at(i));
        QCOMPARE(hex(colors.value(classes.at(i)).pressed), pressed.at(i));
    }
}

void TestThemeManager::linkColoursFallBackToTheStyle()
{
    const QPalette standard = QApplication::style()->standardPalette();
    // Puts a different palette in force, as the fallback is expected to come from the style's
    // standard palette and not from the current one.
    QApplication::setPalette(QPalette(Qt::darkRed));
    const auto manager = managerFor(QStringLiteral("Teal"));
    QCOMPARE(QGuiApplication::palette().color(QPalette::Link), QColor(0x00, 0x89, 0x7b));
    QCOMPARE(QGuiApplication::palette().color(QPalette::LinkVisited),
        standard.color(QPalette::LinkVisited));
    // Plain sets no link colour, so the teal link must give way to the style's and not linger.
    manager->applyTheme(manager->themeByTitle(QStringLiteral("Plain")));
    QCOMPARE(QGuiApplication::palette().color(QPalette::Link), standard.color(QPalette::Link));
}

void TestThemeManager::appliesNothingWhileInitializing()
{
    // The application counts as initializing while this object exists; resetting it further down
    // ends that state.
    auto application = std::make_unique<AApplication>(qApp);
    QVERIFY(application->isInitializing());
    const auto manager = managerFor(QStringLiteral("Teal"));
    QSignalSpy updated(manager.get(), &ThemeManager::updated);
    QToolButton button;
    button.setIcon(whiteIcon());
    button.setCheckable(true);
    button.setChecked(true);
    manager->registerToolButton(&button);
    manager->refresh();
    manager->setFontSize(QStringLiteral("30"), true);
    // The theme is already chosen, but nothing of it has been applied: the sheet is empty, the
    // icon still white and no signal was sent.
    QCOMPARE(manager->currentTheme().title(), QStringLiteral("Teal"));
    QCOMPARE(qApp->styleSheet(), QString());
    QCOMPARE(iconColor(&button), QStringLiteral("#ffffffff"));
    QCOMPARE(updated.count(), 0);

    // The services are built: the first refresh applies it all.
    application.reset();
    manager->refresh();
    QCOMPARE(updated.count(), 3);
    QVERIFY(qApp->styleSheet().endsWith(QString::fromUtf8(tealSheet)));
    // The button was checked before registration, so its first tint is already the pressed one.
    QCOMPARE(iconColor(&button), red);
    // Connected at registration.
    button.setChecked(false);
    QCOMPARE(iconColor(&button), blue);
}

void TestThemeManager::checkedButtonShowsPressedColour()
{
    const auto manager = managerFor(QStringLiteral("Teal"));
    QToolButton checked;
    checked.setIcon(whiteIcon());
    checked.setCheckable(true);
    checked.setChecked(true);
    // Registering tints the icon at once, from the button's present state.
    manager->registerToolButton(&checked);
    QCOMPARE(iconColor(&checked), red);
    // Each click toggles the button, so the colour after the release follows the checked state and
    // not the press.
    QTest::mouseClick(&checked, Qt::LeftButton);
    QCOMPARE(iconColor(&checked), blue);
    QTest::mouseClick(&checked, Qt::LeftButton);
    QCOMPARE(iconColor(&checked), red);
}

void TestThemeManager::pressDraggedOutAndBackIn()
{
    const auto manager = managerFor(QStringLiteral("Teal"));
    QToolButton button;
    button.setIcon(whiteIcon());
    // Fixes the hit area: of the points sent below, (100, 100) lies outside 40 by 40 and (20, 20)
    // inside.
    button.resize(40, 40);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    manager->registerToolButton(&button);
    QCOMPARE(iconColor(&button), blue);

    QTest::mousePress(&button, Qt::LeftButton);
    QCOMPARE(iconColor(&button), red);
    // The button is still held, but a release out here would not trigger it, so the icon shows the
    // normal colour.
    sendMove(&button, QPoint(100, 100));
    QCOMPARE(iconColor(&button), blue);
    sendMove(&button, QPoint(20, 20));
    QCOMPARE(iconColor(&button), red);
    QTest::mouseRelease(&button, Qt::LeftButton);
    QCOMPARE(iconColor(&button), blue);
}

void TestThemeManager::checkablePressFollowsThePointer()
{
    const auto manager = managerFor(QStringLiteral("Teal"));
    QToolButton button;
    button.setIcon(whiteIcon());
    button.setCheckable(true);
    button.resize(40, 40);
    manager->registerToolButton(&button);

    // Hovering without a press must leave the colour alone, wherever the pointer is.
    sendHover(&button, QPoint(100, 100));
    QCOMPARE(iconColor(&button), blue);
    QTest::mousePress(&button, Qt::LeftButton);
    QCOMPARE(iconColor(&button), red);
    // For a checkable button, hover events report the pointer during a press, in place of the
    // mouse moves used in the test above.
    sendHover(&button, QPoint(100, 100));
    QCOMPARE(iconColor(&button), blue);
    sendHover(&button, QPoint(20, 20));
    QCOMPARE(iconColor(&button), red);
    // Released inside, so the button becomes checked and stays red, now because of its state and
    // not the press.
    QTest::mouseRelease(&button, Qt::LeftButton);
    QVERIFY(button.isChecked());
    QCOMPARE(iconColor(&button), red);
    // Released: the pointer no longer matters.
    sendHover(&button, QPoint(100, 100));
    QCOMPARE(iconColor(&button), red);
}

void TestThemeManager::closedMenuRestoresNormalColour()
{
    const auto manager = managerFor(QStringLiteral("Teal"));
    QToolButton button;
    button.setIcon(whiteIcon());
    QMenu menu;
    button.setMenu(&menu);
    manager->registerToolButton(&button);
    // Emitted by hand, so the colour changes without a real press that would open the menu.
    Q_EMIT button.pressed();
    QCOMPARE(iconColor(&button), red);
    // No released signal is sent here; the menu's closing alone has to bring the normal colour
    // back.
    Q_EMIT menu.aboutToHide();
    QCOMPARE(iconColor(&button), blue);

    // Once detached, the button ignores further presses and keeps the colour it had last.
    manager->detachWidget(&button);
    Q_EMIT button.pressed();
    QCOMPARE(iconColor(&button), blue);
}

void TestThemeManager::styleClassRuleGivesColours()
{
    const auto manager = managerFor(QStringLiteral("Teal"));
    QToolButton button;
    button.setIcon(whiteIcon());
    // Only "danger" has a rule in the teal sheet, so a match on one of several classes is enough.
    setStyleClass(&button, QStringLiteral("btn danger"));
    manager->registerToolButton(&button);
    QCOMPARE(iconColor(&button), QStringLiteral("#ff00ff00"));
    // Changing the class recolours a registered button at once: the success rule's background
    // #00ffff is the new normal colour.
    manager->setWidgetClass(&button, QStringLiteral("btn success"));
    QCOMPARE(iconColor(&button), QStringLiteral("#ff00ffff"));
    Q_EMIT button.pressed();
    QCOMPARE(iconColor(&button), QStringLiteral("#ffffff00"));
    // No rule matches "btn" alone, so the icon falls back to the theme's primary colour.
    manager->setWidgetClass(&button, QStringLiteral("btn"));
    QCOMPARE(iconColor(&button), blue);
}

void TestThemeManager::attachesButtonsWithIcons()
{
    const auto manager = managerFor(QStringLiteral("Teal"));
    QWidget root;
    // Two levels below the root, to show that the search goes beyond direct children.
    auto *deep = new QWidget(new QWidget(&root));
    auto *withIcon = new QToolButton(deep);
    withIcon->setIcon(whiteIcon());
    auto *withoutIcon = new QToolButton(&root);
    manager->attachToolButtons(&root);
    QCOMPARE(iconColor(withIcon), blue);
    // The icon comes too late: the button had none when the root was attached, so it was not
    // listed and the update leaves it white.
    withoutIcon->setIcon(whiteIcon());
    manager->updateAllToolButtons();
    QCOMPARE(iconColor(withoutIcon), QStringLiteral("#ffffffff"));
}

void TestThemeManager::destroyedButtonLeavesTheTable()
{
    const auto manager = managerFor(QStringLiteral("Teal"));
    auto *button = new QToolButton;
    button->setIcon(whiteIcon());
    manager->registerToolButton(button);
    // Registered twice on purpose: a single deletion must remove every trace of the button.
    manager->registerToolButton(button);
    delete button;
    QSignalSpy updated(manager.get(), &ThemeManager::updated);
    // Would reach the freed button if it were still listed.
    manager->updateAllToolButtons();
    // The update signals once for the whole pass, even with no button left in the table.
    QCOMPARE(updated.count(), 1);
}

QTEST_MAIN(TestThemeManager)
#include "tst_thememanager.moc"
