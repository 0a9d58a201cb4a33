/*
 * Replaces the X or Y steps per unit on the controller with a value computed from the workpiece
 * figures, and puts the remembered ones back when the switch goes off. Changes of the axis, the
 * figures and the switch all end in updateRevolvingAxisValues(), which queues setting lines in
 * m_pending. uploadPendingValues() sends them, or leaves them queued until a later call finds a
 * session and no configuration read in progress. The remembered values live in the settings and
 * must be captured before the computed one reaches the controller, or they would be lost.
 */
#include "revolvingaxispanel.h"

#include "controller/config/config.h"
#include "controller/controller.h"
#include "controller/controllersession.h"
#include "gui/comboboxitems.h"
#include "gui/guihelpers.h"
#include "gui/wheelblocker.h"
#include "machine/imainexecutor.h"
#include "settings/mainsettings.h"
#include "ui_revolvingaxispanel.h"

#include <QDebug>
#include <QDoubleValidator>
#include <QIntValidator>

#include <cmath>
#include <memory>

using controller::config::Config;

namespace settings_adapter {

// The figures are stored as the text typed and are parsed at each use in
// updateRevolvingAxisValues().
QList<ui_binders::UIBinder *> RevolvingAxisPanel::getBinders(
    Ui::RevolvingAxisPanel *form, MainSettings *settings)
{
    using ui_binders::Checked;
    using ui_binders::CurrentText;
    using ui_binders::StorageFilter;
    using ui_binders::Text;
    return {
        new CurrentText<ComboBoxKey *, QString>(
            form->cboAxisToRevolve, new StorageFilter<QString>(&settings->revolvingAxisValue)),
        new Text<QLineEdit *>(form->txtWorkpieceDiameter,
            new StorageFilter<QString>(&settings->revolvingAxisWorkpieceDiameter)),
        new Text<QLineEdit *>(form->txtReductionGear,
            new StorageFilter<QString>(&settings->revolvingAxisReductionGear)),
        new Text<QLineEdit *>(form->txtMicrostepResolution,
            new StorageFilter<QString>(&settings->revolvingAxisMicrostepResolution)),
        new Checked<QCheckBox *>(form->chkActivateRevolvingAxis,
            new StorageFilter<bool>(&settings->revolvingAxisActivate)),
        new Checked<GroupBox *>(
            form->grpRevolvingAxis, new StorageFilter<bool>(&settings->revolvingAxisPanel)),
    };
}

} // namespace settings_adapter

namespace {

constexpr int X_RESOLUTION_KEY = 100;
constexpr int Y_RESOLUTION_KEY = 101;

// Three decimals and a point whatever the locale: key 100 with value 250 gives "$100=250.000".
QString settingLine(int key, double value)
{
    return QStringLiteral("$%1=%2").arg(key).arg(QString::number(value, 'f', 3));
}

} // namespace

RevolvingAxisPanel::RevolvingAxisPanel(QWidget *parent)
    : QWidget(parent)
    , settings_adapter::RevolvingAxisPanel([this] { return m_ui.get(); })
    , m_ui(std::make_unique<Ui::RevolvingAxisPanel>())
{
    m_ui->setupUi(this);
    keepComboCustomValue(m_ui->cboAxisToRevolve, false);
    m_ui->txtWorkpieceDiameter->setValidator(new QIntValidator(1, 9999, this));
    // The range includes 0, which would give zero steps per unit; updateRevolvingAxisValues()
    // refuses that result.
    m_ui->txtReductionGear->setValidator(new QDoubleValidator(-99.0, 99.0, 2, this));
    m_ui->txtMicrostepResolution->setValidator(new QIntValidator(1, 99999, this));

    connect(m_ui->cboAxisToRevolve, &QComboBox::currentTextChanged, this,
        &RevolvingAxisPanel::updateRevolvingAxisValues1);
    // editingFinished comes on Return or loss of focus, so half-typed numbers are not sent. The
    // axis box and the switch report each change at once, including those made by code.
    connect(m_ui->txtWorkpieceDiameter, &QLineEdit::editingFinished, this,
        &RevolvingAxisPanel::updateRevolvingAxisValues2);
    connect(m_ui->txtReductionGear, &QLineEdit::editingFinished, this,
        &RevolvingAxisPanel::updateRevolvingAxisValues3);
    connect(m_ui->txtMicrostepResolution, &QLineEdit::editingFinished, this,
        &RevolvingAxisPanel::updateRevolvingAxisValues4);
    connect(m_ui->chkActivateRevolvingAxis, &QCheckBox::stateChanged, this,
        &RevolvingAxisPanel::updateRevolvingAxisValues5);
    WheelBlocker::make({ m_ui->cboAxisToRevolve });
    // Shown by its settings, once they are applied.
    hide();
}

