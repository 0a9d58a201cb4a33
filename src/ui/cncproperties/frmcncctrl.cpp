#include "frmcncctrl.h"

frmCncCtrl::frmCncCtrl(controller::CncInfo *info, QWidget *parent)
    : QDialog(parent)
    , m_info(info)
{ }

frmCncCtrl::~frmCncCtrl() = default;
