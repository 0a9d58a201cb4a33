/*
 * Runs the jog panel: step and feed boxes beside a pad of buttons that is swapped when the machine
 * type or the cutter side changes. The settings decide the pad and which axis rows show; the rows'
 * separate flags then decide which box serves each axis when steps and feeds go to the jog
 * controller. A jog button sends only a direction and a linear flag, on press and on release, and
 * held buttons are remembered so that their jogs can be ended before the pad goes. Presses have no
 * effect until onInitDone() has run.
 */
#include "jogwidget.h"

#include "jogcmdgantrywidget.h"
#include "jogcmdlathewidget.h"
#include "ui_jogwidget.h"

#include "controller/cncinfo.h"
#include "controller/status/cncstatus.h"
#include "gui/comboboxitems.h"
#include "gui/guihelpers.h"
#include "gui/itemsbinder.h"
#include "gui/jogvaluebinder.h"
#include "gui/jogvaluebox.h"
#include "gui/thememanager.h"
#include "gui/wheelblocker.h"
#include "input/hotkey/actions.h"
#include "input/hotkey/keyfilter.h"
#include "machine/ijogcontroller.h"
#include "machine/imainexecutor.h"
#include "services/icontrolfunctions.h"
#include "settings/adapters/stepfilter.h"
#include "settings/mainsettings.h"
#include "util/stringlists.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QToolButton>

#include <utility>

namespace settings_adapter {

// Ties each box to its stored setting and the group's check mark to jogPanel. The binders are
// handed over as raw pointers that nothing here keeps or frees. Several boxes share one list, such
// as jogSteps, but each has its own setting for the chosen value.
QList<ui_binders::UIBinder *> JogWidget::getBinders(Ui::JogWidget *form, MainSettings *settings)
{
    using ui_binders::Checked;
    using ui_binders::Items;
    using ui_binders::StorageFilter;
    using Steps = StepFilter<QStringList>;
    using Step = StepFilter<QString>;
    using Box = JogValueBox *;
    using Value = ui_binders::JogValue;
    const auto steps = [](Box box, BaseAttribute<QStringList> *list,
                           BaseAttribute<QString> *step) -> QList<ui_binders::UIBinder *> {
        return { new Items<Box>(box, new Steps(list)), new Value(box, new Step(step)) };
    };
    const auto feeds = [](Box box, BaseAttribute<QStringList> *list,
                           BaseAttribute<QString> *feed) -> QList<ui_binders::UIBinder *> {
        return { new Items<Box>(box, new StorageFilter<QStringList>(list)),
            new Value(box, new StorageFilter<QString>(feed)) };
    };
    QList<ui_binders::UIBinder *> binders {
        new Checked<GroupBox *>(form->grpJog, new StorageFilter<bool>(&settings->jogPanel)),
    };
    binders << steps(form->cboJogStepXYZ, &settings->jogSteps, &settings->jogStepXYZ)
            << feeds(form->cboJogFeedXY, &settings->jogFeeds, &settings->jogFeedXY)
            << steps(form->cboJogStepY, &settings->jogSteps, &settings->jogStepY)
            << feeds(form->cboJogFeedY, &settings->jogFeeds, &settings->jogFeedY)
            << steps(form->cboJogStepZ, &settings->jogSteps, &settings->jogStepZ)
            << feeds(form->cboJogFeedZ, &settings->jogFeeds, &settings->jogFeedZ)
            << steps(form->cboJogStepA, &settings->jogStepsRotary, &settings->jogStepA)
            << feeds(form->cboJogFeedA, &settings->jogFeedsRotary, &settings->jogFeedA)
            << steps(form->cboJogStepB, &settings->jogSteps, &settings->jogStepB)
            << feeds(form->cboJogFeedB, &settings->jogFeeds, &settings->jogFeedB)
            << steps(form->cboJogStepC, &settings->jogSteps, &settings->jogStepC)
            << feeds(form->cboJogFeedC, &settings->jogFeeds, &settings->jogFeedC)
            << new Value(
                   form->cboOnHoldStep, new StorageFilter<QString>(&settings->moveOnHoldStep));
    return binders;
}

} // namespace settings_adapter

