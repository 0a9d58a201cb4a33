#pragma once

#include <QWidget>

class IMainExecutor;
class MacroManager;

namespace controller {
class CncStatus;
}

// The probe macro page of the view panel. For now it keeps the services its
// macro chooser and parameter forms will run with.
class ProbeMacroses : public QWidget
{
    Q_OBJECT

public:
    explicit ProbeMacroses(QWidget *parent = nullptr);
    ~ProbeMacroses() override;

    // Once, by the view panel; every service is borrowed.
    void init(
        MacroManager *macroManager, IMainExecutor *mainExecutor, controller::CncStatus *cncStatus);

    MacroManager *macroManager() const { return m_macroManager; }
    IMainExecutor *mainExecutor() const { return m_mainExecutor; }
    controller::CncStatus *cncStatus() const { return m_cncStatus; }

private:
    MacroManager *m_macroManager = nullptr;
    IMainExecutor *m_mainExecutor = nullptr;
    controller::CncStatus *m_cncStatus = nullptr;
};
