#pragma once

#include "gcodetool.h"

#include <limits>
#include <optional>

namespace dxf {

// The moves of a tangential blade, a knife whose edge must point along the
// cut: it is turned about the rotary axis before and while it cuts, and
// lifted to turn where the direction changes by more than the activation
// angle. Angles are in degrees, counter-clockwise from +X; the blade angle
// is never wrapped, so a drawing that keeps turning one way drives it past
// 360 and on.
class TanBladeGcodeTool : public GcodeTool
{
    Q_OBJECT

public:
    explicit TanBladeGcodeTool(const GenerationSettings *settings, QObject *parent = nullptr);

    QString lift() override;
    QString dive() override;
    QString cutTo(double x, double y, double bladeAngle) override;
    QString cutLine(const Chord &segment) override;
    QString cutChain(const SegmentList &segments) override;
    QString cutElement(DxfElement *element, double originX, double originY) override;
    void appendElement(QString &text, DxfElement *element, double originX, double originY) override;
    QString finish() override;
    QString resetBladeAngle() override;
    QString rapidTo(double x, double y) override;
    QString turnTo(double bladeAngle) override;
    QString liftAndTurnTo(double bladeAngle) override;
    QString refusal() const override;

    // From -180 to 180; 0 when both points are the same.
    static double directionAngle(double x1, double y1, double x2, double y2);
    // The unsigned angle from 0 to 180 between two directions.
    static double angleBetween(double a, double b);
    // The signed shortest turn from the blade angle to the direction from
    // the current point to (x, y); of two equal ways the positive one.
    double turnDelta(double x, double y) const;
    // Turns the blade toward (x, y), in the material when the turn is at
    // most the activation angle, lifted when it is larger.
    QString turnToward(double x, double y);

    double bladeAngle() const { return m_bladeAngle; }

private:
    enum class Feed { None, Cutting, Turn, Dive };

    // "F" and the rate of the kind, or empty when that feed is in force.
    const QString &feedWord(Feed kind);
    // The moves written onto the end of the text, as a chain of chords
    // needs them. Without an angle a cut writes no angle word and the blade
    // keeps its angle.
    void appendLift(QString &text);
    void appendDive(QString &text);
    void appendCut(QString &text, double x, double y, std::optional<double> bladeAngle);
    void appendTurnTo(QString &text, double bladeAngle);
    void appendLiftAndTurnTo(QString &text, double bladeAngle);
    void appendChain(QString &text, const SegmentList &segments);
    bool isAt(const QPointF &point) const;

    // The text of a number that most moves repeat, made again only when
    // the number changes.
    struct NumberText
    {
        double value = std::numeric_limits<double>::quiet_NaN();
        QString text;
    };
    static const QString &shortText(NumberText &cache, double value);
    NumberText m_safeZ;
    NumberText m_cutZ;
    NumberText m_divingRate;

    // By Feed, made when first needed.
    QString m_feedWords[4];
    Feed m_lastFeed = Feed::None;
    double m_bladeAngle = 0;
};

} // namespace dxf