namespace {

// Keeps a button's own icon on the button while applySettings() blanks the visible one, so that
// the arrows can come back.
const char arrowIconProperty[] = "arrow_icon";
const char overridedProperty[] = "overrided";
const QString padButtonStyle = QStringLiteral("font-size: 8pt");

// Axes count from 0 for X to 5 for C: a mask of 5 (binary 101) gives true for axes 0 and 2, X and
// Z.
bool bit(int mask, int axis) { return (mask >> axis) & 1; }

// Type 0 is the gantry and 1 the lathe. Other types get no pad, so m_pad may stay null and its
// users have to test for that.
JogCmdWidget *createJogCmdWidget(int machineType, QWidget *parent)
{
    switch (machineType) {
    case 0:
        return new JogCmdGantryWidget(parent);
    case 1:
        return new JogCmdLatheWidget(parent);
    default:
        return nullptr;
    }
}

void appendItemAt(QList<QLayoutItem *> &items, const QGridLayout *grid, int row, int column)
{
    if (QLayoutItem *item = grid->itemAtPosition(row, column))
        items << item;
}

void appendItemsOf(QList<QLayoutItem *> &items, const QLayout *layout)
{
    if (!layout)
        return;
    for (int i = 0; i < layout->count(); ++i)
        items << layout->itemAt(i);
}

void appendRowFrom(QList<QLayoutItem *> &items, const QGridLayout *grid, int row, int column)
{
    for (; column < grid->columnCount(); ++column)
        appendItemAt(items, grid, row, column);
}

// Spacers at any depth of the layout.
void narrowSpacers(QLayout *layout)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QSpacerItem *spacer = item->spacerItem()) {
            spacer->changeSize(4, spacer->sizeHint().height(), QSizePolicy::Fixed,
                spacer->sizePolicy().verticalPolicy());
        } else if (QLayout *inner = item->layout()) {
            narrowSpacers(inner);
        }
    }
}

// Setting a style sheet makes Qt polish the widget anew even when the text is the same, and
// updateState() comes through here, so an equal sheet is skipped.
void setStyleSheetOnce(QWidget *widget, const QString &sheet)
{
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

} // namespace

// The adapter base gets a function instead of the form, because base classes are built before the
// member m_ui; the function may be called only once the form exists.
JogWidget::JogWidget(QWidget *parent)
    : QWidget(parent)
    , settings_adapter::JogWidget([this] { return m_ui.get(); })
    , m_ui(std::make_unique<Ui::JogWidget>())
{
    m_ui->setupUi(this);
    const auto hint = [](QComboBox *box, Qt::InputMethodHints hints) {
        box->setInputMethodHints(hints);
        if (QLineEdit *edit = box->lineEdit())
            edit->setInputMethodHints(hints);
    };
    // A step is a distance the machine moves, and only continuous jogging,
    // by its name, jogs on; a feed of 0 moves nothing.
    for (JogValueBox *box : stepBoxes()) {
        box->setRange(IJogController::finestStep, 10000);
        box->setSpecialText(settings_adapter::stepfilter::continuousText());
        hint(box, Qt::ImhFormattedNumbersOnly);
    }
    m_ui->cboOnHoldStep->setRange(IJogController::finestStep, 10000);
    hint(m_ui->cboOnHoldStep, Qt::ImhFormattedNumbersOnly);
    for (JogValueBox *box : feedBoxes()) {
        box->setRange(IJogController::slowestFeed, 100000);
        hint(box, Qt::ImhDigitsOnly);
    }
    connect(m_ui->grpJog, &QGroupBox::toggled, this, &JogWidget::onGroupToggled);
    blockWheelOnInputs(this);
    hide();
}

JogWidget::~JogWidget()
{
    // Comes first, while the pad is still there: each held button is compared with the pad's
    // buttons to find its direction. Without this call, a jog whose release never arrives would
    // not be ended.
    endHeldJogs();
    // The buttons go with the widget base, after this object's own parts: a
    // release then must not reach them.
    for (QToolButton *button : qAsConst(m_allButtons))
        button->disconnect(this);
}

void JogWidget::onGroupToggled(bool checked)
{
    updateTitle();
    repolishWidget(m_ui->grpJog, false);
    m_ui->widgetJog->setVisible(checked);
}

