/*
 * Exercises the tolerant floating-point comparisons and the vector types of two to six floats:
 * registered names, text and debug form, binary streaming, and equality inside a QVariant. Where a
 * slot has a partner ending in _data, the partner builds a table and the slot runs once per row,
 * fetching the columns by name, so a column has to be renamed on both sides. Qt Test runs the
 * slots in the order they are declared, and the name check has to stay first because later ones
 * register the types as a side effect.
 */
#include "util/fuzzycompare.h"
#include "util/vector.h"

#include <QDataStream>
#include <QDebug>
#include <QVariant>
#include <QtTest>

#include <cmath>
#include <limits>

class TestVector : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before anything in this suite touches the vector types, so the names
    // can only come from the registration done at program start.
    void metaTypeNames_data();
    void metaTypeNames();

    void fuzzyCompareDoubles_data();
    void fuzzyCompareDoubles();
    void fuzzyCompareFloats_data();
    void fuzzyCompareFloats();

    void textForm();
    void debugOutput();

    void dataStreamFollowsPrecision_data();
    void dataStreamFollowsPrecision();

    void variantsCompareTolerantly_data();
    void variantsCompareTolerantly();
};

void TestVector::metaTypeNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("components");

    QTest::newRow("Vector2D") << QByteArray("Vector2D") << 2;
    QTest::newRow("Vector3D") << QByteArray("Vector3D") << 3;
    QTest::newRow("Vector4D") << QByteArray("Vector4D") << 4;
    QTest::newRow("Vector5D") << QByteArray("Vector5D") << 5;
    QTest::newRow("Vector6D") << QByteArray("Vector6D") << 6;
}

// Looks the type up by its text first and calls qMetaTypeId only afterwards. qMetaTypeId registers
// a type on demand, so calling it earlier would hide a registration that was never made at program
// start.
void TestVector::metaTypeNames()
{
    QFETCH(QByteArray, name);
    QFETCH(int, components);

    const int id = QMetaType::type(name.constData());
    QVERIFY2(id != QMetaType::UnknownType, name.constData());
    // The way back from id to name must give the same text; a name registered as an alias of
    // another type would fail here.
    QCOMPARE(QByteArray(QMetaType::typeName(id)), name);
    // Four bytes a component, so a Vector3D takes 12: there is no room for padding, a stored size
    // or a virtual table pointer.
    QCOMPARE(QMetaType::sizeOf(id), 4 * components);

    // The name must lead to the same type that QVariant uses.
    const int declared = [&] {
        switch (components) {
        case 2:
            return qMetaTypeId<Vector2D>();
        case 3:
            return qMetaTypeId<Vector3D>();
        case 4:
            return qMetaTypeId<Vector4D>();
        case 5:
            return qMetaTypeId<Vector5D>();
        // Takes the row with 6 components, but also any count without a case, so a row for a new
        // size needs its own case above.
        default:
            return qMetaTypeId<Vector6D>();
        }
    }();
    QCOMPARE(id, declared);
}

void TestVector::fuzzyCompareDoubles_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<bool>("equal");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    QTest::newRow("identical") << 2.5 << 2.5 << true;
    // The difference is 9e-8, just under the tolerance of 1e-7.
    QTest::newRow("difference just below tolerance") << 1.0 << 1.00000009 << true;
    // Neither this decimal nor 1e-7 is exact in binary, so the difference is 1e-7 only up to
    // rounding, and the row expects it not to count as smaller.
    QTest::newRow("difference of 1.0000001 is not below it") << 1.0 << 1.0000001 << false;
    // Subtracting zero rounds nothing, so the difference is the literal 1e-7 itself; expecting
    // false pins a strict less-than.
    QTest::newRow("difference exactly the tolerance") << 0.0 << 1e-7 << false;
    QTest::newRow("difference below tolerance, other order") << 1.00000009 << 1.0 << true;
    // IEEE comparisons with NaN yield false, even against itself, so this row passes only if NaN
    // is handled apart from the difference.
    QTest::newRow("nan equals nan") << nan << nan << true;
    QTest::newRow("nan differs from zero") << nan << 0.0 << false;
    QTest::newRow("zero differs from nan") << 0.0 << nan << false;
    // Infinity minus infinity is NaN, so a test of the difference alone would call equal
    // infinities different.
    QTest::newRow("positive infinities") << inf << inf << true;
    QTest::newRow("negative infinities") << -inf << -inf << true;
    QTest::newRow("opposite infinities") << inf << -inf << false;
    QTest::newRow("infinity and large number") << inf << 1e300 << false;
    // The relative difference is only 1e-9, which a relative comparison with the same tolerance
    // would accept; the absolute difference of 1 is refused.
    QTest::newRow("absolute, not relative: large") << 1e9 << 1e9 + 1 << false;
    // One value is five times the other, yet they are only 4e-9 apart.
    QTest::newRow("absolute, not relative: tiny") << 1e-9 << 5e-9 << true;
    QTest::newRow("signed zeros") << 0.0 << -0.0 << true;
}

