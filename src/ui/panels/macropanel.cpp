/*
 * Builds a grid of macro buttons and turns clicks and hot keys into a start or an interruption
 * through the main executor. Each button carries its macro's uuid as a dynamic property; clicks,
 * the context menu and the running mark all find the macro by it. The executor's events set and
 * clear the running mark, while changes of the machine state set the enabled state and the tool
 * tips. The macro manager and the executor are fetched at each use, and either may be absent.
 */
#include "ui/panels/macropanel.h"

#include "gui/guihelpers.h"
#include "gui/nonmodaldialogs.h"
#include "machine/imainexecutor.h"
#include "scripting/macromanager.h"
#include "settings/mainsettings.h"
#include "settings/records/macroaction.h"
#include "ui_macropanel.h"

#include <QButtonGroup>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolTip>

namespace {

const char *const idProperty = "id";
const char *const menuMacroProperty = "currentMacroId";
const QString runningClass = QStringLiteral("danger");

// The text has the form of QUuid::toString(), braces included. Ids from the executor's events are
// compared with it as plain strings, so they must come in the same form.
QString buttonMacroId(const QAbstractButton *button)
{
    return button->property(idProperty).toUuid().toString();
}

} // namespace

MacroPanel::MacroPanel(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::MacroPanel>())
{
    m_ui->setupUi(this);
    // One clicked signal for the whole group: a rebuild of the grid needs no new click
    // connections.
    m_buttons = new QButtonGroup(this);
    m_ui->gl_buttons->setColumnStretch(0, 1);
    m_ui->gl_buttons->setColumnStretch(1, 1);
    // Shown by its settings, once they are applied.
    hide();
}

MacroPanel::~MacroPanel() = default;

QList<QAbstractButton *> MacroPanel::macroButtons() const { return m_buttons->buttons(); }

void MacroPanel::onInitDone()
{
    connect(m_buttons, QOverload<QAbstractButton *>::of(&QButtonGroup::buttonClicked), this,
        [this](QAbstractButton *button) {
            runOrInterrupt(buttonMacroId(button), button->text(), true);
        });
    if (MacroManager *macros = macroManager())
        connect(macros, &MacroManager::macrosLoaded, this, &MacroPanel::setMacro);
    if (IMainExecutor *executor = mainExecutor()) {
        MainExecutorEvents *events = executor->events();
        connect(events, &MainExecutorEvents::macroStarted, this, &MacroPanel::markStarted);
        connect(events, &MainExecutorEvents::macroDone, this, &MacroPanel::markDone);
    }
    bindMachineStateChanges(this, [this] { updateEnabled(); });
    // The macros may have been loaded before the connection above was made, so the first buttons
    // are built without waiting for the signal.
    setMacro();
    updateEnabled();
}

void MacroPanel::applySettings() { setVisible(mainSettings()->panelMacrosVisible.value()); }

// takeAt() hands over the layout item, and deleting an item does not delete its widget, so both
// are deleted here. Index 0 serves throughout, as the remaining items move down, and an empty grid
// ends the loop with null.
void MacroPanel::clearButtons()
{
    while (QLayoutItem *item = m_ui->gl_buttons->takeAt(0)) {
        // The group must be empty afterwards: setMacro() takes each new button's place from the
        // group's size.
        if (auto *button = qobject_cast<QAbstractButton *>(item->widget()))
            m_buttons->removeButton(button);
        delete item->widget();
        delete item;
    }
}

void MacroPanel::setMacro()
{
    clearButtons();
    if (MacroManager *macros = macroManager()) {
        for (MacroAction *macro : macros->selectableMacros()) {
            if (!macro->isShown() || macro->isHidden())
                continue;
            auto *button = new QPushButton(macro->name(), m_ui->widgetUserMacros);
            button->setMinimumSize(0, 44);
            button->setProperty(idProperty, macro->id());
            button->setToolTip(macro->text());
            // Read before the button joins the group, so it is the new button's index: the fourth
            // button gets n = 3, row 1, column 1. Macros that were skipped leave no gap.
            const int n = m_buttons->buttons().size();
            m_ui->gl_buttons->addWidget(button, n / 2, n % 2);
            m_buttons->addButton(button);
            button->installEventFilter(this);
        }
    }
    // Needed after each rebuild, as new buttons have neither the menu policy nor the connection.
    attachContextMenu();
    updateEnabled();
}

