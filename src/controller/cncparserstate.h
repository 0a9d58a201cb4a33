#pragma once

#include "util/attribute.h"
#include "util/attributestorage.h"

#include <QObject>
#include <QStringList>

namespace controller {

// Cutter compensation as the parser reports it.
enum class RadiusCorrectionMode : qint32 { G40 = 1, G41 = 2, G42 = 3 };

// The controller's G-code parser state from the last "$G" reply. Every field
// signals its own change, and only a real one.
class CncParserState : public QObject, public AttributeStorage
{
    Q_OBJECT

public:
    explicit CncParserState(QObject *parent = nullptr);
    ~CncParserState() override;

    // Takes what the line tells; fields the line does not mention keep their value.
    void parse(const QString &line);

    int tool() const { return m_tool.value(); }
    int feed() const { return m_feed.value(); }
    double spindleSpeed() const { return m_spindleSpeed.value(); }
    QString coordSystem() const { return m_coordSystem.value(); }
    RadiusCorrectionMode radiusCorrection() const { return m_radiusCorrection.value(); }
    // G21 (millimetres, also before any "$G" reply) or G20 (inches).
    bool isMetric() const { return m_metric.value(); }
    // G90 (also before any "$G" reply) or G91.
    bool isAbsolute() const { return m_absolute.value(); }
    // A reply has told the units and the distance mode.
    bool isModalKnown() const { return m_modalKnown.value(); }

    // Lines that the station composed from millimetre values, made safe
    // for whatever units the controller is in: "G21" first unless a line
    // states it before the first coordinate, and "G20" last when the
    // controller was in inches, so that no program finds its units changed.
    QStringList inMillimetres(QStringList lines) const;

    // reset() (of the storage) puts every field back to its default.

Q_SIGNALS:
    void toolChanged();
    void feedChanged();
    void spindleSpeedChanged();
    void coordSystemChanged();
    void radiusCorrectionChanged();

private:
    BaseAttribute<int> m_tool { this, 0 };
    BaseAttribute<int> m_feed { this, 0 };
    BaseAttribute<double> m_spindleSpeed { this, 0.0 };
    BaseAttribute<QString> m_coordSystem { this };
    BaseAttribute<RadiusCorrectionMode> m_radiusCorrection { this, RadiusCorrectionMode::G40 };
    BaseAttribute<bool> m_metric { this, true };
    BaseAttribute<bool> m_absolute { this, true };
    BaseAttribute<bool> m_modalKnown { this, false };
};

} // namespace controller
