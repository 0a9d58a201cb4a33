/*
 * Tests the signal lists that tie a device's input and output pins to bits in numbered
 * configuration words such as $374 or $5. The usual path is a Board turned into a CncInfo by
 * infoOf(), then a list made by makeList(), which picks the class, refreshes the signals, adds the
 * extra ones and loads the words. The tests then find signals by name, change their type or
 * contact, and store the list into a Config to see which bits moved. Each test builds its own
 * lists, so no state passes from one to the next.
 */
#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "controller/status/iosignallists.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using controller::CncInfo;
using controller::config::Config;
using DeviceId = CncInfo::DeviceId;

namespace {

// With these defaults all fourteen controller inputs appear, so a test can use infoOf({}) and look
// up any of them. Tests also fill the fields by position in braces, so their order matters and the
// ones left out keep their defaults.
struct Board
{
    DeviceId model = DeviceId::RDX_C5;
    int axes = 6;
    bool estop = true;
    // I16 in this text is what adds IN16 to the expected inputs; texts such as I1I2 or 8 add
    // nothing.
    QString din = QStringLiteral("I16");
    QString outputLetters = QStringLiteral("SRMF");
    int outputs = 4;
};

// What the identification of such a board leaves in the information.
std::unique_ptr<CncInfo> infoOf(const Board &board)
{
    auto info = std::make_unique<CncInfo>();
    info->setModelId(int(board.model));
    info->setDeviceType(int(board.model));
    info->setAxesCount(board.axes);
    info->setEstopInput(board.estop);
    info->setInputNames(board.din);
    info->setOutputLetters(board.outputLetters);
    info->setOutputsCount(board.outputs);
    return info;
}

// The lists as the I/O page keeps them: made for a kind, refreshed, loaded.
std::unique_ptr<IOSignalList> makeList(
    const QString &which, const CncInfo &info, const Config::Values &values = {})
{
    // The start of the text picks the kind, 2 for "board" and 1 for anything else, and its end
    // picks inputs or outputs. A text that does not end in "inputs" falls through to outputs.
    const int kind = which.startsWith(QLatin1String("board")) ? 2 : 1;
    std::unique_ptr<IOSignalList> list;
    if (which.endsWith(QLatin1String("inputs")))
        list.reset(InputSignalList::create(kind, nullptr));
    else
        list.reset(OutputSignalList::create(kind, nullptr));
    // The words are loaded last, once the named and the extra signals exist to show them.
    list->availableSignals(&info);
    list->addExtraSignals(&info);
    list->load(Config(true, nullptr, values));
    return list;
}

QStringList namesOf(const QList<IOSignal *> &signalList)
{
    QStringList names;
    for (const IOSignal *signal : signalList)
        names.append(signal->name().isEmpty() ? signal->description() : signal->name());
    return names;
}

// By connector name, or by port label for the board's nameless ports.
IOSignal *signalNamed(const IOSignalList &list, const QString &name)
{
    const QList<IOSignal *> available = list.signals();
    for (IOSignal *signal : available) {
        if (signal->name() == name || signal->description() == name)
            return signal;
    }
    return nullptr;
}

// The Config starts empty, so the result holds just the words this list writes, as text.
Config::Values stored(IOSignalList &list)
{
    Config config;
    list.store(config);
    return config.values();
}

// The bit of $372 behind an output's contact, found by flipping it.
int contactBitOf(IOSignalList &list, IOSignal &signal)
{
    // Bit 31 passes toInt() only as a negative number; the cast to quint32 turns -2147483648 back
    // into 0x80000000.
    const quint32 before = quint32(stored(list).value(372).toInt());
    signal.setContact(!signal.contact());
    const quint32 after = quint32(stored(list).value(372).toInt());
    signal.setContact(!signal.contact());
    // XOR leaves the bits that differ: 0 before and 4 after give 4, which is bit 2. No change, or
    // several changed bits, matches no single power of two and ends in -1.
    const quint32 flipped = before ^ after;
    for (int bit = 0; bit < 32; ++bit) {
        if (flipped == (1U << bit))
            return bit;
    }
    return -1;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the rows for the test
// of the same name. QFETCH looks a column up by name and type, so both places have to change
// together.
class TestIOSignalList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void createMakesTheListOfTheKind_data();
    void createMakesTheListOfTheKind();
    void controllerInputsByBoard_data();
    void controllerInputsByBoard();
    void controllerOutputsByBoard_data();
    void controllerOutputsByBoard();

    void loadReadsTypesAndContacts_data();
    void loadReadsTypesAndContacts();
    void setTypeWritesTheTypeBits_data();
    void setTypeWritesTheTypeBits();
    void y2LimitSharesTheContactOfY1();
    void portsOfFirstType_data();
    void portsOfFirstType();

    void storeWritesEveryKeyInOrder_data();
    void storeWritesEveryKeyInOrder();
    void storeReportsOnlyRealChanges();
};

void TestIOSignalList::createMakesTheListOfTheKind_data()
{
    QTest::addColumn<bool>("inputs");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("className");
    QTest::addColumn<int>("type");

    // Kinds 1 and 2 have classes of their own. 0, 5 and -1 end in the empty class, whose type() is
    // 0, so the type can differ from the kind asked for.
    QTest::newRow("controller inputs") << true << 1 << "ControllerInputSignalList" << 1;
    QTest::newRow("board inputs") << true << 2 << "ExtBoardInputSignalList" << 2;
    QTest::newRow("no device inputs") << true << 0 << "EmptyInputSignalList" << 0;
    QTest::newRow("unknown kind inputs") << true << 5 << "EmptyInputSignalList" << 0;
    QTest::newRow("controller outputs") << false << 1 << "ControllerOutputSignalList" << 1;
    QTest::newRow("board outputs") << false << 2 << "ExtBoardOutputSignalList" << 2;
    QTest::newRow("unknown kind outputs") << false << -1 << "EmptyOutputSignalList" << 0;
}

void TestIOSignalList::createMakesTheListOfTheKind()
{
    QFETCH(bool, inputs);
    QFETCH(int, kind);
    QFETCH(QString, className);
    QFETCH(int, type);

    QObject parent;
    // The factories return different pointer types, and the cast gives the conditional a common
    // one. The parent owns the list and deletes it when the test ends.
    IOSignalList *list = inputs
        ? static_cast<IOSignalList *>(InputSignalList::create(kind, &parent))
        : OutputSignalList::create(kind, &parent);
    QCOMPARE(QString::fromLatin1(list->metaObject()->className()), className);
    QCOMPARE(list->type(), type);
    QCOMPARE(list->parent(), &parent);
    QCOMPARE(list->count(), 0);
}

void TestIOSignalList::controllerInputsByBoard_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("axes");
    QTest::addColumn<bool>("estop");
    QTest::addColumn<QString>("din");
    QTest::addColumn<QStringList>("available");

