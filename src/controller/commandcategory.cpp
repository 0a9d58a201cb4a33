/*
 * Turns a controller reply into an Error that has the number as its code and the kind of reply in
 * the "type" extra. The message is later chosen by that extra, because the number alone does not
 * tell an alarm from an error.
 */
#include "commandcategory.h"

#include "cncerror.h"

#include <QRegularExpression>

namespace error {

const CommandCategory *CommandCategory::instance()
{
    static const CommandCategory category;
    return &category;
}

Error CommandCategory::fromResponse(const QString &line)
{
    // Not anchored, since makeCommandError passes all replies joined in one text: "[MSG:x];
    // error:20" gives code 20 and ErrorReply.
    static const QRegularExpression codePattern(
        QStringLiteral("(alarm|error):(\\d+)"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = codePattern.match(line);
    if (!match.hasMatch())
        return Error();

    bool ok = false;
    const int code = match.captured(2).toInt(&ok);
    if (!ok)
        return Error(); // more digits than an int holds: not a code we know
    Error result(code, instance());
    const bool isError = match.captured(1).toLower() == QLatin1String("error");
    result.setExtra(QStringLiteral("type"), isError ? ErrorReply : AlarmReply);
    return result;
}

int CommandCategory::type(const Error &error)
{
    return error.extra(QStringLiteral("type")).toInt();
}

QString CommandCategory::message(const Error &error) const
{
    return type(error) == AlarmReply ? CncAlarm::description(error.code())
                                     : CncError::description(error.code());
}

} // namespace error
