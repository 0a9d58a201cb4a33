#pragma once

#include "iosignallist.h"

// The signal lists of each device kind. Words are 0 until the first load.

class EmptyInputSignalList : public InputSignalList
{
    Q_OBJECT

public:
    explicit EmptyInputSignalList(QObject *parent = nullptr);

    void load(const controller::config::Config &config) override;
    bool isAvailable(int position, const controller::CncInfo *info) const override;
};

// The 14 dedicated inputs in InputIndex key order: port bits in $374, probe
// bits in $19, contact bits in $5 (limits), $6 (probe) and $14 (controls).
class ControllerInputSignalList : public InputSignalList
{
    Q_OBJECT

public:
    explicit ControllerInputSignalList(QObject *parent = nullptr);

    void load(const controller::config::Config &config) override;
    void store(controller::config::Config &config) override;
    // By the model, the axes count, the E-stop input and the DIN names.
    bool isAvailable(int position, const controller::CncInfo *info) const override;

private:
    qint32 m_inputsOverride = 0;
    qint32 m_invertLimitPins = 0;
    qint32 m_invertProbePin = 0;
    qint32 m_controlSignalsInvert = 0;
    qint32 m_probePinsOverride = 0;
};

// The 16 ports of the extension board: always general-purpose inputs, with
// contact bits in $370.
class ExtBoardInputSignalList : public InputSignalList
{
    Q_OBJECT

public:
    explicit ExtBoardInputSignalList(QObject *parent = nullptr);

    void load(const controller::config::Config &config) override;
    void store(controller::config::Config &config) override;
    bool isAvailable(int position, const controller::CncInfo *info) const override;

private:
    qint32 m_invertIn = 0;
};

class EmptyOutputSignalList : public OutputSignalList
{
    Q_OBJECT

public:
    explicit EmptyOutputSignalList(QObject *parent = nullptr);

    void load(const controller::config::Config &config) override;
    void store(controller::config::Config &config) override;
    void addExtraSignals(const controller::CncInfo *info) override;
    bool isAvailable(int position, const controller::CncInfo *info) const override;
};

// The 4 dedicated outputs (port bits in $375, contact bits in $372), present
// by the board's output flags, followed by plain outputs up to the board's
// output count.
class ControllerOutputSignalList : public OutputSignalList
{
    Q_OBJECT

public:
    explicit ControllerOutputSignalList(QObject *parent = nullptr);

    void load(const controller::config::Config &config) override;
    void store(controller::config::Config &config) override;
    // Outputs past the available dedicated ones, on the contact bits that
    // follow theirs; bit 31 of $372 is the last there is.
    void addExtraSignals(const controller::CncInfo *info) override;
    bool isAvailable(int position, const controller::CncInfo *info) const override;

private:
    qint32 m_invertOut = 0;
    qint32 m_outputsOverride = 0;
    // Made once per number and reused by every refresh, so refreshes do not
    // pile up signals.
    QList<IOSignal *> m_extraSignals;
};

// The 16 ports of the extension board: always general-purpose outputs, with
// contact bits in $372.
class ExtBoardOutputSignalList : public OutputSignalList
{
    Q_OBJECT

public:
    explicit ExtBoardOutputSignalList(QObject *parent = nullptr);

    void load(const controller::config::Config &config) override;
    void store(controller::config::Config &config) override;
    void addExtraSignals(const controller::CncInfo *info) override;
    bool isAvailable(int position, const controller::CncInfo *info) const override;

private:
    qint32 m_invertOut = 0;
};