    // The axis count decides which limits follow ZLIM: 4 axes add ALIM, 5 add BLIM and 6 add CLIM.
    // ESTP follows the estop flag. DOOR and Y2LIM go with the model: neither is here, and RDX_C5
    // has both.
    QTest::newRow("KVT_A1, 3 axes")
        << int(DeviceId::KVT_A1) << 3 << false << "I1I2"
        << QStringList { "XLIM", "Y1LIM", "ZLIM", "RST", "HOLD", "STRT", "PRB" };
    QTest::newRow("RDX_C5, everything")
        << int(DeviceId::RDX_C5) << 6 << true << "I1I16"
        << QStringList { "XLIM", "Y1LIM", "ZLIM", "ALIM", "BLIM", "CLIM", "RST", "HOLD", "STRT",
               "DOOR", "PRB", "Y2LIM", "ESTP", "IN16" };
    QTest::newRow("PLN_A1_W, everything else")
        << int(DeviceId::PLN_A1_W) << 6 << true << "I16"
        << QStringList { "XLIM", "Y1LIM", "ZLIM", "ALIM", "BLIM", "CLIM", "PRB", "ESTP", "IN16" };
    QTest::newRow("RDX_A1, 4 axes")
        << int(DeviceId::RDX_A1) << 4 << false << "8"
        << QStringList { "XLIM", "Y1LIM", "ZLIM", "ALIM", "RST", "HOLD", "STRT", "DOOR", "PRB" };
    // RDX_A1 has DOOR without Y2LIM and this model has the reverse, so the two inputs are decided
    // separately.
    QTest::newRow("KVT_A2, 5 axes") << int(DeviceId::KVT_A2) << 5 << false << ""
                                    << QStringList { "XLIM", "Y1LIM", "ZLIM", "ALIM", "BLIM", "RST",
                                           "HOLD", "STRT", "PRB", "Y2LIM" };
    QTest::newRow("model unknown")
        << int(DeviceId::NOT_INITIALIZED) << 6 << true << "I16" << QStringList {};
}

