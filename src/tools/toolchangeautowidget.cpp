/*
 * Edits the settings of an automatic tool changer: basket kind and place, approach offsets, and
 * the ports that drive and sense the tool clamp, blowing, brush and basket. The constructor fills
 * the combo boxes from the controller's configuration and signal lists, so loadParams can then
 * select stored values and storeParams can read them back. Each choice is kept as item data, and
 * the shown text is not used for storing. Optional groups are shown or hidden by their check
 * boxes, and the conflict checks count just the groups that are switched on. storeParams does not
 * run those checks itself.
 */
#include "tools/toolchangeautowidget.h"

#include "controller/axisid.h"
#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/status/iosignallist.h"
#include "gui/wheelblocker.h"
#include "services/mainproviderinheritable.h"
#include "settings/database/toolchangesettings.h"
#include "tools/frmatc.h"
#include "ui_toolchangeautowidget.h"

#include <QMap>
#include <QMessageBox>

#include <optional>

using controller::config::ConfigKeys;

namespace {

// Selects the item carrying the value; a value no item carries gets an item
// of its own, so that storing keeps it.
void selectData(QComboBox *combo, const QVariant &value, const QString &text)
{
    // The search goes by item data, not by text. If output 7 is stored but not offered, findData
    // gives -1, an item "O7" with data 7 is appended, and count() - 1 is its row.
    int item = combo->findData(value);
    if (item < 0) {
        combo->addItem(text, value);
        item = combo->count() - 1;
    }
    combo->setCurrentIndex(item);
}

// For the fixed choices every value has its item.
void selectFixed(QComboBox *combo, int value)
{
    // A value without an item leaves the current choice as it was, and storing then writes that
    // choice instead.
    const int item = combo->findData(value);
    if (item >= 0)
        combo->setCurrentIndex(item);
}

// Gives 0 for a combo box with nothing selected, as when no ports were found. That differs from
// -1, the data of the "No" item of the inputs.
int currentNumber(const QComboBox *combo)
{
    return combo->currentIndex() < 0 ? 0 : combo->currentData().toInt();
}

// The number after the signal's letter ("I3", "O2"); none for a port bound
// to a function ("Probe", "Spindle On").
std::optional<int> portNumber(const QString &text)
{
    // "I3" loses its first letter and gives 3, while "Probe" becomes "robe", fails to convert and
    // gives none. The ok flag is needed because toInt returns 0 on failure, which would pass for
    // port 0.
    bool ok = false;
    const int number = text.mid(1).toInt(&ok, 10);
    return ok ? std::optional<int>(number) : std::nullopt;
}

// "Enable" goes in first, and Qt makes the first item added to an empty combo box current, so 1 is
// the choice until parameters are loaded.
void fillOnOff(QComboBox *combo)
{
    combo->addItem(ToolChangeAutoWidget::tr("Enable"), 1);
    combo->addItem(ToolChangeAutoWidget::tr("Disable"), 0);
}

QString nameOf(const QLabel *label)
{
    // Cuts the last two characters of the label, its ending after the name, so that the name fits
    // inside a sentence. An empty label is returned unchanged.
    const QString text = label->text();
    return text.isEmpty() ? text : text.left(text.size() - 2);
}

} // namespace

