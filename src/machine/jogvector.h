#pragma once

#include "jogdelegate.h"

#include "controller/command/command.h"
#include "util/vector.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

class JogCmdSender;

// Turns jog requests for one group of three axes into "$J=" lines: a single
// step, or a continuous jog streamed as a chain of short relative moves. Each
// piece of the chain lasts a short time at the rate the machine really moves
// at, never less than the reply time; the next one goes out once the last is
// answered and only a few pieces are left ahead of the machine, so that no
// jog line ever waits in the controller for planner room. The release stops
// the chain at once and cancels the jog once its last line is answered.
class JogVector : public QObject
{
    Q_OBJECT

public:
    struct Params
    {
        JogDelegate::JogType type = JogDelegate::NORMAL;
        // Per component: units per minute, and mm or degrees (0: continuous).
        Vector3D feed;
        Vector3D step;
    };

    explicit JogVector(JogCmdSender *sender);
    ~JogVector() override;

    void setDelegate(JogDelegate *delegate) { m_delegate = delegate; }
    void setAxisNames(const QStringList &names) { m_axisNames = names; }
    void setFeed(const Vector3D &feed) { m_configured.feed = feed; }
    void setStep(const Vector3D &step) { m_configured.step = step; }
    const Vector3D &configuredFeed() const { return m_configured.feed; }
    const Vector3D &direction() const { return m_direction; }
    // The smoothed reply time of a chain's line in ms; 0 before a measurement.
    qint64 rtt() const { return m_rtt; }

    // A piece of a continuous jog lasts this long at least (seconds), and at
    // most this many are planned ahead of the machine.
    static constexpr double pieceSeconds = 0.05;
    static constexpr int piecesAhead = 4;

    // A key or button press.
    void start(const Vector3D &direction);
    void stepJog(const Vector3D &direction, double step, double feed);
    // Starts or continues a continuous jog at this feed.
    void continueJog(const Vector3D &direction, double feed);
    // A release: ends the components named.
    void stop(const Vector3D &direction);

    bool canJog() const;
    bool isStopped() const;

protected:
    virtual Vector3D maxRates() const = 0;
    JogCmdSender *sender() const { return m_sender; }

private:
    double stepLength() const;
    bool isContinuous() const;
    double continuousFeed() const;
    // The rate along the path of the direction held, units per minute: the
    // feed, limited by the axes' maximum rates and by the rate the controller
    // reports while it jogs.
    double pathRate() const;
    double pieceTime() const;
    // Per component; the path of a piece is as long as pieceTime at pathRate.
    double continuousStep() const;
    double currentStep() const;
    void rttMeasure(bool start);
    // False when no line went out because it would move nothing.
    bool sendStep();
    // The first line of a jog, once a cancel still waiting has gone out.
    void sendFirstStep();
    void onStepAnswered(const controller::command::TCommand &command);
    // Sends the next piece now, or when the machine has used up enough.
    void paceNextPiece();
    // The time the pieces answered and not yet run take, estimated.
    double aheadSeconds();
    void endChain();
    Params makeParams(const Vector3D &direction, double step, double feed) const;
    void jog(const Vector3D &direction, const Params &params);

    JogDelegate *m_delegate = nullptr;
    JogCmdSender *m_sender;
    QStringList m_axisNames;
    Vector3D m_direction;
    Params m_configured;
    Params m_active;
    QElapsedTimer m_replyTimer;
    qint64 m_rtt = 0;
    // The chain: the piece unanswered, the path length of the last
    // piece sent, and the path planned ahead of the machine with the time it
    // was last counted down.
    const controller::command::Command *m_inFlight = nullptr;
    double m_pieceLength = 0;
    double m_ahead = 0;
    QElapsedTimer m_aheadClock;
    QTimer m_pacer;
    QMetaObject::Connection m_afterCancel;
};

// X, Y and Z, at the maximum rates $110 to $112.
class LinearJogVector : public JogVector
{
    Q_OBJECT

public:
    explicit LinearJogVector(JogCmdSender *sender);

protected:
    Vector3D maxRates() const override;
};

// A, B and C, at the maximum rates $113 to $115.
class RotaryJogVector : public JogVector
{
    Q_OBJECT

public:
    explicit RotaryJogVector(JogCmdSender *sender);

protected:
    Vector3D maxRates() const override;
};