// Builds the pad, then fetches the controller, then connects. connectJogButtons() ends by sending
// the current steps and feeds, so the controller starts with the panel's values without waiting
// for an edit.
void JogWidget::onInitDone()
{
    attach(this);
    if (isPortrait()) {
        // The settings stand to the right of the pad.
        QGridLayout *grid = m_ui->gridLayoutWidgetJog;
        grid->addItem(new QSpacerItem(8, 0, QSizePolicy::Fixed, QSizePolicy::Ignored), 0, 1);
        grid->removeWidget(m_ui->w_settings);
        grid->addWidget(m_ui->w_settings, 0, 2);
    }
    const MainSettings *settings = mainSettings();
    m_padCutterOpposite = settings && settings->latheCutterOppositeSide.value();
    // This call does not connect the jog buttons yet, since m_initialised is still false;
    // connectJogButtons() below does it once the controller has been fetched.
    rebuildJogCmdWidget();

    for (JogValueBox *box : { m_ui->cboJogStepXYZ, m_ui->cboJogFeedXY, m_ui->cboJogFeedZ })
        connect(box, &JogValueBox::valueChanged, this, &JogWidget::updateTitle);

    if (IControlFunctions *functions = controlFunctions())
        m_jogController = functions->jogController();
    m_initialised = true;

    for (JogValueBox *box : stepBoxes())
        connect(box, &JogValueBox::valueChanged, this, &JogWidget::sendSteps);
    for (JogValueBox *box : feedBoxes())
        connect(box, &JogValueBox::valueChanged, this, &JogWidget::sendFeeds);

    for (QToolButton *button : qAsConst(m_allButtons)) {
        setStyleSheetOnce(button, padButtonStyle);
        button->setProperty(arrowIconProperty, button->icon());
    }
    connectJogButtons();
    connectHotKeys();
    initOnHoldStep();
}

// Turns the controller's next and previous signals into moves of the selection in the boxes. The
// connections go to the panel's own boxes, not to the pad, so they outlast a new pad and are made
// only once.
void JogWidget::connectHotKeys()
{
    IJogController *jog = m_jogController;
    if (!jog)
        return;
    const auto select
        = [this, jog](void (IJogController::*signal)(), QComboBox *box, void (*move)(QComboBox *)) {
              connect(jog, signal, this, [box, move] { move(box); });
          };
    select(&IJogController::feedXYNext, m_ui->cboJogFeedXY, &selectNextComboItem);
    select(&IJogController::feedXYPrev, m_ui->cboJogFeedXY, &selectPreviousComboItem);
    select(&IJogController::feedZNext, m_ui->cboJogFeedZ, &selectNextComboItem);
    select(&IJogController::feedZPrev, m_ui->cboJogFeedZ, &selectPreviousComboItem);
    select(&IJogController::stepNext, m_ui->cboJogStepXYZ, &selectNextComboItem);
    select(&IJogController::stepPrev, m_ui->cboJogStepXYZ, &selectPreviousComboItem);
}

void JogWidget::initOnHoldStep()
{
    JogValueBox *box = m_ui->cboOnHoldStep;
    // Filled before the handler is connected, so whatever adding the items does to the value, this
    // handler neither sends nor stores it.
    box->addItems({ QStringLiteral("0.01"), QStringLiteral("0.1"), QStringLiteral("1") });
    connect(box, &JogValueBox::valueChanged, this, [this, box](const QString &value) {
        if (m_jogController)
            m_jogController->setMoveOnHoldStep(box->number());
        if (MainSettings *settings = mainSettings())
            settings->moveOnHoldStep.setValue(value);
    });
    if (m_jogController)
        m_jogController->setMoveOnHoldStep(box->number());
}

// Index n belongs to axis n, from X to C, here and in feedBoxes(). axisValues() relies on that
// order and takes entry 0 as the common box.
std::array<JogValueBox *, 6> JogWidget::stepBoxes() const
{
    return { m_ui->cboJogStepXYZ, m_ui->cboJogStepY, m_ui->cboJogStepZ, m_ui->cboJogStepA,
        m_ui->cboJogStepB, m_ui->cboJogStepC };
}

std::array<JogValueBox *, 6> JogWidget::feedBoxes() const
{
    return { m_ui->cboJogFeedXY, m_ui->cboJogFeedY, m_ui->cboJogFeedZ, m_ui->cboJogFeedA,
        m_ui->cboJogFeedB, m_ui->cboJogFeedC };
}