// The combo boxes are filled before the signals are connected, because adding the first item
// already changes the current index and would run the slots on a half-filled form.
ToolChangeAutoWidget::ToolChangeAutoWidget(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::ToolChangeAutoWidget>())
{
    m_ui->setupUi(this);
    m_ui->basketTypeComboBox->addItem(tr("Linear"), 0);
    m_ui->basketTypeComboBox->addItem(tr("Carousel"), 1);
    fillRotaryAxes();
    m_ui->linBasketLocationComboBox->addItem(tr("On table"), 0);
    m_ui->linBasketLocationComboBox->addItem(tr("On gantry"), 1);
    m_ui->linBasketOrientationComboBox->addItem(tr("Along X axis"), 0);
    m_ui->linBasketOrientationComboBox->addItem(tr("Along Y axis"), 1);
    for (QComboBox *combo : { m_ui->toolReleaseIfRlyOnComboBox, m_ui->blowToolIfRlyOnComboBox,
             m_ui->brushUpIfRlyOnComboBox, m_ui->basketOpenIfRlyOnComboBox })
        fillOnOff(combo);
    fillSignals();

    // The dialog is looked up at the click, so it can be set after construction; without one the
    // button does nothing. 4 is a row of the dialog's page list and must follow that list's order.
    connect(m_ui->setToolBasketPushButton, &QPushButton::clicked, this, [this] {
        if (m_atcDialog)
            m_atcDialog->selectPage(4);
    });
    connect(m_ui->basketTypeComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
        &ToolChangeAutoWidget::onBasketTypeChanged);
    connect(m_ui->linBasketLocationComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
        &ToolChangeAutoWidget::updateOrientationRow);
    const QList<QPair<QCheckBox *, QWidget *>> groups {
        { m_ui->needCheckToolSensorsCheckBox, m_ui->toolSensorsWidget },
        { m_ui->enableBlowToolCheckBox, m_ui->blowToolWidget },
        { m_ui->enableBrushControlCheckBox, m_ui->brushControlWidget },
        { m_ui->enableToolBasketControlCheckBox, m_ui->basketControlWidget },
    };
    // stateChanged fires on a change only, so these connections do not set the first state;
    // updateVisibility does that at the end of loadParams. The widget pointer is copied into the
    // lambda, as group ends with each pass of the loop.
    for (const auto &group : groups) {
        QWidget *shown = group.second;
        connect(group.first, &QCheckBox::stateChanged, this,
            [shown](int state) { shown->setVisible(state == Qt::Checked); });
    }
    // Comes last, when all the input widgets of the form exist.
    blockWheelOnInputs(this);
}

ToolChangeAutoWidget::~ToolChangeAutoWidget() = default;

void ToolChangeAutoWidget::setAtcDialog(frmAtc *dialog) { m_atcDialog = dialog; }

// Offers one item for each set bit among the lowest eight of the bitmap. A value of 24 is 8 + 16,
// so bits 3 and 4 are set and the axes with those ids are added. Without a configuration or that
// key the list stays empty, and storeParams then writes an empty axis.
void ToolChangeAutoWidget::fillRotaryAxes()
{
    const controller::config::Config *config = MainProviderInheritable::config();
    if (!config || !config->contains(ConfigKeys::ROTARY_AXIS_BITMAP))
        return;
    const QString text = config->text(ConfigKeys::ROTARY_AXIS_BITMAP);
    controller::config::checkInt(text);
    const int bits = text.toInt(nullptr, 10);
    for (int bit = 0; bit < 8; ++bit) {
        if (bits & (1 << bit)) {
            const QString axis = controller::axisIdToString(controller::AxisId(bit));
            // The axis name is both text and data, which lets loadParams find the stored name with
            // findData.
            m_ui->rotaryAxisComboBox->addItem(axis, axis);
        }
    }
}

// Offers the same ports in every input combo box and likewise in every output one. The
// configuration is loaded into a list before modeText is read, and a port whose text is a
// function's name is left out. Without controller information the kind falls back to 0. Both lists
// have this widget as parent.
void ToolChangeAutoWidget::fillSignals()
{
    const controller::CncInfo *info = MainProviderInheritable::cncInfo();
    const controller::config::Config *config = MainProviderInheritable::config();
    const int kind = info ? int(info->deviceType()) : 0;

    const QList<QComboBox *> inputs { m_ui->toolCatchInputComboBox, m_ui->toolReleaseInputComboBox,
        m_ui->brushUpInputComboBox, m_ui->brushDownInputComboBox, m_ui->basketOnInputComboBox,
        m_ui->basketOffInputComboBox };
    IOSignalList *inputList = InputSignalList::create(kind, this);
    inputList->availableSignals(info);
    if (config)
        inputList->load(*config);
    // "No" is added first, so it is current by default. Its -1 marks an unused input, which
    // hasConflicts can skip.
    for (QComboBox *combo : inputs)
        combo->addItem(tr("No"), -1);
    for (const IOSignal *signal : inputList->signalsOfFirstType()) {
        const QString text = signal->modeText();
        if (const std::optional<int> number = portNumber(text)) {
            for (QComboBox *combo : inputs)
                combo->addItem(text, *number);
        }
    }

    // Outputs get no "No" item: an output that is not wanted is left out by switching off its
    // group.
    const QList<QComboBox *> outputs { m_ui->toolCtrlOutputComboBox, m_ui->blowToolOutputComboBox,
        m_ui->brushCtrlOutputComboBox, m_ui->basketCtrlOutputComboBox };
    IOSignalList *outputList = OutputSignalList::create(kind, this);
    outputList->availableSignals(info);
    outputList->addExtraSignals(info);
    if (config)
        outputList->load(*config);
    for (const IOSignal *signal : outputList->signals()) {
        const QString text = signal->modeText();
        if (const std::optional<int> number = portNumber(text)) {
            for (QComboBox *combo : outputs)
                combo->addItem(text, *number);
        }
    }
}