void TestIOSignalList::controllerInputsByBoard()
{
    QFETCH(int, model);
    QFETCH(int, axes);
    QFETCH(bool, estop);
    QFETCH(QString, din);
    QFETCH(QStringList, available);

    const auto info = infoOf({ DeviceId(model), axes, estop, din });
    const auto list = makeList(QStringLiteral("controller inputs"), *info);
    QCOMPARE(namesOf(list->signals()), available);
    QCOMPARE(list->count(), available.size());

    // A refresh rebuilds the list rather than adding to it.
    list->availableSignals(info.get());
    QCOMPARE(namesOf(list->signals()), available);

    // Null information is accepted and empties the list.
    list->availableSignals(nullptr);
    QCOMPARE(list->count(), 0);
}

void TestIOSignalList::controllerOutputsByBoard_data()
{
    QTest::addColumn<QString>("letters");
    QTest::addColumn<int>("outputs");
    QTest::addColumn<QStringList>("available");
    QTest::addColumn<QList<int>>("contactBits");

    // The letter S names the first output, so numbering goes on with OUT2: the number is the
    // output's position. The contact bit is that position less one, so OUT4 has bit 3.
    QTest::newRow("mask S, 4 outputs")
        << "S" << 4 << QStringList { "SPEN", "OUT2", "OUT3", "OUT4" } << QList<int> { 0, 1, 2, 3 };
    QTest::newRow("no DOUT") << "" << 1 << QStringList { "OUT1" } << QList<int> { 0 };
    QTest::newRow("SRMF, 6 outputs")
        << "SRMF" << 6 << QStringList { "SPEN", "SPD", "MIST", "FLD", "OUT5", "OUT6" }
        << QList<int> { 0, 1, 2, 3, 4, 5 };
    // The letters win over a smaller count: all three named outputs stay although the count is 2.
    QTest::newRow("fewer outputs than letters")
        << "SRM" << 2 << QStringList { "SPEN", "SPD", "MIST" } << QList<int> { 0, 1, 2 };

    // $372 has 32 contact bits; a larger count must not reach past bit 31.
    QStringList names { "SPEN" };
    QList<int> bits { 0 };
    // SPEN already holds position 1 and bit 0, so the loop adds OUT2 to OUT32 on bits 1 to 31.
    for (int n = 2; n <= 32; ++n) {
        names.append(QStringLiteral("OUT%1").arg(n));
        bits.append(n - 1);
    }
    QTest::newRow("count above 32") << "S" << 40 << names << bits;
}

void TestIOSignalList::controllerOutputsByBoard()
{
    QFETCH(QString, letters);
    QFETCH(int, outputs);
    QFETCH(QStringList, available);
    QFETCH(QList<int>, contactBits);

    Board board;
    board.outputLetters = letters;
    board.outputs = outputs;
    const auto info = infoOf(board);
    const auto list = makeList(QStringLiteral("controller outputs"), *info);
    QCOMPARE(namesOf(list->signals()), available);
    QList<int> bits;
    for (IOSignal *signal : list->signals())
        bits.append(contactBitOf(*list, *signal));
    QCOMPARE(bits, contactBits);

    // Extra outputs have one type only, named after their number.
    int extras = 0;
    for (const IOSignal *signal : list->signals()) {
        if (signal->name().startsWith(QLatin1String("OUT"))) {
            QCOMPARE(signal->modeText(), QLatin1Char('O') + signal->indexText());
            ++extras;
        }
    }

    // A second call finds the outputs there; a refresh makes the same list.
    list->addExtraSignals(info.get());
    QCOMPARE(namesOf(list->signals()), available);
    // Pointers are compared here, not names: a refresh for the same board has to hand out the same
    // IOSignal objects in the same order.
    const QList<IOSignal *> before = list->signals();
    list->availableSignals(info.get());
    list->addExtraSignals(info.get());
    QCOMPARE(list->signals(), before);
    // Four named output objects exist whatever the letters are, plus one for each extra. S with 40
    // outputs makes 4 + 31 = 35 objects though 32 are listed; a refresh that made new objects
    // would raise the number.
    QCOMPARE(list->findChildren<IOSignal *>().size(), 4 + extras);
}

