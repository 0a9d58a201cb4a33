/*
 * Runs the application's one macro manager against the machine database. Cases store records
 * through MacrosSettings or the manager itself, load or reload, and then look the macros up by id,
 * name or position. The manager is shared, so macros added by one case can still be there in the
 * next; cases therefore compare counts with a starting value and search for their own entries. The
 * last two cases need no manager: they check the text and key comparison of MacroAction alone.
 */
#include "app/managers.h"
#include "scripting/macromanager.h"
#include "services/nodetestboard.h"
#include "settings/database/macrossettings.h"
#include "settings/records/macroaction.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

MacroManager *manager() { return macroManager(); }

// The result has base id 0 and no owner. A case either hands it to the manager, which may delete
// it later, or keeps it in a unique_ptr when only the store reads it.
MacroAction *makeMacro(const QString &name, int index = 0, int controllerId = 0)
{
    return new MacroAction(QUuid::createUuid(), 0, index, name, QString(), QStringLiteral("G0 X1"),
        false, controllerId == 0, true, controllerId, QKeySequence());
}

QStringList namesOf(const QList<MacroAction *> &macros)
{
    QStringList names;
    for (const MacroAction *macro : macros)
        names << macro->name();
    return names;
}

} // namespace

// The application's macro manager over the machine database: what it holds
// after a load, what the selectors offer and how lookups answer.
class tst_MacroManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The cases use the manager without checking it, so none may start before it exists.
    void initTestCase() { QTRY_VERIFY(manager()); }

    void loadHoldsUserProbeAndToolChangeMacros()
    {
        MacrosSettings store;
        auto user = std::unique_ptr<MacroAction>(makeMacro(QStringLiteral("user one"), 3));
        QVERIFY(store.saveMacro(user.get(), 0) > 0);
        MacroAction probe(QUuid::createUuid(), 901, 0, QStringLiteral("probe one"), QString(),
            QStringLiteral("G38.2 Z-5"), QKeySequence());
        store.saveProbeMacro(&probe);
        MacroAction toolChange(QUuid::createUuid(), 902, 0, QStringLiteral("manual_tool_change"),
            QString(), QStringLiteral("M0"), QKeySequence());
        store.saveToolChangeMacro(&toolChange);
        MacroAction otherToolChange(QUuid::createUuid(), 903, 0, QStringLiteral("measure"),
            QString(), QStringLiteral("M0"), QKeySequence());
        store.saveToolChangeMacro(&otherToolChange);
        store.setNextMacroIndex(17);

        // The spy must exist before the load, and the count is read without waiting: the signal
        // comes before loadMacros returns.
        QSignalSpy loaded(manager(), &MacroManager::macrosLoaded);
        manager()->loadMacros();
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(manager()->nextMacroIndex(), 17);

        MacroAction *userHeld = manager()->macro(user->id());
        QVERIFY(userHeld);
        QVERIFY(MacroManager::isUserMacro(userHeld));
        QCOMPARE(userHeld->index(), 3);
        // Probe and tool-change macros can be found by id like user macros, but the load gives
        // them index -1 and hides them.
        for (const QUuid &id : { probe.id(), toolChange.id(), otherToolChange.id() }) {
            const MacroAction *hidden = manager()->macro(id);
            QVERIFY(hidden);
            QVERIFY(!MacroManager::isUserMacro(hidden));
            QCOMPARE(hidden->index(), -1);
            QVERIFY(hidden->isHidden());
            QVERIFY(!hidden->isShown());
        }

        // Only the tool-change entries the operator may pick join the user
        // macros, and with index -1 they come first.
        const QList<MacroAction *> selectable = manager()->selectableMacros();
        QVERIFY(selectable.contains(userHeld));
        // Both tool-change macros were stored the same way with the same script; of the two, only
        // the one named manual_tool_change is offered.
        QVERIFY(selectable.contains(manager()->macro(toolChange.id())));
        QVERIFY(!selectable.contains(manager()->macro(otherToolChange.id())));
        QVERIFY(!selectable.contains(manager()->macro(probe.id())));
        QCOMPARE(selectable.constFirst()->index(), -1);
        // A position in the selectable list leads back to the same macro. Valid positions run from
        // 0 to size - 1; -1, which indexOf gives for a macro not in the list, yields null.
        QCOMPARE(manager()->selectableMacroAt(selectable.indexOf(userHeld)), userHeld);
        QVERIFY(manager()->isSelectableIndex(selectable.size() - 1));
        QVERIFY(!manager()->isSelectableIndex(selectable.size()));
        QVERIFY(!manager()->isSelectableIndex(-1));
        QVERIFY(!manager()->selectableMacroAt(-1));
    }

    void listsKeepCommonAndCurrentControllerMacros()
    {
        // No controller is connected: the current controller id is 0.
        MacroAction *common = makeMacro(QStringLiteral("common"), 2);
        MacroAction *foreign = makeMacro(QStringLiteral("foreign"), 1, 5);
        // Added last but with index -5, so it must be listed before common with index 2: the index
        // decides, not the order of adding.
        MacroAction *first = makeMacro(QStringLiteral("first"), -5);
        manager()->addUserMacro(common);
        manager()->addUserMacro(foreign);
        manager()->addUserMacro(first);
        const QStringList listed = namesOf(manager()->macros());
        QVERIFY(!listed.contains(QStringLiteral("foreign")));
        QVERIFY(listed.indexOf(QStringLiteral("first")) < listed.indexOf(QStringLiteral("common")));
        QVERIFY(!namesOf(manager()->selectableMacros()).contains(QStringLiteral("foreign")));
        // The controller filters only the lists; a lookup by id, as uuid or as text, still finds
        // the macro.
        QVERIFY(manager()->contains(foreign->id()));
        QVERIFY(manager()->contains(foreign->id().toString()));
    }

    void lookups()
    {
        MacroAction *one = makeMacro(QStringLiteral("twin"));
        MacroAction *two = makeMacro(QStringLiteral("twin"));
        manager()->insertMacro(one);
        manager()->insertMacro(two);
        // Two macros may share a name, and the one with the smaller uuid is found. The uuids are
        // random, so the expected one is worked out on each run. Names are compared with case.
        MacroAction *expected = one->id() < two->id() ? one : two;
        QCOMPARE(manager()->macroByName(QStringLiteral("twin")), expected);
        QVERIFY(!manager()->macroByName(QStringLiteral("Twin")));
        QCOMPARE(manager()->macroById(one->id().toString()), one);
        QCOMPARE(manager()->macroById(one->id().toString(QUuid::WithoutBraces)), one);

        // Text that is no uuid turns into the null uuid, which is why the message shows zeros. The
        // expectation must be set before the call, and the case fails if the message does not
        // come.
        QTest::ignoreMessage(
            QtCriticalMsg, "macro with Id '{00000000-0000-0000-0000-000000000000}' not found");
        QVERIFY(!manager()->macroById(QStringLiteral("no uuid")));
        QVERIFY(!manager()->contains(QStringLiteral("no uuid")));
    }

    void insertAndRemove()
    {
        // A QPointer turns null once its object is deleted, which is how this case sees what the
        // manager destroys.
        QPointer<MacroAction> first = makeMacro(QStringLiteral("first"));
        manager()->insertMacro(first);
        const int held = manager()->count();
        // Inserting the object already held changes nothing; in particular it is not deleted as
        // its own predecessor.
        manager()->insertMacro(first);
        QVERIFY(first);
        QCOMPARE(manager()->count(), held);

        // Another object under the same uuid replaces and deletes the first.
        auto *second = makeMacro(QStringLiteral("second"));
        // The id has to be set before the insertion, since that is what makes the two macros
        // collide.
        second->setId(first->id());
        manager()->insertMacro(second);
        QVERIFY(!first);
        QCOMPARE(manager()->macro(second->id()), second);
        QCOMPARE(manager()->count(), held);

        QPointer<MacroAction> kept = second;
        // Without the temporary flag the request is ignored. Once the flag is set, the same call
        // deletes the macro, and second must not be used any more.
        manager()->removeTemporaryMacro(second->id());
        QVERIFY(kept);
        second->setTemporary(true);
        manager()->removeTemporaryMacro(second->id());
        QVERIFY(!kept);
        QCOMPARE(manager()->count(), held - 1);

        QPointer<MacroAction> third = makeMacro(QStringLiteral("third"));
        manager()->insertMacro(third);
        manager()->removeMacro(third.data());
        QVERIFY(!third);
        // An unknown id and null pointers are ignored. Third came and went, so the count is still
        // one below the starting value.
        manager()->removeMacro(QUuid::createUuid());
        manager()->insertMacro(nullptr);
        manager()->addUserMacro(nullptr);
        QCOMPARE(manager()->count(), held - 1);
    }

    void savedUserMacrosComeBack()
    {
        MacroAction *macro = makeMacro(QStringLiteral("kept"), 4);
        const QUuid id = macro->id();
        manager()->addUserMacro(macro);
        manager()->setNextMacroIndex(23);
        manager()->saveUserMacros();
        // The macro was made with base id 0; saving writes the database's id back into it.
        QVERIFY(macro->baseId() > 0);
        // Changed after the first save, so the new script survives the load only if saving by name
        // has stored it.
        macro->setScript(QStringLiteral("G0 Y9"));
        manager()->saveUserMacro(QStringLiteral("kept"));

        manager()->loadMacros();
        const MacroAction *loaded = manager()->macro(id);
        QVERIFY(loaded);
        QCOMPARE(loaded->script(), QStringLiteral("G0 Y9"));
        QCOMPARE(loaded->index(), 4);
        QCOMPARE(manager()->nextMacroIndex(), 23);

        // A reload refreshes the objects in place.
        MacroAction *same = manager()->macro(id);
        MacrosSettings store;
        auto changed = std::unique_ptr<MacroAction>(makeMacro(QStringLiteral("renamed"), 4));
        // Taking over both ids makes this object stand for the stored record. It is saved past the
        // manager, which learns of the new name only through the reload.
        changed->setId(id);
        changed->setBaseId(same->baseId());
        store.saveMacro(changed.get(), 0);
        manager()->reloadMacros();
        QCOMPARE(manager()->macro(id), same);
        QCOMPARE(same->name(), QStringLiteral("renamed"));
    }

    void actionText_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("text");
        // Brackets appear only when there is a description to follow; a key alone stands bare. The
        // macro's name, m in each row, is never part of the text.
        QTest::newRow("both") << QStringLiteral("Park") << QKeySequence(QStringLiteral("Ctrl+F1"))
                              << QStringLiteral("Park (Ctrl+F1)");
        QTest::newRow("key only") << QString() << QKeySequence(QStringLiteral("Ctrl+F1"))
                                  << QStringLiteral("Ctrl+F1");
        QTest::newRow("description only")
            << QStringLiteral("Park") << QKeySequence() << QStringLiteral("Park");
    }

    void actionText()
    {
        QFETCH(QString, description);
        QFETCH(QKeySequence, keys);
        QFETCH(QString, text);
        MacroAction action(
            QUuid::createUuid(), 0, 0, QStringLiteral("m"), description, QString(), keys);
        QCOMPARE(action.text(), text);
    }

    void conflictingKeys()
    {
        // One sequence of two combinations, each compared on its own.
        MacroAction action(QUuid::createUuid(), 0, 0, QStringLiteral("m"), QString(), QString(),
            QKeySequence(QStringLiteral("Ctrl+F1, Alt+X")));
        // The text splits into F2 and Alt+X, and the second matches the action's second
        // combination. The comparison minds case, so ctrl+f1 finds nothing, and a null action
        // gives an empty result.
        QCOMPARE(MacroAction::commonKey(&action, QStringLiteral("F2|\"Alt+X\"")),
            QStringLiteral("Alt+X"));
        QCOMPARE(MacroAction::commonKey(&action, QStringLiteral("ctrl+f1")), QString());
        QCOMPARE(MacroAction::commonKey(nullptr, QStringLiteral("Alt+X")), QString());
        // Commas and bars both separate. Blanks and quotes around a part are dropped, and so are
        // the empty parts between the separators, which leaves two of four.
        QCOMPARE(MacroAction::splitKeySequenceText(QStringLiteral(" Ctrl+A ,,|  \"B\" ")),
            (QStringList { QStringLiteral("Ctrl+A"), QStringLiteral("B") }));
    }
};

int main(int argc, char *argv[]) { return runInApplication<tst_MacroManager>(argc, argv); }

#include "tst_macromanager.moc"
