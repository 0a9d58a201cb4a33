/*
 * Works the settings dialog through its own widgets and checks what then reaches the settings
 * object, "settings.ini", the database, the style sheet, the station and the logger. Many tests
 * first make a StoredSettings, which puts settings read from a given text in place of the
 * application's, then open a dialog over it, edit controls found by object name and compare values
 * after OK or Cancel. Where the main window, the connection or the logger has to react, the
 * application's own settings are used instead. initTestCase() has to run first: it waits for the
 * managers and installs the two themes that the tests count on.
 */
#include "app/application.h"
#include "app/managers.h"
#include "controller/axes.h"
#include "controller/controller.h"
#include "gcode/programdata.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/programwithdata.h"
#include "gui/colorpicker.h"
#include "gui/themefolder.h"
#include "gui/thememanager.h"
#include "logger/logger.h"
#include "logger/logrecord.h"
#include "logger/logsemitter.h"
#include "machine/imainexecutor.h"
#include "scripting/macromanager.h"
#include "services/advancedmode.h"
#include "services/executivenode/baseclone.h"
#include "services/livedatabase.h"
#include "services/mainproviderinheritable.h"
#include "services/nodetestboard.h"
#include "settings/database/cncbasesettings.h"
#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"
#include "settings/database/theme.h"
#include "settings/mainsettings.h"
#include "settings/records/macroaction.h"
#include "support/databasecommits.h"
#include "support/filesizelimit.h"
#include "support/modalanswers.h"
#include "support/testfiles.h"
#include "support/waitbound.h"
#include "ui/mainwindow/frmmain.h"
#include "ui/settings/connectionsettingspage.h"
#include "ui/settings/frmsettings.h"
#include "ui/settings/gantrymachinesettings.h"
#include "ui/settings/lathemachinesettings.h"
#include "ui/settings/logsettingswidget.h"
#include "ui/settings/machinesettingspage.h"
#include "ui/settings/settingsformprobe.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

using settingsform::ChangeLog;
using settingsform::control;
using settingsform::shown;

namespace {

// fittingIni() names this same title in its theme key, so the two have to change together.
const QString themeTitle = QStringLiteral("Dark Teal");
// A second theme with a sheet of its own, for the previews.
const QString roseTitle = QStringLiteral("Rose");
// The colour serves as a mark: the preview test looks for #a01050 in the application's style sheet
// to tell that this theme is in effect.
const QByteArray roseSheet = "QWidget { color: #a01050; }\n";

// A file that cannot be opened and an empty one both give an empty array, so a caller that
// compares two readings has to check first that the earlier one is not empty.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Settings of their own, loaded from a "settings.ini" of the given text in
// the application folder, which the dialogs edit while the object lives.
class StoredSettings
{
public:
    // The text has to bring its own section header, such as "[General]". With the default empty
    // text the file is emptied too, so nothing stored by an earlier test gets into the new
    // settings.
    explicit StoredSettings(const QByteArray &ini = {})
    {
        QFile file(MainSettings::fileName());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(ini);
        // Closing writes out what is still buffered, so the whole text is on the disk before the
        // settings are created from it.
        file.close();
        settings.reset(MainSettings::create());
        // The provider gets a plain pointer while this object stays the owner. A dialog has to be
        // made after this line to work on these settings.
        MainProviderInheritable::setMainSettings(settings.get());
    }
    // Closed dialogs go first: they were made over these settings.
    ~StoredSettings()
    {
        // Asking for this event type with no receiver carries out every pending deleteLater() at
        // once. Waiting for the event loop would leave closed dialogs alive after their settings.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The body of a destructor runs before the members are destroyed, so the provider is back
        // on the application's settings by the time these are freed.
        MainProviderInheritable::setMainSettings(Managers::mainSettings());
    }

    // A const StoredSettings still hands out settings that can be changed. The tests use this to
    // set values on an object they declare const.
    MainSettings *operator->() const { return settings.get(); }
    MainSettings *get() const { return settings.get(); }

    // The value of a key as "settings.ini" holds it after the settings are saved.
    QString savedValue(const QString &key) const
    {
        // The save comes first because the value is read from the file by a separate QSettings. A
        // key within a section is written with a slash, as in "Syslog/syslogMaxSize". A missing
        // key reads as an empty string, just like an empty value.
        settings->save();
        return QSettings(MainSettings::fileName(), QSettings::IniFormat).value(key).toString();
    }

    std::unique_ptr<MainSettings> settings;
};

// A dialog as the main window opens it: shown, deleted once closed.
QPointer<frmSettings> openDialog()
{
    // The returned QPointer turns null once the dialog is deleted, which lets a test wait for
    // that. After OK or Cancel the dialog still lives until its deferred deletion, so its controls
    // can be read right after the click. A test that never closes the dialog deletes it by hand.
    auto *dialog = new frmSettings;
    dialog->show();
    return dialog;
}

// The press and the release are delivered directly, so the button's slots have run when this
// returns, including the loops of modal boxes they opened.
void click(QWidget *dialog, const char *button)
{
    QTest::mouseClick(control<QPushButton>(dialog, button), Qt::LeftButton);
}

// Key events pass the line edit's validator, which setting the text from code would go round, so
// the box can end up with less than was typed. The box has to be editable: lineEdit() is null
// otherwise.
void typeInto(QComboBox *box, const QString &text)
{
    box->lineEdit()->selectAll();
    QTest::keyClick(box->lineEdit(), Qt::Key_Backspace);
    QTest::keyClicks(box->lineEdit(), text);
}

// The data is turned into text, so a number stored with an item compares as "3".
QStringList itemData(const QComboBox *box)
{
    QStringList data;
    for (int i = 0; i < box->count(); ++i)
        data << box->itemData(i).toString();
    return data;
}

QStringList items(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// A "settings.ini" whose every value the dialog's controls can show as it is.
QByteArray fittingIni()
{
    // One key stands on each line because defaultsLoadOnlyOnYes() filters the text line by line.
    // Some values are at a limit or in no list on purpose: 99999 is the highest probing feed its
    // box takes, and 45 frames per second is an entry that has to be typed.
    return "[General]\n"
           "fps=45\nfontSize=10\nfontSizeCoordinates=14\nfontFamily=DejaVu Sans\n"
           "axesFontFamily=No Such Family\ntheme=Dark Teal\n"
           "arcDegreeMode=false\ndrawModeVectors=false\ngrayscaleSCode=false\n"
           "axesSizeRelative=true\naxesFontSizeRelative=false\naxesAxisASizeAuto=true\n"
           "toolLaserSize=7\ntoolMIllAngle=12.125\nheightmapProbingFeed=99999\nmillType=0\n"
           "panelJogButtons=1\nkeyboardControl=true\n"
           "connProtocol=1\nport=ttyUSB3\nbaud=250000\ntcpIP=10.0.0.2\ntcpPort=2000\n"
           "machineType=1\nlatheShowAxis=13\nlatheTailstockAxis=B\n"
           "aAxisType=2\nbAxisType=3\nrotationHeightAxisA=12.5\n"
           "manualToolChangePositionX=-12.5\nlinearAAxisType=1\n"
           "[Colors]\nBounds=#123456\nToolpathEnd=#00ff01\n"
           "[Syslog]\nsyslogEnable=false\nsyslogSeverity=3\nsyslogMaxSize=120\n";
}

} // namespace

// The slots run in the order in which they are declared here, and a slot ending in _data supplies
// the rows for the one it is named after. The class has no fields: what carries over between tests
// is the application's own state, such as its settings, style sheet, database and "settings.ini".
class TestSettingsDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void formHoldsEveryBoundControl();
    void categoryRowsShowTheirPages();
    void closingWithoutOkTakesBackThePreviews_data();
    void closingWithoutOkTakesBackThePreviews();
    void fontSizePreviewsOnlyWholeSizes();
    void defaultsLoadOnlyOnYes_data();
    void defaultsLoadOnlyOnYes();
    void commandsFollowTheMachineKind();
    void backupCopiesOneControllersRows();
    void failedBackupKeepsTheEarlierFile_data();
    void failedBackupKeepsTheEarlierFile();
    void backupRefusesTheMachineDatabase();
    void unidentifiedControllerHidesItsWidgets();
    void showMacroOpensTheMacrosPageAtIt();
    void acceptWithoutEditsChangesNothing_data();
    void acceptWithoutEditsChangesNothing();
    void acceptStoresInOneCommit();
    void valuesCrossAsTheirControlsHoldThem_data();
    void valuesCrossAsTheirControlsHoldThem();
    void coloursTravelByKey_data();
    void coloursTravelByKey();
    void cancelShowsTheStoredValuesAgain();

