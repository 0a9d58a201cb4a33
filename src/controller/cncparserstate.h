#pragma once

#include "util/attribute.h"
#include "util/attributestorage.h"

#include <QObject>
#include <QSharedPointer>
#include <QStringList>

namespace controller {

namespace command {
class Command;
using TCommand = QSharedPointer<Command>;
} // namespace command

// Cutter compensation as the parser reports it.
enum class RadiusCorrectionMode : qint32 { G40 = 1, G41 = 2, G42 = 3 };

// The controller's G-code parser state from the last "$G" reply. Every field
// signals its own change, and only a real one. The units and the distance
// mode also follow every line queued after the reply, so that they are the
// controller's once it has read what it was sent.
class CncParserState : public QObject, public AttributeStorage
{
    Q_OBJECT

public:
    explicit CncParserState(QObject *parent = nullptr);
    ~CncParserState() override;

    // Takes what the line tells; fields the line does not mention keep their
    // value. A line that names the units and the distance mode makes them
    // known.
    void parse(const QString &line);
    // Takes the reply of a "$G" query: the units and distance mode only when
    // no line that changes them was queued after the query (changesBefore is
    // changesQueued() when it was), for the reply is older than such lines.
    // An answered query makes them known also when the reply names neither.
    void takeReply(const command::TCommand &query, quint64 changesBefore);
    // A line is queued for the controller, behind every line queued before:
    // what it changes of the units and distance mode holds from now on; when
    // the controller refuses it or it goes unanswered, they are no longer
    // known.
    void takeQueued(const command::TCommand &command);
    // Lines queued so far that change the units or the distance mode.
    quint64 changesQueued() const { return m_changesQueued; }

    int tool() const { return m_tool.value(); }
    int feed() const { return m_feed.value(); }
    double spindleSpeed() const { return m_spindleSpeed.value(); }
    QString coordSystem() const { return m_coordSystem.value(); }
    RadiusCorrectionMode radiusCorrection() const { return m_radiusCorrection.value(); }
    // G21 (millimetres, also before any "$G" reply) or G20 (inches).
    bool isMetric() const { return m_metric.value(); }
    // G90 (also before any "$G" reply) or G91.
    bool isAbsolute() const { return m_absolute.value(); }
    // The units and distance mode are the controller's once it has read the
    // lines queued: read since the last reset, and no line queued since was
    // refused, lost or a homing.
    bool isModalKnown() const { return m_modalKnown.value(); }

    // Lines that the station composed from millimetre values, made safe for
    // the units and distance mode the controller is in (read them first when
    // they are not known): "G21", and "G90" where a line moves to positions,
    // in front unless the lines state them before; after a homing line
    // again. After them the units and distance mode the controller was in,
    // unless the lines state their own after their last axis word.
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
    quint64 m_changesQueued = 0;
};

} // namespace controller
