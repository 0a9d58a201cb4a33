/*
 * Exercises the combo box helpers, two combo box classes, a combo box delegate and the binder that
 * ties a box to a stored string list. Lists travel as QStringList, in which an empty string stands
 * for a separator and the entries after it count as custom, marked by the item data 1. Most tests
 * fill a box, apply one helper or key press and read the list, index or text back. The binder test
 * runs load before save and checks both the box and the setting.
 */
#include "gui/combobox.h"
#include "gui/comboboxdelegate.h"
#include "gui/comboboxitems.h"
#include "gui/comboboxkey.h"
#include "gui/itemsbinder.h"
#include "settings/adapters/stepfilter.h"
#include "settings/mainsettings.h"

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

class TestComboBoxes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Entries before the separator carry no item data, while "25" behind it carries 1. That mark
    // is what tells a custom entry from a built-in one.
    void itemsAfterASeparatorAreCustom()
    {
        QComboBox box;
        setComboBoxItems(&box, { "1", "10", "", "25" });

        QCOMPARE(box.count(), 4);
        QCOMPARE(comboBoxItems(&box), QStringList({ "1", "10", "", "25" }));
        QVERIFY(!box.itemData(0).isValid());
        QVERIFY(!box.itemData(1).isValid());
        QCOMPARE(box.itemData(3), QVariant(1));

        // An empty list leaves the box as it was instead of clearing it, so the four items remain.
        setComboBoxItems(&box, {});
        QCOMPARE(box.count(), 4);
    }

    // The items binder over a step list, as the jog panel's boxes use it.
    void itemsBinderLoadsAndSaves_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<bool>("marker"); // through the filter of "~"
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("changes"); // by the save right after the load
        QTest::newRow("words, separator, custom")
            << QStringList { "a", "b", "", "c" } << false << QStringList { "a", "b", "", "c" } << 0;
        // Loading an empty list leaves "x" and "y" in the box. The save then writes these two to
        // the setting, which is the one change expected.
        QTest::newRow("empty list keeps the items")
            << QStringList() << false << QStringList { "x", "y" } << 1;
        // The filter shows "~" as "Continuously" and turns it back on saving, so the stored list
        // is equal again and no change is signalled.
        QTest::newRow("marker in words") << QStringList { "1", "~", "10" } << true
                                         << QStringList { "1", "Continuously", "10" } << 0;
    }

    void itemsBinderLoadsAndSaves()
    {
        QFETCH(QStringList, stored);
        QFETCH(bool, marker);
        QFETCH(QStringList, shown);
        QFETCH(int, changes);
        MainSettings settings;
        settings.jogSteps.setValue(stored);
        ComboBoxKey box;
        // Filled beforehand so that a load that replaces the items can be told from one that keeps
        // them.
        box.addItems({ "x", "y" });
        BaseAttribute<QStringList> *steps = &settings.jogSteps;
        ui_binders::Items<ComboBoxKey *> binder(&box,
            marker ? new settings_adapter::StepFilter<QStringList>(steps)
                   : new ui_binders::StorageFilter<QStringList>(steps));
        binder.load();
        QCOMPARE(comboBoxItems(&box), shown);
        // A null QString equals an empty one, so this finds the separator, or gives -1 when there
        // is none. For "a", "b", "", "c" it is 2, and only item 3 is expected to be custom.
        const int separator = shown.indexOf(QString());
        for (int i = 0; i < box.count(); ++i) {
            const bool custom = separator >= 0 && i > separator;
            QCOMPARE(box.itemData(i), custom ? QVariant(1) : QVariant());
        }
        if (separator >= 0) {
            // QComboBox marks a separator by this accessible description, which tells it from an
            // ordinary item with empty text.
            QCOMPARE(box.itemData(separator, Qt::AccessibleDescriptionRole).toString(),
                QStringLiteral("separator"));
        }
        // Created after load(), so that only changes made by save() are counted.
        QSignalSpy changed(settings.jogSteps.events(), &AttrEvents::changed);
        binder.save();
        QCOMPARE(changed.count(), changes);
        QCOMPARE(settings.jogSteps.value(), stored.isEmpty() ? shown : stored);
    }

    // Passing false ends edit mode and stores the typed text behind a separator; passing true
    // starts edit mode again. A second typed value takes the place of the first, so "33" gives way
    // to "44" and the list stays at four entries.
    void onlyTheLastTypedValueIsKept()
    {
        QComboBox box;
        setComboBoxItems(&box, { "1", "10" });
        box.setEditable(true);
        box.setEditText(QStringLiteral("33"));
        keepComboCustomValue(&box, false);
        QCOMPARE(comboBoxItems(&box), QStringList({ "1", "10", "", "33" }));

        keepComboCustomValue(&box, true);
        box.setEditText(QStringLiteral("44"));
        keepComboCustomValue(&box, false);
        QCOMPARE(comboBoxItems(&box), QStringList({ "1", "10", "", "44" }));
        QCOMPARE(box.itemData(3), QVariant(1));
        // The new custom entry also becomes the current one: "1" is 0, "10" is 1, the separator is
        // 2 and "44" is 3.
        QCOMPARE(box.currentIndex(), 3);
        QVERIFY(!box.isEditable());

        // Leaving edit mode on an item keeps the list as it is.
        keepComboCustomValue(&box, true);
        // Choosing an item puts its text in the edit line, so on leaving, the text matches "10"
        // and is not added as a custom value.
        box.setCurrentIndex(1);
        keepComboCustomValue(&box, false);
        QCOMPARE(comboBoxItems(&box), QStringList({ "1", "10", "", "44" }));
    }

    void valueReadsBothDecimalSeparators_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("comma") << "0,5" << 0.5;
        QTest::newRow("point") << "1.25" << 1.25;
        // Text that is no number gives 0.0, so a caller can't tell it from a typed zero.
        QTest::newRow("no number") << "abc" << 0.0;
    }

    void valueReadsBothDecimalSeparators()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QComboBox box;
        box.setEditable(true);
        box.setEditText(text);
        QCOMPARE(comboBoxValue(&box), value);
    }

    void nextAndPreviousStepOverSeparators_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("end");
        QTest::newRow("next over a separator") << QStringList { "a", "", "b" } << 0 << true << 2;
        QTest::newRow("next at the last item") << QStringList { "a", "b" } << 1 << true << 1;
        // There is no real item to stop on, so the index runs on to the last entry, 2, although
        // that is a separator. The leading case mirrors this and ends at 0.
        QTest::newRow("next into trailing separators")
            << QStringList { "a", "", "" } << 0 << true << 2;
        QTest::newRow("previous over a separator")
            << QStringList { "a", "", "b" } << 2 << false << 0;
        QTest::newRow("previous into leading separators")
            << QStringList { "", "", "b" } << 2 << false << 0;
        // An empty box has the index -1, and stepping must leave it there in both directions.
        QTest::newRow("next on an empty box") << QStringList() << -1 << true << -1;
        QTest::newRow("previous on an empty box") << QStringList() << -1 << false << -1;
    }

    void nextAndPreviousStepOverSeparators()
    {
        QFETCH(QStringList, items);
        QFETCH(int, start);
        QFETCH(bool, forward);
        QFETCH(int, end);
        QComboBox box;
        for (const QString &item : items) {
            // A real separator is needed here; addItem() with an empty text would make a
            // selectable item that stepping has no reason to skip.
            if (item.isEmpty())
                box.insertSeparator(box.count());
            else
                box.addItem(item);
        }
        box.setCurrentIndex(start);
        if (forward)
            selectNextComboItem(&box);
        else
            selectPreviousComboItem(&box);
        QCOMPARE(box.currentIndex(), end);
    }

    // A plain QComboBox inserts nothing on Return once maxCount is reached. With removal of the
    // last entry switched on, typing "d" into "c", "b", "a" drops "a" and puts "d" on top.
    void returnMakesRoomInAFullHistory()
    {
        ComboBox box;
        box.setEditable(true);
        box.setInsertPolicy(QComboBox::InsertAtTop);
        box.setMaxCount(3);
        box.addItems({ "c", "b", "a" });
        box.setRemoveLastWhenFull(true);
        QSignalSpy returns(&box, &ComboBox::returnPressed);

        box.setEditText(QStringLiteral("d"));
        QTest::keyClick(&box, Qt::Key_Return);
        QCOMPARE(comboBoxItems(&box), QStringList({ "d", "c", "b" }));
        QCOMPARE(returns.count(), 1);

        // The same insertion without a key press: "b" drops out for "e". Afterwards no entry is
        // current.
        box.setEditText(QStringLiteral("e"));
        box.addCurrentTextToHistory();
        QCOMPARE(comboBoxItems(&box), QStringList({ "e", "d", "c" }));
        QCOMPARE(box.currentIndex(), -1);
    }

    // The keypad's Enter is a key code of its own, apart from Key_Return, so it needs its own
    // check.
    void enterAlsoReportsReturn()
    {
        ComboBox box;
        box.setEditable(true);
        QSignalSpy returns(&box, &ComboBox::returnPressed);
        QTest::keyClick(&box, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(returns.count(), 1);
    }

    void keyBoxLeavesOtherKeysAlone_data()
    {
        QTest::addColumn<bool>("editable");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("index");
        // A plain QComboBox would jump to "banana" on this letter; here the selection has to stay
        // on "apple".
        QTest::newRow("letter") << false << int(Qt::Key_B) << 0;
        QTest::newRow("page down") << false << int(Qt::Key_PageDown) << 0;
        QTest::newRow("down") << false << int(Qt::Key_Down) << 1;
        // While editable, the letter must reach the line edit, so this case is judged by the text
        // and not by the index.
        QTest::newRow("letter while editable") << true << int(Qt::Key_B) << 1;
    }

    void keyBoxLeavesOtherKeysAlone()
    {
        QFETCH(bool, editable);
        QFETCH(int, key);
        QFETCH(int, index);
        ComboBoxKey box;
        box.addItems({ "apple", "banana" });
        box.setEditable(editable);
        box.setInsertPolicy(QComboBox::NoInsert);
        box.setCurrentIndex(0);
        if (editable)
            box.setEditText(QString());
        QTest::keyClick(&box, Qt::Key(key));
        if (editable)
            QCOMPARE(box.currentText(), QStringLiteral("b"));
        else
            QCOMPARE(box.currentIndex(), index);
    }

    void delegateEditsTextAndData()
    {
        QStandardItemModel model(1, 1);
        // Only the text is set, so the delegate has to find the matching entry by "Weekly" and not
        // by the data 7.
        model.setData(model.index(0, 0), QStringLiteral("Weekly"));
        ComboBoxDelegate delegate;
        delegate.setItems({ { "Daily", 1 }, { "Weekly", 7 } });
        QWidget parent;
        // Declared after the parent, so the editor is deleted first and leaves the parent's child
        // list; the parent then does not delete it again.
        std::unique_ptr<QWidget> editor(
            delegate.createEditor(&parent, QStyleOptionViewItem(), model.index(0, 0)));
        auto *box = qobject_cast<QComboBox *>(editor.get());
        QVERIFY(box);

        delegate.setEditorData(box, model.index(0, 0));
        QCOMPARE(box->count(), 2);
        QCOMPARE(box->currentIndex(), 1);
        box->hidePopup();
        box->setCurrentIndex(0);
        // Writes both halves of the chosen pair: the text "Daily" as the cell's value and its data
        // 1 under Qt::UserRole.
        delegate.setModelData(box, &model, model.index(0, 0));
        QCOMPARE(model.data(model.index(0, 0)), QVariant("Daily"));
        QCOMPARE(model.data(model.index(0, 0), Qt::UserRole), QVariant(1));
    }
};

QTEST_MAIN(TestComboBoxes)
#include "tst_comboboxes.moc"
