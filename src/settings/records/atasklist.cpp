/*
 * Hands the parent on to the repeat settings and adds no logic.
 */
#include "settings/records/atasklist.h"

ATaskList::ATaskList(QObject *parent)
    : RepeatTaskListAttributes(parent)
{ }

ATaskList::~ATaskList() = default;
