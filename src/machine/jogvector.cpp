#include "jogvector.h"

#include "jogcmdsender.h"
#include "jogcontext.h"

#include "controller/config/config.h"
#include "controller/status/cncstatus.h"
#include "util/fuzzycompare.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {

bool isZero(float value) { return fuzzyCompareF(value, 0.0f); }

// The lowest-numbered moving component, -1 when none moves.
int firstMoving(const Vector3D &direction)
{
    for (int i = 0; i < Vector3D::size; ++i) {
        if (!isZero(direction[i]))
            return i;
    }
    return -1;
}

Vector3D maxRatesFrom(JogCmdSender *sender, int firstAxis)
{
    const controller::config::Config *config = sender->config();
    if (!config)
        return {};
    const Vector6D rates = config->axisMaxRates();
    return { rates[firstAxis], rates[firstAxis + 1], rates[firstAxis + 2] };
}

// The length of a direction's path for a step of 1 per component.
double pathLengthOf(const Vector3D &direction)
{
    double sum = 0;
    for (int i = 0; i < Vector3D::size; ++i)
        sum += double(direction[i]) * double(direction[i]);
    return std::sqrt(sum);
}

} // namespace

JogVector::JogVector(JogCmdSender *sender)
    : m_sender(sender)
{
    m_pacer.setSingleShot(true);
    m_pacer.setTimerType(Qt::PreciseTimer);
    connect(&m_pacer, &QTimer::timeout, this, &JogVector::paceNextPiece);
}

JogVector::~JogVector() = default;

bool JogVector::canJog() const { return m_sender->canJog(); }

bool JogVector::isStopped() const { return firstMoving(m_direction) < 0; }

double JogVector::stepLength() const
{
    switch (m_active.type) {
    case JogDelegate::ONE_MM:
        return 1;
    case JogDelegate::FAST:
        return 0;
    case JogDelegate::NORMAL:
        break;
    }
    const int first = firstMoving(m_direction);
    return first < 0 ? 1 : m_active.step[first];
}

bool JogVector::isContinuous() const { return fuzzyCompare(stepLength(), 0); }

double JogVector::continuousFeed() const
{
    const int first = firstMoving(m_direction);
    if (first < 0)
        return 0;
    const double rate = maxRates()[first];
    if (m_active.type == JogDelegate::FAST)
        return rate;
    return std::min(double(m_active.feed[first]), rate);
}

double JogVector::pathRate() const
{
    const double length = pathLengthOf(m_direction);
    const Vector3D limits = maxRates();
    double rate = continuousFeed();
    for (int i = 0; i < Vector3D::size; ++i) {
        if (!isZero(m_direction[i]) && limits[i] > 0)
            rate = std::min(rate, double(limits[i]) * length / std::abs(double(m_direction[i])));
    }
    // Maximum rates the station has not read from the controller may be
    // wrong; while the machine jogs, its own report tells.
    const controller::CncStatus *status = m_sender->status();
    if (status && status->isJog() && status->feedRate() > 0)
        rate = std::min(rate, status->feedRate());
    return rate;
}

double JogVector::pieceTime() const { return std::max(pieceSeconds, double(m_rtt) / 1000); }

double JogVector::continuousStep() const
{
    const double length = pathLengthOf(m_direction);
    return length > 0 ? pathRate() / 60 * pieceTime() / length : 0;
}

double JogVector::currentStep() const
{
    if (!isContinuous())
        return stepLength();
    const double step = continuousStep();
    qDebug() << "[jog]"
             << "Continuous step" << step;
    return step;
}

void JogVector::rttMeasure(bool start)
{
    if (start) {
        m_replyTimer.start();
        return;
    }
    const qint64 elapsed = m_replyTimer.elapsed();
    m_rtt = m_rtt < 1 ? elapsed : qint64(double(elapsed) * 0.4 + double(m_rtt) * 0.6);
    qDebug() << "[jog]"
             << "JogVector::rttMeasure" << elapsed << m_rtt;
}

bool JogVector::sendStep()
{
    if (isStopped())
        return true;
    const double feed = continuousFeed();
    const float step = float(currentStep());
    QString line = QStringLiteral("G21G91");
    bool moves = false;
    const int components = std::min(int(Vector3D::size), int(m_axisNames.size()));
    for (int i = 0; i < components; ++i) {
        const float delta = m_direction[i] * step;
        if (isZero(delta))
            continue;
        line += m_axisNames.at(i) + QString::number(double(delta), 'f', 4);
        moves = true;
    }
    // A line without an axis word, or with a feed written as 0, is refused by
    // the controller at best; it never leaves the station.
    if (!moves || !(feed >= 0.5)) {
        qDebug() << "[jog]"
                 << "jog line not sent, it moves nothing:" << line << "feed" << feed;
        return false;
    }
    line += QLatin1Char('F') + QString::number(feed, 'f', 0);

    const controller::command::TCommand command = m_sender->sendJog(line);
    rttMeasure(true);
    if (isContinuous()) {
        m_inFlight = command.data();
        m_pieceLength = double(step) * pathLengthOf(m_direction);
        connect(command.data(), &controller::command::Command::receivedResponse, this,
            &JogVector::onStepAnswered);
    }
    return true;
}

