/*
 * Answers macros with the home directory that Qt reports for the current user.
 */
#include "user.h"

#include <QDir>

QString User::home_directory() const { return QDir::homePath(); }
