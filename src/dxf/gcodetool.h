#pragma once

#include "dxfelement.h"

#include <QObject>
#include <QPointF>
#include <QString>

namespace dxf {

class GenerationSettings;

// Writes the moves of a converted drawing. Every operation returns the
// G-code text it produced, which the caller appends to the program, and
// keeps track of where the tool stands and whether it is in the material.
class GcodeTool : public QObject
{
    Q_OBJECT

public:
    virtual QString lift() = 0;
    virtual QString dive() = 0;
    // A blade angle of exactly 0 means that the move gives no angle.
    virtual QString cutTo(double x, double y, double bladeAngle) = 0;
    virtual QString cutLine(const Chord &segment) = 0;
    virtual QString cutChain(const SegmentList &segments) = 0;
    // Moves the element's segments by minus the origin, then cuts them.
    virtual QString cutElement(DxfElement *element, double originX, double originY) = 0;
    // As cutElement, written onto the end of the text: the program of a big
    // drawing is written in place, without a copy of each element's text.
    virtual void appendElement(QString &text, DxfElement *element, double originX, double originY)
        = 0;
    virtual QString finish() = 0;
    virtual QString resetBladeAngle() = 0;
    virtual QString rapidTo(double x, double y) = 0;
    virtual QString turnTo(double bladeAngle) = 0;
    virtual QString liftAndTurnTo(double bladeAngle) = 0;
    // Why the settings would make a program the machine cannot run; empty
    // when they are fit. Asked before anything is written.
    virtual QString refusal() const = 0;

    bool isLifted() const { return m_lifted; }
    QPointF currentPoint() const { return m_current; }

protected:
    // The settings stay the caller's and must outlive the tool.
    explicit GcodeTool(const GenerationSettings *settings, QObject *parent = nullptr);

    const GenerationSettings *const m_settings;
    bool m_lifted = true;
    QPointF m_current;
};

} // namespace dxf
