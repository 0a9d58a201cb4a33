#include "app/managers.h"
#include "controller/axes.h"
#include "controller/controller.h"
#include "gui/colorpicker.h"
#include "logger/logger.h"
#include "logger/logrecord.h"
#include "logger/logsemitter.h"
#include "services/advancedmode.h"
#include "services/mainproviderinheritable.h"
#include "services/nodetestboard.h"
#include "settings/database/theme.h"
#include "settings/mainsettings.h"
#include "ui/settings/connectionsettingspage.h"
#include "ui/settings/frmsettings.h"
#include "ui/settings/gantrymachinesettings.h"
#include "ui/settings/lathemachinesettings.h"
#include "ui/settings/logsettingswidget.h"
#include "ui/settings/machinesettingspage.h"
#include "ui/settings/settingsformprobe.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

#include <memory>

using settingsform::ChangeLog;
using settingsform::control;
using settingsform::shown;

namespace {

const QString themeTitle = QStringLiteral("Dark Teal");

// Settings of their own, loaded from a "settings.ini" of the given text in
// the application folder, which the dialogs edit while the object lives.
class StoredSettings
{
public:
    explicit StoredSettings(const QByteArray &ini = {})
    {
        QFile file(MainSettings::fileName());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(ini);
        file.close();
        settings.reset(MainSettings::create());
        MainProviderInheritable::setMainSettings(settings.get());
    }
    // Closed dialogs go first: they were made over these settings.
    ~StoredSettings()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MainProviderInheritable::setMainSettings(Managers::mainSettings());
    }

    MainSettings *operator->() const { return settings.get(); }
    MainSettings *get() const { return settings.get(); }

    // The value of a key as "settings.ini" holds it after the settings are saved.
    QString savedValue(const QString &key) const
    {
        settings->save();
        return QSettings(MainSettings::fileName(), QSettings::IniFormat).value(key).toString();
    }

    std::unique_ptr<MainSettings> settings;
};

// A dialog as the main window opens it: shown, deleted once closed.
QPointer<frmSettings> openDialog()
{
    auto *dialog = new frmSettings;
    dialog->show();
    return dialog;
}

void click(QWidget *dialog, const char *button)
{
    QTest::mouseClick(control<QPushButton>(dialog, button), Qt::LeftButton);
}

void typeInto(QComboBox *box, const QString &text)
{
    box->lineEdit()->selectAll();
    QTest::keyClick(box->lineEdit(), Qt::Key_Backspace);
    QTest::keyClicks(box->lineEdit(), text);
}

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

class TestSettingsDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void formHoldsEveryBoundControl();
    void acceptWithoutEditsChangesNothing_data();
    void acceptWithoutEditsChangesNothing();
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
};

void TestSettingsDialog::initTestCase()
{
    QTRY_VERIFY(Managers::mainSettings());
    // One installed theme, named as the default setting.
    const QString folder = themesDirectory() + QStringLiteral("darkteal");
    QVERIFY(QDir().mkpath(folder));
    QSettings theme(folder + QStringLiteral("/settings.ini"), QSettings::IniFormat);
    theme.setValue(QStringLiteral("title"), themeTitle);
}

void TestSettingsDialog::formHoldsEveryBoundControl()
{
    const StoredSettings settings;
    const QPointer<frmSettings> dialog = openDialog();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Settings"));
    QCOMPARE(dialog->binders().size(), 69);
    QCOMPARE(static_cast<SettingsAdapterBase *>(dialog.data())->children().size(), 3);

    // The categories are the pages' group boxes; the first page is shown.
    const auto *categories = control<QListWidget>(dialog, "listCategories");
    QStringList titles;
    for (int row = 0; row < categories->count(); ++row)
        titles << categories->item(row)->text();
    QCOMPARE(titles,
        QStringList({ "Connection", "Sender", "Machine information", "Syslog", "Control",
            "Heightmap", "Parser", "Visualizer", "Tool models", "Console", "Panels", "Appearance",
            "Colors", "Keyboard control" }));
    QCOMPARE(control<QStackedWidget>(dialog, "stackedWidget")->currentIndex(), 0);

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
        QCOMPARE(box->inputMethodHints(), Qt::ImhDigitsOnly);
        typeInto(box, QStringLiteral("1234a"));
        QCOMPARE(box->currentText(), QStringLiteral("123"));
    }
    QCOMPARE(items(control<QComboBox>(dialog, "cboTheme")), QStringList { themeTitle });
    QCOMPARE(
        control<QComboBox>(dialog, "cboTheme")->itemData(0).value<Theme>().title(), themeTitle);

    // The pairs without auto-exclusion are kept opposite by the dialog.
    auto *raster = control<QRadioButton>(dialog, "radDrawModeRaster");
    QTest::mouseClick(raster, Qt::LeftButton);
    QVERIFY(raster->isChecked());
    QVERIFY(!control<QRadioButton>(dialog, "radDrawModeVectors")->isChecked());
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
    QSignalSpy finished(dialog.data(), &QDialog::finished);
    click(dialog, "cmdOK");
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
    QCOMPARE(changes.keys, QStringList());
    QVERIFY(settings->equals(before));
}

