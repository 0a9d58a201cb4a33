#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

class QStringRef;

namespace controller {

// The on/off states of one set of pins, by pin name, with each name's index.
// Several names may share an index (X, X1, I1 and P1 are all input 1). Only
// the names of the set's table are kept; other names are passed over. Inputs
// also hold the analog values the board has (ain1, ain2), on while reported.
//
// Scripts read the pins as dynamic properties named by the lower-case pin
// name: 1 when on, 0 when off, and a double for an analog input ("ain1").
class IOState : public QObject
{
    Q_OBJECT

public:
    ~IOState() override;

    // Marks the pin on and sets its property to 1; no signal. A name the
    // table lacks is passed over.
    void setActive(const QString &pin);
    // Marks on every pin a report's pin field names: each capital letter
    // with the digits that follow it ("X1Y2" names X1 and Y2); no signal.
    void setActivePins(const QStringRef &field);
    // Stores analog input n (from 1) as pin "ain<n>", on, with the value as
    // its property; no signal. Inputs the board lacks are passed over.
    void setAnalogValue(int input, double value);
    // Every pin off and every pin's property 0; the analog entries and their
    // properties go. No signal.
    void reset();

    // Takes the source's pins when they differ, updates the properties this
    // set already has (0 where the source lacks one) and emits changed()
    // once. Equal pins change nothing.
    IOState &assign(const IOState &source);
    // assign() from a fresh set of this class with setActivePins(field),
    // without making one: the step of every status report.
    void assignReported(const QStringRef &field);

    // Compares the pins' on/off states only.
    bool operator==(const IOState &other) const;
    bool operator!=(const IOState &other) const { return !(*this == other); }

    // Whether any name of that index is on.
    bool isActive(int index) const;
    // Index to the first pin name (in name order) of that index that is on,
    // or an empty text when none is; analog entries fall under 0.
    QMap<int, QString> states() const;
    // The texts of states() by ascending index, blank-separated and trimmed;
    // an off index still leaves its blank.
    QString toString() const;
    // 0 for a name the table does not hold.
    int indexOf(const QString &name) const;

    const QMap<QString, int> &pinIndexes() const;
    // Every table name, and each analog entry, with its state; built when asked.
    const QMap<QString, bool> &pinStates() const;

Q_SIGNALS:
    void changed();

protected:
    // The names and indexes of one class of set, built once and shared.
    class PinTable;

    explicit IOState(const PinTable &table);

private:
    class Impl;
    std::unique_ptr<Impl> d;
};

// The controller's inputs: limit, button, door and probe letters, I1 to I40,
// P<n> for each dedicated input and the analog inputs.
class InputsState : public IOState
{
    Q_OBJECT

public:
    // The board's analog inputs, AIN1 and AIN2.
    static constexpr int analogInputs = 2;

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

} // namespace controller