bool JogWidget::isLatheOpposite() const { return m_padMachineType == 1 && m_padCutterOpposite; }

// Replaces the pad when there is none or when the type or cutter side differs, so applySettings()
// can call it freely. The cutter side counts because each button's direction is fixed when it is
// connected. The rows and button lists point into the old pad and are emptied before it is
// deleted.
void JogWidget::rebuildJogCmdWidget()
{
    const MainSettings *settings = mainSettings();
    if (!settings)
        return;
    const int type = settings->machineType.value();
    const bool opposite = settings->latheCutterOppositeSide.value();
    if (m_pad && type == m_padMachineType && opposite == m_padCutterOpposite)
        return;
    m_padMachineType = type;
    m_padCutterOpposite = opposite;
    // The rows borrow the old pad's layout items.
    m_axisRows.clear();
    m_allButtons.clear();
    endHeldJogs();
    m_jogButtons.clear();
    // A widget holds one layout at a time, so the old one must go before the new box layout can be
    // installed.
    delete m_ui->w_arrows->layout();
    delete m_pad;
    m_pad = createJogCmdWidget(type, this);
    auto *box = new QHBoxLayout(m_ui->w_arrows);
    box->setContentsMargins(0, 0, 0, 0);
    if (m_pad) {
        box->addWidget(m_pad, 0, Qt::AlignVCenter);
        if (isPortrait()) {
            for (QToolButton *button : m_pad->findChildren<QToolButton *>())
                button->setMinimumWidth(50);
            if (QLayout *layout = m_pad->layout())
                narrowSpacers(layout);
        }
    }
    collectJogButtons();
}

void JogWidget::collectJogButtons()
{
    // m_allButtons includes the stop button, m_jogButtons does not: stop is enabled by its own
    // rule and must not start a jog.
    m_allButtons = m_pad ? m_pad->findChildren<QToolButton *>() : QList<QToolButton *>();
    m_jogButtons = m_allButtons;
    if (m_pad)
        m_jogButtons.removeAll(m_pad->stopButton());
    if (ThemeManager *theme = ThemeManager::instance(); theme && m_pad)
        theme->attachToolButtons(m_pad);
    for (QToolButton *button : qAsConst(m_jogButtons)) {
        hotkey::KeyFilter::markJogButton(button);
        setStyleSheetOnce(button, padButtonStyle);
        if (!button->property(arrowIconProperty).isValid())
            button->setProperty(arrowIconProperty, button->icon());
    }
    buildAxisRows();
    connectJogButtons();
    if (m_pad) {
        connect(m_pad->stopButton(), &QToolButton::clicked, this, [this] {
            if (m_jogController)
                m_jogController->stop();
        });
    }
}

// Gives the layout items of one axis's pad buttons, so that updateAxisRows() can show or hide them
// as a group. The items still belong to the pad and die with it. Without a pad or its arrow grid,
// or for a type other than 0 and 1, the list is empty.
QList<QLayoutItem *> JogWidget::padItems(int axis) const
{
    QList<QLayoutItem *> items;
    const QGridLayout *arrows = m_pad ? m_pad->arrowsLayout() : nullptr;
    const bool gantry = m_padMachineType == 0;
    if (!arrows || (!gantry && m_padMachineType != 1))
        return items;
    // The cells of the two buttons of X, Y and Z; a row of -1: a box layout.
    using Cells = std::array<int, 4>;
    // Gantry Y reads { 0, 1, 2, 1 }: row 0, column 1 and row 2, column 1, the cells above and
    // below the centre. Lathe Y has -1 and goes on to the box layout in the switch.
    static constexpr Cells gantryCells[] = { { 1, 0, 1, 2 }, { 0, 1, 2, 1 }, { 0, 4, 2, 4 } };
    static constexpr Cells latheCells[] = { { 0, 1, 2, 1 }, { -1, 0, 0, 0 }, { 1, 0, 1, 2 } };
    if (axis < 3 && (gantry ? gantryCells : latheCells)[axis][0] >= 0) {
        const Cells &cells = (gantry ? gantryCells : latheCells)[axis];
        appendItemAt(items, arrows, cells[0], cells[1]);
        appendItemAt(items, arrows, cells[2], cells[3]);
    } else if (gantry && axis > 3) {
        // B and C: the rest of rows 0 and 1, the spacer before them included.
        if (arrows->columnCount() >= 6)
            appendRowFrom(items, arrows, axis - 4, 5);
    } else {
        switch (axis) {
        case 1:
            appendItemsOf(items, m_pad->yLayout());
            break;
        case 3:
            appendItemsOf(items, gantry ? m_pad->aArrowsLayout() : m_pad->aLayout());
            break;
        case 4:
            appendItemsOf(items, m_pad->bLayout());
            break;
        default:
            appendItemsOf(items, m_pad->cLayout());
            break;
        }
    }
    return items;
}

