/*
 * Registers the type on the first call and returns the same id from then on.
 */
#include "joginfo.h"

namespace remote_control {

int registerJogInfo()
{
    static const int id = qRegisterMetaType<JogInfo>("remote_control::JogInfo");
    return id;
}

} // namespace remote_control
