#pragma once

#include <QObject>
#include <QStringList>

// One input or output pin as the operator sees it: its number, connector name
// and port label, the function it serves (its type) and its contact. Type and
// contact are bits of configuration words that the signal's list owns, so an
// edit here is an edit of the list's words.
//
// The numbering of the controller's dedicated inputs and outputs is shared by
// the pin sets and the signal lists. The key order of InputIndex is read at
// run time, so it is part of the interface.
class IOSignal : public QObject
{
    Q_OBJECT

public:
    // 12 and 14 have no dedicated input.
    enum InputIndex {
        II_LIMITX = 1,
        II_LIMITY1 = 2,
        II_LIMITZ = 3,
        II_LIMITA = 4,
        II_LIMITB = 5,
        II_LIMITC = 6,
        II_RESET = 7,
        II_HOLD = 8,
        II_START = 9,
        II_DOOR = 10,
        II_PROBE = 11,
        II_LIMITY2 = 13,
        II_ESTOP = 15,
        II_I16 = 16,
    };
    Q_ENUM(InputIndex)

    enum OutputIndex {
        OI_SPINDLE_ON = 1,
        OI_SPINDLE_REV = 2,
        OI_MIST = 3,
        OI_FLOOD = 4,
    };
    Q_ENUM(OutputIndex)

    // A bit (0..31) of a word owned by a signal list. An empty reference
    // reads as clear. A fixed reference stands for a type bit the
    // configuration does not hold: it reads its word but is never written.
    class BitRef
    {
    public:
        enum Access { Writable, Fixed };

        BitRef() = default;
        BitRef(qint32 *word, int bit, Access access = Writable);

        bool isEmpty() const { return m_word == nullptr; }
        bool isFixed() const { return m_access == Fixed; }
        bool read() const;

    private:
        friend class IOSignal;

        qint32 *m_word = nullptr;
        int m_bit = 0;
        Access m_access = Writable;
    };

    // Type names by type: 0 the pin's own function, 1 the general-purpose
    // port, 2 the probe input.
    IOSignal(int index, const QStringList &typeNames, BitRef portBit, BitRef contactBit,
        BitRef probeBit, const QString &name, const QString &description, QObject *parent);
    ~IOSignal() override;

    QString indexText() const;
    QStringList typeNames() const { return m_typeNames; }
    // Empty for a type without a name (the probe input with its probe bit
    // set, an output whose absent probe bit was "set").
    QString modeText() const;
    bool isIoPort() const { return m_portBit.read(); }
    bool contact() const { return m_contactBit.read(); }
    // Whether any bit changed; a type other than 0, 1 or 2 changes nothing.
    // Fixed bits are left alone: writing one would retype every signal that
    // shares it.
    bool setType(int type);
    bool setContact(bool contact);
    QString name() const { return m_name; }
    QString description() const { return m_description; }

private:
    int currentType() const;
    // Setting an empty reference reports a change, clearing it none.
    static bool setBit(BitRef &ref, bool value);

    int m_index;
    QStringList m_typeNames;
    BitRef m_portBit;
    BitRef m_contactBit;
    BitRef m_probeBit;
    QString m_name;
    QString m_description;
};
