#pragma once

#include <QDialog>

#include <memory>

namespace controller {
class CncInfo;
}

namespace Ui {
class frmCncCtrl;
}

// What the connected controller tells about itself: board name and serial,
// firmware version, revision and build, as they were when it opened.
class frmCncCtrl : public QDialog
{
    Q_OBJECT
public:
    explicit frmCncCtrl(QWidget *parent = nullptr);
    ~frmCncCtrl() override;

    // Opens a new dialog over parent, window-modal, and returns at once; the
    // dialog deletes itself when closed.
    static frmCncCtrl *showControllerInfo(QWidget *parent, const controller::CncInfo &info);

    void setInfo(const controller::CncInfo &info);

private:
    std::unique_ptr<Ui::frmCncCtrl> m_ui;
};
