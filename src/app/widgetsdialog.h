#pragma once

#include "machine/adialog.h"

#include <QMessageBox>
#include <QPointer>

class QAbstractButton;
class QWidget;

// A question from code without widgets, asked in a window-modal message box
// over the main window. The answer comes through finished; nothing blocks.
class WidgetsDialog : public ADialog
{
    Q_OBJECT
public:
    // parentWidget is not owned: the window the box opens over.
    WidgetsDialog(int kind, const QString &title, const QString &text,
        const QList<ADialog::Action> &buttons, QWidget *parentWidget, QObject *parent = nullptr);
    ~WidgetsDialog() override;

    void show() override;

    // The property of each button that holds its action.
    static constexpr const char *actionProperty = "action";

private:
    QMessageBox::Icon messageBoxIcon() const;
    QAbstractButton *addButton(QMessageBox *box, int action);
    void addButtons(QMessageBox *box);
    static int actionOf(QAbstractButton *button);

    QWidget *m_parentWidget;
    QPointer<QMessageBox> m_box;
};