    void gantryAxisItemsFollowAdvancedMode();
    void gantryShowsOnlyTheAAxisOfTheMask_data();
    void gantryShowsOnlyTheAAxisOfTheMask();
    void gantryKeepsAFunctionItDoesNotOffer();

    void connectionPageListsPortsAndTakesTypedRates();
    void connectionAcceptedReachesTheStation();
    void logLevelAcceptedReachesTheLogger();
    // Last: it leaves the station connected to a board that is gone.
    void keyboardControlLockedWhileAProgramRuns();
};

void TestSettingsDialog::initTestCase()
{
    // The station as it runs: its managers and window are made once the
    // event loop runs.
    QTRY_VERIFY_WITH_TIMEOUT(!Application::instance()->isInitializing(), support::waitBoundMs);
    // StoredSettings gives the provider back to these settings when it ends, so they have to exist
    // before the first test.
    QVERIFY(Managers::mainSettings());
    // The look as the shown station has it, which the previews change.
    ThemeManager::instance()->refresh();
    // One installed theme, named as the default setting.
    const QString folder = themesDirectory() + QStringLiteral("darkteal");
    QVERIFY(QDir().mkpath(folder));
    // QSettings may hold written values back for a while. This object is destroyed at the end of
    // the function, so the title is on the disk before a test opens a dialog.
    QSettings theme(folder + QStringLiteral("/settings.ini"), QSettings::IniFormat);
    theme.setValue(QStringLiteral("title"), themeTitle);
    QVERIFY(support::writeThemeFolder(
        QStringLiteral("rose"), QStringLiteral("title=") + roseTitle, roseSheet));
}

void TestSettingsDialog::formHoldsEveryBoundControl()
{
    const StoredSettings settings;
    const QPointer<frmSettings> dialog = openDialog();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Settings"));
    // The numbers here are exact, so binding one more control or adding a colour picker means
    // changing them along with the form.
    QCOMPARE(dialog->binders().size(), 69);
    // The dialog is a QObject as well, which has a children() of its own. The cast picks the
    // settings adapter's list.
    QCOMPARE(static_cast<SettingsAdapterBase *>(dialog.data())->children().size(), 4);

    // The categories are the pages' group boxes; the first page is shown.
    const auto *categories = control<QListWidget>(dialog, "listCategories");
    QStringList titles;
    for (int row = 0; row < categories->count(); ++row)
        titles << categories->item(row)->text();
    QCOMPARE(titles,
        QStringList({ "Connection", "Sender", "Machine information", "Syslog", "Z Probe", "Control",
            "Macros", "Macro calls", "Background tasks", "Heightmap", "Parser", "Visualizer",
            "Tool models", "Console", "Panels", "Appearance", "Colors", "Keyboard control",
            "Security", "Settings backup" }));
    QCOMPARE(control<QStackedWidget>(dialog, "stackedWidget")->currentIndex(), 0);
    QVERIFY(categories->item(0)->isSelected());

    // Every colour group holds its pickers, found in the order they were made.
    QStringList pickers;
    for (const ColorPicker *picker : control(dialog, "pageColors")->findChildren<ColorPicker *>())
        pickers << picker->parent()->objectName() + '/' + picker->objectName();
    QCOMPARE(pickers.size(), 21);
    QCOMPARE(pickers.first(), QStringLiteral("gb_visualizerColors/clpVisualizerBackground"));
    QVERIFY(pickers.contains("gb_toolsColors/clpTanBladeColor"));
    QCOMPARE(pickers.last(), QStringLiteral("gb_heightmapColors/clpHeightmapExcludedPoint"));

    // The whole-number combos take 1 to 999 only.
    for (const char *name : { "cboFps", "cboFontSize", "cboFontSizeCoordinates" }) {
        QComboBox *box = control<QComboBox>(dialog, name);
        // Without the previews, each of which styles the whole station anew.
        const QSignalBlocker quiet(box);
        // The hint merely suggests a keyboard layout to input methods and refuses no key by
        // itself, so the typing below tests the limit separately.
        QCOMPARE(box->inputMethodHints(), Qt::ImhDigitsOnly);
        // Three of the five keys are taken: 1, 12 and 123 are in range, 4 would make 1234, which
        // is above 999, and the letter is no digit.
        typeInto(box, QStringLiteral("1234a"));
        QCOMPARE(box->currentText(), QStringLiteral("123"));
    }
    QCOMPARE(items(control<QComboBox>(dialog, "cboTheme")), QStringList({ themeTitle, roseTitle }));
    QCOMPARE(
        control<QComboBox>(dialog, "cboTheme")->itemData(0).value<Theme>().title(), themeTitle);

    // The pairs without auto-exclusion are kept opposite by the dialog.
    auto *raster = control<QRadioButton>(dialog, "radDrawModeRaster");
    QTest::mouseClick(raster, Qt::LeftButton);
    QVERIFY(raster->isChecked());
    QVERIFY(!control<QRadioButton>(dialog, "radDrawModeVectors")->isChecked());
    // The dialog was never closed, so nothing else deletes it. It has to go while the settings it
    // was made over still exist, and they are destroyed when the function ends.
    delete dialog;
}

// Row i shows page i, whose first group box named the row.
void TestSettingsDialog::categoryRowsShowTheirPages()
{
    const StoredSettings settings;
    const QPointer<frmSettings> dialog = openDialog();
    auto *categories = control<QListWidget>(dialog, "listCategories");
    auto *stack = control<QStackedWidget>(dialog, "stackedWidget");
    QCOMPARE(categories->count(), stack->count());
    // The first row is current from the start, so clicking it first would prove nothing. Going
    // from the last row down to 0 makes every click change the page.
    for (int row = categories->count() - 1; row >= 0; --row) {
        QListWidgetItem *item = categories->item(row);
        // An item view takes its mouse events at the viewport, and visualItemRect() is given in
        // the viewport's coordinates.
        QTest::mouseClick(
            categories->viewport(), Qt::LeftButton, {}, categories->visualItemRect(item).center());
        QCOMPARE(stack->currentIndex(), row);
        // The item's data is the object name of a group box, unlike its text, which is the title
        // shown to the user.
        const QString box = item->data(Qt::UserRole).toString();
        QVERIFY2(stack->currentWidget()->findChild<QGroupBox *>(box), qPrintable(box));
    }
    delete dialog;
}

void TestSettingsDialog::closingWithoutOkTakesBackThePreviews_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("theme");
    QTest::addColumn<bool>("fonts");
    // Each preview styles the whole station anew, which is slow: the other
    // ways to close take one each.
    QTest::newRow("Cancel") << QStringLiteral("cancel") << true << true;
    QTest::newRow("Escape") << QStringLiteral("escape") << true << false;
    QTest::newRow("close button") << QStringLiteral("close") << false << true;
}

