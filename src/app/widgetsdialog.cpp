/*
 * Shows the question as a QMessageBox and translates between the dialog's action numbers and the
 * box's buttons. Each button carries its action as a property, which is read back when the box
 * finishes. Closing the box deletes it, and its destruction in turn deletes the dialog.
 */
#include "widgetsdialog.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QVariant>

WidgetsDialog::WidgetsDialog(int kind, const QString &title, const QString &text,
    const QList<ADialog::Action> &buttons, QWidget *parentWidget, QObject *parent)
    : ADialog(kind, title, text, buttons, parent)
    , m_parentWidget(parentWidget)
{ }

WidgetsDialog::~WidgetsDialog()
{
    // The box goes with the dialog, without reporting an answer to a dialog
    // that is being destroyed.
    if (m_box) {
        // Cutting the connections first keeps close() from emitting finished, and the box's end
        // from calling deleteLater on this object.
        m_box->disconnect(this);
        m_box->close();
    }
}

void WidgetsDialog::show()
{
    if (title().isEmpty() && m_parentWidget)
        setTitle(m_parentWidget->windowTitle());

    auto *box = new QMessageBox(messageBoxIcon(), title(), text(), QMessageBox::NoButton,
        m_parentWidget, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QObject::destroyed, this, &QObject::deleteLater);
    // A guarded pointer: it turns null once the box has deleted itself, so the destructor does not
    // touch it again.
    m_box = box;

    addButtons(box);

    connect(box, &QDialog::finished, this, [this, box](int) {
        Q_EMIT finished(static_cast<ADialog::Action>(actionOf(box->clickedButton())));
    });
    box->open();
}

QMessageBox::Icon WidgetsDialog::messageBoxIcon() const
{
    switch (kind()) {
    case 1:
        return QMessageBox::Question;
    case 2:
        return QMessageBox::Warning;
    case 3:
        return QMessageBox::Critical;
    default:
        return QMessageBox::Information;
    }
}

// Skip has no standard button and gets its own text and role. An unknown action gives null, and
// addButtons passes over it.
QAbstractButton *WidgetsDialog::addButton(QMessageBox *box, int action)
{
    switch (action) {
    case Ok:
        return box->addButton(QMessageBox::Ok);
    case Cancel:
        return box->addButton(QMessageBox::Cancel);
    case Yes:
        return box->addButton(QMessageBox::Yes);
    case No:
        return box->addButton(QMessageBox::No);
    case Abort:
        return box->addButton(QMessageBox::Abort);
    case Skip:
        return box->addButton(tr("Skip"), QMessageBox::DestructiveRole);
    default:
        return nullptr;
    }
}

void WidgetsDialog::addButtons(QMessageBox *box)
{
    // The first matching action wins: if two in the list count as default, the one listed earlier
    // gets the Enter key. Escape follows the same rule.
    bool hasDefault = false;
    bool hasEscape = false;
    for (const Action action : buttons()) {
        QAbstractButton *button = addButton(box, action);
        if (!button)
            continue;
        button->setProperty(actionProperty, int(action));
        if (!hasDefault && isDefaultAction(action)) {
            // Standard buttons of a message box are always push buttons.
            box->setDefaultButton(qobject_cast<QPushButton *>(button));
            hasDefault = true;
        }
        if (!hasEscape && isEscapeAction(action)) {
            box->setEscapeButton(button);
            hasEscape = true;
        }
    }
}

int WidgetsDialog::actionOf(QAbstractButton *button)
{
    // 0 stands for no answer, when the box ended without a clicked button.
    return button ? button->property(actionProperty).toInt() : 0;
}
