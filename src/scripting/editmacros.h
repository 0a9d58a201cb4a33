#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class EditMacros;
}

// The "Edit macros" dialog: one script in a one-cell table, edited in place
// with the script editor. The caller runs it modally and takes script() when
// it was accepted.
class EditMacros : public QDialog
{
    Q_OBJECT
public:
    explicit EditMacros(const QString &script, QWidget *parent = nullptr);
    ~EditMacros() override;

    // The text of the cell.
    QString script() const;

private:
    std::unique_ptr<Ui::EditMacros> ui;
};