// Through the main window, which writes "settings.ini" after an accepted
// dialog only.
void TestSettingsDialog::closingWithoutOkTakesBackThePreviews()
{
    QFETCH(QString, how);
    QFETCH(bool, theme);
    QFETCH(bool, fonts);
    MainSettings *application = Managers::mainSettings();
    // An earlier StoredSettings may have left its own text in this file. Saving first makes the
    // bytes read next those of the application's settings, so a later difference can come only
    // from the dialog.
    application->save();
    const QByteArray stored = fileBytes(MainSettings::fileName());
    QVERIFY(!stored.isEmpty());
    const QString sheet = qApp->styleSheet();
    // Made after the save and before the dialog opens, the log shows whether a preview went into
    // the stored settings instead of just the look.
    const ChangeLog log(application);

    QTRY_VERIFY(Application::instance()->mainWindow());
    frmMain *window = Application::instance()->mainWindow();
    // With no dialog left from before, the one found after the trigger is surely the one that the
    // menu action made.
    QVERIFY(window->findChildren<frmSettings *>().isEmpty());
    auto *open = window->findChild<QAction *>(QStringLiteral("actServiceSettings"));
    QVERIFY(open);
    open->trigger();
    // The dialog is found as soon as trigger() returns, so the action must not block until the
    // dialog is closed.
    QPointer<frmSettings> dialog = window->findChild<frmSettings *>();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    // The menu opens the dialog on its first page, not on the macros.
    QCOMPARE(control<QStackedWidget>(dialog, "stackedWidget")->currentIndex(), 0);

    if (theme) {
        auto *themes = control<QComboBox>(dialog, "cboTheme");
        themes->setCurrentIndex(themes->findText(roseTitle));
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("#a01050")));
    }
    if (fonts) {
        auto *family = control<QComboBox>(dialog, "cboFontFamily");
        // Choosing the current index again would emit no change and give no preview. With index 0
        // current this takes 1, with any other it takes 0, so a list of two families is enough.
        const int other = family->currentIndex() == 0 ? 1 : 0;
        QVERIFY(other < family->count());
        family->setCurrentIndex(other);
        QVERIFY(qApp->styleSheet().contains(family->currentText()));
    }
    // Just the Cancel row sets both flags, so the size of 17 is previewed once over all rows.
    if (theme && fonts) {
        auto *size = control<QComboBox>(dialog, "cboFontSize");
        size->setCurrentText(QStringLiteral("17"));
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("font-size: 17pt")));
    }

    if (how == QLatin1String("cancel"))
        click(dialog, "cmdCancel");
    else if (how == QLatin1String("escape"))
        QTest::keyClick(dialog, Qt::Key_Escape);
    else
        QVERIFY(dialog->close());
    // Closing only schedules the deletion. The wait runs the event loop until it is done, so the
    // checks below see the state after everything that the closing set off.
    QTRY_VERIFY(dialog.isNull());
    QCOMPARE(qApp->styleSheet(), sheet);
    QCOMPARE(log.keys, QStringList());
    QCOMPARE(fileBytes(MainSettings::fileName()), stored);
}

// Each acceptable text applies at once; what is not yet a size leaves the
// last one in effect and is never stored.
void TestSettingsDialog::fontSizePreviewsOnlyWholeSizes()
{
    ThemeManager *themes = ThemeManager::instance();
    QVERIFY(themes);
    // The style sheet belongs to the application and outlives the dialog. Declared before the
    // StoredSettings, this guard runs after it is gone, also when a check fails, and takes the
    // size from the application's own settings.
    const auto restore = qScopeGuard([themes] {
        themes->setFontSize(QString::number(Managers::mainSettings()->fontSize.value()), true);
    });
    const StoredSettings settings("[General]\nfontSize=10\n");
    QPointer<frmSettings> dialog = openDialog();
    auto *size = control<QComboBox>(dialog, "cboFontSize");
    QVERIFY(qApp->styleSheet().contains(QStringLiteral("* { font-size: 10pt }")));
    size->lineEdit()->selectAll();
    // The selected 10 is typed over: the first key leaves 1 and the next makes 12. Both are whole
    // sizes within the limits, so the half-typed 1 is previewed too.
    QTest::keyClick(size->lineEdit(), Qt::Key_1);
    QVERIFY(qApp->styleSheet().contains(QStringLiteral("* { font-size: 1pt }")));
    QTest::keyClick(size->lineEdit(), Qt::Key_2);
    QVERIFY(qApp->styleSheet().contains(QStringLiteral("* { font-size: 12pt }")));
    click(dialog, "cmdOK");
    QCOMPARE(settings->fontSize.value(), 12);

    // The pointer merely lets go of the first dialog, which was closed by OK and is deleted on its
    // own.
    dialog = openDialog();
    size = control<QComboBox>(dialog, "cboFontSize");
    size->lineEdit()->selectAll();
    QTest::keyClick(size->lineEdit(), Qt::Key_Backspace);
    QCOMPARE(size->currentText(), QString());
    QVERIFY(qApp->styleSheet().contains(QStringLiteral("* { font-size: 12pt }")));
    // An empty text put into the sheet unchecked would read exactly like this and leave a rule
    // without a number.
    QVERIFY(!qApp->styleSheet().contains(QStringLiteral("font-size: pt")));
    // OK is pressed while the box is still empty: the stored size must stay 12 and not become 0.
    click(dialog, "cmdOK");
    QCOMPARE(settings->fontSize.value(), 12);
}

void TestSettingsDialog::defaultsLoadOnlyOnYes_data()
{
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<bool>("defaults");
    // The second column picks OK or Cancel for closing the dialog, and the third tells whether the
    // defaults must have been stored. After No or Cancel in the question the dialog is still
    // accepted, to show that OK then has nothing to store.
    QTest::newRow("No") << QList<int> { QMessageBox::No } << true << false;
    QTest::newRow("Cancel") << QList<int> { QMessageBox::Cancel } << true << false;
    QTest::newRow("Yes, then Cancel") << QList<int> { QMessageBox::Yes } << false << false;
    QTest::newRow("Yes, then OK") << QList<int> { QMessageBox::Yes } << true << true;
}

// The values the dialog moves itself are not reset: the task macros and
// the four commands keep what the dialog shows.
void TestSettingsDialog::defaultsLoadOnlyOnYes()
{
    QFETCH(QList<int>, answers);
    QFETCH(bool, accept);
    QFETCH(bool, defaults);
    const QList<MacroAction *> macros = Managers::macroManager()->macros();
    QVERIFY(!macros.isEmpty());
    const QString macro = macros.first()->id().toString();
    // The look stays as the station has it: each change of it styles the
    // whole station anew, which is slow.
    QByteArray ini;
    // The match is made at the start of the line: fontSize, fontSizeCoordinates and fontFamily are
    // dropped together with theme, while axesFontFamily stays.
    for (const QByteArray &line : fittingIni().split('\n')) {
        if (!line.startsWith("theme=") && !line.startsWith("font"))
            ini += line + '\n';
    }
    // The text above ends inside [Syslog], so the [General] header is repeated. Without it the
    // next key would be read as "Syslog/macroBefore".
    const StoredSettings settings(ini + "[General]\nmacroBefore=" + macro.toUtf8()
        + "\nmacroAfter=" + macro.toUtf8()
        + "\nsafePositionCommand=G53G0Z-1\nsafePositionLatheCommand=G53G0X-1\n"
          "axisReturnCommand=G0X1Y1\naxisReturnLatheCommand=G0X1Z1\n");
    MainSettings before;
    // The values are copied because the dialog stores into the very object that is compared
    // afterwards. The plain MainSettings below stands for the defaults.
    before.assign(*settings.get());
    const MainSettings fresh;
    QPointer<frmSettings> dialog = openDialog();
    {
        QList<support::ModalAnswers::Handler> handlers;
        for (int answer : answers)
            handlers << support::press(QMessageBox::StandardButton(answer));
        // The answers have to be waiting before the click, as the question runs its own event loop
        // inside it. The block ends them before the dialog itself is closed.
        support::ModalAnswers boxes(handlers);
        click(dialog, "cmdDefaults");
        QCOMPARE(boxes.texts, QStringList { "Reset settings to default values?" });
    }
    click(dialog, accept ? "cmdOK" : "cmdCancel");

    const QStringList kept { "macroBefore", "macroAfter", "safePositionCommand",
        "safePositionLatheCommand", "axisReturnCommand", "axisReturnLatheCommand" };
    // The three lists are compared by index. This holds because all three objects are of one class
    // and list their attributes in the same order.
    const QList<Attribute *> now = settings->children();
    const QList<Attribute *> stored = before.children();
    const QList<Attribute *> defaultValues = fresh.children();
    QStringList changed;
    QStringList notDefault;
    for (int i = 0; i < now.size(); ++i) {
        // An attribute that is not a saved one has no key, so it is listed under its index to be
        // found in a failure message.
        const auto *saved = dynamic_cast<SavedAttribute *>(now.at(i));
        const QString key = saved ? saved->persistKey() : QString::number(i);
        if (!now.at(i)->equals(*stored.at(i)))
            changed << key;
        if (!now.at(i)->equals(*defaultValues.at(i)))
            notDefault << key;
    }
    // This also covers Yes followed by Cancel: the defaults were loaded into the controls but must
    // not have reached the settings.
    if (!defaults) {
        QCOMPARE(changed, QStringList());
        return;
    }
    for (const QString &key : kept) {
        QVERIFY2(!changed.contains(key), qPrintable(key));
        // Being unchanged proves something only if the stored value was not the default to begin
        // with, hence the second check.
        QVERIFY2(notDefault.contains(key), qPrintable(key));
    }
    // Every key the stored file set, and the dialog binds, is back at its
    // default value.
    QSettings file(MainSettings::fileName(), QSettings::IniFormat);
    QStringList boundKeys = file.allKeys();
    for (const QString &key : kept)
        boundKeys.removeAll(key);
    // The lathe's axes are the machine page's own, stored for the kind it
    // shows: the default gantry.
    boundKeys.removeAll(QStringLiteral("latheShowAxis"));
    QStringList left;
    for (const QString &key : qAsConst(boundKeys)) {
        // QSettings lists a key with its section, as in "Syslog/syslogMaxSize", whereas notDefault
        // holds "syslogMaxSize". The part after the last slash is compared, and a key without a
        // slash is taken whole.
        if (notDefault.contains(key.section('/', -1)))
            left << key;
    }
    QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
}