// Needs the combo boxes filled, which the constructor does. Port numbers go through selectData, so
// a port that is no longer offered survives loading and storing; the fixed choices go through
// selectFixed.
void ToolChangeAutoWidget::loadParams(const ToolChangeParams &p)
{
    // These texts are used just for a value that has no item yet; otherwise the item's own text
    // stays.
    const auto output = [](int number) { return QStringLiteral("O%1").arg(number); };
    const auto input = [](int number) { return QStringLiteral("I%1").arg(number); };
    selectFixed(m_ui->basketTypeComboBox, p.basketType());
    // No axis chosen yet: the first offered stays current.
    if (!p.rotaryAxis().isEmpty())
        selectData(m_ui->rotaryAxisComboBox, p.rotaryAxis(), p.rotaryAxis());
    // QDoubleSpinBox limits a value to its range and rounds it to its decimals, so what
    // storeParams reads back is the value as the box holds it.
    m_ui->carouselXMposDoubleSpinBox->setValue(p.carouselXMpos());
    m_ui->carouselYMposDoubleSpinBox->setValue(p.carouselYMpos());
    m_ui->carouselZMposDoubleSpinBox->setValue(p.carouselZMpos());
    selectFixed(m_ui->linBasketLocationComboBox, p.linBasketLocation());
    selectFixed(m_ui->linBasketOrientationComboBox, p.linBasketOrientation());
    m_ui->moveWithToolOffsetXDoubleSpinBox->setValue(p.moveWithToolOffsetX());
    m_ui->moveWithToolOffsetYDoubleSpinBox->setValue(p.moveWithToolOffsetY());
    m_ui->moveWithToolOffsetZDoubleSpinBox->setValue(p.moveWithToolOffsetZ());
    m_ui->moveWithoutToolOffsetXDoubleSpinBox->setValue(p.moveWithoutToolOffsetX());
    m_ui->moveWithoutToolOffsetYDoubleSpinBox->setValue(p.moveWithoutToolOffsetY());
    m_ui->moveWithoutToolOffsetZDoubleSpinBox->setValue(p.moveWithoutToolOffsetZ());
    selectData(m_ui->toolCtrlOutputComboBox, p.toolCtrlOutputId(), output(p.toolCtrlOutputId()));
    selectFixed(m_ui->toolReleaseIfRlyOnComboBox, p.toolReleaseIfRlyOn());
    m_ui->needCheckToolSensorsCheckBox->setChecked(p.needCheckToolSensors() != 0);
    selectData(m_ui->toolCatchInputComboBox, p.toolCatchInputId(), input(p.toolCatchInputId()));
    selectData(
        m_ui->toolReleaseInputComboBox, p.toolReleaseInputId(), input(p.toolReleaseInputId()));
    m_ui->enableBlowToolCheckBox->setChecked(p.enableBlowTool() != 0);
    selectData(m_ui->blowToolOutputComboBox, p.blowToolOutputId(), output(p.blowToolOutputId()));
    selectFixed(m_ui->blowToolIfRlyOnComboBox, p.blowToolIfRlyOn());
    m_ui->enableBrushControlCheckBox->setChecked(p.enableBrushControl() != 0);
    selectData(m_ui->brushCtrlOutputComboBox, p.brushCtrlOutputId(), output(p.brushCtrlOutputId()));
    selectFixed(m_ui->brushUpIfRlyOnComboBox, p.brushUpIfRlyOn());
    selectData(m_ui->brushUpInputComboBox, p.brushUpInputId(), input(p.brushUpInputId()));
    selectData(m_ui->brushDownInputComboBox, p.brushDownInputId(), input(p.brushDownInputId()));
    m_ui->enableToolBasketControlCheckBox->setChecked(p.enableToolBasketControl() != 0);
    selectData(
        m_ui->basketCtrlOutputComboBox, p.basketCtrlOutputId(), output(p.basketCtrlOutputId()));
    selectFixed(m_ui->basketOpenIfRlyOnComboBox, p.basketOpenIfRlyOn());
    selectData(m_ui->basketOnInputComboBox, p.basketOnInputId(), input(p.basketOnInputId()));
    selectData(m_ui->basketOffInputComboBox, p.basketOffInputId(), input(p.basketOffInputId()));
    // Setting a widget to the value it already has emits nothing, so the visible parts are worked
    // out once more from the final state.
    updateVisibility();
}