// Must run again for each new pad, since the rows hold bare pointers to its items. The separate
// flags are settled later, by updateAxisRows().
void JogWidget::buildAxisRows()
{
    m_axisRows.clear();
    const QGridLayout *grid = m_ui->gridFeedStep;
    for (int axis = 0; axis < 6; ++axis) {
        AxisRow row;
        row.axis = axis;
        row.items = padItems(axis);
        // Two grid rows belong to each axis: X (0) has 1 and 2, Z (2) has 5 and 6, C (5) has 11
        // and 12.
        for (int gridRow : { 2 * axis + 1, 2 * axis + 2 }) {
            for (int column = 0; column < grid->columnCount(); ++column)
                appendItemAt(row.items, grid, gridRow, column);
        }
        m_axisRows << row;
    }
}

const JogWidget::AxisRow *JogWidget::axisRow(int axis) const
{
    return axis < m_axisRows.size() ? &m_axisRows.at(axis) : nullptr;
}

// The rotary axes share the components of the linear ones: on a gantry X+ and A+ both give (1, 0,
// 0), and only isLinearButton() tells them apart. On a lathe with the cutter opposite, the X sign
// is turned round, so X+ gives -1. A pad must be present.
Vector3D JogWidget::buttonDirection(const QToolButton *button) const
{
    const JogCmdWidget *pad = m_pad;
    const float x = isLatheOpposite() ? -1 : 1;
    if (button == pad->xPlusButton() || button == pad->aPlusButton())
        return { x, 0, 0 };
    if (button == pad->xMinusButton() || button == pad->aMinusButton())
        return { -x, 0, 0 };
    if (button == pad->yPlusButton() || button == pad->bPlusButton())
        return { 0, 1, 0 };
    if (button == pad->yMinusButton() || button == pad->bMinusButton())
        return { 0, -1, 0 };
    if (button == pad->zPlusButton() || button == pad->cPlusButton())
        return { 0, 0, 1 };
    if (button == pad->zMinusButton() || button == pad->cMinusButton())
        return { 0, 0, -1 };
    if (button == pad->yPlusXPlusButton())
        return { 1, 1, 0 };
    if (button == pad->yPlusXMinusButton())
        return { -1, 1, 0 };
    if (button == pad->yMinusXPlusButton())
        return { 1, -1, 0 };
    if (button == pad->yMinusXMinusButton())
        return { -1, -1, 0 };
    return { 0, 0, -1 };
}

bool JogWidget::isLinearButton(const QToolButton *button) const
{
    const JogCmdWidget *pad = m_pad;
    for (const QToolButton *rotary : { pad->aPlusButton(), pad->aMinusButton(), pad->bPlusButton(),
             pad->bMinusButton(), pad->cPlusButton(), pad->cMinusButton() }) {
        if (button == rotary)
            return false;
    }
    return true;
}

// Waits until m_initialised is set and there is a controller. It can run again for the same
// buttons, because their old press and release connections are cut first; otherwise one press
// would start several jogs.
void JogWidget::connectJogButtons()
{
    if (!m_initialised || !m_jogController)
        return;
    for (QToolButton *button : qAsConst(m_jogButtons)) {
        // Taken now: the pad is rebuilt, never re-directed.
        const Vector3D direction = buttonDirection(button);
        const bool linear = isLinearButton(button);
        disconnect(button, &QToolButton::pressed, this, nullptr);
        disconnect(button, &QToolButton::released, this, nullptr);
        connect(button, &QToolButton::pressed, this, [this, button, linear, direction] {
            // Remembered so that endHeldJogs() can end the jog if the pad goes while the button is
            // down.
            if (!m_heldButtons.contains(button))
                m_heldButtons.append(button);
            if (m_jogController)
                m_jogController->startJog(linear, direction);
        });
        connect(button, &QToolButton::released, this, [this, button, linear, direction] {
            m_heldButtons.removeAll(button);
            if (m_jogController)
                m_jogController->endJog(linear, direction);
        });
    }
    sendSteps();
    sendFeeds();
}