// Each command field stands for two stored values, one for the gantry and one for the lathe, and
// the machine type decides which of them is shown and stored.
void TestSettingsDialog::commandsFollowTheMachineKind()
{
    const StoredSettings settings(
        "[General]\nmachineType=0\n"
        "safePositionCommand=G53G0Z-1\nsafePositionLatheCommand=G53G0X-1\n"
        "axisReturnCommand=G0X1Y1\naxisReturnLatheCommand=G0X1Z1\n");
    const QPointer<frmSettings> dialog = openDialog();
    auto *safe = control<QLineEdit>(dialog, "txtSafeCommand");
    QCOMPARE(safe->text(), QStringLiteral("G53G0Z-1"));
    QCOMPARE(shown(control(dialog, "txtAxisReturnCommand")), QStringLiteral("G0X1Y1"));
    QCOMPARE(control<QLabel>(dialog, "lbl_moveToZero")->text(),
        QStringLiteral("Move to working X=0,Y=0:"));

    // This text is dropped when the kind changes: the field loads the lathe's G53G0X-1 instead,
    // and after OK the gantry's command is still G53G0Z-1.
    safe->setText(QStringLiteral("typed before"));
    control<QComboBox>(dialog, "cboMachineType")->setCurrentIndex(1);
    QCOMPARE(safe->text(), QStringLiteral("G53G0X-1"));
    QCOMPARE(shown(control(dialog, "txtAxisReturnCommand")), QStringLiteral("G0X1Z1"));
    QCOMPARE(control<QLabel>(dialog, "lbl_moveToZero")->text(),
        QStringLiteral("Move to working X=0,Z=0:"));
    // Typed while the lathe is shown, this goes to the lathe's value alone.
    safe->setText(QStringLiteral("G53G0X-2"));
    click(dialog, "cmdOK");
    QCOMPARE(settings->machineType.value(), machine::Lathe);
    QCOMPARE(settings->safePositionLatheCommand.value(), QStringLiteral("G53G0X-2"));
    QCOMPARE(settings->safePositionCommand.value(), QStringLiteral("G53G0Z-1"));
    QCOMPARE(settings->axisReturnLatheCommand.value(), QStringLiteral("G0X1Z1"));
}

namespace {

// Controllers 5 and 6, each with a macro of its own.
void insertTwoControllers()
{
    // Three tests call this on the same database, so it has to bear repeating: the controllers are
    // replaced, and the macros of earlier calls are deleted by name before new ones go in with
    // fresh ids.
    Sql sql;
    sql.exec(QStringLiteral(
        "INSERT OR REPLACE INTO controllers (id, board_serial) VALUES (5, 'five'), (6, 'six')"));
    sql.exec(QStringLiteral("DELETE FROM macros WHERE name IN ('of five', 'of six')"));
    sql.exec(QStringLiteral("INSERT INTO macros (controller_id, uuid, name, script) VALUES "
                            "(5, '%1', 'of five', 'a'), (6, '%2', 'of six', 'b')")
                 .arg(QUuid::createUuid().toString(), QUuid::createUuid().toString()));
}

// Backs the controller up into the path through the dialog's button; the
// texts of the boxes met after the file dialog.
QStringList backUp(frmSettings *dialog, int controllerId, const QString &path)
{
    auto *controllers = control<QComboBox>(dialog, "cb_controllers");
    // The controller is found by the id held as the item's data, since the text shown in the list
    // is the board's serial.
    controllers->setCurrentIndex(controllers->findData(controllerId));
    // The file dialog asks before it names an existing file.
    const bool exists = QFile::exists(path);
    // The handlers are used in the order in which the boxes appear: the file dialog, its question
    // about an existing file if there is one, then the box with the result. Whether the file
    // exists is read before the click, because the backup itself creates it.
    QList<support::ModalAnswers::Handler> handlers { support::choose(path) };
    if (exists)
        handlers << support::press(QMessageBox::Yes);
    handlers << support::press(QMessageBox::Ok);
    support::ModalAnswers answers(handlers);
    // The file dialog and the boxes run their own loops: all are answered
    // when the click returns.
    click(dialog, "pushButtonControllerBackup");
    // The texts come in the same order. For an existing file there are three and two are skipped,
    // for a new path there are two and one is skipped, so the result's text is what remains.
    return answers.texts.mid(exists ? 2 : 1);
}

} // namespace

void TestSettingsDialog::backupCopiesOneControllersRows()
{
    insertTwoControllers();
    const StoredSettings settings;
    const QPointer<frmSettings> dialog = openDialog();
    auto *controllers = control<QComboBox>(dialog, "cb_controllers");
    QVERIFY(items(controllers).contains("five"));
    QCOMPARE(controllers->itemData(controllers->findText("six")).toInt(), 6);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("five.db"));
    // These bytes are no database, so reading tables from the path below also proves that the old
    // file was replaced as a whole.
    QVERIFY(support::writeFile(path, "an earlier backup"));
    QCOMPARE(backUp(dialog, 5, path), QStringList { "Settings saved to file:\n" + path });
    Sql copy(path);
    // The pattern fits the macros of both controllers, so a row of controller 6 in the copy would
    // show up as 'of six'.
    QCOMPARE(
        copy.column(QStringLiteral("SELECT name FROM macros WHERE name LIKE 'of %' ORDER BY name")),
        QStringList { "of five" });
    // The empty password row, so that the backup in use can be locked.
    QCOMPARE(copy.column(QStringLiteral("SELECT mprop_change_password FROM security")),
        QStringList { QString() });
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList { "five.db" });
    delete dialog;
}

void TestSettingsDialog::failedBackupKeepsTheEarlierFile_data()
{
    QTest::addColumn<bool>("copyVanishes");
    QTest::newRow("a full disk") << false;
    // Complete, the copy is gone before it is moved into place, as a cleaner
    // of temporary files would take it: the move fails.
    QTest::newRow("a move that fails") << true;
}

