/*
 * Shows six axes as a work row and a machine row each, and turns clicks on them into control
 * functions or a G10 command. onInitDone builds the rows, then the menus on them, then the
 * Bluetooth state, and connects the status signals that drive the update methods. Rows are stored
 * in axis order, so an axis number is also the index into m_rows and into a position vector.
 * updateState, applySettings and updateButtonSizes are called from outside and work on the same
 * rows, which are empty until onInitDone has run.
 */
#include "ui/panels/statepanel.h"

#include "controller/bluetoothinfo.h"
#include "controller/bluetoothstate.h"
#include "controller/cncinfo.h"
#include "controller/command/bluetoothcommand.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/connection/connection.h"
#include "controller/controller.h"
#include "controller/coordinatesystem.h"
#include "controller/status/cncstatus.h"
#include "controller/workposition.h"
#include "gui/guihelpers.h"
#include "gui/relativedoublevalidator.h"
#include "gui/userinteractionblocker.h"
#include "machine/significantdigits.h"
#include "services/icontrolfunctions.h"
#include "settings/mainsettings.h"
#include "ui/panels/dialogconfirmzerowork.h"
#include "ui/panels/frmbluetoothinfo.h"
#include "ui/panels/panelimages.h"
#include "ui/panels/panelstyle.h"
#include "ui_statepanel.h"
#include "util/inplacefilter.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <cmath>

namespace {

// Rows are made for axis numbers 0 to 5; both position vectors are read with the same indices.
constexpr int axisCount = 6;
// The travel an editor allows when the configuration gives none.
constexpr double defaultTravel = 10000.0;

// The sizes here are only a start: updateButtonSizes later fixes button and icon to the height of
// a coordinate box.
QToolButton *makeAxisButton(QWidget *page, const QString &icon, const QString &toolTip)
{
    auto *button = new QToolButton(page);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(16, 16));
    button->setMinimumSize(24, 24);
    button->setToolTip(toolTip);
    setStyleClass(button, QStringLiteral("btn"));
    return button;
}

// The editor inside a spin box is its child widget and receives the mouse events over the text, so
// an event filter has to sit there and not on the box.
QLineEdit *lineEditOf(QDoubleSpinBox *box) { return box->findChild<QLineEdit *>(); }

// Shows v, widening the range tenfold as often as it takes to hold it, so
// a position far outside the travel never reads as the bound.
void showPosition(QDoubleSpinBox *box, double v)
{
    // Every report sets all twelve boxes; most of them keep their value.
    if (!std::isfinite(v) || v == box->value())
        return;
    // From a range of ±10000, a position of 250000 widens it to ±100000 and then to ±1000000. The
    // range is not narrowed again afterwards. Without the widening, setValue would clamp the
    // position to the bound.
    while (v < box->minimum() || v > box->maximum()) {
        const double maximum = box->maximum() > 0 ? box->maximum() * 10 : defaultTravel;
        box->setMaximum(maximum);
        box->setMinimum(-maximum);
    }
    box->setValue(v);
}

} // namespace

// axis and isWork must be set before this runs, since they choose the grid row, the icons and the
// tool tips. The columns are label, move button, value and action button.
void StatePanel::AxisRow::setup(QWidget *page, QGridLayout *grid)
{
    const QString name = controller::axisIdToString(axis);
    const int row = int(axis);

    label = new QLabel(QStringLiteral("%1:").arg(name), page);
    setStyleClass(label, QStringLiteral("coordinates"));
    grid->addWidget(label, row, 0);

    moveButton = makeAxisButton(page, QStringLiteral(":/images/move-left.png"),
        (isWork ? QCoreApplication::translate("QWidget", "Move %1 to work zero")
                : QCoreApplication::translate("QWidget", "Move %1 to machine zero"))
            .arg(name));
    grid->addWidget(moveButton, row, 1);

    value = new QDoubleSpinBox(page);
    value->setAlignment(Qt::AlignCenter);
    value->setReadOnly(true);
    value->setButtonSymbols(QAbstractSpinBox::NoButtons);
    value->setDecimals(3);
    // A spin box starts with a range of 0 to 99.99, which would clamp negative and larger
    // positions.
    value->setRange(-defaultTravel, defaultTravel);
    setStyleClass(value, QStringLiteral("coordinates"));
    grid->addWidget(value, row, 2);

    actionButton = isWork ? makeAxisButton(page, QStringLiteral(":/images/zero.png"),
                       QCoreApplication::translate("QWidget", "Zero %1").arg(name))
                          : makeAxisButton(page, QStringLiteral(":/images/home.png"),
                              QCoreApplication::translate("QWidget", "Home %1").arg(name));
    grid->addWidget(actionButton, row, 3);
}

