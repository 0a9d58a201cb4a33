#pragma once

#include <QWidget>

#include <memory>

namespace controller::config {
class Config;
}

namespace Ui {
class EncoderPage;
}

// One tab per encoder the board reports. The tabs bind themselves to the
// application's configuration: the page takes no controller and no load.
class EncoderPage : public QWidget
{
    Q_OBJECT

public:
    explicit EncoderPage(QWidget *parent = nullptr);
    ~EncoderPage() override;

    // Replaces every tab by count fresh ones, "Encoder 1" on; unsaved edits
    // go with the old tabs.
    void setEncodersCount(int count);
    // Encoder n counted from 1; nothing when there is no such tab.
    void showEncoder(int n);
    // Every tab, last first; true.
    bool store(controller::config::Config *config);

private:
    std::unique_ptr<Ui::EncoderPage> ui;
};