void JogVector::sendFirstStep()
{
    // A jog line planned before the cancel of the last jog would go with it.
    if (m_sender->isCancelPending()) {
        m_afterCancel = connect(m_sender->jogCancel(), &JogContext::cancelSettled, this, [this] {
            disconnect(m_afterCancel);
            if (!isStopped() && !sendStep())
                m_direction = Vector3D();
        });
        return;
    }
    // Nothing went out, so nothing is moving that a release would cancel.
    if (!sendStep())
        m_direction = Vector3D();
}

void JogVector::onStepAnswered(const controller::command::TCommand &command)
{
    // A piece of a chain that was ended: the cancel is the sender's.
    if (command.data() != m_inFlight)
        return;
    m_inFlight = nullptr;
    rttMeasure(false);
    // The controller refuses every further step as it did this one (a limit,
    // an alarm): the chain ends here and the release still cancels the jog.
    if (command->isError()) {
        qDebug() << "[jog]"
                 << "continuous jog ends on the reply" << command->responseText();
        return;
    }
    if (isStopped())
        return;
    aheadSeconds();
    m_ahead += m_pieceLength;
    paceNextPiece();
}

double JogVector::aheadSeconds()
{
    const double rate = pathRate() / 60;
    if (m_aheadClock.isValid())
        m_ahead = std::max(0.0, m_ahead - rate * double(m_aheadClock.nsecsElapsed()) / 1e9);
    m_aheadClock.start();
    return rate > 0 ? m_ahead / rate : 0;
}

void JogVector::paceNextPiece()
{
    if (isStopped() || m_inFlight || !isContinuous())
        return;
    const double ahead = aheadSeconds();
    const double lead = (piecesAhead - 1) * pieceTime();
    if (ahead <= lead) {
        sendStep();
        return;
    }
    m_pacer.start(int(std::ceil((ahead - lead) * 1000)));
}

void JogVector::endChain()
{
    m_pacer.stop();
    disconnect(m_afterCancel);
    m_inFlight = nullptr;
    m_ahead = 0;
    m_aheadClock.invalidate();
    m_rtt = 0;
}

JogVector::Params JogVector::makeParams(const Vector3D &direction, double step, double feed) const
{
    Params params;
    if (!isStopped()) {
        params.feed = m_active.feed;
        params.step = m_active.step;
    }
    for (int i = 0; i < Vector3D::size; ++i) {
        if (!isZero(direction[i])) {
            params.feed[i] = float(std::abs(feed));
            params.step[i] = float(std::abs(step));
        }
    }
    return params;
}

void JogVector::jog(const Vector3D &direction, const Params &params)
{
    const bool wasIdle = isStopped();
    for (int i = 0; i < Vector3D::size; ++i) {
        if (!isZero(direction[i]))
            m_direction[i] = direction[i];
    }
    if (!wasIdle)
        return;
    m_active = params;
    sendFirstStep();
}

void JogVector::start(const Vector3D &direction)
{
    if (!canJog())
        return;
    Params params = m_configured;
    params.type = m_delegate ? m_delegate->jogType() : JogDelegate::NORMAL;
    jog(direction, params);
}

void JogVector::stepJog(const Vector3D &direction, double step, double feed)
{
    if (!canJog())
        return;
    jog(direction, makeParams(direction, step, feed));
}

void JogVector::continueJog(const Vector3D &direction, double feed)
{
    if (!(isStopped() || isContinuous()) || !canJog())
        return;
    const Params params = makeParams(direction, 0, feed);
    m_active = params;
    jog(direction, params);
}

void JogVector::stop(const Vector3D &direction)
{
    const bool wasIdle = isStopped();
    const bool wasContinuous = isContinuous();
    for (int i = 0; i < Vector3D::size; ++i) {
        if (!isZero(direction[i]))
            m_direction[i] = 0;
    }
    if (!wasIdle && isStopped() && wasContinuous) {
        endChain();
        m_sender->stopJogAfterAnswers();
    }
}

LinearJogVector::LinearJogVector(JogCmdSender *sender)
    : JogVector(sender)
{
    setAxisNames({ QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z") });
}

Vector3D LinearJogVector::maxRates() const { return maxRatesFrom(sender(), 0); }

RotaryJogVector::RotaryJogVector(JogCmdSender *sender)
    : JogVector(sender)
{
    setAxisNames({ QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") });
}

Vector3D RotaryJogVector::maxRates() const { return maxRatesFrom(sender(), 3); }