void TestVector::fuzzyCompareDoubles()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(bool, equal);

    QCOMPARE(fuzzyCompare(a, b), equal);
}

void TestVector::fuzzyCompareFloats_data()
{
    QTest::addColumn<float>("a");
    QTest::addColumn<float>("b");
    QTest::addColumn<bool>("equal");

    QTest::newRow("same value") << 1.0f << 1.0f << true;
    // The float after 1 is 1 + 2^-23, about 1.19e-7 away and so already beyond the tolerance. From
    // 1 upwards, different floats are therefore unequal, and tolerance matters only for smaller
    // values.
    QTest::newRow("next float above one") << 1.0f << std::nextafter(1.0f, 2.0f) << false;
    QTest::newRow("small absolute difference near zero") << 0.0f << 5e-8f << true;
    QTest::newRow("nan equals nan") << std::numeric_limits<float>::quiet_NaN()
                                    << std::numeric_limits<float>::quiet_NaN() << true;
    QTest::newRow("infinities") << std::numeric_limits<float>::infinity()
                                << std::numeric_limits<float>::infinity() << true;
}

void TestVector::fuzzyCompareFloats()
{
    QFETCH(float, a);
    QFETCH(float, b);
    QFETCH(bool, equal);

    QCOMPARE(fuzzyCompareF(a, b), equal);
}

void TestVector::textForm()
{
    // Converted to QString so that a failing QCOMPARE prints both texts.
    QCOMPARE(QString::fromStdString(Vector3D(1, 2.5, -3).toString()),
        QStringLiteral("Vector3D(1.000000, 2.500000, -3.000000)"));
    QCOMPARE(QString::fromStdString(Vector2D(0, 0).toString()),
        QStringLiteral("Vector2D(0.000000, 0.000000)"));
    // No exponent for large values; rounding to six decimals for small ones.
    QCOMPARE(QString::fromStdString(Vector6D(1e10f, 0.0000004f, -0.5f, 0, 0, 7).toString()),
        QStringLiteral("Vector6D(10000000000.000000, 0.000000, -0.500000, 0.000000, "
                       "0.000000, 7.000000)"));
}

void TestVector::debugOutput()
{
    QString text;
    {
        // The inner scope ends the stream before the text is compared.
        QDebug debug(&text);
        // Chained on purpose: the stream must come back, and stay in no-space mode.
        debug << Vector2D(1, -2) << 7;
    }
    QCOMPARE(text, QStringLiteral("Vector2D(1.000000, -2.000000)7"));
}

void TestVector::dataStreamFollowsPrecision_data()
{
    QTest::addColumn<int>("precisionValue");
    QTest::addColumn<int>("bytesPerComponent");

    // Stored as int, which needs no meta-type registration of the enum; the test casts it back.
    QTest::newRow("single precision") << int(QDataStream::SinglePrecision) << 4;
    QTest::newRow("double precision") << int(QDataStream::DoublePrecision) << 8;
}