// The menu is made once and shared, but the buttons are connected at each call. Call it only with
// freshly made buttons: a second call on the same ones would connect them twice.
void MacroPanel::attachContextMenu()
{
    if (!m_menu) {
        m_menu = new QMenu(this);
        QAction *edit = m_menu->addAction(tr("Edit macro"));
        connect(edit, &QAction::triggered, this, [this] {
            // Read when the entry is chosen, since one menu serves all the buttons. The property
            // is invalid until a button has opened the menu.
            const QVariant id = m_menu->property(menuMacroProperty);
            if (id.isValid())
                Q_EMIT editMacros(id.toUuid());
        });
    }
    for (QAbstractButton *button : m_buttons->buttons()) {
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QWidget::customContextMenuRequested, this,
            [this, button](const QPoint &point) {
                // Stored before the menu opens, because popup() returns at once and the choice
                // comes later.
                m_menu->setProperty(menuMacroProperty, button->property(idProperty));
                m_menu->popup(button->mapToGlobal(point));
            });
    }
}

void MacroPanel::executeMacro(const QString &id) { runOrInterrupt(id, QString(), false); }

// The name is used only in the question, so a caller that does not ask may leave it empty.
void MacroPanel::runOrInterrupt(const QString &id, const QString &name, bool ask)
{
    IMainExecutor *executor = mainExecutor();
    if (!executor)
        return;
    if (!executor->isExecuting()) {
        // Nothing running is not enough: a hot key pressed during a jog, in
        // Hold or Alarm, or while the mobile app has control must not start
        // a macro.
        if (executor->isMachineReady())
            executor->runMacro(id);
        return;
    }
    // Something other than a macro is running, and a macro button or key must not stop it. Past
    // this check the id is not compared: the hot key of another macro stops the running one too.
    if (!executor->isMacroRunning())
        return;
    if (ask)
        askInterrupt(name);
    else
        executor->stopMacro();
}

void MacroPanel::askInterrupt(const QString &name)
{
    QMessageBox *box = showWarningMessage(this, windowTitle(),
        tr("Are you sure you want to interrupt macro '%1'?").arg(name),
        QMessageBox::Ok | QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Cancel);
    // The box does not block, so the answer comes later. The count is copied when the question is
    // put: asked during run 4, an Ok given after run 5 has started finds 5 and is dropped.
    connect(box, &QDialog::finished, this, [this, run = m_runsStarted](int result) {
        // The macro asked about may have ended, and another begun, meanwhile.
        if (result != QMessageBox::Ok || run != m_runsStarted)
            return;
        if (IMainExecutor *executor = mainExecutor())
            executor->stopMacro();
    });
}

// The running macro's button stays enabled, as a click on it is the way to interrupt; the others
// are switched off until markDone().
void MacroPanel::markStarted(const QString &id)
{
    ++m_runsStarted;
    for (QAbstractButton *button : m_buttons->buttons()) {
        if (buttonMacroId(button) == id)
            addStyleClass(button, runningClass);
        else
            button->setEnabled(false);
    }
}

void MacroPanel::markDone(const QString &id)
{
    for (QAbstractButton *button : m_buttons->buttons()) {
        if (buttonMacroId(button) == id)
            removeStyleClass(button, runningClass);
        button->setEnabled(true);
    }
}

// Switches the container, not the buttons, so it does not overwrite what markStarted() set on each
// button. A button is usable only when both it and the container are enabled.
void MacroPanel::updateEnabled()
{
    IMainExecutor *executor = mainExecutor();
    const bool runs = executor && executor->canToggleMacro();
    m_ui->widgetUserMacros->setEnabled(runs);
    // A button that runs nothing says why, on itself.
    QString reason = linesRefusedReason();
    // The first reason wins when both apply; the general one is fetched only when the container is
    // off.
    if (reason.isEmpty() && !runs)
        reason = notReadyReason();
    for (QAbstractButton *button : m_buttons->buttons())
        setToolTipReason(button, reason);
}

bool MacroPanel::eventFilter(QObject *watched, QEvent *event)
{
    // A disabled button gets no click, yet its filter sees the press; a touch
    // screen shows no tool tip by itself. On the release: a tool tip goes at
    // the next press or release.
    auto *button = qobject_cast<QAbstractButton *>(watched);
    if (button && !button->isEnabled() && event->type() == QEvent::MouseButtonRelease)
        QToolTip::showText(
            static_cast<QMouseEvent *>(event)->globalPos(), button->toolTip(), button);
    // The release is not consumed, so an enabled button still gets its click.
    return QWidget::eventFilter(watched, event);
}

void MacroPanel::on_grpUserMacros_toggled(bool checked)
{
    repolishWidget(m_ui->grpUserMacros);
    m_ui->widgetUserMacros->setVisible(checked);
}
