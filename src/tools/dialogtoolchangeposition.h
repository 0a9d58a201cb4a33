#pragma once

#include "util/vector.h"

#include <QDialog>

#include <memory>

class AtcParamsProvider;
namespace controller {
class CncDataProxyProvider;
}
namespace Ui {
class DialogToolChangePosition;
}

// Edits one tool-change position: X, Y and Z for a linear magazine, the
// rotary position for a carousel. Cancel puts back what the boxes showed
// when the dialog appeared.
class DialogToolChangePosition : public QDialog
{
    Q_OBJECT

public:
    DialogToolChangePosition(controller::CncDataProxyProvider *provider, AtcParamsProvider *params,
        QWidget *parent = nullptr);
    ~DialogToolChangePosition() override;

    void updateAxisVisible();
    void setRanges();
    // Sets the boxes whose mask component is not 0.
    void setValues(const Vector4D &position, const Vector4D &mask);
    // Fills the components the dialog shows, leaving the others; the mask,
    // when given, says which.
    void getValues(Vector4D *position, Vector4D *mask = nullptr) const;

public Q_SLOTS:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool isCarousel() const;

    std::unique_ptr<Ui::DialogToolChangePosition> m_ui;
    controller::CncDataProxyProvider *m_provider;
    AtcParamsProvider *m_params;
    Vector4D m_shown;
};
