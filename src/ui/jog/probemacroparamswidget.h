#pragma once

#include <QMap>
#include <QVariant>
#include <QWidget>

#include <memory>

namespace Ui {
class ProbeMacroParamsWidget;
}

// The kinds of probing, each also the row id of its parameter set in
// "probe_params".
enum class ProbeMacroType : int { Outside = 1, Inside = 2, Rotation = 3, Corner = 4, Measure = 5 };

// The numbers of one kind of probing run: distances, sizes, feeds, safe
// height and flags. Every input carries its parameter's name (a column of
// "probe_params") in the property "name"; the kind decides which rows show.
// After init every edit is reported at once.
class ProbeMacroParamsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ProbeMacroParamsWidget(QWidget *parent = nullptr);
    ~ProbeMacroParamsWidget() override;

    // Once: arranges the rows for the kind and shows the values (a name
    // missing from them shows 0); loading reports nothing.
    void init(int type, const QMap<QString, double> &values);
    int type() const { return m_type; }

Q_SIGNALS:
    // An int, a double, a bool (checked) or an int (the combo's index).
    void updateParams(const QString &name, const QVariant &value);

private Q_SLOTS:
    void on_chb_zeroZAfter_stateChanged(int state);
    void on_chb_rotation_stateChanged(int state);

private:
    void applyMacroType();
    void assignParamNames();
    void loadValues(const QMap<QString, double> &values);
    void setEdgeOffsetRowVisible(bool visible);
    void setRotationEdgeRowVisible(bool visible);
    void setRotationPointRowsVisible(bool visible);

    std::unique_ptr<Ui::ProbeMacroParamsWidget> m_ui;
    int m_type = 0;
};

// The text with every placeholder filled: "%" and a field's "name" up to a
// word boundary, in any case, becomes the field's value (whole numbers as
// they are, decimals with six significant digits and a point, check boxes 1
// or 0, combo boxes their index); then "%x_direction", "%y_direction" and
// "%CORNER_OFFSET" (the edge offset). Hidden fields count; a name that no
// field has stays as it is.
QString fillMacroPlaceholders(
    const QString &text, const QObject *paramsWidget, int xDirection, int yDirection);
