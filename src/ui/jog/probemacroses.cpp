/*
 * Starts probing macros from the buttons of five panels, one panel and one parameter form for each
 * kind. A click takes the stored macro by the button's name, fills its placeholders from the form
 * of its kind and runs the result as a temporary macro with a fresh id. The executor's start and
 * end events carry that id back, and the id kept on the button tells whether the macro was
 * launched here. Edits in the forms go to the settings one by one. init has to come before use,
 * since it supplies the services, loads the forms and makes the connections.
 */
#include "probemacroses.h"

#include "probemacroparamswidget.h"
#include "ui/jog/jogimages.h"
#include "ui_probemacroses.h"

#include "controller/status/cncstatus.h"
#include "gui/guihelpers.h"
#include "machine/imainexecutor.h"
#include "scripting/macromanager.h"
#include "settings/database/macrossettings.h"
#include "settings/database/scriptvarssettings.h"
#include "settings/records/macroaction.h"

#include <QDebug>
#include <QToolButton>
#include <QUuid>

#include <iterator>

namespace {

// The first three are read from the buttons; macroId is written at a click and links the button to
// its run.
const char macroNameProperty[] = "name";
const char xDirectionProperty[] = "x_direction";
const char yDirectionProperty[] = "y_direction";
const char macroIdProperty[] = "macroId";
const QString runningClass = QStringLiteral("danger");

// The kind words in the order they are tried: "measure_inside_length" is a
// measurement, "corner_outside" an outside probe.
const char *const kindWords[] = { "measure", "outside", "inside", "rotation", "corner" };

// A button that was never clicked has no id and matches nothing. The comparison is on text, so the
// id has to come in QUuid's own form, with braces.
bool isLaunchedBy(const QToolButton *button, const QString &id)
{
    const QVariant launched = button->property(macroIdProperty);
    return launched.isValid() && launched.toUuid().toString() == id;
}

} // namespace

ProbeMacroses::ProbeMacroses(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::ProbeMacroses>())
{
    registerJogImages();
    m_ui->setupUi(this);
    // The groups serve only as lists to loop over. By default a button group is exclusive and lets
    // just one checkable button stay checked.
    m_probeButtons.setExclusive(false);
    m_stopButtons.setExclusive(false);
}

ProbeMacroses::~ProbeMacroses() = default;

QList<QWidget *> ProbeMacroses::buttonPanels() const
{
    return { m_ui->w_outBtns, m_ui->w_inBtns, m_ui->w_rotateBtns, m_ui->w_cornerBtns,
        m_ui->w_measureBtns };
}

// The order is the numbering of ProbeMacroType: init gives the first form kind 1 and the fourth,
// the corner form, kind 4. A form moved in this list would load and store another kind's
// parameters.
QList<ProbeMacroParamsWidget *> ProbeMacroses::forms() const
{
    return { m_ui->w_paramsOut, m_ui->w_paramsIn, m_ui->w_paramsRotate, m_ui->w_paramsCorner,
        m_ui->w_paramsMeasure };
}

void ProbeMacroses::init(
    MacroManager *macroManager, IMainExecutor *mainExecutor, controller::CncStatus *cncStatus)
{
    m_macroManager = macroManager;
    m_mainExecutor = mainExecutor;
    m_cncStatus = cncStatus;
    const MacrosSettings::ProbeParams params = MacrosSettings().loadProbeParams();
    // The forms in the order of the kinds, 1 to 5.
    const QList<ProbeMacroParamsWidget *> kinds = forms();
    // A kind with no stored parameters gets an empty map, and its form shows zeros.
    for (int kind = 1; kind <= kinds.size(); ++kind)
        kinds.at(kind - 1)->init(kind, params.value(kind));
    connectControls();
    // The panels stay off until the first executor or status event makes setButtonPanelsEnabled
    // ask the executor.
    for (QWidget *panel : buttonPanels())
        panel->setEnabled(false);
    for (QAbstractButton *button : m_stopButtons.buttons())
        button->setEnabled(false);
    updateLastResults();
}

void ProbeMacroses::connectControls()
{
    // Only the panels' own buttons: a tab bar makes scroll buttons of its own.
    for (QWidget *panel : buttonPanels()) {
        for (QToolButton *button : panel->findChildren<QToolButton *>()) {
            // The object name decides the role, case-sensitively: a button with "cancel" in it
            // stops the macro, any other one in the panel starts a probe.
            if (button->objectName().contains(QLatin1String("cancel"))) {
                m_stopButtons.addButton(button);
                connect(button, &QToolButton::clicked, this, [this] {
                    if (m_mainExecutor)
                        m_mainExecutor->stopMacro();
                });
            } else {
                m_probeButtons.addButton(button);
                connect(button, &QToolButton::clicked, this,
                    [this, button] { onMacroButtonClicked(button); });
            }
        }
    }
    for (ProbeMacroParamsWidget *form : forms()) {
        connect(form, &ProbeMacroParamsWidget::updateParams, this,
            [this, form](const QString &name, const QVariant &value) {
                storeParam(form->type(), name, value);
            });
    }
    if (m_mainExecutor) {
        MainExecutorEvents *events = m_mainExecutor->events();
        connect(events, &MainExecutorEvents::macroStarted, this, &ProbeMacroses::onMacroStarted);
        connect(events, &MainExecutorEvents::macroDone, this, &ProbeMacroses::onMacroDone);
        connect(events, &MainExecutorEvents::executionStarted, this,
            &ProbeMacroses::setButtonPanelsEnabled);
        connect(events, &MainExecutorEvents::executionDone, this,
            &ProbeMacroses::setButtonPanelsEnabled);
    }
    if (m_cncStatus) {
        connect(m_cncStatus, &controller::CncStatus::statusChanged, this,
            &ProbeMacroses::setButtonPanelsEnabled);
    }
}

