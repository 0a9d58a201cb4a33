/*
 * Keeps one tab per encoder and has them all write themselves into a configuration on request. A
 * tab is built with an index from 0, while the titles and showEncoder count from 1.
 */
#include "ui/cncproperties/encoderpage.h"

#include "ui/cncproperties/encodersettings.h"
#include "ui_encoderpage.h"

#include <QDebug>

namespace {

// Far beyond any board (six encoders have keys); a broken "$I" reply must
// not build a widget per count.
constexpr int maxTabs = 64;

} // namespace

EncoderPage::EncoderPage(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::EncoderPage)
{
    ui->setupUi(this);
}

EncoderPage::~EncoderPage() = default;

void EncoderPage::setEncodersCount(int count)
{
    // Runs from the back, so a removal does not shift the tabs still to be visited. removeTab only
    // takes the page out of the widget, hence the delete.
    for (int i = ui->tw_encoders->count() - 1; i >= 0; --i) {
        QWidget *tab = ui->tw_encoders->widget(i);
        ui->tw_encoders->removeTab(i);
        delete tab;
    }
    if (count > maxTabs) {
        qWarning() << "[config] The board reports" << count << "encoders; the page shows"
                   << maxTabs;
        count = maxTabs;
    }
    // A count of zero or less leaves the page without tabs.
    for (int i = 0; i < count; ++i)
        ui->tw_encoders->addTab(
            new EncoderSettings(i, ui->tw_encoders), tr("Encoder %1").arg(i + 1));
}

void EncoderPage::showEncoder(int n)
{
    if (n >= 1 && n <= ui->tw_encoders->count())
        ui->tw_encoders->setCurrentIndex(n - 1);
}

bool EncoderPage::store(controller::config::Config *config)
{
    for (int i = ui->tw_encoders->count() - 1; i >= 0; --i) {
        if (auto *tab = qobject_cast<EncoderSettings *>(ui->tw_encoders->widget(i)))
            tab->store(config);
    }
    return true;
}
