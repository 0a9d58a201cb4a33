#pragma once

#include <QDialog>
#include <QUuid>

// The settings dialog. For now a plain dialog that remembers which macro it
// was opened at.
class frmSettings : public QDialog
{
    Q_OBJECT
public:
    explicit frmSettings(QWidget *parent = nullptr);
    ~frmSettings() override;

    // Opens the macro page at that macro.
    void showMacro(const QUuid &id) { m_macro = id; }
    QUuid shownMacro() const { return m_macro; }

private:
    QUuid m_macro;
};
