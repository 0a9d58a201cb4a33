/*
 * Exercises the binders that carry values between widgets and MainSettings attributes, and the
 * adapter tree that runs them. An adapter gets its binders from getBinders() on init(); load()
 * then moves settings into widgets and save() moves widget values back, first for its own binders
 * and then for its children. A StorageFilter or StepFilter stands between a binder and its
 * attribute. Many tests load, edit the widget, save and count changed signals, because a save that
 * alters nothing must stay silent. m_settings and m_log are shared by the tests, so init() clears
 * both.
 */
#include "settings/adapters/settingsadapter.h"
#include "settings/adapters/stepfilter.h"
#include "settings/mainsettings.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidgetItem>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

namespace Ui {
// A form with the perspective button, as a designer form gives it.
struct ViewForm
{
    // Null until the adapter's constructor points it at a real button, which must happen before
    // init() leads to getBinders().
    QToolButton *cmdPerspective = nullptr;
};
} // namespace Ui

namespace adaptertest {

// A holder's adapter: the perspective binder, then a binder that notes the
// walks in the shared log under the adapter's name.
class ViewAdapter : public SettingsAdapter<Ui::ViewForm>
{
public:
    // The base class is constructed before form and button, so it receives a callable that yields
    // the form later. The log is borrowed and has to outlive the adapter.
    ViewAdapter(const QString &name, QStringList *log)
        : SettingsAdapter([this] { return &form; })
        , m_name(name)
        , m_log(log)
    {
        // A QToolButton ignores setChecked() unless it is checkable, and a loaded true could then
        // not be shown.
        button.setCheckable(true);
        form.cmdPerspective = &button;
    }

    void init(MainSettings *settings) override
    {
        // Counted before handing on, so a test can tell how often a parent's init() reached this
        // adapter. The base call does the real work of making binders and initialising children.
        ++inits;
        SettingsAdapter::init(settings);
    }
    QList<ui_binders::UIBinder *> getBinders(Ui::ViewForm *ui, MainSettings *settings) override
    {
        // Each call makes new binders, so the count shows whether the base class asked more than
        // once.
        ++binderBuilds;
        // UIBinder takes the save callable first and the load callable second. Both capture this,
        // so they must not run once the adapter is gone.
        return { new ui_binders::Checked<QToolButton *>(ui->cmdPerspective,
                     new ui_binders::StorageFilter<bool>(&settings->perspective)),
            new ui_binders::UIBinder(
                [this] { *m_log << m_name + " save"; }, [this] { *m_log << m_name + " load"; }) };
    }
    // Asked again at each init(), so a test reshapes the tree by assigning childList and
    // initialising once more. The pointers are borrowed; the tests put the children on the stack.
    QList<SettingsAdapterBase *> childAdapters() override { return childList; }

    QToolButton button;
    Ui::ViewForm form;
    int binderBuilds = 0;
    int inits = 0;
    QList<SettingsAdapterBase *> childList;

private:
    QString m_name;
    QStringList *m_log;
};

} // namespace adaptertest

// Gives ViewAdapter an interface id, so that qobject_cast can find it although it is no QObject.
// The macro specialises Qt templates and so stands outside the namespace, and it must come before
// the Q_INTERFACES line that uses the id.
Q_DECLARE_INTERFACE(adaptertest::ViewAdapter, "adaptertest::ViewAdapter")

namespace adaptertest {

// A holder: a widget that is its own form's adapter.
class ViewHolder : public QWidget, public ViewAdapter
{
    Q_OBJECT
    Q_INTERFACES(adaptertest::ViewAdapter)

public:
    ViewHolder(const QString &name, QStringList *log)
        : ViewAdapter(name, log)
    { }
};

} // namespace adaptertest

using namespace adaptertest;

class TestSettingsAdapters : public QObject
{
    Q_OBJECT