void TestSettingsDialog::failedBackupKeepsTheEarlierFile()
{
    QFETCH(bool, copyVanishes);
    insertTwoControllers();
    const StoredSettings settings;
    const QPointer<frmSettings> dialog = openDialog();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("five.db"));
    QVERIFY(support::writeFile(path, "an earlier backup"));
    // Wraps the usual copying, so that it can be put back when the test ends and can also run
    // inside the version that loses its file.
    const auto clone = [](const QString &fileName, int controllerId) {
        return BaseClone().clone(fileName, controllerId);
    };
    // The backup function is set for the whole class and not for one dialog, so without this guard
    // later backups would go on using the replacement.
    const auto restore = qScopeGuard([clone] { CncBaseSettings::setBackup(clone); });
    if (copyVanishes) {
        CncBaseSettings::setBackup([clone](const QString &fileName, int controllerId) {
            // The copy is made in full before it is removed, and the function still reports
            // success, so the failure arises in the step that follows the copying.
            return clone(fileName, controllerId) && QFile::remove(fileName);
        });
    }
    QStringList texts;
    if (copyVanishes) {
        texts = backUp(dialog, 5, path);
    } else {
        // The copy needs more than 2048 bytes, so its writing breaks off partway. The limit ends
        // with this block, before the results are read.
        const support::FileSizeLimit limit(2048);
        QVERIFY(limit.isActive());
        texts = backUp(dialog, 5, path);
    }
    QCOMPARE(texts.size(), 1);
    // The one box has to name the chosen path and must not be the message of success.
    QVERIFY2(texts.first().contains(path) && !texts.first().startsWith("Settings saved"),
        qPrintable(texts.first()));
    QCOMPARE(fileBytes(path), QByteArray("an earlier backup"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList { "five.db" });
    delete dialog;
}

void TestSettingsDialog::backupRefusesTheMachineDatabase()
{
    insertTwoControllers();
    Sql sql;
    // Both counts are joined into one text, such as "3 7", so a single comparison shows a lost row
    // in either table.
    const QString counts = QStringLiteral(
        "SELECT (SELECT count(*) FROM controllers) || ' ' || (SELECT count(*) FROM macros)");
    const QString before = sql.value(counts).toString();
    const StoredSettings settings;
    const QPointer<frmSettings> dialog = openDialog();
    // The database already exists, so backUp() answers the question about overwriting with Yes.
    // The refusal therefore has to come from the backup itself.
    const QStringList texts = backUp(dialog, 5, SettingsBase::absolutePath(liveDatabase));
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.first().contains(liveDatabase) && !texts.first().startsWith("Settings saved"),
        qPrintable(texts.first()));
    QCOMPARE(sql.value(counts).toString(), before);
    delete dialog;
}

void TestSettingsDialog::keyboardControlLockedWhileAProgramRuns()
{
    NodeTestBoard board;
    board.setSettings(
        { "$22=1", "$30=24000", "$31=0", "$32=0", "$130=300.000", "$131=300.000", "$132=100.000" });
    QVERIFY(board.connect(true));
    // The program is started only after the new session has settled, so that the traffic of the
    // session's start does not mix with the run.
    QVERIFY(board.settleSessionStart());
    frmMain *window = Application::instance()->mainWindow();
    ActiveProgramHolder *holder = window->activeProgramHolder();
    // Setting null does not leave the holder empty: activeProgram() still gives a program, whose
    // data is cleared and then filled with two lines.
    holder->setActiveProgram(nullptr);
    auto *data = qobject_cast<ProgramData *>(holder->activeProgram()->data());
    data->unload();
    data->loadText(QStringLiteral("G1 X1 F100\nM2"));

    IMainExecutor *executor = window->mainExecutor();
    // This dialog is given the executor so that it can follow the run, which the dialogs from
    // openDialog() are made without.
    auto *dialog = new frmSettings(nullptr, executor);
    auto *keyboard = control<QCheckBox>(dialog, "chkKeyboardControl");
    QVERIFY(keyboard->isEnabled());
    // Read once the dialog has had each event: it connected first.
    bool lockedAtStart = false;
    bool lockedWhenOpenedDuringTheRun = false;
    bool done = false;
    // The states are taken inside the signal because so short a program may have ended before the
    // test gets control back. The second dialog is made during the run, so it has missed the start
    // event and has to ask for the state itself.
    const QMetaObject::Connection started
        = connect(executor->events(), &MainExecutorEvents::executionStarted, this, [&] {
              lockedAtStart = !keyboard->isEnabled();
              frmSettings second(nullptr, executor);
              lockedWhenOpenedDuringTheRun
                  = !control<QCheckBox>(&second, "chkKeyboardControl")->isEnabled();
          });
    const QMetaObject::Connection ended = connect(
        executor->events(), &MainExecutorEvents::executionDone, this, [&done] { done = true; });
    executor->start();
    QTRY_VERIFY_WITH_TIMEOUT(done, support::waitBoundMs);
    // The lambdas write into local variables while their context object, the test, lives on. Left
    // connected, a later run would write to variables that no longer exist.
    disconnect(started);
    disconnect(ended);
    // The line has to have reached the board, so the events did not come from a run that sent
    // nothing.
    QVERIFY(board.peer.lineTexts().contains("G1 X1 F100"));
    QVERIFY(lockedAtStart);
    QVERIFY(lockedWhenOpenedDuringTheRun);
    QVERIFY(keyboard->isEnabled());
    delete dialog;
}

void TestSettingsDialog::showMacroOpensTheMacrosPageAtIt()
{
    const StoredSettings settings;
    const QPointer<frmSettings> dialog = openDialog();
    auto *tabs = control(dialog, "pageMacros")->findChild<QTabWidget *>();
    // The operator's macros, on the first tab; the other tabs have tables
    // of that name too.
    const auto *table = tabs->widget(0)->findChild<QAbstractItemView *>("tableMacros");
    QVERIFY(table);
    // The last macro the page lists, far from the first row.
    const int listed = table->model()->rowCount();
    // With a single macro the last row would also be the first, and a page that merely selected
    // its first row would pass.
    QVERIFY(listed > 1);
    const QString id = table->model()->index(listed - 1, 0).data().toString();
    dialog->showMacro(QUuid(id));
    auto *categories = control<QListWidget>(dialog, "listCategories");
    QCOMPARE(categories->currentItem()->text(), QStringLiteral("Macros"));
    QCOMPARE(control<QStackedWidget>(dialog, "stackedWidget")->currentWidget(),
        control(dialog, "pageMacros"));
    QCOMPARE(tabs->tabText(tabs->currentIndex()), QStringLiteral("Common"));
    // The row's shown cells: the id column may be hidden.
    QSet<int> rows;
    // Selecting a row yields one index for each selected cell, so the set folds them into one row
    // number. A second selected row would make the set larger.
    for (const QModelIndex &cell : table->selectionModel()->selectedIndexes())
        rows << cell.row();
    QCOMPARE(rows, QSet<int> { listed - 1 });
    delete dialog;
}

void TestSettingsDialog::unidentifiedControllerHidesItsWidgets()
{
    const StoredSettings settings;
    const QPointer<frmSettings> dialog = openDialog();
    // isHidden() tells whether the widget itself was hidden. isVisible() is false for everything
    // on a page that is not in front, so it could not tell these controls from the laser's below.
    for (const char *name : { "chkAdvancedMode", "w_tanBlade", "lbl_tabBladeColor",
             "clpTanBladeColor", "w_plasma", "sb_plasmaSize", "lbl_PlasmaColor",
             "clpPlasmaTorchOffColor", "lbl_torchColor", "clpPlasmaTorchOnColor" })
        QVERIFY2(control(dialog, name)->isHidden(), name);
    QVERIFY(!control(dialog, "w_laser")->isHidden());
    delete dialog;
}

void TestSettingsDialog::acceptWithoutEditsChangesNothing_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::newRow("defaults") << QByteArray();
    QTest::newRow("stored values that fit their controls") << fittingIni();
}

void TestSettingsDialog::acceptWithoutEditsChangesNothing()
{
    QFETCH(QByteArray, ini);
    const StoredSettings settings(ini);
    MainSettings before;
    before.assign(*settings.get());
    const ChangeLog changes(settings.get());
    QPointer<frmSettings> dialog = openDialog();
    // The signal is emitted within the click, so the spy has to be connected before it.
    QSignalSpy finished(dialog.data(), &QDialog::finished);
    click(dialog, "cmdOK");
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
    // The log catches a change that was announced, and the comparison below catches one that was
    // made without being announced.
    QCOMPARE(changes.keys, QStringList());
    QVERIFY(settings->equals(before));
}

