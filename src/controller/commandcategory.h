#pragma once

#include "util/error.h"

namespace error {

// The category of the controller's "error:N" and "ALARM:N" replies. The
// extra "type" is 0 for an error and 1 for an alarm; the message is the long
// description of the code.
class CommandCategory : public QObject, public CategoryBase<CommandCategory>
{
    Q_OBJECT
public:
    CNC_TYPE_ID(CommandCategory, 0x2E8D339DB16C668Full)

    enum Type { ErrorReply = 0, AlarmReply = 1 };

    static const CommandCategory *instance();

    // The error of the first "error:N" or "alarm:N" (any letter case) in the
    // line, or the empty error when there is none.
    static Error fromResponse(const QString &line);
    static int type(const Error &error);

    QString message(const Error &error) const override;
};

} // namespace error
