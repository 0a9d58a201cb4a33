#pragma once

#include "jogdelegate.h"

#include "controller/command/command.h"
#include "util/vector.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

#include <deque>

class JogCmdSender;

// Turns jog requests for one group of three axes into "$J=" lines: a single
// step, or a continuous jog streamed as a chain of relative moves. The chain
// follows the machine, not a clock: from the positions it reports, the path
// planned ahead of it is kept just above its stopping distance at the rate
// asked (v^2 / 2a, with the axes' accelerations) and what it runs until the
// next report, so the controller never has to slow down while the jog is
// held; never more than a few pieces are ahead, so that no jog line waits in
// the controller for planner room. A piece is sized from the rate asked,
// never from one reported during the ramp, and lasts the reply time at
// least. One line is unanswered at a time. The release stops the chain at
// once and cancels the jog once its last line is answered.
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
    // most this many are planned ahead of the machine, the one it runs too.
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
    // The first of the three axes in the controller's order (X is 0).
    explicit JogVector(JogCmdSender *sender, int firstAxis);

private:
    // Per component, from the controller's settings; 0 where not known.
    Vector3D maxRates() const;
    Vector3D accelerations() const;
    double stepLength() const;
    bool isContinuous() const;
    double continuousFeed() const;
    // The rate along the path of the direction held, units per minute: the
    // feed, limited by the axes' maximum rates.
    double pathRate() const;
    double pieceTime() const;
    // The path ahead that the pieces keep planned: the machine's stopping
    // distance at pathRate and what it runs until the next report and
    // answer come.
    double pathToKeepAhead() const;
    // The path of a piece: pieceTime at pathRate, and long enough that a
    // few pieces hold pathToKeepAhead.
    double pieceLength() const;
    // Per component, for a piece of pieceLength.
    double continuousStep() const;
    double currentStep() const;
    void rttMeasure(bool start);
    // False when no line went out because it would move nothing.
    bool sendStep();
    // The first line of a jog, once a cancel still waiting has gone out.
    void sendFirstStep();
    // Sends the first line; a continuous jog follows the reports from now.
    bool beginChain();
    void onStepAnswered(const controller::command::TCommand &command);
    // The machine moved on: the path it ran since the last report.
    void onReport();
    // Sends the next piece when the path planned ahead is short of what it
    // should be and there is room for it.
    void paceNextPiece();
    // The machine's position on the vector's axes, as last reported.
    Vector3D reportedPosition() const;
    void endChain();
    Params makeParams(const Vector3D &direction, double step, double feed) const;
    void jog(const Vector3D &direction, const Params &params);

    JogDelegate *m_delegate = nullptr;
    JogCmdSender *m_sender;
    int m_firstAxis;
    QStringList m_axisNames;
    Vector3D m_direction;
    Params m_configured;
    Params m_active;
    QElapsedTimer m_replyTimer;
    qint64 m_rtt = 0;
    // The smoothed time between two status reports in ms, and the time
    // since the last one.
    qint64 m_reportInterval = 0;
    QElapsedTimer m_reportClock;
    // The chain: the piece unanswered and the path length of the last piece
    // sent; the path planned since its start (the answered pieces) and run
    // by the machine, the ends of the pieces not yet run on that path, and
    // the position last reported. A refused piece ends the chain.
    const controller::command::Command *m_inFlight = nullptr;
    double m_pieceLength = 0;
    double m_planned = 0;
    double m_travelled = 0;
    std::deque<double> m_pieceEnds;
    Vector3D m_lastPosition;
    bool m_refused = false;
    QMetaObject::Connection m_reports;
    QMetaObject::Connection m_afterCancel;
};

// X, Y and Z, at the maximum rates $110 to $112 and accelerations $120 to $122.
class LinearJogVector : public JogVector
{
    Q_OBJECT

public:
    explicit LinearJogVector(JogCmdSender *sender);
};

// A, B and C, at the maximum rates $113 to $115 and accelerations $123 to $125.
class RotaryJogVector : public JogVector
{
    Q_OBJECT

public:
    explicit RotaryJogVector(JogCmdSender *sender);
};
