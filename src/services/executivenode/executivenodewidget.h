#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class CommandBinding;
class Macro;
class QLineEdit;
class QTableWidgetItem;

namespace Ui {
class ExecutiveNodeWidget;
}

namespace executivenode {
class ExecutiveNode;
}

// The "Executive nodes" page of the tools dialog: the connected controller's
// nodes in a table, one of them (or a new one) in a settings form, and the
// checks and the save that write the form into the node, with the macros and
// command bindings of a pneumatic drive.
class ExecutiveNodeWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ExecutiveNodeWidget(QWidget *parent = nullptr);
    ~ExecutiveNodeWidget() override;

    // The form differs from what was last shown or saved.
    bool isChanged() const { return m_edited; }

public Q_SLOTS:
    // Refreshes the whole page; no node stays current.
    void setExecutiveNodeList();
    // True when there was nothing to save or the save went through; false
    // when a check refused it, and then nothing was written.
    bool saveNodes();

private Q_SLOTS:
    void nodeChanget();
    void on_tw_nodeList_itemClicked(QTableWidgetItem *item);
    void on_btn_addNode_clicked();
    void on_btn_createActivMacro_clicked();
    void on_btn_createDeactivMacro_clicked();
    void on_btn_apply_clicked();
    void on_btn_reset_clicked();
    void on_btn_editActivMacro_clicked();
    void on_btn_editDeactivMacro_clicked();
    void on_btn_deleteNode_clicked();
    void on_btn_deleteAllNode_clicked();
    void on_cb_toolTypes_currentIndexChanged(int index);
    void on_cb_rotaryAxis_currentIndexChanged(int index);
    void on_chb_bindTool_toggled(bool checked);
    void on_cb_driveType_currentIndexChanged(int index);

private:
    void fillNodeTable();
    void fillToolTypes();
    void fillOutputs();
    void applyControllerLimits();
    void fillRotaryAxes();
    void fillWorkProfiles();
    int workProfileIndex(int id) const;
    void fillPlaneAxes();
    void fillVerticalAxes();
    void fillDriveTypes();
    void clearForm();
    void showNode(executivenode::ExecutiveNode *node);
    void applyAdvancedMode();
    void setSettingsVisible(bool visible);
    void setCurrentNode(executivenode::ExecutiveNode *node, bool isNew);
    executivenode::ExecutiveNode *nodeOfRow(int row) const;

    // The activation (true) or deactivation script's new text, made as the
    // Create macros buttons do.
    void createScript(bool activation);
    QString pinMacroText(bool turnOn, int pin, double delayBefore, double delayAfter) const;
    QString checkMacroCommand(const QLineEdit *line) const;
    QString confirmScriptOverwrite(const QString &script);
    QString editScript(const QString &script);
    bool checkForm();
    bool checkLaserLimits();
    bool checkSpindleLimits();
    void writeFormIntoNode();
    Macro *storeMacro(
        Macro *macro, const QString &name, const QString &description, const QString &script);
    CommandBinding *storeBinding(
        CommandBinding *binding, const QString &command, const QUuid &macro);

    std::unique_ptr<Ui::ExecutiveNodeWidget> ui;
    QPointer<executivenode::ExecutiveNode> m_currentNode;
    QString m_activationScript;
    QString m_deactivationScript;
    bool m_edited = false;
    bool m_newNode = false;
};
