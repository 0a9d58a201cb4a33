#pragma once

#include <QFrame>

#include <memory>

namespace Ui {
class ScriptEditorForm;
}

// A framed editor of one macro script with syntax colouring and OK and
// Cancel. Free-standing it reports the result by signals; in delegate mode
// (the editor of a script cell) OK and Cancel press Enter and Escape on the
// form, which the item delegate watching it turns into its commit and close.
class ScriptEditorForm : public QFrame
{
    Q_OBJECT
public:
    ScriptEditorForm(QWidget *parent, bool delegateMode);
    ~ScriptEditorForm() override;

    QString text() const;
    void setText(const QString &text);

    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    void accepted(const QString &text);
    void rejected();

protected:
    void showEvent(QShowEvent *event) override;

private Q_SLOTS:
    void on_cmdOk_clicked();
    void on_cmdCancel_clicked();

private:
    void pressKey(int key);

    std::unique_ptr<Ui::ScriptEditorForm> ui;
    const bool m_delegateMode;
};
