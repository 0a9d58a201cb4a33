#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringView>

// One line of a program or one response text: a view into text stored
// elsewhere, never a copy. Not zero-terminated; an empty line may have no
// text at all. The text is Latin-1 bytes or UTF-16, as its store holds it:
// a program whose characters all fit in 8 bits is kept in half the room.
class ProgramLine
{
public:
    constexpr ProgramLine() = default;
    explicit ProgramLine(QStringView text)
        : m_length(qint32(text.size()))
        , m_text(text.data())
    { }
    explicit ProgramLine(QLatin1String text)
        : m_length(qint32(text.size()))
        , m_latin1(true)
        , m_text(text.data())
    { }

    qint32 length() const { return m_length; }
    bool isNull() const { return m_text == nullptr; }
    bool isLatin1() const { return m_latin1; }
    // Where the text starts, whatever its width.
    const void *data() const { return m_text; }

    // Calls visitor with the text as a QLatin1String or a QStringView and
    // returns what it returns, so that readers need no copy of either width.
    template <class Visitor> decltype(auto) visit(Visitor &&visitor) const
    {
        if (m_latin1)
            return visitor(QLatin1String(static_cast<const char *>(m_text), m_length));
        return visitor(QStringView(static_cast<const QChar *>(m_text), m_length));
    }

    QString toString() const
    {
        if (m_latin1)
            return QString::fromLatin1(static_cast<const char *>(m_text), m_length);
        return QString(static_cast<const QChar *>(m_text), m_length);
    }

    bool operator==(QStringView text) const
    {
        return visit([text](auto own) { return own == text; });
    }

private:
    qint32 m_length = 0;
    bool m_latin1 = false;
    const void *m_text = nullptr;
};
