/*
 * Fills three fields with a controller's model, serial number and uptime, or with blanks while its
 * information is not valid. The uptime comes by signal; the device data is read once in a posted
 * call and again after each state change. Both paths end in setUptime, which also posts a check of
 * the size hint.
 */
#include "menucornerwidget.h"

#include "ui_menucornerwidget.h"

#include "controller/cncinfo.h"
#include "controller/controller.h"
#include "controller/status/cncstatus.h"

#include <QPointer>

namespace {

const QString blank = QStringLiteral("    ");

} // namespace

MenuCornerWidget::MenuCornerWidget(controller::Controller *controller, QWidget *parent)
    : QWidget(parent)
    , Postable(this)
    , m_ui(std::make_unique<Ui::MenuCornerWidget>())
{
    m_ui->setupUi(this);
    connect(controller->status.object(), &controller::CncStatus::uptimeChanged, this,
        &MenuCornerWidget::setUptime);
    // The controller may be gone when the posted call runs; the pointer is then null and nothing
    // gets connected.
    QPointer<controller::Controller> guarded(controller);
    post([this, guarded] {
        if (!guarded)
            return;
        controller::CncInfo *info = guarded->info.object();
        connect(
            info, &controller::CncInfo::stateChanged, this,
            [this, info] { updateDeviceInfo(info); }, Qt::QueuedConnection);
        updateDeviceInfo(info);
    });
}

MenuCornerWidget::~MenuCornerWidget() = default;

void MenuCornerWidget::updateDeviceInfo(const controller::CncInfo *info)
{
    m_hasInformation = info->isValid();
    m_ui->deviceLineEdit->setText(m_hasInformation ? info->modelName() : blank);
    m_ui->serialLineEdit->setText(m_hasInformation ? info->boardSerial() : blank);
    // Validity may just have changed, so the last uptime is written again, or blanked.
    setUptime(m_uptime);
}

void MenuCornerWidget::setUptime(unsigned long seconds)
{
    m_uptime = seconds;
    if (m_hasInformation) {
        // 93784 seconds show as "1 days, 02:03:04": each smaller unit is the remainder within the
        // next larger one, padded to two digits.
        m_ui->uptimeLineEdit->setText(tr("%1 days, %2:%3:%4")
                                          .arg(m_uptime / 86400)
                                          .arg(m_uptime / 3600 % 24, 2, 10, QLatin1Char('0'))
                                          .arg(m_uptime / 60 % 60, 2, 10, QLatin1Char('0'))
                                          .arg(m_uptime % 60, 2, 10, QLatin1Char('0')));
    } else {
        m_ui->uptimeLineEdit->setText(blank);
    }
    // The menu bar makes room for a longer text once the layout settled.
    post([this] {
        const QSize hint = sizeHint();
        // The uptime may change often; the parent is resized only when the hint differs from the
        // last one.
        if (hint == m_cachedSizeHint)
            return;
        m_cachedSizeHint = hint;
        if (parentWidget())
            parentWidget()->adjustSize();
    });
}
