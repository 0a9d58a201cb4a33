#pragma once

#include "machine/buildinfo.h"

#include <QDialog>

namespace Ui {
class frmAbout;
}

// What program and which build is running, and who made it.
class frmAbout : public QDialog
{
    Q_OBJECT
public:
    // The running application's build.
    explicit frmAbout(QWidget *parent = nullptr);
    frmAbout(const BuildInfo &build, QWidget *parent = nullptr);
    ~frmAbout() override;

private Q_SLOTS:
    void on_cmdOk_clicked();
    void on_lblAbout_linkActivated(const QString &link);

private:
    Ui::frmAbout *ui;
};
