/*
 * Builds a grid of exclusive buttons, one for each coordinate system type, and keeps the checked
 * one in step with the controller. The button text doubles as the key: a click passes it to
 * select(), and followController() looks for the button whose text equals the current name. The
 * buttons exist only after onInitDone().
 */
#include "ui/panels/coordinatesystemwidget.h"

#include "controller/coordinatesystem.h"
#include "controller/status/cncstatus.h"
#include "gui/guihelpers.h"
#include "machine/imainexecutor.h"
#include "settings/mainsettings.h"
#include "ui/panels/panelstyle.h"
#include "ui_coordinatesystemwidget.h"

#include <QToolButton>

CoordinateSystemWidget::CoordinateSystemWidget(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::CoordinateSystemWidget>())
{
    m_ui->setupUi(this);
    // Shown by its settings, once they are applied.
    hide();
}

CoordinateSystemWidget::~CoordinateSystemWidget() = default;

void CoordinateSystemWidget::onInitDone()
{
    using controller::CoordinateSystem;
    QWidget *holder = m_ui->widgetCoordinateSystems;
    CoordinateSystem::forEachType([&](CoordinateSystem::Type type, int index) {
        const QString name = CoordinateSystem::typeName(type);
        auto *button = new QToolButton(holder);
        button->setMinimumSize(44, 44);
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        button->setCheckable(true);
        // Exclusion works among buttons with the same parent, which is why all of them are created
        // on holder.
        button->setAutoExclusive(true);
        button->setText(name);
        button->setToolTip(name);
        setThemeClass(button, QStringLiteral("btn"));
        // Uses clicked and not toggled: setChecked() in followController() emits only the latter,
        // so a change from the controller is not sent back.
        connect(button, &QToolButton::clicked, this, [button](bool checked) {
            if (checked)
                coordinateSystem()->select(button->text(), false);
        });
        // Four buttons to a row: index 5 goes to row 1, column 1.
        m_ui->gridLayout_cs1->addWidget(button, index / 4, index % 4);
    });
    m_buttons = holder->findChildren<QToolButton *>();
    connect(coordinateSystem(), &CoordinateSystem::changed, this,
        &CoordinateSystemWidget::followController);
}

void CoordinateSystemWidget::followController()
{
    // When no button bears the current name, the one checked before stays checked.
    const QString name = coordinateSystem()->currentName();
    for (QToolButton *button : qAsConst(m_buttons)) {
        if (button->text() == name) {
            button->setChecked(true);
            return;
        }
    }
}

void CoordinateSystemWidget::updateControls()
{
    const IMainExecutor *executor = mainExecutor();
    m_ui->widgetCoordinateSystems->setEnabled(
        isControllerOnline() && cncStatus()->isIdle() && !(executor && executor->isExecuting()));
}

void CoordinateSystemWidget::applySettings()
{
    setVisible(mainSettings()->panelCoordSystemsVisible.value());
}

void CoordinateSystemWidget::on_grpCoordinateSystems_toggled(bool checked)
{
    repolishWidget(m_ui->grpCoordinateSystems);
    // Only the content is hidden; the group box stays visible, so it can be ticked again.
    m_ui->widgetCoordinateSystems->setVisible(checked);
}
