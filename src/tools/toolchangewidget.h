#pragma once

#include "settings/database/toolchangesettings.h"

#include <QWidget>

#include <memory>

class ToolChangeAutoWidget;
class ToolChangeCommonWidget;
class frmAtc;
namespace Ui {
class ToolChangeWidget;
}

// The tool-change page of the tools dialog: the connected controller's kind
// of tool change, the automatic changer's settings and the settings every
// kind shares. Only the settings of the chosen kind show; applying checks
// the automatic changer's inputs and outputs before it saves anything.
class ToolChangeWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ToolChangeWidget(QWidget *parent = nullptr);
    ~ToolChangeWidget() override;

    // The tools dialog, whose holders page the changer settings open.
    void setParamsProvider(frmAtc *dialog);
    // The stored row the next apply updates.
    void setParamsId(int id);
    // 0 none, 1 automatic, 2 manual.
    int currentToolChangeType() const;
    // False when a check refused or the row could not be written.
    bool apply();

Q_SIGNALS:
    void updateToolChangeSettings();
    // A saved type that differs from the type saved before.
    void toolChangeTypeChanged(int type);

private Q_SLOTS:
    void onToolChangeTypeChanged(int index);
    void onApplyButtonClicked();

private:
    std::unique_ptr<Ui::ToolChangeWidget> m_ui;
    ToolChangeParams m_params;
    int m_savedType = 0;
    ToolChangeAutoWidget *m_auto = nullptr;
    ToolChangeCommonWidget *m_common = nullptr;
};