    MainSettings m_settings;
    // The adapters of a test write here through one pointer, so the order of visits across a whole
    // tree can be compared as a single list.
    QStringList m_log;

private Q_SLOTS:
    void init()
    {
        // The object lives as long as the test class, so values set by the previous test or data
        // row would otherwise carry over.
        m_settings.reset();
        m_log.clear();
    }

    void perspectiveStateLoadsAndSaves();
    void bindersAreMadeOnce();
    void walksVisitBindersThenChildren();
    void childListKeepsEachAdapterOnce();
    void initAgainReachesTheWholeTree();
    void plainBinderWithoutCallbacks();
    void decimalValueShowsWhole_data();
    void decimalValueShowsWhole();
    void valueStoresOnlyAChange();
    void currentTextSelectsItsItem_data();
    void currentTextSelectsItsItem();
    void stepFilterShowsTheMarkerInWords_data();
    void stepFilterShowsTheMarkerInWords();
    void radioButtonLoadedFalse_data();
    void radioButtonLoadedFalse();
    void currentTextAsANumber_data();
    void currentTextAsANumber();
    void currentIndexOfAnEnumeration();
    void dataIndexFindsTheItemByItsData_data();
    void dataIndexFindsTheItemByItsData();
    void tableItemText();
    void decimalWithinToleranceIsNoChange();
    void foreignStateLeavesTheSplitter_data();
    void foreignStateLeavesTheSplitter();
    void holderAnswersToItsAdapterClass();
    void loadFromDefaultsThenSaveToTheApplication();
};

void TestSettingsAdapters::perspectiveStateLoadsAndSaves()
{
    ViewAdapter adapter("view", &m_log);
    adapter.init(&m_settings);
    QSignalSpy toggled(&adapter.button, &QToolButton::toggled);
    QSignalSpy changed(m_settings.perspective.events(), &AttrEvents::changed);

    // A persisted true checks the button, which tells its slot.
    m_settings.perspective.setValue(true);
    // Drops the signal of the setValue() above; the counts below then cover loads and saves alone.
    changed.clear();
    adapter.load();
    QVERIFY(adapter.button.isChecked());
    QCOMPARE(toggled.count(), 1);
    // Loaded again: nothing toggles, and saving an equal state signals nothing.
    adapter.load();
    adapter.save();
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(changed.count(), 0);

    // Editing the button does not touch the setting; the value moves at save().
    adapter.button.setChecked(false);
    adapter.save();
    QCOMPARE(m_settings.perspective.value(), false);
    QCOMPARE(changed.count(), 1);
}

void TestSettingsAdapters::bindersAreMadeOnce()
{
    ViewAdapter adapter("view", &m_log);
    // Never initialised: the walks touch nothing.
    adapter.load();
    adapter.save();
    QVERIFY(m_log.isEmpty());
    QVERIFY(!adapter.isInitialised());

    adapter.init(&m_settings);
    // Kept to compare the pointers themselves after the second init(), since an equal count could
    // also come from rebuilt binders.
    const QList<ui_binders::UIBinder *> binders = adapter.binders();
    adapter.init(&m_settings);
    QCOMPARE(adapter.binderBuilds, 1);
    QCOMPARE(adapter.binders(), binders);
    QCOMPARE(binders.size(), 2);
}

void TestSettingsAdapters::walksVisitBindersThenChildren()
{
    ViewAdapter root("root", &m_log);
    ViewAdapter first("first", &m_log);
    ViewAdapter second("second", &m_log);
    ViewAdapter grandchild("grandchild", &m_log);
    // root holds first and second, and first holds grandchild. Only root is initialised by hand,
    // so its init() has to reach the others.
    first.childList = { &grandchild };
    root.childList = { &first, &second };
    root.init(&m_settings);
    QCOMPARE(grandchild.binderBuilds, 1);

    root.load();
    // The walk goes depth first: first's own child is visited before its sibling second.
    QCOMPARE(m_log, (QStringList { "root load", "first load", "grandchild load", "second load" }));
    m_log.clear();
    root.save();
    QCOMPARE(m_log, (QStringList { "root save", "first save", "grandchild save", "second save" }));

    // A removed child is forgotten, not deleted.
    root.childList.clear();
    // Clearing childList changes what the next init() would read. This call takes first out of the
    // list that the walks use now.
    root.removeChildAdapters({ &first });
    m_log.clear();
    root.load();
    QCOMPARE(m_log, (QStringList { "root load", "second load" }));
    m_log.clear();
    // The removed adapter still works by itself and keeps its own child.
    first.load();
    QCOMPARE(m_log, (QStringList { "first load", "grandchild load" }));
}