void TestIOSignalList::loadReadsTypesAndContacts_data()
{
    QTest::addColumn<Config::Values>("values");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("contact");

    // Loaded over a list that holds $5 = 2 and $374 = 1.
    QTest::newRow("nothing loaded keeps the words") << Config::Values {} << "XLIM"
                                                    << "I1" << false;
    QTest::newRow("Y2LIM shows Y1LIM's contact") << Config::Values {} << "Y2LIM"
                                                 << "LimitY2" << true;
    // 2 is bit 1, the probe bit of Y1LIM. The contact stays true because $5 is absent from these
    // values and keeps its earlier 2.
    QTest::newRow("only $19 changes") << Config::Values { { 19, "2" } } << "Y1LIM"
                                      << "Probe" << true;
    QTest::newRow("probe bit wins over port bit") << Config::Values { { 19, "1" } } << "XLIM"
                                                  << "Probe" << false;
    // 1024 is bit 10, which belongs to the eleventh pin, hence I11.
    QTest::newRow("$374 = 1024: PRB is a port")
        << Config::Values { { 374, "1024" }, { 19, "0" } } << "PRB"
        << "I11" << false;
    QTest::newRow("$19 = 1024: PRB's type has no name")
        << Config::Values { { 19, "1024" } } << "PRB"
        << "" << false;
    QTest::newRow("probe contact in $6") << Config::Values { { 6, "1" } } << "PRB"
                                         << "Probe" << true;
    QTest::newRow("IN16 is a port of its own")
        << Config::Values { { 374, "0" }, { 19, "0" } } << "IN16"
        << "I16" << false;
    QTest::newRow("IN16 contact is bit 15 of $14") << Config::Values { { 14, "32768" } } << "IN16"
                                                   << "I16" << true;
    // Text that is no integer replaces the earlier 2 of $5 with 0, so the contact of Y1LIM goes
    // from true to false.
    QTest::newRow("a decimal reads as 0") << Config::Values { { 5, "2.0" } } << "Y1LIM"
                                          << "LimitY1" << false;
}

void TestIOSignalList::loadReadsTypesAndContacts()
{
    QFETCH(Config::Values, values);
    QFETCH(QString, signal);
    QFETCH(QString, mode);
    QFETCH(bool, contact);

    const auto info = infoOf({});
    // The list already holds words when the tested values arrive, so a row can tell an absent
    // word, which is kept, from one loaded as 0.
    const auto list
        = makeList(QStringLiteral("controller inputs"), *info, { { 5, "2" }, { 374, "1" } });
    // Qt Test fails a test whose expected message never comes, so the expectation is set only for
    // the row with a decimal, and before the load that prints it.
    if (values.value(5).contains(QLatin1Char('.')))
        QTest::ignoreMessage(QtWarningMsg, "[config_value] Config variable is not int \"2.0\"");
    list->load(Config(true, nullptr, values));

    const IOSignal *pin = signalNamed(*list, signal);
    QVERIFY(pin != nullptr);
    QCOMPARE(pin->modeText(), mode);
    QCOMPARE(pin->contact(), contact);
}