// Writes the values of switched-off and hidden groups too, so a group's ports are still there when
// it is switched on again. Run hasInputConflicts and hasOutputConflicts first if clashing ports
// must not be stored.
void ToolChangeAutoWidget::storeParams(ToolChangeParams &p) const
{
    p.setToolCtrlOutputId(currentNumber(m_ui->toolCtrlOutputComboBox));
    p.setToolCatchInputId(currentNumber(m_ui->toolCatchInputComboBox));
    p.setToolReleaseInputId(currentNumber(m_ui->toolReleaseInputComboBox));
    p.setBlowToolOutputId(currentNumber(m_ui->blowToolOutputComboBox));
    p.setBrushCtrlOutputId(currentNumber(m_ui->brushCtrlOutputComboBox));
    p.setBrushUpInputId(currentNumber(m_ui->brushUpInputComboBox));
    p.setBrushDownInputId(currentNumber(m_ui->brushDownInputComboBox));
    p.setBasketCtrlOutputId(currentNumber(m_ui->basketCtrlOutputComboBox));
    p.setBasketOnInputId(currentNumber(m_ui->basketOnInputComboBox));
    p.setBasketOffInputId(currentNumber(m_ui->basketOffInputComboBox));
    p.setToolReleaseIfRlyOn(currentNumber(m_ui->toolReleaseIfRlyOnComboBox));
    p.setBlowToolIfRlyOn(currentNumber(m_ui->blowToolIfRlyOnComboBox));
    p.setBrushUpIfRlyOn(currentNumber(m_ui->brushUpIfRlyOnComboBox));
    p.setBasketOpenIfRlyOn(currentNumber(m_ui->basketOpenIfRlyOnComboBox));
    p.setBasketType(currentNumber(m_ui->basketTypeComboBox));
    p.setLinBasketLocation(currentNumber(m_ui->linBasketLocationComboBox));
    p.setLinBasketOrientation(currentNumber(m_ui->linBasketOrientationComboBox));
    p.setRotaryAxis(m_ui->rotaryAxisComboBox->currentIndex() < 0
            ? QString()
            : m_ui->rotaryAxisComboBox->currentData().toString());
    p.setCarouselXMpos(m_ui->carouselXMposDoubleSpinBox->value());
    p.setCarouselYMpos(m_ui->carouselYMposDoubleSpinBox->value());
    p.setCarouselZMpos(m_ui->carouselZMposDoubleSpinBox->value());
    p.setMoveWithToolOffsetX(m_ui->moveWithToolOffsetXDoubleSpinBox->value());
    p.setMoveWithToolOffsetY(m_ui->moveWithToolOffsetYDoubleSpinBox->value());
    p.setMoveWithToolOffsetZ(m_ui->moveWithToolOffsetZDoubleSpinBox->value());
    p.setMoveWithoutToolOffsetX(m_ui->moveWithoutToolOffsetXDoubleSpinBox->value());
    p.setMoveWithoutToolOffsetY(m_ui->moveWithoutToolOffsetYDoubleSpinBox->value());
    p.setMoveWithoutToolOffsetZ(m_ui->moveWithoutToolOffsetZDoubleSpinBox->value());
    // The flags are stored as exactly 1 or 0, although loadParams takes any non-zero value as on.
    p.setNeedCheckToolSensors(m_ui->needCheckToolSensorsCheckBox->isChecked() ? 1 : 0);
    p.setEnableBlowTool(m_ui->enableBlowToolCheckBox->isChecked() ? 1 : 0);
    p.setEnableBrushControl(m_ui->enableBrushControlCheckBox->isChecked() ? 1 : 0);
    p.setEnableToolBasketControl(m_ui->enableToolBasketControlCheckBox->isChecked() ? 1 : 0);
}

