/*
 * Records the held keys in a KeySequence of its own, so that finding a registered sequence is a
 * plain comparison of two key lists. Key events just update that record here. Firing is left to
 * subclasses, which override the slots and call findSequence.
 */
#include "akeysequencedetector.h"

#include "keysequence.h"

namespace remote_control {

AKeySequenceDetector::AKeySequenceDetector(QObject *parent)
    : QObject(parent)
    , m_held(std::make_unique<KeySequence>())
{ }

// Defined here because m_held can delete its KeySequence only where that type is complete.
AKeySequenceDetector::~AKeySequenceDetector() = default;

KeySequence *AKeySequenceDetector::addSequence(KeySequence *sequence)
{
    if (!sequence)
        return nullptr;
    // An empty sequence could never be found, as findSequence gives up when no key is held.
    if (sequence->isEmpty()) {
        delete sequence;
        return nullptr;
    }
    sequence->setParent(this);
    m_sequences.append(sequence);
    return sequence;
}

KeySequence *AKeySequenceDetector::findSequence() const
{
    if (m_held->isEmpty())
        return nullptr;
    for (KeySequence *sequence : m_sequences) {
        if (*sequence == *m_held)
            return sequence;
    }
    return nullptr;
}

void AKeySequenceDetector::keyPressed(int key) { m_held->addKey(key); }

void AKeySequenceDetector::keyReleased(int key) { m_held->removeKey(key); }

void AKeySequenceDetector::reset() { m_held->clear(); }

} // namespace remote_control
