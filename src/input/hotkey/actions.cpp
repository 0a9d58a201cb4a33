#include "actions.h"

namespace hotkey {

Actions::Actions(QObject *parent)
    : QObject(parent)
{ }

Actions::~Actions() = default;

} // namespace hotkey