// What the pages store goes in one transaction: each commit waits for the
// disk, and a new link named by the settings stops the machine meanwhile,
// whose polls and stop wait with the GUI thread.
void TestSettingsDialog::acceptStoresInOneCommit()
{
    const StoredSettings settings;
    MacroManager *manager = Managers::macroManager();
    QStringList added;
    // Two macros are added so that the page has several rows to store. Storing each in a commit of
    // its own would then raise the count by more than one.
    for (const QString &name : { QStringLiteral("first"), QStringLiteral("second") }) {
        auto *macro = new MacroAction;
        macro->setId(QUuid::createUuid());
        macro->setName(name);
        macro->setScript(QStringLiteral("G0 X1"));
        manager->addUserMacro(macro);
        added << macro->id().toString();
    }
    // Saving here puts these commits before the first reading of the counter, so they are not
    // charged to the dialog.
    manager->saveUserMacros();
    // The list is captured by value, so the guard has to be made after the loop has filled it.
    const auto removeAdded = qScopeGuard([manager, added] { manager->removeMacros(added); });
    const QString file = applicationDatabase()->filePath();
    const quint32 before = support::databaseCommits(file);
    QVERIFY2(before > 0, qPrintable(file));
    QPointer<frmSettings> dialog = openDialog();
    click(dialog, "cmdOK");
    QTRY_VERIFY(dialog.isNull());
    // The dialog is gone by now, so whatever its closing stored has been counted. The difference
    // is unsigned and stays right even if the counter starts again from 0.
    QCOMPARE(support::databaseCommits(file) - before, 1u);
}

void TestSettingsDialog::valuesCrossAsTheirControlsHoldThem_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QByteArray>("controlName");
    QTest::addColumn<QString>("shownText");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("saved");
    // True where the control cannot hold the stored value: it is cut when loaded, and OK then
    // stores what is shown. A stored 10.7 appears as 10 in a whole-number box, and 10 is what gets
    // saved.
    QTest::addColumn<bool>("changes");

    QTest::newRow("a rate no item holds") << QByteArray("fps=45") << QByteArray("cboFps") << "45"
                                          << "fps"
                                          << "45" << false;
    QTest::newRow("a decimal size in a whole-number box")
        << QByteArray("toolLaserSize=10.7") << QByteArray("sb_laserSize") << "10"
        << "toolLaserSize"
        << "10" << true;
    QTest::newRow("a feed above the range") << QByteArray("heightmapProbingFeed=150000")
                                            << QByteArray("txtHeightMapProbingFeed") << "99999"
                                            << "heightmapProbingFeed"
                                            << "99999" << true;
    // The box shows an empty axis as "No", a word that must not find its way into the file.
    QTest::newRow("no tailstock") << QByteArray("latheTailstockAxis=")
                                  << QByteArray("cboTailstockAxis") << "No"
                                  << "latheTailstockAxis" << QString() << false;
    QTest::newRow("a tailstock axis")
        << QByteArray("latheTailstockAxis=C") << QByteArray("cboTailstockAxis") << "C"
        << "latheTailstockAxis"
        << "C" << false;
    QTest::newRow("arcs by length: its unbound partner")
        << QByteArray("arcDegreeMode=false") << QByteArray("radArcLengthMode") << "checked"
        << "arcDegreeMode"
        << "false" << false;
    QTest::newRow("raster drawing: the pair kept by the dialog")
        << QByteArray("drawModeVectors=false") << QByteArray("radDrawModeRaster") << "checked"
        << "drawModeVectors"
        << "false" << false;
    // The box shows one decimal place and stops at its lower limit, so -150000 is shown as
    // -100000.0. The file gets the number without the decimal.
    QTest::newRow("a tool change position beyond the range")
        << QByteArray("manualToolChangePositionX=-150000")
        << QByteArray("manualToolChangePositionX") << "-100000.0"
        << "manualToolChangePositionX"
        << "-100000" << true;
    // This row brings its own section header, since its key does not belong to [General].
    QTest::newRow("a log size above the range")
        << QByteArray("[Syslog]\nsyslogMaxSize=250") << QByteArray("spinBoxMaxSize") << "200"
        << "Syslog/syslogMaxSize"
        << "200" << true;
    QTest::newRow("a baud rate no item holds")
        << QByteArray("baud=250000") << QByteArray("cboBaud") << "250000"
        << "baud"
        << "250000" << false;
}

void TestSettingsDialog::valuesCrossAsTheirControlsHoldThem()
{
    QFETCH(QByteArray, ini);
    QFETCH(QByteArray, controlName);
    QFETCH(QString, shownText);
    QFETCH(QString, key);
    QFETCH(QString, saved);
    QFETCH(bool, changes);

    // A row that starts with a bracket is used as it stands, and any other gets the [General]
    // header in front.
    const StoredSettings settings(ini.startsWith('[') ? ini : "[General]\n" + ini);
    const ChangeLog log(settings.get());
    const QPointer<frmSettings> dialog = openDialog();
    QCOMPARE(shown(control(dialog, controlName.constData())), shownText);
    click(dialog, "cmdOK");
    // The log names a key without its section, so "Syslog/syslogMaxSize" is expected as
    // "syslogMaxSize". A key that has no slash stays as it is.
    QCOMPARE(log.keys, changes ? QStringList { key.section('/', -1) } : QStringList());
    QCOMPARE(settings.savedValue(key), saved);
}

void TestSettingsDialog::coloursTravelByKey_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QByteArray>("picker");
    QTest::addColumn<QColor>("picked");
    QTest::addColumn<QColor>("shownBounds");
    QTest::addColumn<QStringList>("changedKeys");

    // An empty picker name means that nothing is picked. #FF0000 and #ff0000 are the same colour
    // but different texts, so plain OK counts as a change of this key.
    QTest::newRow("upper-case hex shown and stored in lower case")
        << QByteArray("Bounds=#FF0000") << QByteArray() << QColor() << QColor(Qt::red)
        << QStringList { "Bounds" };
    QTest::newRow("a picked colour changes only its key")
        << QByteArray() << QByteArray("clpBounds") << QColor(0x12, 0xab, 0xef)
        << QColor(0xd1, 0xd1, 0xd1) << QStringList { "Bounds" };
    // The picker cannot show this text, and OK must leave it in the map instead of writing an
    // invalid colour over it.
    QTest::newRow("a text that is no colour is kept")
        << QByteArray("ToolpathEnd=not a colour") << QByteArray() << QColor()
        << QColor(0xd1, 0xd1, 0xd1) << QStringList();
}

void TestSettingsDialog::coloursTravelByKey()
{
    QFETCH(QByteArray, ini);
    QFETCH(QByteArray, picker);
    QFETCH(QColor, picked);
    QFETCH(QColor, shownBounds);
    QFETCH(QStringList, changedKeys);

    const StoredSettings settings("[Colors]\n" + ini);
    // This copy is taken before the dialog opens, to find out afterwards which entries differ.
    const QMap<QString, QString> stored = settings->Colors.value();
    const ChangeLog log(settings.get());
    const QPointer<frmSettings> dialog = openDialog();
    QCOMPARE(control<ColorPicker>(dialog, "clpBounds")->color(), shownBounds);
    if (!picker.isEmpty())
        control<ColorPicker>(dialog, picker.constData())->setColor(picked);
    click(dialog, "cmdOK");

    // All the colours form one setting, so the log names "Colors" however many entries changed.
    // The loop below finds the single keys.
    QCOMPARE(log.keys, changedKeys.isEmpty() ? QStringList() : QStringList { "Colors" });
    const QMap<QString, QString> colours = settings->Colors.value();
    // OK must neither add a key to the map nor drop one.
    QCOMPARE(colours.keys(), stored.keys());
    QStringList differing;
    for (auto it = colours.cbegin(); it != colours.cend(); ++it) {
        if (it.value() != stored.value(it.key()))
            differing << it.key();
    }
    QCOMPARE(differing, changedKeys);
    if (!changedKeys.isEmpty()) {
        // A row that picks nothing has an invalid colour here, so the shown one is expected.
        // name() gives lower-case hex: 0x12, 0xab, 0xef becomes "#12abef".
        const QColor expected = picked.isValid() ? picked : shownBounds;
        QCOMPARE(colours.value("Bounds"), expected.name());
    }
}

