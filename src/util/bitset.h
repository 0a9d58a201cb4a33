#pragma once

// A word of flags held by value. It is copied and compared as a whole word,
// so an attribute of it changes when any flag does.
template <class Word> class Bitset
{
public:
    constexpr Bitset() = default;
    constexpr explicit Bitset(Word word)
        : m_word(word)
    { }

    constexpr Word word() const { return m_word; }

    // Bits beyond the word read as clear.
    constexpr bool test(int bit) const
    {
        return bit >= 0 && bit < int(sizeof(Word) * 8) && ((m_word >> bit) & Word(1)) != 0;
    }

    friend constexpr bool operator==(const Bitset &a, const Bitset &b)
    {
        return a.m_word == b.m_word;
    }
    friend constexpr bool operator!=(const Bitset &a, const Bitset &b) { return !(a == b); }

private:
    Word m_word = 0;
};