void TestSettingsAdapters::childListKeepsEachAdapterOnce()
{
    // Held on the heap so that the parent can be destroyed before its children.
    auto root = std::make_unique<ViewAdapter>("root", &m_log);
    ViewAdapter child("child", &m_log);
    ViewAdapter other("other", &m_log);
    root->init(&m_settings);
    // root is already initialised, so adding a child has to initialise it too; that is why the
    // settings are passed along.
    root->addChildAdapters({ &child }, &m_settings);
    // child is named a second time; it must neither be listed twice nor make its binders twice.
    root->addChildAdapters({ &child, &other }, &m_settings);
    QCOMPARE(root->children(), (QList<SettingsAdapterBase *> { &child, &other }));
    QCOMPARE(child.binderBuilds, 1);
    QVERIFY(other.isInitialised());

    ViewAdapter stranger("stranger", &m_log);
    // Removing an adapter that is not in the list leaves both children in place.
    root->removeChildAdapters({ &stranger });
    QCOMPARE(root->children().size(), 2);

    // The children outlive their parent.
    root.reset();
    child.load();
    // Nothing was loaded before, so this single entry also shows that destroying root did not walk
    // the children.
    QCOMPARE(m_log, QStringList { "child load" });
}

void TestSettingsAdapters::initAgainReachesTheWholeTree()
{
    ViewAdapter root("root", &m_log);
    ViewAdapter child("child", &m_log);
    ViewAdapter grandchild("grandchild", &m_log);
    ViewAdapter late("late", &m_log);
    child.childList = { &grandchild };
    root.childList = { &child };
    root.init(&m_settings);

    // A grandchild named after the first init joins at the next one; every
    // adapter is initialised again, none makes its binders twice.
    child.childList = { &grandchild, &late };
    root.init(&m_settings);
    // child and grandchild are reached by both passes, while late was named in between and counts
    // one.
    QCOMPARE(child.inits, 2);
    QCOMPARE(grandchild.inits, 2);
    QCOMPARE(late.inits, 1);
    for (const ViewAdapter *adapter : { &root, &child, &grandchild, &late })
        QCOMPARE(adapter->binderBuilds, 1);
    QCOMPARE(child.children(), (QList<SettingsAdapterBase *> { &grandchild, &late }));
    // The walk follows the new list, so late comes right after grandchild.
    root.load();
    QCOMPARE(m_log, (QStringList { "root load", "child load", "grandchild load", "late load" }));
}

void TestSettingsAdapters::plainBinderWithoutCallbacks()
{
    // Binders with one callable each: the walks skip the empty one.
    class PlainAdapter : public SettingsAdapter<Ui::ViewForm>
    {
    public:
        // The form callable yields null, which is enough because getBinders() below does not use
        // its form argument.
        explicit PlainAdapter(QStringList *log)
            : SettingsAdapter([] { return nullptr; })
            , m_log(log)
        { }
        QList<ui_binders::UIBinder *> getBinders(Ui::ViewForm *, MainSettings *) override
        {
            // The first binder can only save and the second can only load. save() must pass over
            // the second and load() over the first, leaving one log entry for each walk.
            return { new ui_binders::UIBinder([this] { *m_log << "saved"; }, {}),
                new ui_binders::UIBinder({}, [this] { *m_log << "loaded"; }) };
        }

    private:
        QStringList *m_log;
    };

    PlainAdapter adapter(&m_log);
    adapter.init(&m_settings);
    adapter.save();
    adapter.load();
    QCOMPARE(m_log, (QStringList { "saved", "loaded" }));
}

