/*
 * Stores the dialog's values and posts show, because a pure virtual method cannot be called from
 * the base constructor.
 */
#include "adialog.h"

ADialog::ADialog(int kind, const QString &title, const QString &text, const QList<Action> &buttons,
    QObject *parent)
    : QObject(parent)
    , Postable(this)
    , m_title(title)
    , m_text(text)
    , m_kind(kind)
    , m_buttons(buttons)
{
    post([this] {
        // Tested in the posted call, so buttons set after construction count and an empty list
        // still gets Ok.
        if (m_buttons.isEmpty())
            m_buttons = { Ok };
        show();
    });
}

ADialog::~ADialog() = default;