void JogWidget::endHeldJogs()
{
    // The member is emptied before the controller is called, so the loop runs over a stable copy
    // even if a release comes in meanwhile.
    const QList<QToolButton *> held = std::exchange(m_heldButtons, {});
    for (QToolButton *button : held) {
        if (m_jogController)
            m_jogController->endJog(isLinearButton(button), buttonDirection(button));
    }
}

// Builds one number for each axis; the member pointer says whether the step or the feed flag is
// asked. With 1000 in the XY feed box and 300 in the Z one, a gantry gets 1000 for X and Y, whose
// row is not separate, and 300 for Z. A, B and C go by their own boxes in any case.
Vector6D JogWidget::axisValues(
    const std::array<JogValueBox *, 6> &boxes, bool AxisRow::*separate) const
{
    // Y and Z take the common box (X's) unless their row has its own.
    const auto own = [this, separate](int axis) {
        const AxisRow *row = axisRow(axis);
        return row && row->*separate;
    };
    const double common = boxes[0]->number();
    Vector6D values;
    values[0] = float(common);
    values[1] = float(own(1) ? boxes[1]->number() : common);
    values[2] = float(own(2) ? boxes[2]->number() : common);
    for (int axis = 3; axis < 6; ++axis)
        values[axis] = float(boxes[axis]->number());
    return values;
}

void JogWidget::sendSteps()
{
    if (m_jogController)
        m_jogController->setSteps(axisValues(stepBoxes(), &AxisRow::stepSeparate));
}

void JogWidget::sendFeeds()
{
    if (m_jogController)
        m_jogController->setFeeds(axisValues(feedBoxes(), &AxisRow::feedSeparate));
}

// Turns the axis mask and the lathe settings into the flags that axisValues() reads, the labels of
// the common boxes and the visible controls.
void JogWidget::updateAxisRows()
{
    const MainSettings *settings = mainSettings();
    if (!settings)
        return;
    const int mask = settings->showAxis();
    const bool lathe = settings->machineType.value() == 1;
    const bool separate = settings->jogLatheSeparateXZStepFeed.value();
    for (AxisRow &row : m_axisRows) {
        const bool on = bit(mask, row.axis);
        bool stepShown = on;
        bool feedShown = on;
        row.stepSeparate = on;
        row.feedSeparate = on;
        // Y on a gantry, and Z on a lathe without separate X and Z settings, follow the common
        // boxes, so their own are hidden. A lathe's Y, or its Z with separate settings, keeps what
        // the mask says.
        if ((row.axis == 1 && !lathe) || (row.axis == 2 && lathe && !separate)) {
            row.stepSeparate = row.feedSeparate = false;
            stepShown = feedShown = false;
        } else if (row.axis == 2 && !lathe) {
            // A gantry's Z has a feed of its own and the common step.
            row.stepSeparate = false;
            row.feedSeparate = true;
            stepShown = false;
            feedShown = true;
        }
        if (row.axis == 0) {
            if (lathe && separate) {
                m_ui->lbl_stepXYZ->setText(tr("Step X:"));
                m_ui->lbl_feedXY->setText(tr("Feed X:"));
            } else if (lathe) {
                m_ui->lbl_stepXYZ->setText(tr("Step XZ:"));
                m_ui->lbl_feedXY->setText(tr("Feed XZ:"));
            } else {
                m_ui->lbl_stepXYZ->setText(tr("Step XYZ:"));
                m_ui->lbl_feedXY->setText(tr("Feed XY:"));
            }
        }
        for (QLayoutItem *item : qAsConst(row.items)) {
            if (QSpacerItem *spacer = item->spacerItem()) {
                // A shown axis lets its spacers stretch, a hidden one holds them to their size
                // hint. changeSize() does not tell the layout, hence the invalidate() at the end.
                const QSizePolicy::Policy policy = on ? QSizePolicy::Expanding : QSizePolicy::Fixed;
                spacer->changeSize(
                    spacer->sizeHint().width(), spacer->sizeHint().height(), policy, policy);
            } else if (QWidget *widget = item->widget()) {
                // The object name decides the group: "cmd" marks buttons, which follow the mask
                // alone, "step" in upper or lower case marks step controls, and the rest count as
                // feed controls. So cboJogStepY goes with stepShown, and renaming a control can
                // move it to another group.
                const QString name = widget->objectName();
                if (name.contains(QLatin1String("cmd")))
                    widget->setVisible(on);
                else if (name.contains(QLatin1String("step"), Qt::CaseInsensitive))
                    widget->setVisible(stepShown);
                else
                    widget->setVisible(feedShown);
            }
        }
    }
    if (m_pad)
        m_pad->arrowsLayout()->invalidate();
}

