#include "ui/cncproperties/frmcncctrl.h"

#include "controller/cncinfo.h"
#include "ui_frmcncctrl.h"

// Q_INIT_RESOURCE declares its function where it stands, which must be the
// global namespace; the picture lives in a library the linker could leave out.
static void initControllerImages() { Q_INIT_RESOURCE(controller_images); }

frmCncCtrl::frmCncCtrl(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::frmCncCtrl>())
{
    static const bool registered = (initControllerImages(), true);
    Q_UNUSED(registered)
    m_ui->setupUi(this);
}

frmCncCtrl::~frmCncCtrl() = default;

frmCncCtrl *frmCncCtrl::showControllerInfo(QWidget *parent, const controller::CncInfo &info)
{
    auto *dialog = new frmCncCtrl(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setInfo(info);
    dialog->open();
    return dialog;
}

void frmCncCtrl::setInfo(const controller::CncInfo &info)
{
    // The board's texts are escaped and every place is filled in one pass, so
    // that a serial holding "<" or "%9" shows as the board sent it.
    const auto escaped = [](const QString &text) { return text.toHtmlEscaped(); };
    m_ui->lblCncController->setText(
        QStringLiteral("<html><head/><body><p>%1: %2<br/>%3: %4<br/>%5: %6<br/>%7: %8<br/>"
                       "%9: %10 %11</p></body></html>")
            .arg(tr("Board name"), escaped(info.boardName()), tr("Board serial"),
                escaped(info.boardSerial()), tr("Firmware version"),
                escaped(info.firmwareVersionText()), tr("Fimware revision"),
                escaped(info.firmwareRevision()), tr("Build date"), escaped(info.buildDate()),
                escaped(info.buildTime())));
}
