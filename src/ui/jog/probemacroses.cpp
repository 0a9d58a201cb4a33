#include "probemacroses.h"

ProbeMacroses::ProbeMacroses(QWidget *parent)
    : QWidget(parent)
{ }

ProbeMacroses::~ProbeMacroses() = default;

void ProbeMacroses::init(
    MacroManager *macroManager, IMainExecutor *mainExecutor, controller::CncStatus *cncStatus)
{
    m_macroManager = macroManager;
    m_mainExecutor = mainExecutor;
    m_cncStatus = cncStatus;
}
