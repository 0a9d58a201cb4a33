#pragma once

#include <QMap>
#include <QObject>
#include <QString>

class QRegularExpression;
class QStringRef;

namespace controller {

// The on/off states of one set of pins, by pin name, with each name's index.
// Several names may share an index (X, X1, I1 and P1 are all input 1). Names a
// report gives that the table lacks are kept as on, without an index (0).
//
// Scripts read the pins as dynamic properties named by the lower-case pin
// name: 1 when on, 0 when off, and a double for an analog input ("ain1").
class IOState : public QObject
{
    Q_OBJECT

public:
    ~IOState() override;

    // Marks the pin on and sets its property to 1; no signal.
    void setActive(const QString &pin);
    // Stores analog input n (from 1) as pin "ain<n>", on, with the value as
    // its property; no signal.
    void setAnalogValue(int input, double value);
    // Every pin off, every pin's property 0; no signal.
    void reset();

    // Takes the source's tables when its pins differ, updates the properties
    // this set already has (0 where the source lacks one) and emits changed()
    // once. Equal pins change nothing.
    IOState &assign(const IOState &source);

    // Compares the pins' on/off states only.
    bool operator==(const IOState &other) const;
    bool operator!=(const IOState &other) const { return !(*this == other); }

    // Whether any name of that index is on.
    bool isActive(int index) const;
    // Index to the first pin name (in name order) of that index that is on,
    // or an empty text when none is; unlisted pins fall under 0.
    QMap<int, QString> states() const;
    // The texts of states() by ascending index, blank-separated and trimmed;
    // an off index still leaves its blank.
    QString toString() const;
    // 0 for a name the table does not hold.
    int indexOf(const QString &name) const;

    const QMap<QString, int> &pinIndexes() const { return m_indexes; }
    const QMap<QString, bool> &pinStates() const { return m_states; }

Q_SIGNALS:
    void changed();

protected:
    // A table of pin names and indexes with every pin off. Each class builds
    // its table once and shares it, since a set is made for every report.
    struct PinTable
    {
        explicit PinTable(const QMap<QString, int> &indexes);

        QMap<QString, int> indexes;
        QMap<QString, bool> states;
    };

    explicit IOState(const PinTable &table);

private:
    QMap<QString, int> m_indexes;
    QMap<QString, bool> m_states;
};

// The controller's inputs: limit, button, door and probe letters, I1 to I40,
// P<n> for each dedicated input and the analog inputs.
class InputsState : public IOState
{
    Q_OBJECT

public:
    InputsState();
};

// The controller's outputs: S, C, M, F and O1 to O16.
class OutputsState : public IOState
{
    Q_OBJECT

public:
    OutputsState();

protected:
    using IOState::IOState;
};

// The extension board's inputs I1 to I16.
class BoardInputsState : public IOState
{
    Q_OBJECT

public:
    BoardInputsState();
};

// The extension board's outputs O1 to O16; usable wherever outputs are.
class BoardOutputsState : public OutputsState
{
    Q_OBJECT

public:
    BoardOutputsState();
};

// Marks on, in text order, every match of token in text: the way a report's
// pin field names its pins.
void setActivePins(IOState &pins, const QStringRef &text, const QRegularExpression &token);

} // namespace controller
