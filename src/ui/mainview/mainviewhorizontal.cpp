#include "mainviewhorizontal.h"

#include "controller/cncinfo.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/programwithdata.h"
#include "gui/guihelpers.h"
#include "input/hotkey/action.h"
#include "input/hotkey/actions.h"
#include "settings/mainsettings.h"
#include "ui_mainviewhorizontal.h"

namespace {

Ui::MainView *widgetSet(Ui::MainViewHorizontal *form)
{
    return new Ui::MainView { form->viewWidget, form->tblProgram, form->heightMapDataWidget,
        form->programControlWidget, form->console, form->macroPanel, form->revolvingAxisWidget,
        form->stateWidget, form->controlWidget, form->jogWidget, form->coordSystemWidget,
        form->overridingWidget, form->userCommandsWidget, form->heightmapWidget, form->toolWidget,
        form->tasksWidget, form->thcWidget, form->toolChangeWidget };
}

} // namespace

MainViewHorizontal::MainViewHorizontal(QWidget *parent)
    : MainView(parent)
    , m_form(new Ui::MainViewHorizontal)
{
    m_form->setupUi(this);
    // The right column is as wide as the jog panel, which scrolls by dragging.
    m_form->scaPanelRight->setFitContentWidth(true);
    m_form->scaPanelRight->setDragScroll(true);
    // The 3D view takes two thirds, the table one: the view is at least half
    // of the column under the program buttons' row.
    m_form->splitProgram->setStretchFactor(0, 2);
    m_form->splitProgram->setStretchFactor(1, 1);
    // Stretch factors share only the room beyond the size hints, and the
    // table's hint is far taller than the 3D view's: without a stored state
    // the two start as the factors mean.
    m_form->splitProgram->setSizes({ 2 << 16, 1 << 16 });
    m_form->splitConsole->setStretchFactor(0, 1);
    m_form->splitConsole->setStretchFactor(1, 0);
    // The console's hint is wider than a small screen leaves it beside the
    // 3D view's least width: without a stored state the console starts at
    // its least width, and the view takes the rest.
    m_form->splitConsole->setSizes({ 1 << 16, m_form->console->minimumSizeHint().width() });
    QMargins margins = m_form->splitConsole->contentsMargins();
    margins.setTop(2);
    m_form->splitConsole->setContentsMargins(margins);
    setUi(widgetSet(m_form));
}

MainViewHorizontal::~MainViewHorizontal() { delete m_form; }

QList<ui_binders::UIBinder *> MainViewHorizontal::getBinders(
    Ui::MainView *ui, MainSettings *settings)
{
    return MainView::getBinders(ui, settings)
        << new ui_binders::State<QSplitter *>(m_form->splitProgram,
               new ui_binders::StorageFilter<QByteArray>(&settings->splitProgram))
        << new ui_binders::State<QSplitter *>(m_form->splitConsole,
               new ui_binders::StorageFilter<QByteArray>(&settings->splitConsole));
}

void MainViewHorizontal::onInitDone()
{
    MainView::onInitDone();
    const hotkey::Actions *actions = hotkey::Actions::instance();
    if (hotkey::Action *action = actions ? actions->action(hotkey::HotKeys::LEFT_PANEL) : nullptr) {
        connect(action, &hotkey::Action::started, this,
            [this] { setLeftPanelVisible(m_form->wgtPanelLeft->isHidden()); });
    }
}

void MainViewHorizontal::setLeftPanelVisible(bool show)
{
    const MainSettings *settings = mainSettings();
    // The revolving axis panel alone is worth the column only when shown.
    if (!settings->panelUserCommandsVisible.value() && !settings->panelOverridingVisible.value()
        && !settings->panelHeightmapVisible.value())
        show = show && settings->panelRevolvingAxisVisible.value();
    m_form->wgtPanelLeft->setVisible(show);
}

void MainViewHorizontal::applySettings()
{
    MainView::applySettings();
    setLeftPanelVisible(mainSettings()->panelLeftVisible.value());
}

void MainViewHorizontal::updateState()
{
    MainView::updateState();
    const controller::CncInfo *info = cncInfo();
    const bool board = info && info->isExtensionBoard();
    // Setting a tab's visibility lays out and repaints the whole tab widget,
    // even when it stays: only a real change is made.
    for (const int tab : { 0, 2 }) {
        if (m_form->scaPanelLeft->isTabVisible(tab) == board)
            m_form->scaPanelLeft->setTabVisible(tab, !board);
    }
    const ActiveProgramHolder *programs = activeProgramHolder();
    const bool probe = programs && programs->isProbeProgramActive();
    if (m_form->f_program->property("overrided").toBool() != probe) {
        m_form->f_program->setProperty("overrided", probe);
        repolishWidget(m_form->f_program);
    }
}