// Works on whole panels, while onMacroStarted and onMacroDone switch single buttons. Qt combines
// the two: a button reacts only if both it and its panel are enabled.
void ProbeMacroses::setButtonPanelsEnabled()
{
    const bool enabled = m_mainExecutor && m_mainExecutor->canToggleMacro();
    for (QWidget *panel : buttonPanels())
        panel->setEnabled(enabled);
}

void ProbeMacroses::setFormsEnabled(bool enabled)
{
    for (ProbeMacroParamsWidget *form : forms())
        form->setEnabled(enabled);
}

void ProbeMacroses::onMacroButtonClicked(QToolButton *button)
{
    if (!m_mainExecutor)
        return;
    // A second click stops the probe macro that runs; a program runs on.
    if (m_mainExecutor->isExecuting()) {
        m_mainExecutor->stopMacro();
        return;
    }
    // A missing or non-numeric direction becomes 0.
    const QString name = button->property(macroNameProperty).toString();
    const int x = button->property(xDirectionProperty).toString().toInt();
    const int y = button->property(yDirectionProperty).toString().toInt();
    // A null manager takes the same way out as an unknown macro, so past this check m_macroManager
    // can be used without another test.
    const MacroAction *stored = m_macroManager ? m_macroManager->macroByName(name) : nullptr;
    if (!stored) {
        qCritical().noquote() << QStringLiteral("Macro %1 is not defined").arg(name);
        return;
    }
    // The executor runs a macro by id whatever the machine does; a copy it
    // would not run must not stay registered either.
    if (!m_mainExecutor->canToggleMacro()) {
        qWarning().noquote()
            << QStringLiteral("Macro %1 not started: the machine is not ready").arg(name);
        return;
    }
    // The run gets a copy, so the stored macro keeps its placeholders for the next click with
    // other values. The temporary mark is what lets onMacroDone remove it.
    auto *copy = new MacroAction(QUuid::createUuid(), 0, 0, QString(), QString(),
        prepareMacroText(name, stored->script(), x, y), QKeySequence());
    copy->setTemporary(true);
    const QUuid id = copy->id();
    // Set before runMacro, so that a start event arriving during that call already finds its
    // button. The macro is likewise registered first, because runMacro gets nothing but the id.
    button->setProperty(macroIdProperty, id);
    m_macroManager->insertMacro(copy);
    m_mainExecutor->runMacro(id);
}

// byWord runs parallel to kindWords, not to forms(); change both together. The first word found
// wins: "measure_inside_length" stops at "measure" and takes the measuring form, although "inside"
// would match too.
QString ProbeMacroses::prepareMacroText(
    const QString &name, const QString &script, int x, int y) const
{
    const ProbeMacroParamsWidget *byWord[] = { m_ui->w_paramsMeasure, m_ui->w_paramsOut,
        m_ui->w_paramsIn, m_ui->w_paramsRotate, m_ui->w_paramsCorner };
    for (int i = 0; i < int(std::size(kindWords)); ++i) {
        if (name.contains(QLatin1String(kindWords[i])))
            return fillMacroPlaceholders(script, byWord[i], x, y);
    }
    return QString();
}

// Called for macros launched elsewhere too: no button matches then, so all probe buttons go off.
// For a probe from here, its own button stays on, because a second click on it stops the run. The
// forms are locked, as the values are already in the running text.
void ProbeMacroses::onMacroStarted(const QString &id)
{
    for (QAbstractButton *button : m_probeButtons.buttons()) {
        if (isLaunchedBy(static_cast<QToolButton *>(button), id)) {
            addStyleClass(button, runningClass);
        } else {
            button->setEnabled(false);
            setFormsEnabled(false);
        }
    }
    for (QAbstractButton *button : m_stopButtons.buttons())
        button->setEnabled(true);
}

// Undoes onMacroStarted for whichever macro ended. The id stays on the button, but a new click
// makes a new one, so an old id cannot match a later run.
void ProbeMacroses::onMacroDone(const QString &id)
{
    bool ours = false;
    for (QAbstractButton *button : m_probeButtons.buttons()) {
        if (isLaunchedBy(static_cast<QToolButton *>(button), id)) {
            removeStyleClass(button, runningClass);
            ours = true;
        }
        button->setEnabled(true);
    }
    setFormsEnabled(true);
    // The result views are read again only after a probe launched here.
    if (ours)
        updateLastResults();
    for (QAbstractButton *button : m_stopButtons.buttons())
        button->setEnabled(false);
    // Only a temporary macro goes: one run from elsewhere stays.
    if (m_macroManager)
        m_macroManager->removeTemporaryMacro(QUuid(id));
}

// Fills every view anew, whichever kind has just run.
void ProbeMacroses::updateLastResults()
{
    const std::pair<const char *, QPlainTextEdit *> results[] = {
        { "probe_outside_res", m_ui->text_outLastResult },
        { "probe_inside_res", m_ui->text_inLastResult },
        { "probe_cs_rotation_res", m_ui->text_rotateLastResult },
        { "probe_search_corner_res", m_ui->text_cornerLastResult },
        { "probe_measure_res", m_ui->text_measureLastResult },
    };
    ScriptVarsSettings store;
    for (const auto &[variable, view] : results)
        view->setPlainText(store.var(QLatin1String(variable)).toString());
}

void ProbeMacroses::storeParam(int kind, const QString &name, const QVariant &value)
{
    MacrosSettings store;
    if (store.loadProbeParams().contains(kind)) {
        store.setProbeParam(kind, name, value);
        return;
    }
    // An update of a missing row would change nothing, and the edit would be
    // gone at the next start: the row is made with it.
    store.saveProbeParams({ { kind, { { name, value.toDouble() } } } });
}
