#pragma once

#include <QButtonGroup>
#include <QVariant>
#include <QWidget>

#include <memory>

class IMainExecutor;
class MacroManager;
class ProbeMacroParamsWidget;
class QToolButton;

namespace controller {
class CncStatus;
}
namespace Ui {
class ProbeMacroses;
}

// The probe page of the view panel: a tab per kind of probing, each with
// picture buttons that start the stored probe macros, a stop button, the
// last result and the kind's parameter form. A click fills the named macro's
// placeholders from the form and the button's directions and runs the filled
// script as a temporary macro; the stored macro never changes. Every edit of
// a parameter is stored at once.
class ProbeMacroses : public QWidget
{
    Q_OBJECT

public:
    explicit ProbeMacroses(QWidget *parent = nullptr);
    ~ProbeMacroses() override;

    // Once, by the view panel; every service is borrowed. The page stays
    // locked until the first status or execution event.
    void init(
        MacroManager *macroManager, IMainExecutor *mainExecutor, controller::CncStatus *cncStatus);

    MacroManager *macroManager() const { return m_macroManager; }
    IMainExecutor *mainExecutor() const { return m_mainExecutor; }
    controller::CncStatus *cncStatus() const { return m_cncStatus; }

private:
    void connectControls();
    void setButtonPanelsEnabled();
    void setFormsEnabled(bool enabled);
    void onMacroButtonClicked(QToolButton *button);
    void onMacroStarted(const QString &id);
    void onMacroDone(const QString &id);
    // The script with the placeholders of the form that the macro's name
    // selects; empty when it names no kind.
    QString prepareMacroText(const QString &name, const QString &script, int x, int y) const;
    void updateLastResults();
    void storeParam(int kind, const QString &name, const QVariant &value);
    QList<QWidget *> buttonPanels() const;
    QList<ProbeMacroParamsWidget *> forms() const;

    std::unique_ptr<Ui::ProbeMacroses> m_ui;
    MacroManager *m_macroManager = nullptr;
    IMainExecutor *m_mainExecutor = nullptr;
    controller::CncStatus *m_cncStatus = nullptr;
    QButtonGroup m_probeButtons;
    QButtonGroup m_stopButtons;
};
