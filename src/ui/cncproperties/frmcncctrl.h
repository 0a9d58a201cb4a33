#pragma once

#include <QDialog>

namespace controller {
class CncInfo;
}

// What the connected controller tells about itself.
class frmCncCtrl : public QDialog
{
    Q_OBJECT
public:
    explicit frmCncCtrl(controller::CncInfo *info, QWidget *parent = nullptr);
    ~frmCncCtrl() override;

    controller::CncInfo *info() const { return m_info; }

private:
    controller::CncInfo *m_info;
};
