/*
 * Wraps a text edit so that it can serve as a window of its own or as a cell editor. The text has
 * the keyboard focus, while an item delegate watches only the form, so focus loss and the two
 * buttons are passed on as events posted to the form itself.
 */
#include "scripteditorform.h"

#include "scripthighlighter.h"
#include "ui_scripteditorform.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTextCursor>

ScriptEditorForm::ScriptEditorForm(QWidget *parent, bool delegateMode)
    : QFrame(parent)
    , ui(std::make_unique<Ui::ScriptEditorForm>())
    , m_delegateMode(delegateMode)
{
    // Also connects the on_..._clicked slots by object name, so renaming a button or a slot cuts
    // the link without a compile error.
    ui->setupUi(this);
    new ScriptHighlighter(ui->txtScript->document());
    // Qt picks a fixed-pitch substitute where the font is missing.
    QFont font = ui->txtScript->font();
    font.setFamily(QStringLiteral("Consolas"));
    font.setStyleHint(QFont::Monospace);
    ui->txtScript->setFont(font);
    ui->txtScript->setLineWrapMode(QTextEdit::NoWrap);
    ui->txtScript->setStyleSheet(
        QStringLiteral("QTextEdit { background: #2B2B2B; color: #cccccc; }"));
    setFocusProxy(ui->txtScript);
    installEventFilter(this);
    ui->txtScript->installEventFilter(this);
}

ScriptEditorForm::~ScriptEditorForm() = default;

QString ScriptEditorForm::text() const { return ui->txtScript->toPlainText(); }

void ScriptEditorForm::setText(const QString &text) { ui->txtScript->setPlainText(text); }

bool ScriptEditorForm::eventFilter(QObject *watched, QEvent *event)
{
    // Swallowed here, a click on the form's bare area does not travel on to the parent widget.
    if (watched == this
        && (event->type() == QEvent::MouseButtonPress
            || event->type() == QEvent::MouseButtonDblClick))
        return true;
    // Whoever watches the form (the item delegate) must see the focus leave
    // it, though it is the text that loses it.
    if (watched == ui->txtScript && event->type() == QEvent::FocusOut) {
        const auto *focusOut = static_cast<QFocusEvent *>(event);
        QCoreApplication::postEvent(this, new QFocusEvent(QEvent::FocusOut, focusOut->reason()));
    }
    return QFrame::eventFilter(watched, event);
}

void ScriptEditorForm::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // setText leaves the cursor at the start; each showing moves it to the end of the script.
    ui->txtScript->moveCursor(QTextCursor::End);
    ui->txtScript->setFocus();
}

void ScriptEditorForm::pressKey(int key)
{
    setFocus(Qt::OtherFocusReason);
    // Sent to the form and not to the text, where Enter would only add a line; posted, so the
    // button's click handler returns before the editor is closed.
    QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
}

void ScriptEditorForm::on_cmdOk_clicked()
{
    if (m_delegateMode) {
        pressKey(Qt::Key_Enter);
        return;
    }
    Q_EMIT accepted(text());
    close();
}

void ScriptEditorForm::on_cmdCancel_clicked()
{
    if (m_delegateMode) {
        pressKey(Qt::Key_Escape);
        return;
    }
    Q_EMIT rejected();
    close();
}
