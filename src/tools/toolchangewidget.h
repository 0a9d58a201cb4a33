#pragma once

#include "settings/database/toolchangesettings.h"

#include <QWidget>

class QComboBox;
class ToolChangeAutoWidget;
class frmAtc;

// The tool-change page of the tools dialog: the connected controller's kind
// of tool change and, for an automatic changer, its settings. Applying
// checks the changer's inputs and outputs before it saves anything.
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

private:
    void showTypeSettings();

    ToolChangeParams m_params;
    int m_savedType = 0;
    QComboBox *m_type;
    ToolChangeAutoWidget *m_auto;
};
