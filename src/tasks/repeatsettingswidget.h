#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class RepeatSettingsWidget;
}
namespace controller {
class CncStatus;
namespace config {
class Config;
}
} // namespace controller

// The form on which the operator chooses how a task list repeats: off,
// cyclic with a count, or over a grid of cells with its size, pitch, origin
// and visiting order. It holds no task list: the task settings copy values in
// and out through the accessors. Cell sizes and origins are limited to the
// machine's X and Y travel ($130, $131).
class RepeatSettingsWidget : public QWidget
{
    Q_OBJECT
public:
    // Over the application controller's configuration and status.
    explicit RepeatSettingsWidget(QWidget *parent = nullptr);
    // Either may be null: no limits, or no position to take.
    RepeatSettingsWidget(controller::config::Config *config, controller::CncStatus *status,
        QWidget *parent = nullptr);
    ~RepeatSettingsWidget() override;

    int repeatMode() const;
    void setRepeatMode(int mode);
    // The passes the settings make: the count when cyclic, one per cell by
    // grid, else 1.
    int repeatCount() const;
    void setRepeatCount(int count);
    bool pauseAfterIteration() const;
    void setPauseAfterIteration(bool pause);
    int gridSizeX() const;
    void setGridSizeX(int columns);
    int gridSizeY() const;
    void setGridSizeY(int rows);
    double cellSizeX() const;
    void setCellSizeX(double size);
    double cellSizeY() const;
    void setCellSizeY(double size);
    double gridOriginX() const;
    void setGridOriginX(double x);
    double gridOriginY() const;
    void setGridOriginY(double y);
    int strategy() const;
    void setStrategy(int strategy);

    // 0 names the task list's mode, 1 the task's; anything else changes nothing.
    void setRepeatScope(int scope);

    void updateVisibility();

private Q_SLOTS:
    void on_cb_repeadMode_currentIndexChanged(int index);
    void onMainConfigChanged(controller::config::Config *diff);
    void on_btn_current_clicked();
    void on_btn_workZero_clicked();

private:
    void applyConfig(const controller::config::Config &config);

    std::unique_ptr<Ui::RepeatSettingsWidget> m_ui;
    QPointer<controller::CncStatus> m_status;
};