void TestSettingsAdapters::decimalValueShowsWhole_data()
{
    QTest::addColumn<double>("stored");
    QTest::addColumn<int>("shown");
    QTest::addColumn<double>("saved");
    // Rounding to nearest or rounding down would both give -11, so -10 pins the cut toward zero.
    QTest::newRow("negative toward zero") << -10.6 << -10 << -10.0;
    // Rounding to nearest would give 100 here; cutting the fraction gives 99.
    QTest::newRow("positive toward zero") << 99.9 << 99 << 99.0;
    QTest::newRow("whole") << 42.0 << 42 << 42.0;
    // A finite value past the int range is clamped to the largest int, and the save stores that in
    // place of 1e12.
    QTest::newRow("beyond int") << 1e12 << std::numeric_limits<int>::max()
                                << double(std::numeric_limits<int>::max());
    // Not a number: the widget keeps what it showed, and saving stores that.
    QTest::newRow("nan kept") << std::nan("") << 7 << 7.0;
    // Infinity is not clamped as 1e12 is but skipped like NaN, so the box stays at 7.
    QTest::newRow("infinity kept") << std::numeric_limits<double>::infinity() << 7 << 7.0;
}

void TestSettingsAdapters::decimalValueShowsWhole()
{
    QFETCH(double, stored);
    QFETCH(int, shown);
    QFETCH(double, saved);
    QSpinBox box;
    // The full int range keeps the box from clamping by itself, so what is seen is the binder's
    // conversion.
    box.setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    // No finite row shows 7, so a load that leaves the box alone can be told from one that sets
    // it.
    box.setValue(7);
    m_settings.thcMinHeightValue.setValue(stored);
    ui_binders::Value<QSpinBox *, double> binder(
        &box, new ui_binders::StorageFilter<double>(&m_settings.thcMinHeightValue));
    binder.load();
    QCOMPARE(box.value(), shown);
    binder.save();
    // The save writes what the box shows, so the fraction is lost: -10.6 is shown as -10 and
    // stored as -10.0.
    QCOMPARE(m_settings.thcMinHeightValue.value(), saved);
}

void TestSettingsAdapters::valueStoresOnlyAChange()
{
    QSpinBox box;
    // A QSpinBox ends at 99 by default. That would clamp the loaded 100 and turn the first save
    // into a change.
    box.setRange(0, 1000);
    ui_binders::Value<QSpinBox *, int> binder(
        &box, new ui_binders::StorageFilter<int>(&m_settings.feedOverrideValue));
    binder.load();
    QCOMPARE(box.value(), 100);
    QSignalSpy changes(m_settings.feedOverrideValue.events(), &AttrEvents::changed);
    binder.save();
    QCOMPARE(changes.count(), 0);
    box.setValue(120);
    binder.save();
    QCOMPARE(changes.count(), 1);
    QCOMPARE(m_settings.feedOverrideValue.value(), 120);
}

void TestSettingsAdapters::currentTextSelectsItsItem_data()
{
    QTest::addColumn<bool>("editable");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("shown");
    QTest::newRow("editable, an item") << true << "2000" << 2 << "2000";
    // 750 is no item. The edit line shows it, while the index stays at 0, the item selected when
    // the box was filled.
    QTest::newRow("editable, typed") << true << "750" << 0 << "750";
    QTest::newRow("fixed, an item") << false << "500" << 1 << "500";
    // Without an edit line the box cannot show 750, so it stays on its first item.
    QTest::newRow("fixed, unknown") << false << "750" << 0 << "100";
}

void TestSettingsAdapters::currentTextSelectsItsItem()
{
    QFETCH(bool, editable);
    QFETCH(QString, stored);
    QFETCH(int, index);
    QFETCH(QString, shown);
    QComboBox box;
    box.setEditable(editable);
    box.addItems({ "100", "500", "2000" });
    m_settings.jogFeedZ.setValue(stored);
    ui_binders::CurrentText<QComboBox *, QString> binder(
        &box, new ui_binders::StorageFilter<QString>(&m_settings.jogFeedZ));
    binder.load();
    QCOMPARE(box.currentIndex(), index);
    QCOMPARE(box.currentText(), shown);
}

