/*
 * Reads one line of G-code and works out what it does to the units and the distance mode.
 * modalWordsOf walks the line once from left to right; readNumber takes the number behind each
 * letter and moves the shared index past it. Whether the axis words are positions in the distance
 * mode is decided only after the walk, since a G10 or G53 may stand behind them. A line that
 * begins with "$" goes to systemLineWords, which looks at the one letter after it.
 */
#include "modalwords.h"

namespace controller {

namespace {

// A word's number: its integer part and the first digit after the point
// that is not 0 (0 when there is none), so that G43.1 is 43 and 1.
struct WordNumber
{
    int whole = 0;
    int fraction = 0;
    bool valid = false;
};

// Leaves i on the first character that is not part of the number. Blanks inside it are skipped, so
// "G 2 1" reads as 21; without a digit, valid stays false.
WordNumber readNumber(const QString &line, int &i)
{
    WordNumber number;
    const int size = line.size();
    while (i < size && line.at(i) == QLatin1Char(' '))
        ++i;
    if (i < size && (line.at(i) == QLatin1Char('-') || line.at(i) == QLatin1Char('+')))
        ++i;
    bool point = false;
    for (; i < size; ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('.') && !point) {
            point = true;
        } else if (c.isDigit()) {
            number.valid = true;
            const int digit = c.digitValue();
            // The cap keeps a long row of digits from overflowing the int: at most 100000 * 10 + 9
            // is ever computed.
            if (!point)
                number.whole = qMin(number.whole * 10 + digit, 100000);
            else if (number.fraction == 0)
                number.fraction = digit;
        } else if (c != QLatin1Char(' ')) {
            break;
        }
    }
    return number;
}

ModalWords systemLineWords(const QString &line, int at)
{
    ModalWords words;
    const QChar next = at + 1 < line.size() ? line.at(at + 1).toUpper() : QChar();
    words.resets = next == QLatin1Char('H') || next == QLatin1Char('C');
    return words;
}

} // namespace

bool isJogLine(const QString &line)
{
    return line.trimmed().startsWith(QLatin1String("$J="), Qt::CaseInsensitive);
}

ModalWords modalWordsOf(const QString &line)
{
    ModalWords words;
    const int size = line.size();
    int i = 0;
    while (i < size && line.at(i).isSpace())
        ++i;
    if (i < size && line.at(i) == QLatin1Char('$'))
        return systemLineWords(line, i);
    bool settingOrMachine = false;
    bool programEnd = false;
    while (i < size) {
        const QChar c = line.at(i).toUpper();
        if (c == QLatin1Char(';'))
            break;
        if (c == QLatin1Char('(')) {
            const int close = line.indexOf(QLatin1Char(')'), i);
            // A comment that is never closed takes the rest of the line.
            if (close < 0)
                break;
            i = close + 1;
            continue;
        }
        ++i;
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            continue;
        const WordNumber number = readNumber(line, i);
        if (!number.valid)
            continue;
        switch (c.toLatin1()) {
        case 'G':
            // A fraction makes another word: G90.1 must not be taken for G90.
            if (number.fraction != 0) {
                settingOrMachine = settingOrMachine || (number.whole == 43 && number.fraction == 1);
                break;
            }
            if (number.whole == 20 || number.whole == 21)
                words.metric = number.whole == 21;
            else if (number.whole == 90 || number.whole == 91)
                words.absolute = number.whole == 90;
            settingOrMachine = settingOrMachine || number.whole == 10 || number.whole == 92
                || number.whole == 53;
            break;
        case 'M':
            programEnd
                = programEnd || (number.fraction == 0 && (number.whole == 2 || number.whole == 30));
            break;
        case 'X':
        case 'Y':
        case 'Z':
        case 'A':
        case 'B':
        case 'C':
            words.axes = true;
            break;
        default:
            break;
        }
    }
    // Set after the walk, so that the program end wins over a G91 on the same line: "G91 M30"
    // gives absolute.
    if (programEnd)
        words.absolute = true;
    words.readsDistanceMode = words.axes && !settingOrMachine;
    return words;
}

} // namespace controller