void TestVector::dataStreamFollowsPrecision()
{
    QFETCH(int, precisionValue);
    QFETCH(int, bytesPerComponent);
    const auto precision = QDataStream::FloatingPointPrecision(precisionValue);

    // The values have no exact short form except 1.5, and 1e-8 lies below the comparison
    // tolerance, so a component written as zero would still pass a tolerant check. Widening a
    // float to double and narrowing it again loses nothing, so both precisions must give back the
    // same floats.
    const Vector3D written(1.5f, -0.1f, 1e-8f);
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // The precision is not stored in the bytes. Writer and reader must set the same one, or
        // the reader takes 4 bytes where 8 were written, or the reverse.
        out.setFloatingPointPrecision(precision);
        out << written;
        QCOMPARE(out.status(), QDataStream::Ok);
    }
    // 12 bytes in single and 24 in double precision: just the components, with no count or tag in
    // front.
    QCOMPARE(bytes.size(), 3 * bytesPerComponent);

    // Component by component, in order, with the stream's own float operator.
    {
        QDataStream in(bytes);
        in.setFloatingPointPrecision(precision);
        float x = 0, y = 0, z = 0;
        in >> x >> y >> z;
        QCOMPARE(in.status(), QDataStream::Ok);
        QCOMPARE(x, written[0]);
        QCOMPARE(y, written[1]);
        QCOMPARE(z, written[2]);
    }

    // A fresh stream starts at the first byte again, this time through the vector's own operator.
    QDataStream in(bytes);
    in.setFloatingPointPrecision(precision);
    Vector3D read;
    in >> read;
    QCOMPARE(in.status(), QDataStream::Ok);
    // Reading must use up exactly what writing produced, or whatever follows a vector in a stream
    // would be read from the wrong place.
    QVERIFY(in.atEnd());
    // Bit for bit: the tolerant equality would hide a lost 1e-8.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(QByteArray::number(double(read[i]), 'g', 9),
            QByteArray::number(double(written[i]), 'g', 9));
}

// The variants have to reach the vectors' own tolerant equality through the meta-type system. A
// comparison of the raw bytes would fail the rows within tolerance and the one with signed zeros,
// whose bits differ.
void TestVector::variantsCompareTolerantly_data()
{
    QTest::addColumn<QVariant>("a");
    QTest::addColumn<QVariant>("b");
    QTest::addColumn<bool>("equal");

    // Near zero, so the floats really differ yet stay within the tolerance.
    QTest::newRow("Vector2D within tolerance")
        << QVariant::fromValue(Vector2D(0, 0)) << QVariant::fromValue(Vector2D(0, 5e-8f)) << true;
    QTest::newRow("Vector3D signed zeros") << QVariant::fromValue(Vector3D(0.0f, 1, 2))
                                           << QVariant::fromValue(Vector3D(-0.0f, 1, 2)) << true;
    // 1e-6 is ten times the tolerance, and one such component is enough to make the vectors
    // differ.
    QTest::newRow("Vector4D beyond tolerance")
        << QVariant::fromValue(Vector4D(0, 0, 0, 0))
        << QVariant::fromValue(Vector4D(0, 0, 1e-6f, 0)) << false;
    // The difference is negative, so a comparison that forgot the absolute value would accept
    // larger negative ones too; here 9e-8 is still within the tolerance.
    QTest::newRow("Vector5D within tolerance")
        << QVariant::fromValue(Vector5D(1, 2, 3, 4, 0))
        << QVariant::fromValue(Vector5D(1, 2, 3, 4, -9e-8f)) << true;
    // The difference sits in the last component, where a loop that stops one short would miss it.
    QTest::newRow("Vector6D last component differs")
        << QVariant::fromValue(Vector6D(1, 2, 3, 4, 5, 6))
        << QVariant::fromValue(Vector6D(1, 2, 3, 4, 5, 6.5f)) << false;
    QTest::newRow("Vector6D last component within tolerance")
        << QVariant::fromValue(Vector6D(1, 2, 3, 4, 5, 0))
        << QVariant::fromValue(Vector6D(1, 2, 3, 4, 5, 5e-8f)) << true;
}

void TestVector::variantsCompareTolerantly()
{
    QFETCH(QVariant, a);
    QFETCH(QVariant, b);
    QFETCH(bool, equal);

    // Checked both ways round, since equality has to be symmetric.
    QCOMPARE(a == b, equal);
    QCOMPARE(b == a, equal);
}

QTEST_GUILESS_MAIN(TestVector)
#include "tst_vector.moc"