void TestSettingsAdapters::stepFilterShowsTheMarkerInWords_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("marker") << QStringList { "~", "1", "5" }
                            << QStringList { "Continuously", "1", "5" };
    QTest::newRow("marker between steps")
        << QStringList { "1", "~", "10" } << QStringList { "1", "Continuously", "10" };
    QTest::newRow("steps only") << QStringList { "0.1", "10" } << QStringList { "0.1", "10" };
    // Near matches pass unchanged both ways: a trailing space, a doubled marker and the word in
    // lower case are not translated.
    QTest::newRow("marker matched exactly")
        << QStringList { "~ ", "~~", "continuously" } << QStringList { "~ ", "~~", "continuously" };
}

void TestSettingsAdapters::stepFilterShowsTheMarkerInWords()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, shown);
    m_settings.jogSteps.setValue(stored);
    // The first entry doubles as the single-step case, so a data row needs at least one entry for
    // constFirst().
    m_settings.jogStepXYZ.setValue(stored.constFirst());
    settings_adapter::StepFilter<QStringList> list(&m_settings.jogSteps);
    settings_adapter::StepFilter<QString> step(&m_settings.jogStepXYZ);
    QCOMPARE(list.get(), shown);
    QCOMPARE(step.get(), shown.constFirst());

    // What was shown goes back as it was stored, without a change.
    QSignalSpy listChanges(m_settings.jogSteps.events(), &AttrEvents::changed);
    QSignalSpy stepChanges(m_settings.jogStepXYZ.events(), &AttrEvents::changed);
    list.set(shown);
    step.set(shown.constFirst());
    QCOMPARE(listChanges.count(), 0);
    QCOMPARE(stepChanges.count(), 0);

    // A real edit this time. The word must turn back into the marker before it reaches the
    // setting, so display text is not stored.
    list.set(QStringList { "Continuously", "2" });
    step.set(QStringLiteral("Continuously"));
    QCOMPARE(m_settings.jogSteps.value(), (QStringList { "~", "2" }));
    QCOMPARE(m_settings.jogStepXYZ.value(), QStringLiteral("~"));
}

void TestSettingsAdapters::radioButtonLoadedFalse_data()
{
    QTest::addColumn<QString>("setUp"); // how the bound button is excluded
    QTest::addColumn<bool>("partnerChecked");
    // Two radio buttons under one parent exclude each other without a group; the next row has a
    // QButtonGroup do it instead.
    QTest::newRow("auto-exclusive pair") << "pair" << true;
    QTest::newRow("pair in a group") << "group" << true;
    QTest::newRow("alone") << "alone" << false;
}

void TestSettingsAdapters::radioButtonLoadedFalse()
{
    QFETCH(QString, setUp);
    QFETCH(bool, partnerChecked);
    QWidget parent;
    auto *bound = new QRadioButton(&parent);
    // The alone row has no partner, so each later use checks the pointer or is limited to the
    // group row.
    QRadioButton *partner = setUp == "alone" ? nullptr : new QRadioButton(&parent);
    QButtonGroup group;
    if (setUp == "group") {
        group.addButton(bound);
        group.addButton(partner);
    }
    // Starts opposite to the stored false, so the load has work to do. Qt ignores
    // setChecked(false) on the checked button of an exclusive pair, which is the case the binder
    // has to handle.
    bound->setChecked(true);
    m_settings.coordinatesWork.setValue(false);
    ui_binders::Checked<QRadioButton *> binder(
        bound, new ui_binders::StorageFilter<bool>(&m_settings.coordinatesWork));
    // Spied from after the setValue(false), so the count shows whether saving the loaded state
    // stores anything.
    QSignalSpy changed(m_settings.coordinatesWork.events(), &AttrEvents::changed);

    binder.load();
    QVERIFY(!bound->isChecked());
    if (partner)
        QCOMPARE(partner->isChecked(), partnerChecked);
    binder.save();
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_settings.coordinatesWork.value(), false);
    // Its exclusivity is back: checking the partner unchecks it.
    m_settings.coordinatesWork.setValue(true);
    // Loading true goes through the exclusion: the partner, checked by the earlier load, must go
    // off.
    binder.load();
    QVERIFY(bound->isChecked());
    if (partner)
        QVERIFY(!partner->isChecked());
}

