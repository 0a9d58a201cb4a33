/*
 * Builds the portrait main view from its own form and hands the base class a Ui::MainView filled
 * with that form's panels, so the shared behaviour works on them without knowing the layout. The
 * splitter is not among them and is stored through a binder added here.
 */
#include "mainviewvertical.h"

#include "settings/mainsettings.h"
#include "ui_mainviewvertical.h"

MainViewVertical::MainViewVertical(QWidget *parent)
    : MainView(parent)
    , m_form(new Ui::MainViewVertical)
{
    m_form->setupUi(this);
    m_form->splitter->setStretchFactor(0, 3);
    m_form->splitter->setStretchFactor(1, 1);
    m_form->splitter->setStretchFactor(2, 1);
    // Without a stored state the rows start 3 : 1 : 1, whatever their hints.
    m_form->splitter->setSizes({ 3 << 16, 1 << 16, 1 << 16 });
    setUi(new Ui::MainView { m_form->viewWidget, m_form->tblProgram, m_form->heightMapDataWidget,
        m_form->programControlWidget, m_form->console, m_form->macroPanel,
        m_form->revolvingAxisWidget, m_form->stateWidget, m_form->controlWidget, m_form->jogWidget,
        m_form->coordSystemWidget, m_form->overridingWidget, m_form->userCommandsWidget,
        m_form->heightmapWidget, m_form->toolWidget, m_form->tasksWidget, m_form->thcWidget,
        m_form->toolChangeWidget });
}

MainViewVertical::~MainViewVertical() { delete m_form; }

QList<ui_binders::UIBinder *> MainViewVertical::getBinders(Ui::MainView *ui, MainSettings *settings)
{
    // Appended to the base list, so the settings of the shared panels are still bound;
    // splitVertical holds this layout's splitter state alone.
    return MainView::getBinders(ui, settings)
        << new ui_binders::State<QSplitter *>(m_form->splitter,
               new ui_binders::StorageFilter<QByteArray>(&settings->splitVertical));
}