void TestSettingsDialog::valuesCrossAsTheirControlsHoldThem_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QByteArray>("controlName");
    QTest::addColumn<QString>("shownText");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("saved");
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
    QTest::newRow("a tool change position beyond the range")
        << QByteArray("manualToolChangePositionX=-150000")
        << QByteArray("manualToolChangePositionX") << "-100000.0"
        << "manualToolChangePositionX"
        << "-100000" << true;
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

    const StoredSettings settings(ini.startsWith('[') ? ini : "[General]\n" + ini);
    const ChangeLog log(settings.get());
    const QPointer<frmSettings> dialog = openDialog();
    QCOMPARE(shown(control(dialog, controlName.constData())), shownText);
    click(dialog, "cmdOK");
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

    QTest::newRow("upper-case hex shown and stored in lower case")
        << QByteArray("Bounds=#FF0000") << QByteArray() << QColor() << QColor(Qt::red)
        << QStringList { "Bounds" };
    QTest::newRow("a picked colour changes only its key")
        << QByteArray() << QByteArray("clpBounds") << QColor(0x12, 0xab, 0xef)
        << QColor(0xd1, 0xd1, 0xd1) << QStringList { "Bounds" };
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
    const QMap<QString, QString> stored = settings->Colors.value();
    const ChangeLog log(settings.get());
    const QPointer<frmSettings> dialog = openDialog();
    QCOMPARE(control<ColorPicker>(dialog, "clpBounds")->color(), shownBounds);
    if (!picker.isEmpty())
        control<ColorPicker>(dialog, picker.constData())->setColor(picked);
    click(dialog, "cmdOK");

    QCOMPARE(log.keys, changedKeys.isEmpty() ? QStringList() : QStringList { "Colors" });
    const QMap<QString, QString> colours = settings->Colors.value();
    QCOMPARE(colours.keys(), stored.keys());
    QStringList differing;
    for (auto it = colours.cbegin(); it != colours.cend(); ++it) {
        if (it.value() != stored.value(it.key()))
            differing << it.key();
    }
    QCOMPARE(differing, changedKeys);
    if (!changedKeys.isEmpty()) {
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
    settings->Colors.setValue(colours);
    const ChangeLog log(settings.get());
    QPointer<frmSettings> dialog = openDialog();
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
    QCOMPARE(control<ColorPicker>(dialog, "clpBounds")->color(), QColor(0xd1, 0xd1, 0xd1));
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
    QVERIFY(!AdvancedMode::instance() || !AdvancedMode::instance()->isEnabled());
    MainSettings *application = Managers::mainSettings();
    application->aAxisType.setValue(MainSettings::RotaryTanBlade);
    application->bAxisType.setValue(MainSettings::RotaryByY);
    const ChangeLog log(application);
    const QPointer<frmSettings> dialog = openDialog();
    QCOMPARE(control<QComboBox>(dialog, "cboAxisAType")->currentIndex(), -1);
    QCOMPARE(control<QComboBox>(dialog, "cboAxisBType")->currentIndex(), -1);
    control<QWidget>(dialog, "chb_axesA")->setProperty("checked", true);
    QVERIFY(
        control(dialog, "rotaryVisualSettingsWidget")->isVisibleTo(control(dialog, "pageMachine")));
    click(dialog, "cmdOK");
    QCOMPARE(application->aAxisType.value(), MainSettings::RotaryTanBlade);
    QCOMPARE(application->bAxisType.value(), MainSettings::RotaryByY);
    QVERIFY(!log.keys.contains("aAxisType"));
    QVERIFY(!log.keys.contains("bAxisType"));
    QTRY_VERIFY(dialog.isNull());
    application->aAxisType.setValue(MainSettings::RotaryByX);
    application->bAxisType.setValue(MainSettings::NoFunction);
    application->gantryShowAxis.setValue(7);
}

