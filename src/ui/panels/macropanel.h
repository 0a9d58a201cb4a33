#pragma once

#include "services/mainproviderinheritable.h"

#include <QUuid>
#include <QWidget>

#include <memory>

class QAbstractButton;
class QButtonGroup;
class QMenu;

namespace Ui {
class MacroPanel;
}

// The collapsible "Macros" panel: a button for every macro the operator
// marked to be shown, two to a row. Buttons and hot keys share one rule: with
// nothing running a ready machine starts the macro; while a macro runs, a
// button asks whether to interrupt it and a hot key interrupts at once. A
// button that runs nothing says why in its tool tip, shown also when it is
// clicked.
class MacroPanel : public QWidget, public MainProviderInheritable
{
    Q_OBJECT
public:
    explicit MacroPanel(QWidget *parent = nullptr);
    ~MacroPanel() override;

    // The buttons of the macros, in grid order.
    QList<QAbstractButton *> macroButtons() const;

public Q_SLOTS:
    // Shown while "panelMacrosVisible" is on.
    void applySettings();
    // Rebuilds the buttons from the selectable macros.
    void setMacro();
    // The hot-key path: run or interrupt without a question. id is the
    // macro's uuid text.
    void executeMacro(const QString &id);
    void on_grpUserMacros_toggled(bool checked);

Q_SIGNALS:
    void editMacros(const QUuid &id);

protected:
    void onInitDone() override;
    // A click on a button that runs nothing shows at once why.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void clearButtons();
    void attachContextMenu();
    void runOrInterrupt(const QString &id, const QString &name, bool ask);
    void askInterrupt(const QString &name);
    void markStarted(const QString &id);
    void markDone(const QString &id);
    void updateEnabled();

    std::unique_ptr<Ui::MacroPanel> m_ui;
    QButtonGroup *m_buttons;
    QMenu *m_menu = nullptr;
    // Macro runs started so far: a question answers only for the run it
    // asked about.
    int m_runsStarted = 0;
};