// A diagonal moves X and Y at once, so both must be in the mask: with 5, X and Z, the buttons are
// hidden even if the setting is on.
void JogWidget::updateDiagonalButtons()
{
    const MainSettings *settings = mainSettings();
    if (!m_pad || !settings || m_padMachineType != 0)
        return;
    const int mask = settings->showAxis();
    const bool shown = settings->jogDiagonalButtonsVisible.value() && bit(mask, 0) && bit(mask, 1);
    for (QToolButton *button : { m_pad->yPlusXPlusButton(), m_pad->yPlusXMinusButton(),
             m_pad->yMinusXPlusButton(), m_pad->yMinusXMinusButton() })
        button->setVisible(shown);
}

// The order matters: the pad is rebuilt first, updateAxisRows() then sets the separate flags, and
// only after that are feeds and steps sent, as the flags choose the boxes. The button updates
// follow because the buttons may be new objects by then.
void JogWidget::applySettings()
{
    const MainSettings *settings = mainSettings();
    if (!settings)
        return;
    rebuildJogCmdWidget();
    updateAxisRows();
    sendFeeds();
    sendSteps();
    // A setting of 0 shows the arrows, restored from each button's stored icon; other values clear
    // the icon.
    const bool arrows = settings->panelJogButtons.value() == 0;
    for (QToolButton *button : qAsConst(m_jogButtons))
        button->setIcon(arrows ? button->property(arrowIconProperty).value<QIcon>() : QIcon());
    updateState();
    updateDiagonalButtons();
    updateVisibility();
    if (ThemeManager *theme = ThemeManager::instance()) {
        if (arrows)
            theme->updateAllToolButtons();
        if (m_pad)
            theme->attachToolButtons(m_pad);
    }
    if (m_pad && m_padMachineType == 1) {
        // The labels must agree with buttonDirection(): with the cutter opposite, xMinusButton()
        // sends +1 for X, so it is marked X+ and the other one X-.
        const bool opposite = settings->latheCutterOppositeSide.value();
        const QString minus = QStringLiteral("X-");
        const QString plus = QStringLiteral("X+");
        m_pad->xMinusButton()->setText(opposite ? plus : minus);
        m_pad->xMinusButton()->setToolTip(opposite ? plus : minus);
        m_pad->xPlusButton()->setText(opposite ? minus : plus);
        m_pad->xPlusButton()->setToolTip(opposite ? minus : plus);
    }
}

// Settings can be edited only in desktop app mode with no program executing, while the jog and
// stop buttons go by the controller's own answers and are off without one. updateOnHoldControls()
// comes after these steps, as it may turn on linear buttons that canJog has just disabled.
void JogWidget::updateState()
{
    const IMainExecutor *executor = mainExecutor();
    const bool executing = executor && executor->isExecuting();
    const controller::CncStatus *status = cncStatus();
    const bool control = !executing && status && status->isDesktopAppMode();
    for (QWidget *widget : m_ui->w_settings->findChildren<QWidget *>()) {
        if (qobject_cast<QLabel *>(widget) || qobject_cast<QComboBox *>(widget))
            widget->setEnabled(control);
    }
    const bool canJog = m_jogController && m_jogController->canJog();
    const QString reason = linesRefusedReason();
    for (QToolButton *button : qAsConst(m_jogButtons)) {
        button->setEnabled(canJog);
        setToolTipReason(button, reason);
    }
    if (m_pad)
        m_pad->stopButton()->setEnabled(m_jogController && m_jogController->canStop());
    if (const MainSettings *settings = mainSettings()) {
        const QString sheet = QStringLiteral("font-size: %1").arg(settings->fontSize.value());
        for (QWidget *box : { m_ui->cboJogStepXYZ, m_ui->cboJogFeedXY, m_ui->cboJogFeedZ })
            setStyleSheetOnce(box, sheet);
    }
    updateOnHoldControls();
    updateVisibility();
}