RevolvingAxisPanel::~RevolvingAxisPanel() = default;

void RevolvingAxisPanel::onInitDone()
{
    // Lines queued during a configuration read go out when this signal tells that reading has
    // ended.
    if (controller::Controller *cnc = controller())
        connect(cnc, &controller::Controller::readingConfigChanged, this,
            &RevolvingAxisPanel::uploadPendingValues);
    if (Config *cfg = config())
        connect(cfg, &Config::changed, this, &RevolvingAxisPanel::readTravelResolutions);
    // Takes in a configuration that was loaded before the connection above.
    readTravelResolutions();
}

Vector6D RevolvingAxisPanel::baseTravelResolutions() const
{
    Vector6D resolutions = m_travelResolutions;
    // Without settings the cached X and Y are returned as read, and one of them may then be the
    // revolving value.
    if (const MainSettings *settings = mainSettings()) {
        resolutions[0] = float(settings->originalGrbl100Value.value());
        resolutions[1] = float(settings->originalGrbl101Value.value());
    }
    return resolutions;
}

bool RevolvingAxisPanel::isActive() const { return m_ui->chkActivateRevolvingAxis->isChecked(); }

// While switched off the changes pass untouched: the own values are then picked up by
// readTravelResolutions() once the configuration reports its change.
void RevolvingAxisPanel::beforeConfigApply(Config *diff)
{
    MainSettings *settings = mainSettings();
    if (!diff || !settings || !isActive())
        return;
    // Both own values are remembered; only the revolving axis's key is held
    // back, so an edit of the other axis still reaches the controller.
    if (diff->contains(X_RESOLUTION_KEY)) {
        controller::config::checkDouble(diff->text(X_RESOLUTION_KEY));
        settings->originalGrbl100Value.setValue(diff->text(X_RESOLUTION_KEY).toDouble());
    }
    if (diff->contains(Y_RESOLUTION_KEY)) {
        controller::config::checkDouble(diff->text(Y_RESOLUTION_KEY));
        settings->originalGrbl101Value.setValue(diff->text(Y_RESOLUTION_KEY).toDouble());
    }
    // With X revolving and both keys in the changes, both are remembered, $100 is removed and $101
    // is written. Any text other than "X" counts as Y, as it does in updateRevolvingAxisValues().
    const bool x = m_ui->cboAxisToRevolve->currentText() == QLatin1String("X");
    diff->remove(x ? X_RESOLUTION_KEY : Y_RESOLUTION_KEY);
}

void RevolvingAxisPanel::applySettings()
{
    if (const MainSettings *settings = mainSettings())
        setVisible(settings->panelRevolvingAxisVisible.value());
}

void RevolvingAxisPanel::updateState()
{
    const IMainExecutor *executor = mainExecutor();
    // A change of steps per unit during a job would falsify its movements, so the controls are
    // locked while anything executes.
    m_ui->widgetRevolvingAxis->setEnabled(
        isControllerOnline() && !(executor && executor->isExecuting()));
}

// This and the four slots after it differ only in the widget they name as sender.
void RevolvingAxisPanel::updateRevolvingAxisValues1()
{
    qDebug() << "updateRevolvingAxisValues1";
    updateRevolvingAxisValues(m_ui->cboAxisToRevolve);
}

void RevolvingAxisPanel::updateRevolvingAxisValues2()
{
    qDebug() << "updateRevolvingAxisValues2";
    updateRevolvingAxisValues(m_ui->txtWorkpieceDiameter);
}

void RevolvingAxisPanel::updateRevolvingAxisValues3()
{
    qDebug() << "updateRevolvingAxisValues3";
    updateRevolvingAxisValues(m_ui->txtReductionGear);
}

void RevolvingAxisPanel::updateRevolvingAxisValues4()
{
    qDebug() << "updateRevolvingAxisValues4";
    updateRevolvingAxisValues(m_ui->txtMicrostepResolution);
}

void RevolvingAxisPanel::updateRevolvingAxisValues5()
{
    qDebug() << "updateRevolvingAxisValues5";
    updateRevolvingAxisValues(m_ui->chkActivateRevolvingAxis);
}

