/*
 * Shows the parameters of one kind of probing run and puts them into macro text. init has to run
 * first: it picks the rows for the kind, tags the inputs with their parameter names, hides the
 * optional rows and then loads the values, which can bring those rows back through the check box
 * slots. From then on an edit leaves through updateParams under the input's name.
 * fillMacroPlaceholders reads the same tags from the live inputs, so the names tie the loaded
 * values, the reported edits and the macro text together.
 */
#include "probemacroparamswidget.h"

#include "ui_probemacroparamswidget.h"

#include "gui/wheelblocker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QRegularExpression>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

namespace {

const char nameProperty[] = "name";

int kind(ProbeMacroType type) { return static_cast<int>(type); }

QString fieldName(const QObject *field) { return field->property(nameProperty).toString(); }

// QString::number ignores the locale, so the macro gets a point even where the spin box shows a
// comma: 12.50 becomes "12.5" and 3.0 becomes "3".
QString decimalText(double value) { return QString::number(value, 'g', 6); }

// A stored number as a whole number within the field's range.
int wholeWithin(double value, int lowest, int highest)
{
    // NaN and infinity count as 0, moved into the range: a field from 10 to 500 gets 10.
    if (!std::isfinite(value))
        return qBound(lowest, 0, highest);
    // Clamped while still a double, because converting a double outside the range of int is
    // undefined. With a range of 0 to 100, 42.9 gives 42 and 1e12 gives 100.
    return static_cast<int>(std::clamp(std::trunc(value), double(lowest), double(highest)));
}

void replacePlaceholder(QString &text, const QString &name, const QString &value)
{
    // With an empty name the pattern would be a bare "%" before a word, and an input without a
    // name tag would overwrite the start of every other placeholder.
    if (name.isEmpty())
        return;
    // The word boundary keeps a short name from eating a longer one: "%offset" leaves "%offset_x"
    // alone, since the underscore counts as part of the word.
    const QRegularExpression pattern(
        QLatin1Char('%') + QRegularExpression::escape(name) + QStringLiteral("\\b"),
        QRegularExpression::CaseInsensitiveOption);
    text.replace(pattern, value);
}

} // namespace

ProbeMacroParamsWidget::ProbeMacroParamsWidget(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::ProbeMacroParamsWidget>())
{
    m_ui->setupUi(this);
    blockWheelOnInputs(this);
}

// Defined here, where the generated form class is complete; the unique_ptr in the header sees only
// its forward declaration and could not delete it there.
ProbeMacroParamsWidget::~ProbeMacroParamsWidget() = default;

// The order matters: loadValues looks the values up by the names that assignParamNames sets, and
// the optional rows are hidden before loading so that a box checked by it can show them again. A
// second call would connect every input twice and report each edit two times.
void ProbeMacroParamsWidget::init(int type, const QMap<QString, double> &values)
{
    m_type = type;
    applyMacroType();
    assignParamNames();
    setEdgeOffsetRowVisible(false);
    setRotationPointRowsVisible(false);
    loadValues(values);
}

void ProbeMacroParamsWidget::applyMacroType()
{
    // True if this form's kind is in the list; each group of rows below is shown or hidden by one
    // such test.
    const auto is = [this](std::initializer_list<ProbeMacroType> types) {
        for (ProbeMacroType type : types) {
            if (m_type == kind(type))
                return true;
        }
        return false;
    };
    if (is({ ProbeMacroType::Inside })) {
        m_ui->lbl_sizeX->setText(tr("Hole size X, mm:"));
        m_ui->lbl_sizeY->setText(tr("Hole size Y, mm:"));
    }
    if (is({ ProbeMacroType::Corner }))
        m_ui->lbl_edgeOffset->setText(tr("Corner offset, mm:"));
    setEdgeOffsetRowVisible(false);
    setRotationEdgeRowVisible(false);
    const bool corner = is({ ProbeMacroType::Corner });
    for (QWidget *widget : std::initializer_list<QWidget *> { m_ui->lbl_firstEdgeXOffset,
             m_ui->dsb_firstEdgeXOffset, m_ui->lbl_firstEdgeYOffset, m_ui->dsb_firstEdgeYOffset,
             m_ui->lbl_secondEdgeXOffset, m_ui->dsb_secondEdgeXOffset, m_ui->lbl_secondEdgeYOffset,
             m_ui->dsb_secondEdgeYOffset, m_ui->lbl_testMode, m_ui->chb_testMode })
        widget->setVisible(corner);
    // A corner run uses the search and rotation inputs of a rotation run as well as its own edge
    // offsets, so Corner appears in both tests.
    const bool rotating = is({ ProbeMacroType::Rotation, ProbeMacroType::Corner });
    for (QWidget *widget : std::initializer_list<QWidget *> { m_ui->lbl_searchDistance,
             m_ui->dsb_searchDistance, m_ui->lbl_secondPointOffset, m_ui->dsb_secondPointOffset,
             m_ui->lbl_rotation, m_ui->chb_rotation })
        widget->setVisible(rotating);
    const bool sized
        = is({ ProbeMacroType::Outside, ProbeMacroType::Inside, ProbeMacroType::Measure });
    for (QWidget *widget : std::initializer_list<QWidget *> {
             m_ui->lbl_sizeX, m_ui->dsb_sizeX, m_ui->lbl_sizeY, m_ui->dsb_sizeY })
        widget->setVisible(sized);
    const bool zeroing
        = is({ ProbeMacroType::Outside, ProbeMacroType::Inside, ProbeMacroType::Corner });
    for (QWidget *widget : std::initializer_list<QWidget *> { m_ui->lbl_zeroXYAfter,
             m_ui->chb_zeroXYAfter, m_ui->lbl_zeroZAfter, m_ui->chb_zeroZAfter })
        widget->setVisible(zeroing);
}