// Moves on hold need a paused executor and allowWorkZeroChangeOnHold switched on. Otherwise the
// step box and its label are hidden and the buttons keep the state updateState() gave them.
void JogWidget::updateOnHoldControls()
{
    const IMainExecutor *executor = mainExecutor();
    const MainSettings *settings = mainSettings();
    const bool allowed = executor && executor->isPaused() && settings
        && settings->allowWorkZeroChangeOnHold.value();
    for (QWidget *widget : { static_cast<QWidget *>(m_ui->cboOnHoldStep),
             static_cast<QWidget *>(m_ui->lbl_onHoldStep) }) {
        widget->setEnabled(allowed);
        widget->setVisible(allowed);
    }
    if (!allowed || !m_pad)
        return;
    // Moves on hold go by the linear buttons only.
    for (QToolButton *button : { m_pad->xPlusButton(), m_pad->xMinusButton(), m_pad->yPlusButton(),
             m_pad->yMinusButton(), m_pad->zPlusButton(), m_pad->zMinusButton() })
        button->setEnabled(true);
}

void JogWidget::updateVisibility()
{
    // A status change never brings back a panel that the operator switched
    // off; an extension board has nothing to jog.
    const MainSettings *settings = mainSettings();
    const controller::CncInfo *info = cncInfo();
    const bool board = info && info->isExtensionBoard();
    setVisible(!board && settings && settings->panelJogVisible.value());
}

// An executing program or a missing or invalid status says no at once. Then the hot-key actions
// decide if they exist, and the keyboardControl setting is asked only when they do not.
bool JogWidget::isKeyboardControlActive() const
{
    const IMainExecutor *executor = mainExecutor();
    if (executor && executor->isExecuting())
        return false;
    const controller::CncStatus *status = cncStatus();
    if (!status || !status->isValid())
        return false;
    if (const hotkey::Actions *actions = hotkey::Actions::instance())
        return actions->isEnabled();
    const MainSettings *settings = mainSettings();
    return settings && settings->keyboardControl.value();
}

void JogWidget::updateKeyboardControlMark()
{
    // The panel itself says whether the hot keys are on, as before; its
    // group box, which the style sheet colours, whether they jog now.
    const hotkey::Actions *actions = hotkey::Actions::instance();
    setProperty(overridedProperty, actions && actions->isEnabled());
    const bool active = isKeyboardControlActive();
    GroupBox *group = m_ui->grpJog;
    // Polished again only on a change; setting the property alone does not make Qt apply the style
    // sheet anew.
    if (group->property(overridedProperty).toBool() != active) {
        group->setProperty(overridedProperty, active);
        repolishWidget(group, false);
    }
    updateTitle();
}

// An unchecked group hides its boxes, so the title carries their values while the keyboard jogs:
// step 0.1 with feeds 1000 and 300 gives "Jog (0.1/1000/300)". A step whose number is not above 0
// appears as C.
void JogWidget::updateTitle()
{
    QString title = tr("Jog");
    if (!m_ui->grpJog->isChecked() && isKeyboardControlActive()) {
        const JogValueBox *steps = m_ui->cboJogStepXYZ;
        const QString step = steps->number() > 0 ? steps->value() : tr("C");
        title += QStringLiteral(" (%1/%2/%3)")
                     .arg(step, m_ui->cboJogFeedXY->value(), m_ui->cboJogFeedZ->value());
    }
    m_ui->grpJog->setTitle(title);
}

// Sets the diagonals again whenever the panel appears, since updateState() can also bring it up
// and does not touch them.
void JogWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateDiagonalButtons();
}

// Needs nothing from the panel: it fills the given box with the controller's feeds for one axis,
// as text. The old entries go first, so without a controller the box is left empty.
void fillFeedRateCombo(
    QComboBox *box, const IJogController *controller, const controller::AxisId &axis)
{
    box->clear();
    if (!controller)
        return;
    box->addItems(intListToStringList(controller->feeds(axis)));
    const int index = box->findText(box->currentText(), Qt::MatchFixedString);
    if (index >= 0)
        box->setCurrentIndex(index);
}
