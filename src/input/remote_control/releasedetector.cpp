/*
 * Adds an armed flag to the record of held keys, set by a press and cleared when a sequence fires.
 */
#include "releasedetector.h"

#include "keysequence.h"

namespace remote_control {

ReleaseDetector::ReleaseDetector(QObject *parent)
    : AKeySequenceDetector(parent)
{ }

void ReleaseDetector::keyPressed(int key)
{
    AKeySequenceDetector::keyPressed(key);
    m_armed = true;
}

void ReleaseDetector::keyReleased(int key)
{
    if (m_armed) {
        // Looked up before the key is removed, while the chord is still complete. Without a match
        // the flag stays set: with only key 1 registered, pressing 1 and 2, then releasing 2 and
        // 1, fires at the second release.
        if (KeySequence *sequence = findSequence()) {
            m_armed = false;
            Q_EMIT sequence->triggered();
        }
    }
    AKeySequenceDetector::keyReleased(key);
}

void ReleaseDetector::reset()
{
    AKeySequenceDetector::reset();
    m_armed = false;
}

} // namespace remote_control