void TestSettingsAdapters::currentTextAsANumber_data()
{
    QTest::addColumn<bool>("validated"); // 1 to 999
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("changes");
    QTest::newRow("a number") << false << "12" << 12 << 1;
    QTest::newRow("the loaded number") << false << "45" << 45 << 0;
    // Without a validator the text is converted as it stands: abc gives 0, which replaces 45 and
    // signals once.
    QTest::newRow("not a number") << false << "abc" << 0 << 1;
    // Empty text is not acceptable input for the 1 to 999 validator, so the save is skipped and 45
    // stays.
    QTest::newRow("emptied, validated") << true << "" << 45 << 0;
    QTest::newRow("a number, validated") << true << "250" << 250 << 1;
}

void TestSettingsAdapters::currentTextAsANumber()
{
    QFETCH(bool, validated);
    QFETCH(QString, typed);
    QFETCH(int, stored);
    QFETCH(int, changes);
    QComboBox box;
    box.setEditable(true);
    box.addItems({ "30", "60" });
    QIntValidator validator(1, 999);
    if (validated)
        box.setValidator(&validator);
    // 45 is neither of the items, so it can only appear as text in the edit line.
    m_settings.fps.setValue(45);
    ui_binders::CurrentText<QComboBox *, int> binder(
        &box, new ui_binders::StorageFilter<int>(&m_settings.fps));
    binder.load();
    QCOMPARE(box.currentText(), QStringLiteral("45"));
    QSignalSpy changed(m_settings.fps.events(), &AttrEvents::changed);
    // Stands in for typing, and comes after the spy, so the count belongs to the save that
    // follows.
    box.setCurrentText(typed);
    binder.save();
    QCOMPARE(m_settings.fps.value(), stored);
    QCOMPARE(changed.count(), changes);
}

void TestSettingsAdapters::currentIndexOfAnEnumeration()
{
    QComboBox box;
    // The binder maps by position, so the items must follow the enumerator values: TCP shows index
    // 1, and index 0 is saved as Serial.
    box.addItems({ "Serial", "TCP" });
    m_settings.connProtocol.setValue(MainSettings::TCP);
    ui_binders::CurrentIndex<QComboBox *, MainSettings::ConnectionType> binder(&box,
        new ui_binders::StorageFilter<MainSettings::ConnectionType>(&m_settings.connProtocol));
    QSignalSpy changed(m_settings.connProtocol.events(), &AttrEvents::changed);
    binder.load();
    QCOMPARE(box.currentIndex(), 1);
    binder.save();
    QCOMPARE(changed.count(), 0);
    box.setCurrentIndex(0);
    binder.save();
    QCOMPARE(m_settings.connProtocol.value(), MainSettings::Serial);
    QCOMPARE(changed.count(), 1);
}

void TestSettingsAdapters::dataIndexFindsTheItemByItsData_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("index");
    QTest::newRow("offered") << int(MainSettings::RotaryByZ) << 1;
    QTest::newRow("first item") << int(MainSettings::RotaryByX) << 0;
    // The box does not offer it: no current item, and the setting stays.
    QTest::newRow("not offered") << int(MainSettings::RotaryTanBlade) << -1;
}