void TestIOSignalList::setTypeWritesTheTypeBits_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<Config::Values>("values");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QList<bool>>("changes");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<Config::Values>("written");

    const QString inputs = QStringLiteral("controller inputs");
    // Type 1 asks for the port and 2 for the probe. setType() returns whether anything changed, so
    // the second request for 1 gives false.
    QTest::newRow("to port, twice")
        << inputs << Config::Values {} << "XLIM" << QList<int> { 1, 1 }
        << QList<bool> { true, false } << "I1" << Config::Values { { 374, "1" }, { 19, "0" } };
    // $374 already has the port bit; clearing the probe bit in $19 is enough to count as a change.
    QTest::newRow("port and probe to port")
        << inputs << Config::Values { { 374, "1" }, { 19, "1" } } << "XLIM" << QList<int> { 1 }
        << QList<bool> { true } << "I1" << Config::Values { { 374, "1" }, { 19, "0" } };
    QTest::newRow("port to probe")
        << inputs << Config::Values { { 374, "1" } } << "XLIM" << QList<int> { 2 }
        << QList<bool> { true } << "Probe" << Config::Values { { 374, "0" }, { 19, "1" } };
    QTest::newRow("no such type") << inputs << Config::Values { { 374, "1" } } << "XLIM"
                                  << QList<int> { 3, -1 } << QList<bool> { false, false } << "I1"
                                  << Config::Values { { 374, "1" }, { 19, "0" } };
    QTest::newRow("output to probe: no probe bit")
        << "controller outputs" << Config::Values {} << "SPEN" << QList<int> { 2 }
        << QList<bool> { true } << "Spindle On" << Config::Values { { 375, "0" } };
    // IN16's port bit is no bit of $374: it stays set whatever is asked.
    QTest::newRow("IN16 to probe and back")
        << inputs << Config::Values {} << "IN16" << QList<int> { 2, 0 }
        << QList<bool> { true, true } << "I16" << Config::Values { { 374, "0" }, { 19, "0" } };
    // 32768 is bit 15 of $19, so IN16 has a probe bit there although it has no port bit in $374.
    QTest::newRow("IN16 to probe")
        << inputs << Config::Values {} << "IN16" << QList<int> { 2 } << QList<bool> { true }
        << "Probe" << Config::Values { { 374, "0" }, { 19, "32768" } };
    QTest::newRow("board port has no other type")
        << "board inputs" << Config::Values {} << "IN1" << QList<int> { 0, 2 }
        << QList<bool> { false, false } << "I1" << Config::Values { { 370, "0" } };
}

void TestIOSignalList::setTypeWritesTheTypeBits()
{
    QFETCH(QString, list);
    QFETCH(Config::Values, values);
    QFETCH(QString, signal);
    QFETCH(QList<int>, types);
    QFETCH(QList<bool>, changes);
    QFETCH(QString, mode);
    QFETCH(Config::Values, written);

    const auto info = infoOf({});
    const auto signalList = makeList(list, *info, values);
    IOSignal *pin = signalNamed(*signalList, signal);
    QVERIFY(pin != nullptr);
    QList<bool> results;
    for (int type : types)
        results.append(pin->setType(type));
    QCOMPARE(results, changes);
    QCOMPARE(pin->modeText(), mode);

    const Config::Values all = stored(*signalList);
    // Just the words named in the row are checked. One missing from the store would read as empty
    // text and differ from "0", so that is caught too.
    for (auto it = written.cbegin(); it != written.cend(); ++it)
        QCOMPARE(all.value(it.key()), it.value());
}

void TestIOSignalList::y2LimitSharesTheContactOfY1()
{
    const auto info = infoOf({});
    const auto list = makeList(QStringLiteral("controller inputs"), *info);
    IOSignal *y1 = signalNamed(*list, QStringLiteral("Y1LIM"));
    IOSignal *y2 = signalNamed(*list, QStringLiteral("Y2LIM"));
    QVERIFY(y1 != nullptr && y2 != nullptr);

    // Both signals use bit 1 of $5. Setting it through Y2LIM already changes Y1LIM, so the same
    // request there reports no change, and the stored word is 2.
    QVERIFY(y2->setContact(true));
    QVERIFY(y1->contact());
    QVERIFY(!y1->setContact(true));
    QCOMPARE(stored(*list).value(5), QStringLiteral("2"));
}

