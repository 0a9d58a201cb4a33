#include "console.h"

Console::Console(QWidget *parent)
    : QWidget(parent)
{ }

Console::~Console() = default;

void Console::toggleVisibility() { setVisible(isHidden()); }

void Console::restoreCommandHistory(const QStringList &commands) { m_history += commands; }
