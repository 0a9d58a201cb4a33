/*
 * Checks each finished edit against the hot-key registry and then the macros, and announces the
 * outcome through complite. Listeners read isAccepted at that point and, after a refusal, put back
 * the keys they want shown, since the editor leaves the refused ones in place. The combinations
 * accepted last are remembered and skip the check, so keeping one while adding another raises no
 * false conflict.
 */
#include "scripting/keysequenceedit.h"

#include "input/hotkey/actions.h"
#include "input/hotkey/hotkeysholder.h"
#include "scripting/macromanager.h"
#include "settings/records/macroaction.h"

#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>

namespace {

// "Ctrl+A, Ctrl+B" gives "Ctrl+A" and "Ctrl+B". An empty sequence gives one empty part, not an
// empty list.
QStringList trimmedParts(const QKeySequence &keySequence)
{
    QStringList parts = keySequence.toString(QKeySequence::PortableText).split(QLatin1Char(','));
    for (QString &part : parts)
        part = part.trimmed();
    return parts;
}

} // namespace

KeySequenceEdit::KeySequenceEdit(QWidget *parent)
    : QKeySequenceEdit(parent)
{
    connect(this, &QKeySequenceEdit::editingFinished, this, &KeySequenceEdit::finishEditing);
    if (auto *line = findChild<QLineEdit *>()) {
        line->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(
            line, &QWidget::customContextMenuRequested, this, &KeySequenceEdit::showContextMenu);
    }
}

void KeySequenceEdit::applyKeySequence(const QKeySequence &keySequence)
{
    setKeySequence(keySequence);
    // finishEditing comes through here too, so an editor that was given no sequence beforehand
    // adopts the first typed keys unchecked. Call this once before the user can edit.
    if (m_adopt) {
        adoptShownKeys();
        m_adopt = false;
    }
}

void KeySequenceEdit::adoptShownKeys() { m_ownKeys = trimmedParts(keySequence()); }

void KeySequenceEdit::finishEditing()
{
    // A combination typed twice in one edit is kept once.
    QStringList combinations = hotkey::splitKeySequence(keySequence());
    // The first of equal entries stays: Ctrl+A, Ctrl+B, Ctrl+A becomes Ctrl+A, Ctrl+B.
    combinations.removeDuplicates();
    applyKeySequence(
        QKeySequence(combinations.join(QLatin1String(", ")), QKeySequence::NativeText));

    m_accepted = true;
    // The loop stops at the first taken part, so one edit shows at most one message.
    for (const QString &part : trimmedParts(keySequence())) {
        if (!m_ownKeys.contains(part, Qt::CaseInsensitive) && isTaken(part)) {
            m_accepted = false;
            break;
        }
    }
    // A refused edit leaves the own keys alone, so the next edit is compared with the last
    // accepted set.
    if (m_accepted)
        adoptShownKeys();
    Q_EMIT complite();
}

bool KeySequenceEdit::isTaken(const QString &key)
{
    QString shared;
    QString owner;
    const hotkey::Actions *actions = m_actions ? m_actions : hotkey::Actions::instance();
    if (actions) {
        const QPair<QString, QString> found = actions->findByKeyText(key);
        // A match is recognised by the second string of the pair; the first is the owner's name
        // for the message.
        if (!found.second.isEmpty()) {
            owner = found.first;
            shared = key;
        }
    }
    // Macros are searched only when the registry has no match, so a registry action is the one
    // named if both hold the key.
    if (shared.isEmpty()) {
        if (const MacroManager *macros = MacroManager::instance()) {
            for (const MacroAction *macro : macros->macros()) {
                shared = MacroAction::commonKey(macro, key);
                if (!shared.isEmpty()) {
                    owner = macro->name();
                    break;
                }
            }
        }
    }
    if (shared.isEmpty())
        return false;
    QMessageBox::critical(this, tr("Already exists"),
        tr("Key combination \"%1\" already exists and assigned to \"%2\".").arg(shared, owner));
    return true;
}

void KeySequenceEdit::showContextMenu(const QPoint &point)
{
    auto *line = findChild<QLineEdit *>();
    if (!line)
        return;
    if (!m_menu) {
        m_menu = line->createStandardContextMenu();
        // The flags are passed again because setParent without them would turn the popup into an
        // embedded child widget.
        m_menu->setParent(this, m_menu->windowFlags());
        m_menu->addSeparator();
        m_menu->addAction(tr("Remove hot key"), this, &KeySequenceEdit::removeHotKey);
    }
    m_menu->popup(line->mapToGlobal(point));
}

void KeySequenceEdit::removeHotKey()
{
    // clear() does not end an edit, so finishEditing does not run and the result has to be set and
    // announced here.
    clear();
    m_accepted = true;
    Q_EMIT complite();
}
