#include "programend.h"

#include "gcodeword.h"

#include <QVarLengthArray>

bool holdsProgramEnd(QStringView line)
{
    // Most lines hold no M at all and are read no further.
    if (!line.contains(QLatin1Char('M'), Qt::CaseInsensitive))
        return false;
    QVarLengthArray<QChar, 256> room(line.size());
    bool end = false;
    gcodeword::split(line, room.data(), [&end](const QChar *word, int length) {
        end = end
            || (*word == QLatin1Char('M')
                && isProgramEndCode(gcodeword::mCodeOf(QStringView(word, length))));
    });
    return end;
}
