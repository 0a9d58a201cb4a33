#pragma once

#include "plannerblock.h"

#include <QContiguousCache>

// A model of the controller's motion planner that adds up how long a program
// runs: each block gets a trapezoidal speed profile whose entry and exit
// speeds are limited by the junctions and by a look-ahead window that ends at
// standstill, as deep as the controller's planner buffer.
class MotionPlanner
{
public:
    static constexpr float DefaultStepsPerUnit = 200;
    static constexpr float DefaultMaxRate = 1000; // mm/min
    static constexpr float DefaultAcceleration = 1440000; // mm/min², 400 mm/s²
    static constexpr float DefaultJunctionDeviation = 0.01f; // mm
    static constexpr int DefaultBlockCount = 15;
    // Far beyond any controller's buffer; a corrupt setting must not ask for
    // gigabytes.
    static constexpr int MaxBlockCount = 4096;

    MotionPlanner();
    // The configuration of the other planner, with nothing planned yet.
    MotionPlanner(const MotionPlanner &other);
    MotionPlanner &operator=(const MotionPlanner &) = delete;

    // Six values, X to C; a zero value takes the default.
    void setStepsPerUnit(const float *values);
    void setMaxRates(const float *values);
    void setAccelerations(const float *values); // mm/min²
    void setJunctionDeviation(float value);
    // The depth of the window, 1 to MaxBlockCount; 0 takes the default.
    void setBlockCount(int count);
    void setSpindleDelayOn(bool on) { m_spindleDelayOn = on; }
    void setSpindleDelay(float seconds) { m_spindleDelay = seconds; }
    // Store the factor and switch that override on.
    void setFeedOverride(float factor);
    void setRapidOverride(float factor);
    void setMinJunctionSpeed(float speed) { m_minJunctionSpeed = speed; }
    void setMinPlannerSpeed(float speed) { m_minPlannerSpeed = speed; }

    int blockCount() const { return m_blockCount; }

    void addChunk(const PlannerChunk &chunk);
    void addBlock(const PlannerBlock &block);
    // Times the blocks still in the window; the total in minutes.
    double finish();
    // Forgets everything planned, keeps the configuration.
    void reset();

    double totalMinutes() const { return m_totalMinutes; }

private:
    // A block of the window and the fastest it can be entered, as the last
    // backward pass found it; NaN until a pass reaches it.
    struct WindowBlock
    {
        PlannerBlock block;
        double entrySpeed;
    };

    void appendBlock(const PlannerBlock &input);
    double oldestBlockTime();
    float junctionSpeed(const PlannerBlock &previous, const PlannerBlock &next) const;
    float roundedToSteps(float value, int axis) const;

    float m_feedOverride = 1;
    bool m_feedOverrideOn = false;
    float m_rapidOverride = 1;
    bool m_rapidOverrideOn = false;
    bool m_spindleDelayOn = true;
    float m_spindleDelay = 0;
    float m_junctionDeviation = DefaultJunctionDeviation;
    int m_blockCount = DefaultBlockCount;
    float m_minJunctionSpeed = 0;
    float m_minPlannerSpeed = 1;
    float m_stepsPerUnit[6];
    float m_maxRate[6];
    float m_acceleration[6];
    // Thousands of tiny blocks and dwells add up: a float sum drifts.
    double m_totalMinutes = 0;
    float m_entrySpeed = 0;
    double m_lastSpindleSpeed = 0;
    QContiguousCache<WindowBlock> m_window;
};

// The job duration shown to the operator: whole seconds, in milliseconds.
qint64 jobDurationMs(double minutes);