void ProbeMacroParamsWidget::assignParamNames()
{
    // These strings are keys shared with the value map, the receivers of updateParams and the
    // placeholders in the macros. Renaming one here alone makes its input load 0 and leaves its
    // placeholder unfilled.
    const std::pair<QWidget *, const char *> names[] = {
        { m_ui->chb_testMode, "test_mode" },
        { m_ui->dsb_searchDistance, "search_dist" },
        { m_ui->dsb_secondPointOffset, "second_point_offset" },
        { m_ui->dsb_firstEdgeXOffset, "first_edge_start_point_dx" },
        { m_ui->dsb_firstEdgeYOffset, "first_edge_start_point_dy" },
        { m_ui->dsb_secondEdgeXOffset, "second_edge_start_point_dx" },
        { m_ui->dsb_secondEdgeYOffset, "second_edge_start_point_dy" },
        { m_ui->dsb_sizeX, "size_x" },
        { m_ui->dsb_sizeY, "size_y" },
        { m_ui->dsb_toolDiam, "tool_diam" },
        { m_ui->sb_XYFastRate, "xy_fast_rate" },
        { m_ui->sb_ZFastRate, "z_fast_rate" },
        { m_ui->sb_searchRate, "search_rate" },
        { m_ui->sb_slowRate, "slow_rate" },
        { m_ui->dsb_offset, "offset" },
        { m_ui->dsb_safeZ, "safe_z" },
        { m_ui->chb_isMachineSafeZ, "is_machine_safe_z" },
        { m_ui->dsb_pause, "pause" },
        { m_ui->chb_zeroXYAfter, "zero_xy_after" },
        { m_ui->chb_zeroZAfter, "zero_z_after" },
        { m_ui->dsb_edgeOffset, "edge_offset" },
        { m_ui->chb_rotation, "cs_rotate_enable" },
        { m_ui->cb_csRatateEdge, "select_rotation_edge" },
        { m_ui->dsb_rotationX, "center_x" },
        { m_ui->dsb_rotationY, "center_y" },
    };
    for (const auto &[field, name] : names)
        field->setProperty(nameProperty, QString::fromLatin1(name));
}

void ProbeMacroParamsWidget::loadValues(const QMap<QString, double> &values)
{
    // A missing or non-finite value becomes 0 here, before any input sees it.
    const auto valueOf = [&values](const QObject *field) {
        const double value = values.value(fieldName(field), 0.0);
        return std::isfinite(value) ? value : 0.0;
    };
    // Each field reports only once it shows its loaded value.
    for (QSpinBox *field : findChildren<QSpinBox *>()) {
        // Each input is set before its signal is connected; the other way round, loading would
        // send the values straight back out as edits.
        field->setValue(wholeWithin(valueOf(field), field->minimum(), field->maximum()));
        connect(field, QOverload<int>::of(&QSpinBox::valueChanged), this,
            [this, field](int value) { Q_EMIT updateParams(fieldName(field), value); });
    }
    for (QDoubleSpinBox *field : findChildren<QDoubleSpinBox *>()) {
        // No clamping by hand is needed here: QDoubleSpinBox limits the value to its own range and
        // rounds it to its number of decimals.
        field->setValue(valueOf(field));
        connect(field, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            [this, field](double value) { Q_EMIT updateParams(fieldName(field), value); });
    }
    for (QCheckBox *field : findChildren<QCheckBox *>()) {
        field->setChecked(valueOf(field) != 0);
        connect(field, &QCheckBox::toggled, this,
            [this, field](bool checked) { Q_EMIT updateParams(fieldName(field), checked); });
    }
    for (QComboBox *field : findChildren<QComboBox *>()) {
        // The combo box is stored by index, so reordering its entries changes what a stored number
        // selects.
        field->setCurrentIndex(wholeWithin(valueOf(field), 0, field->count() - 1));
        connect(field, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this, field](int index) { Q_EMIT updateParams(fieldName(field), index); });
    }
}

