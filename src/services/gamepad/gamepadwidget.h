#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class Gamepad;

namespace Ui {
class GamepadWidget;
}

// The gamepad page of the remotes window: which connected pad controls the
// machine and what each of its inputs does. Choosing a pad makes it current
// with stored profile 1; edits change its map at once; apply stores the map
// and the pad's name, cancel reloads the profile. While the page shows no
// pad is bound; closing it binds the current one again.
class GamepadWidget : public QWidget
{
    Q_OBJECT
public:
    explicit GamepadWidget(QWidget *parent = nullptr);
    ~GamepadWidget() override;

    void apply();
    void cancel();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private Q_SLOTS:
    void on_refreshButton_clicked();
    void on_cbDevice_currentIndexChanged(int index);

private:
    void fillDevices();
    void showPicture();
    void gamepadsRebuilt();

    std::unique_ptr<Ui::GamepadWidget> ui;
    // The manager's pad, which goes when the manager rebuilds its list.
    QPointer<Gamepad> m_gamepad;
};
