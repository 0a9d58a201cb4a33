/*
 * Checks single-bit reads of a word-backed bit set, and the change signal of an attribute that
 * holds one. The reads are table-driven: each row gives a word, a bit index and the expected
 * answer. The attribute test counts signals across three writes.
 */
#include "util/attribute.h"
#include "util/bitset.h"

#include <QSignalSpy>
#include <QtTest>

using Flags = Bitset<unsigned long>;

class TestBitset : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testReadsSingleBits_data();
    void testReadsSingleBits();
    void attributeChangesWithAnyFlag();
};

void TestBitset::testReadsSingleBits_data()
{
    QTest::addColumn<unsigned long>("word");
    QTest::addColumn<int>("bit");
    QTest::addColumn<bool>("set");
    QTest::newRow("bit 8 of 256") << 256ul << 8 << true;
    QTest::newRow("bit 7 of 256") << 256ul << 7 << false;
    QTest::newRow("bit 15 among others") << 0x8101ul << 15 << true;
    QTest::newRow("top bit") << (1ul << 63) << 63 << true;
    // All bits are set here and in the next row, so a false can come only from the range check on
    // the index.
    QTest::newRow("beyond the word") << ~0ul << 64 << false;
    QTest::newRow("negative bit") << ~0ul << -1 << false;
}

void TestBitset::testReadsSingleBits()
{
    QFETCH(unsigned long, word);
    QFETCH(int, bit);
    QFETCH(bool, set);
    QCOMPARE(Flags(word).test(bit), set);
}

void TestBitset::attributeChangesWithAnyFlag()
{
    BaseAttribute<Flags> flags(nullptr, Flags());
    QSignalSpy spy(flags.events(), &AttrEvents::changed);
    flags.setValue(Flags(0));
    QCOMPARE(spy.count(), 0);
    // Bit 40 lies above the low 32 bits, so a comparison narrowed to 32 bits would miss this
    // change.
    flags.setValue(Flags(1ul << 40));
    flags.setValue(Flags((1ul << 40) | 1ul));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(flags.value().word(), (1ul << 40) | 1ul);
}

QTEST_GUILESS_MAIN(TestBitset)
#include "tst_bitset.moc"
