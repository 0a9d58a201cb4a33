#pragma once

#include <QList>
#include <QObject>

#include <memory>

namespace remote_control {

class KeySequence;

// Follows a device's held keys and fires the registered sequence they form;
// subclasses decide when.
class AKeySequenceDetector : public QObject
{
    Q_OBJECT
public:
    explicit AKeySequenceDetector(QObject *parent = nullptr);
    ~AKeySequenceDetector() override;

    // Takes the sequence as a child and returns it; an empty one is deleted
    // and null returned.
    KeySequence *addSequence(KeySequence *sequence);

    // The first registered sequence equal to the held keys; null when no key
    // is held.
    KeySequence *findSequence() const;

    const KeySequence &held() const { return *m_held; }

public Q_SLOTS:
    // The held keys follow presses in order, a key pressed twice held twice.
    virtual void keyPressed(int key);
    // Drops the first occurrence of the key; nothing when it is not held.
    virtual void keyReleased(int key);
    // Forgets the held keys, as when the device lost track of them.
    virtual void reset();

private:
    QList<KeySequence *> m_sequences;
    std::unique_ptr<KeySequence> m_held;
};

} // namespace remote_control
