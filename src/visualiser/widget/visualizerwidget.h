#pragma once

#include "services/mainproviderinheritable.h"
#include "util/postable.h"
#include "visualiser/widget/visualizerwidgetadapter.h"

#include <QWidget>

// The 3D view as the rest of the application sees it: the GL surface with
// the scene and the text overlay, seven view buttons floating over its top
// right corner, and the status lines kept up to date. The form is built by
// the constructor; the surface, the renderer, the scene and the overlay come
// when the services are handed down, which the owner does before the widget
// is first shown.
class VisualizerWidget : public QWidget,
                         public MainProviderInheritable,
                         public settings_adapter::VisualizerWidget,
                         public Postable
{
    Q_OBJECT
    Q_INTERFACES(settings_adapter::VisualizerWidget)
public:
    explicit VisualizerWidget(QWidget *parent = nullptr);
    ~VisualizerWidget() override;

    // The renderer's switches, the theme's colours and the buttons' style
    // and icons, then the scene's settings.
    void applySettings();
    // Off shows the keyboard line only while the controller's status is
    // known.
    void setKeyboardControl(bool on);
    void setParserStateText(const QString &text);
    void setDrawnLine(int line);
    // from is the line drawn now.
    void setDrawnRange(int from, int to);
    // One of the view buttons, which applySettings themes itself; never
    // before the set-up.
    bool isViewButton(QObject *object) const;

protected:
    void onInitDone() override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private Q_SLOTS:
    void on_cmdFit_clicked();
    void on_cmdFitModel_clicked();
    void on_cmdFront_clicked();
    void on_cmdIsometric_clicked();
    void on_cmdLeft_clicked();
    void on_cmdTop_clicked();
    void on_cmdPerspective_toggled(bool checked);

private:
    class VisualizerWidgetImpl;
    VisualizerWidgetImpl *impl;
};