// The adapter base is constructed before m_ui, so it is given a function that fetches the form
// later instead of a pointer that does not exist yet.
StatePanel::StatePanel(QWidget *parent)
    : QWidget(parent)
    , settings_adapter::StatePanel([this] { return m_ui.get(); })
    , m_ui(std::make_unique<Ui::StatePanel>())
    , m_blocker(new UserInteractionBlocker(this))
{
    registerPanelImages();
    m_ui->setupUi(this);
    // An indicator only: the mode is switched on the controller's side.
    m_ui->mobileModeButton->installEventFilter(m_blocker);
}

StatePanel::~StatePanel() = default;

// The order matters: initWorkPosMenu walks the rows that initAxisRows makes, and
// updateBluetoothState dereferences m_bluetooth, so both must exist before the updates at the end.
void StatePanel::onInitDone()
{
    connect(m_ui->radCoordinatesMachine, &QRadioButton::toggled, this,
        &StatePanel::updateCoordinatesPage);
    connect(
        m_ui->radCoordinatesWork, &QRadioButton::toggled, this, &StatePanel::updateCoordinatesPage);
    // m_bluetooth is read at the click, so connecting before it is created does no harm. The
    // dialog opens without waiting for the answer, which reaches m_bluetooth's info when it
    // arrives.
    connect(m_ui->bluetoothButton, &QToolButton::clicked, this, [this] {
        requestBluetoothInfo();
        auto *dialog = new frmBluetoothInfo(m_bluetooth, this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
    initAxisRows();
    initWorkPosMenu();
    m_bluetooth = new controller::BluetoothState(cncDataProvider(), this);

    connect(
        m_bluetooth, &controller::BluetoothState::changed, this, &StatePanel::updateBluetoothState);
    controller::CncStatus *status = cncStatus();
    // The Bluetooth button also depends on whether the machine is idle or in alarm, so a status
    // change has to refresh it too.
    connect(status, &controller::CncStatus::statusChanged, this, &StatePanel::updateBluetoothState);
    connect(status, &controller::CncStatus::mpgChanged, this, &StatePanel::updateMobileAppState);
    connect(status, &controller::CncStatus::machinePosChanged, this,
        &StatePanel::updateMachinePosition);
    connect(
        workPosition(), &controller::WorkPosition::changed, this, &StatePanel::updateWorkPosition);
    m_ui->txtStatus->setConnection(controller());

    // The signals report later changes only; these calls show the values that already stand.
    updateBluetoothState();
    updateMobileAppState();
    updateCoordinatesPage();
    updateWorkPosition();
    updateMachinePosition();
}

// Rows are appended in rising axis number and must stay so, because other methods find a row by
// using the axis as an index.
void StatePanel::initAxisRows()
{
    for (int i = 0; i < axisCount; ++i) {
        const auto axis = controller::AxisId(i);
        AxisRows rows;
        rows.work.axis = axis;
        rows.work.isWork = true;
        rows.work.setup(m_ui->pageCoordinatesWork, m_ui->gridCoordinatesWork);
        rows.machine.axis = axis;
        rows.machine.setup(m_ui->pageCoordinatesMachine, m_ui->gridCoordinatesMachine);

        // The control functions are fetched at each click and may be absent, in which case the
        // click does nothing. The handlers capture the axis by value and not the local rows, which
        // is gone when they run.
        connect(rows.work.actionButton, &QToolButton::clicked, this, [this, axis] {
            if (!askZeroWorkConfirmation(controller::axisIdToString(axis)))
                return;
            if (IControlFunctions *control = controlFunctions())
                control->zeroAxis(axis);
        });
        connect(rows.work.moveButton, &QToolButton::clicked, this, [this, axis] {
            if (IControlFunctions *control = controlFunctions())
                control->moveAxisToWorkZero(axis);
        });
        connect(rows.machine.actionButton, &QToolButton::clicked, this, [this, axis] {
            if (IControlFunctions *control = controlFunctions())
                control->homeAxis(axis);
        });
        connect(rows.machine.moveButton, &QToolButton::clicked, this, [this, axis] {
            if (IControlFunctions *control = controlFunctions())
                control->moveAxisToMachineZero(axis);
        });
        // The copy in the vector holds the same widget pointers; the widgets themselves belong to
        // the two pages.
        m_rows.push_back(rows);
    }
    // Column 2 holds the value boxes, which take the spare width while the buttons keep theirs.
    m_ui->gridCoordinatesWork->setColumnStretch(2, 1);
    m_ui->gridCoordinatesMachine->setColumnStretch(2, 1);
}

// Returns true when zeroing may go on. With the setting off nothing is asked; otherwise only the
// result No stops it.
bool StatePanel::askZeroWorkConfirmation(const QString &axisName)
{
    if (!mainSettings()->confirmZeroWork.value())
        return true;
    DialogConfirmZeroWork box(axisName);
    return box.exec() != QMessageBox::No;
}

// Needs the rows. It gives the editor two entrances: the Change entry on the zero button and a
// double click on the work value.
void StatePanel::initWorkPosMenu()
{
    for (const AxisRows &rows : m_rows) {
        const controller::AxisId axis = rows.work.axis;
        auto *menu = new QMenu(this);
        QAction *change = menu->addAction(tr("Change"));
        connect(change, &QAction::triggered, this, [this, axis] { editWorkPosition(axis); });
        // In a tool button's default popup mode a plain click still zeros the axis, and holding
        // the button down opens the menu. The style sheet hides the arrow that a menu adds.
        rows.work.actionButton->setMenu(menu);
        rows.work.actionButton->setStyleSheet(
            QStringLiteral("QToolButton::menu-indicator {width: 0px}"));

        QLineEdit *edit = lineEditOf(rows.work.value);
        // A filter sees the double click before the widget checks whether it is disabled, so that
        // check is made here. Returning true keeps the event from the line edit, which would
        // otherwise select text.
        InplaceFilter::create(edit)->setFilter(
            [this, edit, axis](QEvent *) {
                if (edit->testAttribute(Qt::WA_Disabled))
                    return false;
                editWorkPosition(axis);
                return true;
            },
            { QEvent::MouseButtonDblClick });
    }
}

// Opens the dialog and returns at once; the command is sent from the finished handler. A relative
// entry counts from the position shown at opening: with 12.5 shown and a relative entry of -2.5,
// the new coordinate is 10, even if the axis has moved meanwhile.
void StatePanel::editWorkPosition(controller::AxisId axis)
{
    // at throws for an axis without a row, as happens when the rows have not been built.
    const AxisRow &row = m_rows.at(size_t(axis)).work;
    const double current = row.value->value();
    const controller::config::Config *cfg = config();
    // The travel keys are taken to follow each other in axis order, so axis number 2 reads the key
    // two after X.
    const int travelKey = controller::config::ConfigKeys::MAX_TRAVEL_VALUE_X + int(axis);
    // maxTravel throws for a configuration that lacks the key.
    const double limit = cfg && cfg->contains(travelKey) ? cfg->maxTravel(axis) : defaultTravel;
    const QString name = controller::axisIdToString(axis);

    auto *dialog = new QInputDialog(this, Qt::Dialog);
    // A travel of 300 gives the validator the limits -300 and 300, with three decimals. The dialog
    // is its parent, which keeps it alive for the finished handler.
    auto *validator = new RelativeDoubleValidator(-limit, limit, 3, dialog);
    connect(dialog, &QDialog::finished, this, [this, validator, current, name](int result) {
        if (result != QDialog::Accepted)
            return;
        double value = validator->value();
        if (validator->isRelative())
            value += current;
        // A new origin under a running job or a moving machine would shift
        // what follows.
        IControlFunctions *control = controlFunctions();
        if (!control || !control->isMachineReady())
            return;
        // The value is millimetres, whatever units a program left.
        controller::Controller *cnc = controller();
        // G10 L20 moves no axis: it sets the offset of system P so that the present position reads
        // as the given value. The system is the one current on acceptance, not the one at opening.
        cnc->sendInMillimetres({ QStringLiteral("G10 L20 P%1 %2%3")
                                       .arg(int(coordinateSystem()->current()))
                                       .arg(name, formatSignificant(value)) },
            cnc->ownContext());
    });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    dialog->setLabelText(tr("Work position %1:").arg(name));
    dialog->setWindowTitle(windowTitle());
    // Text input: a number box would rewrite the text and refuse the
    // relative entries that the validator accepts.
    dialog->setInputMode(QInputDialog::TextInput);
    // The search follows setInputMode because the text mode is what gives the dialog its line
    // edit.
    QLineEdit *edit = dialog->findChild<QLineEdit *>();
    // Six significant digits without trailing zeros: 12.500 opens as 12.5 and 1234.567 as 1234.57.
    edit->setText(QString::number(current, 'g', 6));
    edit->setValidator(validator);
    dialog->open();
    // The dialog makes its buttons when it is laid out for showing.
    if (auto *buttons = dialog->findChild<QDialogButtonBox *>()) {
        QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
        // OK follows the validator, so text it does not accept cannot be confirmed. The direct
        // call below is needed because textChanged does not fire for the text set before the
        // connection.
        const auto updateOk = [ok, edit] { ok->setEnabled(edit->hasAcceptableInput()); };
        connect(edit, &QLineEdit::textChanged, ok, updateOk);
        updateOk();
    }
}

// The row index picks the vector component. With no rows yet the loop does nothing.
void StatePanel::updateMachinePosition()
{
    const Vector6D &position = cncStatus()->machinePos();
    for (size_t i = 0; i < m_rows.size(); ++i)
        showPosition(m_rows[i].machine.value, double(position[int(i)]));
}

void StatePanel::updateWorkPosition()
{
    const Vector6D &position = workPosition()->position();
    for (size_t i = 0; i < m_rows.size(); ++i)
        showPosition(m_rows[i].work.value, double(position[int(i)]));
}

// Page 0 is machine, page 1 is work. Both radio buttons call this when toggled, so one switch can
// run it twice; the second run finds the page already set.
void StatePanel::updateCoordinatesPage()
{
    const int page = m_ui->radCoordinatesMachine->isChecked() ? 0 : 1;
    if (m_ui->stackCoordinates->currentIndex() != page)
        m_ui->stackCoordinates->setCurrentIndex(page);
}

// Three looks: plain and disabled when the module is off, success when it is on and configured,
// danger when it is on but not configured. The enabled state comes from the module alone; the
// machine state acts through the event filter.
void StatePanel::updateBluetoothState()
{
    const bool enabled = m_bluetooth->isEnabled();
    QString classText = QStringLiteral("btn");
    QString toolTip = tr("Bluetooth disabled");
    if (enabled) {
        if (m_bluetooth->isConfigured()) {
            classText = QStringLiteral("btn success");
            toolTip = tr("Bluetooth module configured");
        } else {
            classText = QStringLiteral("btn danger");
            toolTip = tr("Bluetooth module not configured");
        }
    }
    QToolButton *button = m_ui->bluetoothButton;
    button->setToolTip(toolTip);
    button->setEnabled(enabled);
    setThemeClassOnChange(button, classText);
    // While the machine works, the button shows its colour but takes no click.
    button->removeEventFilter(m_blocker);
    // The filter has just been removed, so idle or alarm leaves the button clickable and any other
    // state puts the filter back.
    if (!cncStatus()->isIdleOrAlarm())
        button->installEventFilter(m_blocker);
}

void StatePanel::updateMobileAppState()
{
    const bool active = cncStatus()->isMobileAppMode();
    setThemeClassOnChange(m_ui->mobileModeButton,
        active ? QStringLiteral("btn success") : QStringLiteral("btn danger"));
    m_ui->mobileModeButton->setToolTip(
        active ? tr("Mobile app active") : tr("Mobile app not active"));
}

// The upper widget follows the controller being online, while each row's buttons also need a ready
// machine. It can run before the rows exist and then sets only the widgets around them.
void StatePanel::updateState()
{
    // Positions show whether or not lines go; the rows' buttons follow the
    // machine being ready.
    m_ui->stateUpperWidget->setEnabled(isControllerOnlineForStops());
    // The lower part needs an existing link, an open one and a valid status; the null check has to
    // come first.
    const controller::connection::Connection *link = connection();
    m_ui->stateLowerWidget->setEnabled(link && link->isOpen() && cncStatus()->isValid());

    IControlFunctions *control = controlFunctions();
    // Without control functions both flags are false, which disables the row buttons and gives the
    // home buttons their plain look.
    const bool ready = control && control->isMachineReady();
    const bool homing = control && control->canHomeAxis();
    const controller::CncStatus *status = cncStatus();
    bool restyled = false;
    for (const AxisRows &rows : m_rows) {
        rows.machine.actionButton->setEnabled(ready);
        rows.machine.moveButton->setEnabled(ready);
        rows.work.actionButton->setEnabled(ready);
        rows.work.moveButton->setEnabled(ready);
        // The home button is coloured only when homing is possible and this axis has been homed.
        const bool homed = homing && status->isAxisHomed(int(rows.machine.axis));
        // The |= makes the call for every row. A short-circuiting || would stop restyling the
        // remaining buttons after the first change.
        restyled |= setThemeClassOnChange(rows.machine.actionButton,
            homed ? QStringLiteral("btn success") : QStringLiteral("btn"));
    }
    // A restyled button may change size; laying the grid out on every report
    // would relayout the whole window up to the top.
    if (restyled) {
        m_ui->gridCoordinatesMachine->update();
        m_ui->gridCoordinatesMachine->activate();
    }
    m_ui->stateUpperWidget->setVisible(!cncInfo()->isExtensionBoard());
}

// Hidden axes still receive positions, since only visibility changes here. On an extension board
// the whole upper widget is hidden and the axis mask is not read.
void StatePanel::applySettings()
{
    const MainSettings *settings = mainSettings();
    // A units setting of 0 gives three decimals and any other value four, replacing the three set
    // when the row was built.
    const int decimals = settings->units.value() != 0 ? 4 : 3;
    for (const AxisRows &rows : m_rows) {
        rows.work.value->setDecimals(decimals);
        rows.machine.value->setDecimals(decimals);
    }
    if (cncInfo()->isExtensionBoard()) {
        m_ui->stateUpperWidget->hide();
        return;
    }
    const int mask = settings->showAxis();
    for (const AxisRows &rows : m_rows) {
        // Bit n of the mask stands for axis number n: a mask of 5, binary 101, shows axes 0 and 2
        // and hides the others.
        const bool visible = (mask & (1 << int(rows.work.axis))) != 0;
        for (const AxisRow *row : { &rows.work, &rows.machine }) {
            row->label->setVisible(visible);
            row->value->setVisible(visible);
            row->actionButton->setVisible(visible);
            row->moveButton->setVisible(visible);
        }
    }
    // The grids drop their cached sizes, so that rows just shown or hidden are counted afresh in
    // the next layout.
    m_ui->gridCoordinatesWork->invalidate();
    m_ui->gridCoordinatesMachine->invalidate();
}

// The first machine box gives the height for every button. At a height of 40 the home icon becomes
// 22, the zero icon 40 and the move icons 24 pixels.
void StatePanel::updateButtonSizes()
{
    if (m_rows.empty())
        return;
    const int h = m_rows.front().machine.value->sizeHint().height();
    const auto fit = [h](QToolButton *button, double scale) {
        // setFixedSize resizes the button at once, so the geometry read next already has the new
        // size.
        button->setFixedSize(h, h);
        const QSize size = button->geometry().size();
        button->setIconSize(QSize(qRound(size.width() * scale), qRound(size.height() * scale)));
    };
    for (const AxisRows &rows : m_rows) {
        for (const AxisRow *row : { &rows.machine, &rows.work }) {
            fit(row->actionButton, row->isWork ? 1.0 : 0.55);
            fit(row->moveButton, 0.6);
        }
    }
}

// The answer comes later through receivedResponse, which is connected before sending so that it
// cannot be missed. With this as the context object, the handler is dropped if the panel is
// destroyed first.
void StatePanel::requestBluetoothInfo()
{
    using controller::command::BluetoothCommand;
    const auto context = SharedPtrDelayedDelete::makeShared<controller::command::InternalContext>();
    const auto command = SharedPtrDelayedDelete::makeShared<BluetoothCommand>(context);
    connect(command.data(), &controller::command::Command::receivedResponse, this,
        [this](const controller::command::TCommand &answered) {
            // The signal passes the general command type, so the cast recovers the Bluetooth one.
            // An answer without info leaves the values held so far untouched.
            const auto *reply = qobject_cast<const BluetoothCommand *>(answered.data());
            if (reply && reply->bluetoothInfo() && m_bluetooth)
                m_bluetooth->info()->assign(*reply->bluetoothInfo());
        });
    controller()->sendCommand(command);
}