// A map without a key leaves its picker alone and gains no entry for it.
// Cancel then puts every edited control back, the pickers included.
void TestSettingsDialog::cancelShowsTheStoredValuesAgain()
{
    const StoredSettings settings;
    QMap<QString, QString> colours = settings->Colors.value();
    colours.remove(QStringLiteral("ToolpathEnd"));
    // value() is kept as a copy here, so the map without the key has to be set again. This happens
    // before the log is made and does not count as a change.
    settings->Colors.setValue(colours);
    const ChangeLog log(settings.get());
    QPointer<frmSettings> dialog = openDialog();
    // With no entry to load, the picker keeps the invalid colour it was made with.
    QVERIFY(!control<ColorPicker>(dialog, "clpToolpathEnd")->color().isValid());

    control<ColorPicker>(dialog, "clpBounds")->setColor(Qt::blue);
    control<ColorPicker>(dialog, "clpToolpathEnd")->setColor(Qt::blue);
    control<QCheckBox>(dialog, "chkAutoLine")->click();
    typeInto(control<QComboBox>(dialog, "cboFps"), QStringLiteral("30"));
    control<QDoubleSpinBox>(dialog, "spbRotationLengthAxisA")->setValue(12.0);
    control<QComboBox>(dialog, "cboConnectionType")->setCurrentIndex(MainSettings::TCP);
    control<QLineEdit>(dialog, "txtTCPIP")->setText(QStringLiteral("10.1.1.1"));
    control<QComboBox>(dialog, "comboBoxLogSeverity")->setCurrentIndex(0);
    control<QComboBox>(dialog, "cboTailstockAxis")->setCurrentIndex(2);
    control<QComboBox>(dialog, "cboMachineType")->setCurrentIndex(1);
    click(dialog, "cmdCancel");

    QCOMPARE(log.keys, QStringList());
    // The cancelled dialog is not deleted yet, so its controls still tell what Cancel put back.
    QCOMPARE(control<ColorPicker>(dialog, "clpBounds")->color(), QColor(0xd1, 0xd1, 0xd1));
    // There is no stored colour to go back to for this key, so the picker keeps the blue, and the
    // last check shows that the blue did not enter the map.
    QCOMPARE(control<ColorPicker>(dialog, "clpToolpathEnd")->color(), QColor(Qt::blue));
    QCOMPARE(shown(control(dialog, "chkAutoLine")), QStringLiteral("checked"));
    QCOMPARE(shown(control(dialog, "cboFps")), QStringLiteral("60"));
    QCOMPARE(shown(control(dialog, "spbRotationLengthAxisA")), QStringLiteral("200.0"));
    QCOMPARE(shown(control(dialog, "cboConnectionType")), QStringLiteral("Serial"));
    QCOMPARE(shown(control(dialog, "txtTCPIP")), QString());
    QCOMPARE(shown(control(dialog, "comboBoxLogSeverity")), QStringLiteral("Info"));
    QCOMPARE(shown(control(dialog, "cboTailstockAxis")), QStringLiteral("No"));
    QCOMPARE(shown(control(dialog, "cboMachineType")), QStringLiteral("Gantry"));
    QVERIFY(!settings->Colors.value().contains(QStringLiteral("ToolpathEnd")));
}

void TestSettingsDialog::gantryAxisItemsFollowAdvancedMode()
{
    const StoredSettings settings;
    // The page is used without the dialog, so the test takes over the order of calls: init() gives
    // it the settings, setAdvancedMode() fills the lists, and load() picks the items, which have
    // to exist by then.
    GantryMachineSettings page;
    page.init(settings.get());
    auto *axisA = control<QComboBox>(&page, "cboAxisAType");
    // Nothing is filled or loaded until the machine page says so.
    QCOMPARE(axisA->currentIndex(), -1);
    QCOMPARE(control<QComboBox>(&page, "cboAxisBType")->count(), 0);

    page.setAdvancedMode(false);
    QCOMPARE(itemData(axisA), QStringList({ "0", "1", "2" }));
    page.setAdvancedMode(true);
    QCOMPARE(itemData(axisA), QStringList({ "0", "1", "2", "3" }));
    // The first item carries the value 4 and the second 3, so an index is no stored value here.
    // Items have to be matched by their data.
    QCOMPARE(itemData(control<QComboBox>(&page, "cboAxisCType")), QStringList({ "4", "3" }));

    page.load();
    QCOMPARE(shown(axisA), QStringLiteral("Rotary axis parallel to X"));
    QCOMPARE(shown(control(&page, "cboAxisBType")), QStringLiteral("No function"));
    QCOMPARE(shown(control(&page, "cboAxisCType")), QStringLiteral("No function"));
    QCOMPARE(shown(control(&page, "spbRotationHeightAxisA")), QStringLiteral("65.0"));
    QCOMPARE(shown(control(&page, "spbRotationLengthAxisA")), QStringLiteral("200.0"));
    for (const char *name :
        { "manualToolChangePositionX", "manualToolChangePositionY", "manualToolChangePositionZ" })
        QCOMPARE(shown(control(&page, name)), QStringLiteral("0.0"));

    // The blade's item hides the height and length of a turned part.
    page.show();
    QWidget *sizes = control(&page, "rotaryVisualSettingsWidget");
    // Index 3 exists because advanced mode was turned on above.
    axisA->setCurrentIndex(3);
    QVERIFY(!sizes->isVisible());
    axisA->setCurrentIndex(1);
    QVERIFY(sizes->isVisible());
    QVERIFY(!control(&page, "linearAAxisSettingsWidget")->isVisible());
}

void TestSettingsDialog::gantryShowsOnlyTheAAxisOfTheMask_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<bool>("axisA");
    // The mask has one bit for each axis: 7 is binary 000111, and 63 is 111111. Even with all six
    // bits set, the B and C parts of the page stay hidden.
    QTest::newRow("X, Y and Z") << 7 << false;
    QTest::newRow("all six") << 63 << true;
}

void TestSettingsDialog::gantryShowsOnlyTheAAxisOfTheMask()
{
    QFETCH(int, mask);
    QFETCH(bool, axisA);
    GantryMachineSettings page;
    page.setAdvancedMode(true);
    page.show();
    page.setVisibleAxes(mask);
    QCOMPARE(control(&page, "wgtAxisA")->isVisible(), axisA);
    QVERIFY(!control(&page, "wgtAxisB")->isVisible());
    QVERIFY(!control(&page, "wgtAxisC")->isVisible());
}

// Outside advanced mode the blade is not offered for the A axis: the stored
// function shows as no item and is kept on OK, with no change announced.
void TestSettingsDialog::gantryKeepsAFunctionItDoesNotOffer()
{
    // In advanced mode the blade would be an item of the list and the test would not reach the
    // case it is about.
    QVERIFY(!AdvancedMode::instance() || !AdvancedMode::instance()->isEnabled());
    MainSettings *application = Managers::mainSettings();
    application->aAxisType.setValue(MainSettings::RotaryTanBlade);
    application->bAxisType.setValue(MainSettings::RotaryByY);
    // Made after the two values are set, the log holds only what the dialog changes.
    const ChangeLog log(application);
    const QPointer<frmSettings> dialog = openDialog();
    QCOMPARE(control<QComboBox>(dialog, "cboAxisAType")->currentIndex(), -1);
    QCOMPARE(control<QComboBox>(dialog, "cboAxisBType")->currentIndex(), -1);
    // The property is set by its name, so the test need not know the widget's class.
    control<QWidget>(dialog, "chb_axesA")->setProperty("checked", true);
    QVERIFY(
        control(dialog, "rotaryVisualSettingsWidget")->isVisibleTo(control(dialog, "pageMachine")));
    // Both boxes have no current item at this point, so OK has nothing valid to write from them
    // and must leave the two settings alone.
    click(dialog, "cmdOK");
    QCOMPARE(application->aAxisType.value(), MainSettings::RotaryTanBlade);
    QCOMPARE(application->bAxisType.value(), MainSettings::RotaryByY);
    QVERIFY(!log.keys.contains("aAxisType"));
    QVERIFY(!log.keys.contains("bAxisType"));
    QTRY_VERIFY(dialog.isNull());
    // These settings outlive the test, so the values are set back by hand once the dialog is gone.
    // The A axis ticked above was accepted as well, hence the mask of 7, which leaves X, Y and Z.
    application->aAxisType.setValue(MainSettings::RotaryByX);
    application->bAxisType.setValue(MainSettings::NoFunction);
    application->gantryShowAxis.setValue(7);
}

