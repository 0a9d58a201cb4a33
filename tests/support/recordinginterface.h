#pragma once

// A user interface for code that asks through abstract dialogs: it shows
// nothing and keeps every dialog made, so a test reads the question and
// answers it. Suites that use it link cnc::machine.
#include "machine/auserinterface.h"

#include <QList>
#include <QPointer>

namespace support {

class RecordedDialog : public ADialog
{
public:
    using ADialog::ADialog;
    void show() override { }
    void answer(ADialog::Action action) { Q_EMIT finished(action); }
};

class RecordingInterface : public AUserInterface
{
public:
    ADialog *createDialog(QObject *parent, int kind, const QString &title, const QString &text,
        const QList<ADialog::Action> &buttons) override
    {
        auto *dialog = new RecordedDialog(kind, title, text, buttons, parent);
        dialogs << dialog;
        return dialog;
    }

    // Null once the dialog is gone.
    QList<QPointer<RecordedDialog>> dialogs;
};

} // namespace support