void TestSettingsAdapters::dataIndexFindsTheItemByItsData()
{
    QFETCH(int, stored);
    QFETCH(int, index);
    QComboBox box;
    // Each item carries its enumerator as data. The binder searches for that and not for a
    // position, so the box may offer a part of the enumeration in its own order.
    box.addItem("X", int(MainSettings::RotaryByX));
    box.addItem("Z", int(MainSettings::RotaryByZ));
    box.addItem("none", int(MainSettings::NoFunction));
    const auto value = MainSettings::RotaryAxisType(stored);
    m_settings.aAxisType.setValue(value);
    ui_binders::DataIndex<QComboBox *, MainSettings::RotaryAxisType> binder(
        &box, new ui_binders::StorageFilter<MainSettings::RotaryAxisType>(&m_settings.aAxisType));
    QSignalSpy changed(m_settings.aAxisType.events(), &AttrEvents::changed);
    binder.load();
    QCOMPARE(box.currentIndex(), index);
    // In the not-offered row the index is -1. The save must then leave the attribute alone instead
    // of storing whatever missing item data would convert to.
    binder.save();
    QCOMPARE(m_settings.aAxisType.value(), value);
    QCOMPARE(changed.count(), 0);

    // Index 2 is the NoFunction item. Choosing it must be saved in each row, also after a load
    // that found no item.
    box.setCurrentIndex(2);
    binder.save();
    QCOMPARE(m_settings.aAxisType.value(), MainSettings::NoFunction);
    QCOMPARE(changed.count(), 1);
}

void TestSettingsAdapters::tableItemText()
{
    // A table item is neither a widget nor a QObject, and this one belongs to no table; the binder
    // needs just its text.
    QTableWidgetItem item;
    // jogFeedZ merely serves as a string attribute here, so the text need not be a feed.
    m_settings.jogFeedZ.setValue("G0 X10");
    ui_binders::Text<QTableWidgetItem *> binder(
        &item, new ui_binders::StorageFilter<QString>(&m_settings.jogFeedZ));
    QSignalSpy changed(m_settings.jogFeedZ.events(), &AttrEvents::changed);
    binder.load();
    QCOMPARE(item.text(), QStringLiteral("G0 X10"));
    binder.save();
    QCOMPARE(changed.count(), 0);
    item.setText("M3");
    binder.save();
    QCOMPARE(m_settings.jogFeedZ.value(), QStringLiteral("M3"));
    QCOMPARE(changed.count(), 1);
}

void TestSettingsAdapters::decimalWithinToleranceIsNoChange()
{
    QDoubleSpinBox box;
    // With three decimals the box cannot tell 1.25 from 1.25000005, so an exact comparison would
    // take the difference for an edit.
    box.setDecimals(3);
    box.setRange(-1000, 1000);
    m_settings.thcMinHeightValue.setValue(1.25);
    ui_binders::Value<QDoubleSpinBox *, double> binder(
        &box, new ui_binders::StorageFilter<double>(&m_settings.thcMinHeightValue));
    binder.load();
    QSignalSpy changed(m_settings.thcMinHeightValue.events(), &AttrEvents::changed);
    binder.save();
    // A stored value the box cannot show to the last digit, 5e-8 away.
    m_settings.thcMinHeightValue.setValue(1.25 + 5e-8);
    // The difference is within the tolerance of the attribute's comparison, so setValue() itself
    // is already silent.
    QCOMPARE(changed.count(), 0);
    binder.save();
    QCOMPARE(changed.count(), 0);
}

void TestSettingsAdapters::foreignStateLeavesTheSplitter_data()
{
    QTest::addColumn<QString>("stored"); // "own" for a state the splitter saved
    QTest::addColumn<QList<int>>("sizes");
    // These bytes were not written by a splitter, so restoring them must fail and leave the panes
    // at 100 and 200.
    QTest::newRow("foreign bytes") << "not a splitter's state" << QList<int> { 100, 200 };
    QTest::newRow("nothing stored") << "" << QList<int> { 100, 200 };
    QTest::newRow("its own state") << "own" << QList<int> { 220, 80 };
}

