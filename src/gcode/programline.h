#pragma once

#include <QString>
#include <QStringView>

// One line of a program or one response text: a view into text stored
// elsewhere, never a copy. Not zero-terminated; an empty line may have no
// text at all.
struct ProgramLine
{
    qint32 length;
    const QChar *text;

    QStringView view() const { return QStringView(text, length); }
    QString toString() const { return QString(text, length); }
};
