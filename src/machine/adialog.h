#pragma once

#include "util/postable.h"

#include <QList>
#include <QObject>
#include <QString>

// A message to the user with a choice of buttons, shown by the user
// interface's own implementation. It shows itself on a later turn, so the
// creator can still adjust it and connect to finished.
class ADialog : public QObject, public Postable
{
    Q_OBJECT
public:
    // 0 stands for no button: the dialog was closed without one.
    enum Action : int { Ok = 1, Cancel = 2, Yes = 3, No = 4, Abort = 5, Skip = 6 };
    Q_ENUM(Action)

    // Kind 1 question, 2 warning, 3 critical, any other information. An
    // empty title leaves the choice to the implementation.
    ADialog(int kind, const QString &title, const QString &text, const QList<Action> &buttons,
        QObject *parent = nullptr);
    ~ADialog() override;

    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    QString text() const { return m_text; }
    void setText(const QString &text) { m_text = text; }
    int kind() const { return m_kind; }
    void setKind(int kind) { m_kind = kind; }
    const QList<Action> &buttons() const { return m_buttons; }
    void setButtons(const QList<Action> &buttons) { m_buttons = buttons; }

    static bool isDefaultAction(Action action) { return action == Ok || action == Yes; }
    static bool isEscapeAction(Action action)
    {
        return action == No || action == Cancel || action == Abort;
    }

    virtual void show() = 0;

Q_SIGNALS:
    void finished(ADialog::Action action);

private:
    QString m_title;
    QString m_text;
    int m_kind;
    QList<Action> m_buttons;
};