// All figures are read again whichever widget changed. The sender matters only for telling a flip
// of the switch from an edit.
void RevolvingAxisPanel::updateRevolvingAxisValues(QWidget *sender)
{
    const double diameter = m_ui->txtWorkpieceDiameter->text().toDouble();
    const double gear = m_ui->txtReductionGear->text().toDouble();
    const int microsteps = m_ui->txtMicrostepResolution->text().toInt();
    const bool active = isActive();
    const QString axis = m_ui->cboAxisToRevolve->currentText();
    qDebug() << "updateRevolvingAxisValues, values:" << axis << diameter << gear << microsteps
             << active;

    const bool switched = sender == m_ui->chkActivateRevolvingAxis;
    if (active) {
        controller::Controller *cnc = controller();
        if (switched && cnc) {
            // The machine's own values come from this read, before the
            // revolving value replaces one of them.
            // Only this read's first answer: the reader may report again
            // later, when the revolving value is in the configuration.
            auto taken = std::make_shared<bool>(false);
            // The answer may come after this method has returned, so the flag is shared with the
            // callback instead of living on the stack. If the read is still running at the end of
            // this method, uploadPendingValues() keeps the new line queued until it is over.
            cnc->fetchConfig(
                [this, taken](Config *read) {
                    // A null answer leaves the flag unset, so a later real one is still taken.
                    if (*taken || !read)
                        return;
                    *taken = true;
                    // Remembering is asked for explicitly, because readTravelResolutions() does
                    // not do it while the switch is on.
                    takeTravelResolutions(read->travelResolutions(), true);
                },
                this);
        }
        // Microsteps for one turn of the workpiece, divided by its circumference. Diameter 50,
        // gear 4 and 3200 microsteps give 12800 / 157.08, queued as 81.487.
        const double value = microsteps * gear / (diameter * M_PI);
        // An empty diameter parses as 0 and the division gives infinity, or NaN if the gear is 0
        // too. Nothing is queued then, but lines already waiting are still uploaded below.
        if (std::isfinite(value) && value != 0.0) {
            const int key = axis == QLatin1String("X") ? X_RESOLUTION_KEY : Y_RESOLUTION_KEY;
            m_pending << settingLine(key, value);
        } else {
            qWarning() << "[revolving axis]"
                       << "No steps per unit from diameter" << diameter << "gear" << gear
                       << "microsteps" << microsteps;
        }
    } else {
        // An edit while switched off changes nothing on the controller; it only gives waiting
        // lines another chance to go.
        if (!switched) {
            uploadPendingValues();
            return;
        }
        if (const MainSettings *settings = mainSettings()) {
            // Both keys are written back, so it does not matter which axis was revolving or
            // whether the choice changed meanwhile.
            m_pending << settingLine(X_RESOLUTION_KEY, settings->originalGrbl100Value.value());
            m_pending << settingLine(Y_RESOLUTION_KEY, settings->originalGrbl101Value.value());
        }
    }
    // Logged before the upload empties the queue.
    qDebug().noquote()
        << QStringLiteral("New values: (%1)").arg(m_pending.join(QLatin1String(", ")));
    uploadPendingValues();
}

// Returning early keeps the queue for the next call, which comes from readingConfigChanged or the
// next edit.
void RevolvingAxisPanel::uploadPendingValues()
{
    controller::Controller *cnc = controller();
    if (!cnc || !cnc->session() || cnc->isReadingConfig())
        return;
    // Sent in the order queued, so the last line for a key wins. Switching on and off before an
    // upload leaves the computed value followed by the own ones, and the controller ends with its
    // own.
    for (const QString &text : qAsConst(m_pending)) {
        qDebug() << "Upload new revolving axis value:" << text;
        cnc->send(text);
    }
    m_pending.clear();
}

void RevolvingAxisPanel::readTravelResolutions()
{
    const Config *cfg = config();
    // While switched on the configuration holds the revolving value, not
    // the machine's own.
    takeTravelResolutions(cfg ? cfg->travelResolutions() : Vector6D(), !isActive());
}

void RevolvingAxisPanel::takeTravelResolutions(const Vector6D &resolutions, bool remember)
{
    m_travelResolutions = resolutions;
    MainSettings *settings = mainSettings();
    if (!remember || !settings)
        return;
    // Elements 0 and 1 belong to $100 and $101, the same pairing baseTravelResolutions() uses to
    // put them back.
    settings->originalGrbl100Value.setValue(double(resolutions[0]));
    settings->originalGrbl101Value.setValue(double(resolutions[1]));
}

void RevolvingAxisPanel::on_grpRevolvingAxis_toggled(bool checked)
{
    repolishWidget(m_ui->widgetRevolvingAxis);
    // Only the contents are hidden; the group box stays visible so that it can be expanded again.
    m_ui->widgetRevolvingAxis->setVisible(checked);
}