// Derives every group's visibility from the current choices, without relying on signals, so it can
// be called at any time.
void ToolChangeAutoWidget::updateVisibility()
{
    m_ui->carouselSettingsWidget->setVisible(currentNumber(m_ui->basketTypeComboBox) != 0);
    m_ui->toolSensorsWidget->setVisible(m_ui->needCheckToolSensorsCheckBox->isChecked());
    m_ui->blowToolWidget->setVisible(m_ui->enableBlowToolCheckBox->isChecked());
    m_ui->brushControlWidget->setVisible(m_ui->enableBrushControlCheckBox->isChecked());
    m_ui->basketControlWidget->setVisible(m_ui->enableToolBasketControlCheckBox->isChecked());
    updateOrientationRow();
}

void ToolChangeAutoWidget::updateOrientationRow()
{
    // The orientation matters just for a basket on the gantry, whose item data is 1. On the table,
    // 0, the row is hidden, but its value is still stored.
    m_ui->linBasketOrientationWidget->setVisible(
        currentNumber(m_ui->linBasketLocationComboBox) == 1);
}

void ToolChangeAutoWidget::onBasketTypeChanged(int index)
{
    // Uses the data of the given row, not the row number. For index -1 itemData is an invalid
    // variant, toInt gives 0, and the basket counts as linear.
    const bool carousel = m_ui->basketTypeComboBox->itemData(index).toInt() != 0;
    m_ui->carouselSettingsWidget->setVisible(carousel);
    if (!carousel)
        updateOrientationRow();
}

// True when two inputs in use share a port, after the user has been told. With the sensors and the
// brush switched on, catch input 3 and brush-up input 3 clash; with the brush switched off they do
// not. Several inputs may be "No" at once.
bool ToolChangeAutoWidget::hasInputConflicts() const
{
    QList<Use> uses;
    if (m_ui->needCheckToolSensorsCheckBox->isChecked())
        uses << Use { m_ui->toolCatchInputComboBox, m_ui->toolCatchInputLabel }
             << Use { m_ui->toolReleaseInputComboBox, m_ui->toolReleaseInputLabel };
    if (m_ui->enableBrushControlCheckBox->isChecked())
        uses << Use { m_ui->brushUpInputComboBox, m_ui->brushUpInputLabel }
             << Use { m_ui->brushDownInputComboBox, m_ui->brushDownInputLabel };
    if (m_ui->enableToolBasketControlCheckBox->isChecked())
        uses << Use { m_ui->basketOnInputComboBox, m_ui->basketOnInputLabel }
             << Use { m_ui->basketOffInputComboBox, m_ui->basketOffInputLabel };
    return hasConflicts(uses, true, tr("Please select different inputs for parameters %1 and %2"));
}

bool ToolChangeAutoWidget::hasOutputConflicts() const
{
    // The tool control output has no check box and is always counted, so each enabled group's
    // output is compared with it as well as with the others.
    QList<Use> uses { { m_ui->toolCtrlOutputComboBox, m_ui->toolCtrlOutputLabel } };
    if (m_ui->enableBlowToolCheckBox->isChecked())
        uses << Use { m_ui->blowToolOutputComboBox, m_ui->blowToolOutputLabel };
    if (m_ui->enableBrushControlCheckBox->isChecked())
        uses << Use { m_ui->brushCtrlOutputComboBox, m_ui->brushCtrlOutputLabel };
    if (m_ui->enableToolBasketControlCheckBox->isChecked())
        uses << Use { m_ui->basketCtrlOutputComboBox, m_ui->basketCtrlOutputLabel };
    return hasConflicts(
        uses, false, tr("Please select different outputs for parameters %1 and %2"));
}

// Stops at the first clash, so the user sees one message per call, and the order of uses decides
// which pair it names: the earlier entry becomes %1.
bool ToolChangeAutoWidget::hasConflicts(
    const QList<Use> &uses, bool skipNegative, const QString &message) const
{
    // Maps a port to the entry that took it first. The pointers lead into uses, which must not
    // change while the map is in use.
    QMap<int, const Use *> firstUse;
    for (const Use &use : uses) {
        const int number = currentNumber(use.combo);
        if (skipNegative && number < 0)
            continue;
        // value() gives a null pointer for a port not yet seen. For ports 3, 5, 3 the first two
        // are inserted and the third finds the first entry.
        if (const Use *earlier = firstUse.value(number)) {
            // The message box wants a non-const parent, while this check is const and changes none
            // of the settings.
            QMessageBox::warning(const_cast<ToolChangeAutoWidget *>(this),
                tr("Invalid configuration"), message.arg(nameOf(earlier->label), nameOf(use.label)),
                QMessageBox::Ok);
            return true;
        }
        firstUse.insert(number, &use);
    }
    return false;
}
