#pragma once

#include "gcode/bounds.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class IJogController;
class MainSettings;

namespace controller {
class CncDataProxyProvider;
}

namespace Ui {
class frmMoveAroundBorders;
}

// Traces the rectangle that encloses a program's drawn geometry in X and Y
// once, at a chosen jog feed, optionally from the safe position. The move
// counts as running from Start while its jog lines wait for their answers
// and while the controller reports a jog; however the dialog goes (Close,
// Escape, its parent's end), a running move is cancelled first. The two
// choices are remembered in the settings.
class frmMoveAroundBorders : public QDialog
{
    Q_OBJECT
public:
    explicit frmMoveAroundBorders(QWidget *parent = nullptr);
    ~frmMoveAroundBorders() override;

    // Opens a dialog window-modal over parent; it deletes itself on close.
    // provider and jog are borrowed; settings may be null.
    static frmMoveAroundBorders *create(const Bounds &box,
        controller::CncDataProxyProvider *provider, IJogController *jog, MainSettings *settings,
        QWidget *parent);
    void setup(const Bounds &box, controller::CncDataProxyProvider *provider, IJogController *jog,
        MainSettings *settings);
    void cancelJog();

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private Q_SLOTS:
    void on_pushButtonStart_clicked();
    void on_pushButtonCancel_clicked();
    void on_pushButtonClose_clicked();

private:
    void updateState();
    void followStatus();
    void saveSettings();
    bool isIdle() const;
    bool isMoving() const;

    std::unique_ptr<Ui::frmMoveAroundBorders> m_ui;
    controller::CncDataProxyProvider *m_provider = nullptr;
    QPointer<IJogController> m_jog;
    Bounds m_box;
    MainSettings *m_settings = nullptr;
    bool m_moving = false;
    QMetaObject::Connection m_statusConnection;
    bool m_saversConnected = false;
};