void TestSettingsDialog::connectionPageListsPortsAndTakesTypedRates()
{
    // A fixed list makes the result independent of the ports of the computer that runs the test.
    // The lister is set for the whole class, so the guard below takes it away again.
    ConnectionSettingsPage::setPortLister([] {
        return QStringList { QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0") };
    });
    const auto restore = qScopeGuard([] { ConnectionSettingsPage::setPortLister(nullptr); });
    const StoredSettings settings;
    const QPointer<frmSettings> dialog = openDialog();
    auto *port = control<QComboBox>(dialog, "cboPort");
    QCOMPARE(shown(control(dialog, "cboConnectionType")), QStringLiteral("Serial"));
    // The stored port is shown although the lister does not name it: a port that is not plugged in
    // must not be lost by opening the dialog.
    QCOMPARE(shown(port), QStringLiteral("COM1"));
    QCOMPARE(shown(control(dialog, "cboBaud")), QStringLiteral("115200"));
    QCOMPARE(shown(control(dialog, "txtTCPIP")), QString());
    QCOMPARE(shown(control(dialog, "txtTCPPort")), QStringLiteral("1030"));
    QWidget *page = control(dialog, "pageConnection");
    // isVisibleTo() asks whether the widget would be visible if the page were, so the answer does
    // not depend on which page is in front.
    QVERIFY(control(dialog, "serialWidget")->isVisibleTo(page));
    QVERIFY(!control(dialog, "tcpWidget")->isVisibleTo(page));

    // Refreshing lists the ports newest first and takes the first enumerated.
    QTest::mouseClick(control<QToolButton>(dialog, "cmdRefresh"), Qt::LeftButton);
    QCOMPARE(items(port), QStringList({ "ttyUSB0", "ttyS0" }));
    // The current port is not the top item: ttyS0 now stands at index 1.
    QCOMPARE(port->currentText(), QStringLiteral("ttyS0"));

    typeInto(control<QComboBox>(dialog, "cboBaud"), QStringLiteral("250000"));
    control<QComboBox>(dialog, "cboConnectionType")->setCurrentIndex(MainSettings::TCP);
    QVERIFY(!control(dialog, "serialWidget")->isVisibleTo(page));
    QVERIFY(control(dialog, "tcpWidget")->isVisibleTo(page));
    click(dialog, "cmdOK");
    // The hidden serial values are stored as well.
    QCOMPARE(settings->port.value(), QStringLiteral("ttyS0"));
    QCOMPARE(settings->baud.value(), 250000);
    QCOMPARE(settings->connProtocol.value(), MainSettings::TCP);
}

void TestSettingsDialog::connectionAcceptedReachesTheStation()
{
    MainSettings *application = Managers::mainSettings();
    NodeTestBoard board;
    const int port = board.peer.listenTcp(32768, 60999);
    QVERIFY(port > 0);
    // The five values are gathered into one list, so a single comparison shows whether Cancel left
    // all of them alone.
    const auto fiveSettings = [application] {
        return QVariantList { int(application->connProtocol.value()), application->port.value(),
            application->baud.value(), application->tcpIP.value(), application->tcpPort.value() };
    };
    const QVariantList before = fiveSettings();

    const auto fillIn = [port](QWidget *dialog) {
        control<QComboBox>(dialog, "cboConnectionType")->setCurrentIndex(MainSettings::TCP);
        // The keys are typed without clearing the field, so it has to be empty at the start. The
        // cancelled first dialog stores no address, which leaves it empty for the second one too.
        QTest::keyClicks(control<QLineEdit>(dialog, "txtTCPIP"), QStringLiteral("127.0.0.1"));
        control<QSpinBox>(dialog, "txtTCPPort")->setValue(port);
    };
    QPointer<frmSettings> dialog = openDialog();
    fillIn(dialog);
    click(dialog, "cmdCancel");
    QCOMPARE(fiveSettings(), before);

    QSignalSpy sessions(Managers::controller(), &controller::Controller::newSession);
    dialog = openDialog();
    fillIn(dialog);
    click(dialog, "cmdOK");
    // wait() counts only signals that come after it is called, so the session has to start from
    // the event loop once the click has returned.
    QVERIFY(sessions.wait(support::waitBoundMs));
    // The byte and the line were received by the listening board, so the station really spoke over
    // the new link and did not merely store its address.
    QVERIFY(board.peer.realtimeBytes().contains('\x18'));
    QVERIFY(board.peer.lineTexts().contains("$I"));
    QTRY_VERIFY(dialog.isNull());
}

void TestSettingsDialog::logLevelAcceptedReachesTheLogger()
{
    {
        const StoredSettings settings;
        const QPointer<frmSettings> dialog = openDialog();
        QCOMPARE(shown(control(dialog, "checkBoxEnableJournal")), QStringLiteral("checked"));
        QCOMPARE(shown(control(dialog, "comboBoxLogSeverity")), QStringLiteral("Info"));
        QCOMPARE(shown(control(dialog, "spinBoxMaxSize")), QStringLiteral("50"));
        QCOMPARE(items(control<QComboBox>(dialog, "comboBoxLogSeverity")),
            QStringList({ "Debug", "Info", "Warning", "Critical", "Fatal" }));
        // The severity is stored as the item's index: Debug is 0, Info 1 and Warning 2. This is
        // why "2" is expected in the file.
        control<QComboBox>(dialog, "comboBoxLogSeverity")->setCurrentText("Warning");
        click(dialog, "cmdOK");
        QCOMPARE(settings.savedValue("Syslog/syslogSeverity"), QStringLiteral("2"));
    }

    // The application's own settings, which the logger follows.
    MainSettings *application = Managers::mainSettings();
    // The block above has ended, so the provider is back on the application's settings and this
    // dialog edits those.
    const QPointer<frmSettings> dialog = openDialog();
    control<QComboBox>(dialog, "comboBoxLogSeverity")->setCurrentText("Warning");
    click(dialog, "cmdOK");
    QCOMPARE(application->syslogSeverity.value(), 2);
    QTRY_VERIFY(dialog.isNull());

    logger::Logger *log = logger::Logger::existingInstance();
    QVERIFY(log);
    QString texts;
    // Declared after the text, this object is destroyed before it and takes the connection along,
    // so the lambda cannot write into a string that is gone.
    QObject receiver;
    connect(
        log->emitter(), &logger::LogsEmitter::logs, &receiver, [&texts](const logger::TLogs &logs) {
            for (const logger::LogRecord &record : logs)
                texts += record.text + '\n';
        });
    // Straight to the installed handler: the test's own one would keep them.
    const QMessageLogContext context;
    // The record to be dropped is sent first. Once the warning has come through, a kept info would
    // have come through as well, so its absence below means something.
    logger::messageHandler(QtInfoMsg, context, QStringLiteral("[test] dropped info"));
    logger::messageHandler(QtWarningMsg, context, QStringLiteral("[test] kept warning"));
    QTRY_VERIFY_WITH_TIMEOUT(texts.contains(QStringLiteral("kept warning")), support::waitBoundMs);
    QVERIFY(!texts.contains(QStringLiteral("dropped info")));
    // The application's settings outlive the test, so the level goes back to Info.
    application->syslogSeverity.setValue(1);
}

// The tests run inside a started Application, whose initialization initTestCase() waits for.
int main(int argc, char *argv[]) { return runInApplication<TestSettingsDialog>(argc, argv); }

#include "tst_settingsdialog.moc"