void ProbeMacroParamsWidget::setEdgeOffsetRowVisible(bool visible)
{
    m_ui->spacer_edgeOffset->setVisible(visible);
    m_ui->lbl_edgeOffset->setVisible(visible);
    m_ui->dsb_edgeOffset->setVisible(visible);
}

void ProbeMacroParamsWidget::setRotationEdgeRowVisible(bool visible)
{
    m_ui->spacer_csRatateEdge->setVisible(visible);
    m_ui->lbl_csRatateEdge->setVisible(visible);
    m_ui->cb_csRatateEdge->setVisible(visible);
}

void ProbeMacroParamsWidget::setRotationPointRowsVisible(bool visible)
{
    for (QWidget *widget : std::initializer_list<QWidget *> { m_ui->spacer_wclbl, m_ui->lbl_wclbl,
             m_ui->spacer_rotationX, m_ui->lbl_rotationX, m_ui->dsb_rotationX,
             m_ui->spacer_rotationY, m_ui->lbl_rotationY, m_ui->dsb_rotationY })
        widget->setVisible(visible);
}

// Run through Qt's on_object_signal naming, which setupUi connects, so renaming the slot or the
// check box breaks the link silently. An outside run also has this check box but gets no offset
// row.
void ProbeMacroParamsWidget::on_chb_zeroZAfter_stateChanged(int state)
{
    setEdgeOffsetRowVisible(state == Qt::Checked
        && (m_type == kind(ProbeMacroType::Inside) || m_type == kind(ProbeMacroType::Corner)));
}

// The centre point rows serve both rotation and corner runs, the choice of edge a corner run only.
// Unchecking hides both, but their inputs keep their values.
void ProbeMacroParamsWidget::on_chb_rotation_stateChanged(int state)
{
    const bool checked = state == Qt::Checked;
    setRotationPointRowsVisible(checked
        && (m_type == kind(ProbeMacroType::Rotation) || m_type == kind(ProbeMacroType::Corner)));
    setRotationEdgeRowVisible(checked && m_type == kind(ProbeMacroType::Corner));
}

QString fillMacroPlaceholders(
    const QString &text, const QObject *paramsWidget, int xDirection, int yDirection)
{
    QString filled = text;
    // Without a form nothing is replaced, not even the two directions.
    if (!paramsWidget)
        return filled;
    // The passes can follow one another in any order: the inserted numbers contain no "%", so a
    // later pass never matches an earlier result.
    for (const QSpinBox *field : paramsWidget->findChildren<QSpinBox *>())
        replacePlaceholder(filled, fieldName(field), QString::number(field->value()));
    for (const QDoubleSpinBox *field : paramsWidget->findChildren<QDoubleSpinBox *>())
        replacePlaceholder(filled, fieldName(field), decimalText(field->value()));
    for (const QCheckBox *field : paramsWidget->findChildren<QCheckBox *>())
        replacePlaceholder(filled, fieldName(field),
            field->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    for (const QComboBox *field : paramsWidget->findChildren<QComboBox *>())
        replacePlaceholder(filled, fieldName(field), QString::number(field->currentIndex()));
    replacePlaceholder(filled, QStringLiteral("x_direction"), QString::number(xDirection));
    replacePlaceholder(filled, QStringLiteral("y_direction"), QString::number(yDirection));
    // Found by object name, not by the name tag. The same box also fills "%edge_offset", so both
    // placeholders give the same number; with no such box the offset is 0.
    const auto *edgeOffset
        = paramsWidget->findChild<QDoubleSpinBox *>(QStringLiteral("dsb_edgeOffset"));
    replacePlaceholder(filled, QStringLiteral("CORNER_OFFSET"),
        decimalText(edgeOffset ? edgeOffset->value() : 0.0));
    return filled;
}