void TestIOSignalList::portsOfFirstType_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<Config::Values>("values");
    QTest::addColumn<QStringList>("ports");

    QStringList boardPorts;
    for (int n = 1; n <= 16; ++n)
        boardPorts.append(QStringLiteral("IN%1").arg(n));
    QTest::newRow("board inputs") << "board inputs" << Config::Values {} << boardPorts;
    // 5 is bits 0 and 2, so XLIM and ZLIM count as ports. ZLIM is listed although the 4 in $19
    // sets its probe bit as well: this selection goes by the port bit, while modeText() lets the
    // probe win.
    QTest::newRow("controller inputs")
        << "controller inputs" << Config::Values { { 374, "5" }, { 19, "4" } }
        << QStringList { "XLIM", "ZLIM", "IN16" };
    QTest::newRow("controller outputs")
        << "controller outputs" << Config::Values { { 375, "8" } } << QStringList { "FLD" };
}

void TestIOSignalList::portsOfFirstType()
{
    QFETCH(QString, list);
    QFETCH(Config::Values, values);
    QFETCH(QStringList, ports);

    const auto info = infoOf({});
    // The temporary list lives until the comparison is done, and namesOf() copies the texts, so no
    // signal is used after its list is gone.
    QCOMPARE(namesOf(makeList(list, *info, values)->signalsOfFirstType()), ports);
}

void TestIOSignalList::storeWritesEveryKeyInOrder_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QList<int>>("keys");

    // The order is that in which the words are stored, not that of their numbers.
    QTest::newRow("controller inputs") << "controller inputs" << QList<int> { 374, 5, 6, 14, 19 };
    QTest::newRow("controller outputs") << "controller outputs" << QList<int> { 372, 375 };
    QTest::newRow("board inputs") << "board inputs" << QList<int> { 370 };
    QTest::newRow("board outputs") << "board outputs" << QList<int> { 372 };
    QTest::newRow("no device") << "no device inputs" << QList<int> {};
}

void TestIOSignalList::storeWritesEveryKeyInOrder()
{
    QFETCH(QString, list);
    QFETCH(QList<int>, keys);

    const auto info = infoOf({});
    std::unique_ptr<IOSignalList> signalList;
    // makeList() would take this text for kind 1, so the empty list is made here with kind 0.
    if (list == QLatin1String("no device inputs"))
        signalList.reset(InputSignalList::create(0, nullptr));
    else
        signalList = makeList(list, *info);

    // Keys the configuration lacks are inserted with the words ("0" when fresh).
    Config empty;
    signalList->store(empty);
    QList<int> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(empty.keys(), sorted);
    for (int key : keys)
        QCOMPARE(empty.text(key), QStringLiteral("0"));

    // Each key is its own change, in the list's order.
    Config::Values ones;
    for (int key : keys)
        ones.insert(key, QStringLiteral("1"));
    Config config(true, nullptr, ones);
    QSignalSpy changed(&config, &Config::changed);
    signalList->store(config);
    QList<int> changedKeys;
    // Keys within one Config come in ascending order, so 374 ahead of 5 can only result from
    // separate signals.
    for (const QList<QVariant> &arguments : changed)
        changedKeys += arguments.at(0).value<Config::SPtr>()->keys();
    QCOMPARE(changedKeys, keys);
}

void TestIOSignalList::storeReportsOnlyRealChanges()
{
    const auto info = infoOf({});
    const Config::Values values { { 374, "1024" }, { 5, "3" }, { 6, "0" }, { 14, "16" },
        { 19, "1" } };
    const auto list = makeList(QStringLiteral("controller inputs"), *info, values);
    Config config(true, nullptr, values);
    QSignalSpy changed(&config, &Config::changed);

    // ESTP is bit 4 of $14, loaded as 16, and clearing it gives 0. The other four words go back
    // with the text they had, so $14 alone may appear in the signal.
    QVERIFY(signalNamed(*list, QStringLiteral("ESTP"))->setContact(false));
    list->store(config);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).value<Config::SPtr>()->values(), (Config::Values { { 14, "0" } }));

    list->store(config);
    QCOMPARE(changed.size(), 1);
}

// These tests need no GUI, so a core application is enough. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestIOSignalList)
#include "tst_iosignallist.moc"
