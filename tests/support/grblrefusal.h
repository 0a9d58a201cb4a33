#pragma once

// What GRBL 1.1 answers to the words of a program's layout that it does not
// take, as its firmware answers them: "error:20" (unsupported command) to an
// O word, M98, M99, M17 and G65, in either case; "error:23" (not a whole
// number) to an M word with a fraction of a hundredth or more, "M2.5" or
// "M99.5", or past 255; "error:1" (expected command letter) to a line with a
// '%'. The fake controller's own answers stay as they are; a suite that sends
// such words answers with this.
#include "support/fakecontroller.h"

#include <QByteArray>

#include <cmath>

namespace support {

// The refusal of the line's text, empty when GRBL 1.1 takes its layout.
inline QByteArray grblLayoutRefusal(const QByteArray &text)
{
    QByteArray code;
    int depth = 0;
    for (const char c : text) {
        if (c == ';' && depth == 0)
            break;
        if (c == '(')
            ++depth;
        else if (c == ')' && depth > 0)
            --depth;
        else if (depth == 0 && c != ' ')
            code += c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : c;
    }
    if (code.contains('%'))
        return "error:1";
    for (int i = 0; i < code.size(); ++i) {
        const char letter = code.at(i);
        if (letter < 'A' || letter > 'Z')
            continue;
        int end = i + 1;
        while (end < code.size()
            && (code.at(end) == '.' || (code.at(end) >= '0' && code.at(end) <= '9')))
            ++end;
        // GRBL reads "M098" as M98 and "M2.0" as M2.
        const double number = code.mid(i + 1, end - i - 1).toDouble();
        if (letter == 'M' && (std::round(100 * (number - std::trunc(number))) > 0 || number > 255))
            return "error:23";
        const int value = int(number);
        if (letter == 'O' || (letter == 'M' && (value == 98 || value == 99 || value == 17))
            || (letter == 'G' && value == 65))
            return "error:20";
    }
    return {};
}

// Answers every line as GRBL 1.1 does among those words: its refusal, else
// "ok".
inline FakeController::Responder grblLayoutResponder(FakeController *peer)
{
    return [peer](const FakeController::Line &line) {
        const QByteArray refusal = grblLayoutRefusal(line.text);
        peer->reply(line, refusal.isEmpty() ? QByteArray("ok") : refusal);
    };
}

} // namespace support
