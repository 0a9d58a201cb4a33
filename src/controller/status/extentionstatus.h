#pragma once

#include <QObject>
#include <QScopedPointer>

class QStringRef;

namespace controller {

class BoardInputsState;
class BoardOutputsState;

// The extension board as the controller's status report describes it: the
// board's state (Xs), active inputs (Xi) and switched-on outputs (Xo).
class ExtentionStatus : public QObject
{
    Q_OBJECT

public:
    explicit ExtentionStatus(QObject *parent = nullptr);
    ~ExtentionStatus() override;

    // Reads the board fields of one status report line; a line without its
    // '<' or '>' changes nothing. Signals come in the order inputs, outputs,
    // state, each at most once.
    void update(const QString &line);
    // The same with the fields already cut from the report; a null text is a
    // field the report lacks.
    void update(const QStringRef &state, const QStringRef &inputs, const QStringRef &outputs);

    // A DeviceStatus::Status value; DISCONECTED while no report names one.
    int status() const { return m_status; }
    BoardInputsState *inputs() const;
    BoardOutputsState *outputs() const;

Q_SIGNALS:
    void statusChanged();
    void inputsChanged();
    void outputsChanged();

private:
    int m_status;
    // Deleted later: a receiver of their signal may be what destroys us.
    QScopedPointer<BoardInputsState, QScopedPointerDeleteLater> m_inputs;
    QScopedPointer<BoardOutputsState, QScopedPointerDeleteLater> m_outputs;
};

} // namespace controller
