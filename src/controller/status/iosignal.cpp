/*
 * Presents a pin's type and contact as single bits, read and written in place in the words of the
 * list that made the signal, so a signal keeps no copy that could go stale. Edits go through
 * setBit, which alters one bit, leaves fixed references alone and tells the caller whether to
 * count a change.
 */
#include "iosignal.h"

IOSignal::BitRef::BitRef(qint32 *word, int bit, Access access)
    : m_word(word)
    , m_bit(bit)
    , m_access(access)
{
    Q_ASSERT(bit >= 0 && bit < 32);
}

bool IOSignal::BitRef::read() const
{
    return m_word != nullptr && ((quint32(*m_word) >> m_bit) & 1U) != 0;
}

IOSignal::IOSignal(int index, const QStringList &typeNames, BitRef portBit, BitRef contactBit,
    BitRef probeBit, const QString &name, const QString &description, QObject *parent)
    : QObject(parent)
    , m_index(index)
    , m_typeNames(typeNames)
    , m_portBit(portBit)
    , m_contactBit(contactBit)
    , m_probeBit(probeBit)
    , m_name(name)
    , m_description(description)
{ }

IOSignal::~IOSignal() = default;

QString IOSignal::indexText() const { return QString::number(m_index); }

int IOSignal::currentType() const
{
    // The probe bit wins over the port bit, so a pin with both set reads as type 2.
    if (m_probeBit.read())
        return 2;
    return m_portBit.read() ? 1 : 0;
}

QString IOSignal::modeText() const { return m_typeNames.value(currentType()); }

bool IOSignal::setType(int type)
{
    if (type < 0 || type > 2)
        return false;
    // Both writes are made: the first one changing must not skip the second.
    const bool portChanged = setBit(m_portBit, type == 1);
    const bool probeChanged = setBit(m_probeBit, type == 2);
    return portChanged || probeChanged;
}

bool IOSignal::setContact(bool contact) { return setBit(m_contactBit, contact); }

bool IOSignal::setBit(BitRef &ref, bool value)
{
    if (ref.isEmpty())
        return value;
    if (ref.isFixed() || ref.read() == value)
        return false;
    // Unsigned arithmetic lets bit 31 be masked like the others. Setting bit 2 turns a word of 1
    // into 5, and clearing it gives 1 again.
    const quint32 mask = 1U << ref.m_bit;
    const quint32 word = quint32(*ref.m_word);
    *ref.m_word = qint32(value ? word | mask : word & ~mask);
    return true;
}
