#pragma once

#include <QDialog>

class QPlainTextEdit;

// A modal editor of one macro script: OK keeps the edited text, Cancel drops
// it.
class EditMacros : public QDialog
{
    Q_OBJECT
public:
    explicit EditMacros(const QString &script, QWidget *parent = nullptr);
    ~EditMacros() override;

    // The text as edited.
    QString script() const;

private:
    QPlainTextEdit *m_editor;
};