void TestSettingsDialog::connectionPageListsPortsAndTakesTypedRates()
{
    ConnectionSettingsPage::setPortLister([] {
        return QStringList { QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0") };
    });
    const auto restore = qScopeGuard([] { ConnectionSettingsPage::setPortLister(nullptr); });
    const StoredSettings settings;
    const QPointer<frmSettings> dialog = openDialog();
    auto *port = control<QComboBox>(dialog, "cboPort");
    QCOMPARE(shown(control(dialog, "cboConnectionType")), QStringLiteral("Serial"));
    QCOMPARE(shown(port), QStringLiteral("COM1"));
    QCOMPARE(shown(control(dialog, "cboBaud")), QStringLiteral("115200"));
    QCOMPARE(shown(control(dialog, "txtTCPIP")), QString());
    QCOMPARE(shown(control(dialog, "txtTCPPort")), QStringLiteral("1030"));
    QWidget *page = control(dialog, "pageConnection");
    QVERIFY(control(dialog, "serialWidget")->isVisibleTo(page));
    QVERIFY(!control(dialog, "tcpWidget")->isVisibleTo(page));

    // Refreshing lists the ports newest first and takes the first enumerated.
    QTest::mouseClick(control<QToolButton>(dialog, "cmdRefresh"), Qt::LeftButton);
    QCOMPARE(items(port), QStringList({ "ttyUSB0", "ttyS0" }));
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
    const auto fiveSettings = [application] {
        return QVariantList { int(application->connProtocol.value()), application->port.value(),
            application->baud.value(), application->tcpIP.value(), application->tcpPort.value() };
    };
    const QVariantList before = fiveSettings();

    const auto fillIn = [port](QWidget *dialog) {
        control<QComboBox>(dialog, "cboConnectionType")->setCurrentIndex(MainSettings::TCP);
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
    QVERIFY(sessions.wait(15000));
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
        control<QComboBox>(dialog, "comboBoxLogSeverity")->setCurrentText("Warning");
        click(dialog, "cmdOK");
        QCOMPARE(settings.savedValue("Syslog/syslogSeverity"), QStringLiteral("2"));
    }

    // The application's own settings, which the logger follows.
    MainSettings *application = Managers::mainSettings();
    const QPointer<frmSettings> dialog = openDialog();
    control<QComboBox>(dialog, "comboBoxLogSeverity")->setCurrentText("Warning");
    click(dialog, "cmdOK");
    QCOMPARE(application->syslogSeverity.value(), 2);
    QTRY_VERIFY(dialog.isNull());

    logger::Logger *log = logger::Logger::existingInstance();
    QVERIFY(log);
    QString texts;
    QObject receiver;
    connect(
        log->emitter(), &logger::LogsEmitter::logs, &receiver, [&texts](const logger::TLogs &logs) {
            for (const logger::LogRecord &record : logs)
                texts += record.text + '\n';
        });
    // Straight to the installed handler: the test's own one would keep them.
    const QMessageLogContext context;
    logger::messageHandler(QtInfoMsg, context, QStringLiteral("[test] dropped info"));
    logger::messageHandler(QtWarningMsg, context, QStringLiteral("[test] kept warning"));
    QTRY_VERIFY_WITH_TIMEOUT(texts.contains(QStringLiteral("kept warning")), 10000);
    QVERIFY(!texts.contains(QStringLiteral("dropped info")));
    application->syslogSeverity.setValue(1);
}

int main(int argc, char *argv[]) { return runInApplication<TestSettingsDialog>(argc, argv); }

#include "tst_settingsdialog.moc"