void TestSettingsAdapters::foreignStateLeavesTheSplitter()
{
    QFETCH(QString, stored);
    QFETCH(QList<int>, sizes);
    QSplitter splitter;
    // The splitter becomes the parent of both panes and deletes them.
    splitter.addWidget(new QWidget);
    splitter.addWidget(new QWidget);
    // Leaves exactly 300 pixels for the panes whatever handle width the style uses, so 220 + 80
    // and 100 + 200 fit without being scaled.
    splitter.resize(300 + splitter.handleWidth(), 100);
    // This layout is saved as own, then the panes move to 100 and 200, so that restoring own is
    // visible.
    splitter.setSizes({ 220, 80 });
    const QByteArray own = splitter.saveState();
    splitter.setSizes({ 100, 200 });
    const QByteArray before = splitter.saveState();
    ui_binders::State<QSplitter *> binder(
        &splitter, new ui_binders::StorageFilter<QByteArray>(&m_settings.splitConsole));
    // The word own picks the saved state; in the other rows the text itself becomes the stored
    // bytes.
    m_settings.splitConsole.setValue(stored == "own" ? own : stored.toLatin1());
    binder.load();
    QCOMPARE(splitter.sizes(), sizes);
    if (stored == "own") {
        // Shown as stored: saving it again is no change.
        QSignalSpy changed(m_settings.splitConsole.events(), &AttrEvents::changed);
        binder.save();
        QCOMPARE(changed.count(), 0);
    } else {
        // Comparing the full state and not just the sizes would also reveal a foreign state that
        // was applied in part.
        QCOMPARE(splitter.saveState(), before);
    }
}

void TestSettingsAdapters::holderAnswersToItsAdapterClass()
{
    ViewHolder holder("holder", &m_log);
    QObject *object = &holder;
    // ViewAdapter is the second base of the holder, so the cast has to shift the pointer;
    // comparing with static_cast checks that it lands on the right part.
    QCOMPARE(qobject_cast<ViewAdapter *>(object), static_cast<ViewAdapter *>(&holder));
    QObject stranger;
    QCOMPARE(qobject_cast<ViewAdapter *>(&stranger), nullptr);
}

void TestSettingsAdapters::loadFromDefaultsThenSaveToTheApplication()
{
    ViewAdapter root("root", &m_log);
    ViewAdapter child("child", &m_log);
    ViewAdapter grandchild("grandchild", &m_log);
    child.childList = { &grandchild };
    root.childList = { &child };
    root.init(&m_settings);
    // The buttons start out checked, so that loading false from the defaults can be seen.
    m_settings.perspective.setValue(true);
    root.load();
    QVERIFY(grandchild.button.isChecked());

    MainSettings defaults;
    defaults.perspective.setValue(false);
    // Taken before loadFrom(), to show afterwards that the adapter did not swap its binders for
    // ones tied to the defaults.
    const QList<ui_binders::UIBinder *> own = root.binders();
    m_log.clear();
    root.loadFrom(&defaults);
    // loadFrom() takes the same route through the tree as load().
    QCOMPARE(m_log, (QStringList { "root load", "child load", "grandchild load" }));
    for (const ViewAdapter *adapter : { &root, &child, &grandchild })
        QVERIFY(!adapter->button.isChecked());
    // The adapter's own binders stay, made for the application's settings.
    QCOMPARE(root.binders(), own);
    // Loading from other settings touches the widgets alone; the application's value is still the
    // true set above.
    QCOMPARE(m_settings.perspective.value(), true);

    // The next save writes what the defaults showed into the application's
    // settings, not into the defaults.
    QSignalSpy changed(m_settings.perspective.events(), &AttrEvents::changed);
    // Turned to true after the load: the save must take false from the buttons and not look at the
    // defaults again.
    defaults.perspective.setValue(true);
    root.save();
    QCOMPARE(m_settings.perspective.value(), false);
    // Three adapters write to the same attribute, but the first write already makes it false, so
    // the other two change nothing.
    QCOMPARE(changed.count(), 1);
}

// Widgets need a QApplication, which this macro creates in a build with the widgets module.
QTEST_MAIN(TestSettingsAdapters)
#include "tst_settingsadapters.moc"
