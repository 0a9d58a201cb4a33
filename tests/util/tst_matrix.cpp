#include "util/matrix4x4.h"

#include <QtTest>

#include <array>
#include <cmath>
#include <limits>

// Written row by row, as on paper.
using Rows = std::array<float, 16>;
Q_DECLARE_METATYPE(Rows)

namespace {

const Rows identity = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };

// The camera at (3, 0, 4) looking at the origin, y up: forward is (-0.6, 0, -0.8), side
// (0.8, 0, -0.6), upward (0, 1, 0), and the eye lies at distance 5 along -forward.
const Rows standardCamera = { 0.8f, 0, -0.6f, 0, 0, 1, 0, 0, 0.6f, 0, 0.8f, -5, 0, 0, 0, 1 };

Rows product(const Rows &a, const Rows &b)
{
    Rows result {};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            for (int k = 0; k < 4; ++k)
                result[row * 4 + column] += a[row * 4 + k] * b[k * 4 + column];
        }
    }
    return result;
}

// Reads the matrix through data(), the way OpenGL gets it: by columns. Empty when
// every entry is within tolerance of the expected one, otherwise one line per entry
// that is not.
QString differences(const Matrix4x4 &matrix, const Rows &expected, float tolerance)
{
    QString text;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            const float actual = matrix.data()[column * 4 + row];
            const float wanted = expected[row * 4 + column];
            if (!(std::fabs(actual - wanted) <= tolerance)) {
                text += QStringLiteral("(%1,%2): %3 instead of %4\n")
                            .arg(row)
                            .arg(column)
                            .arg(double(actual), 0, 'g', 9)
                            .arg(double(wanted), 0, 'g', 9);
            }
        }
    }
    return text;
}

} // namespace

class TestMatrix : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newMatrixIsIdentity();

    void projectionOnIdentityGivesP_data();
    void projectionOnIdentityGivesP();

    void lookAtStandardCamera();
    void lookAtEyeOnCenter();

    void multipliesOnTheRight();
    void nonFiniteEntriesSpread();

    void translateMovesInOwnFrame();
    void productIsRowTimesColumn();
};

void TestMatrix::newMatrixIsIdentity()
{
    QCOMPARE(differences(Matrix4x4(), identity, 0), QString());
}

void TestMatrix::projectionOnIdentityGivesP_data()
{
    QTest::addColumn<bool>("perspective");
    QTest::addColumn<float>("left");
    QTest::addColumn<float>("right");
    QTest::addColumn<float>("bottom");
    QTest::addColumn<float>("top");
    QTest::addColumn<float>("nearPlane");
    QTest::addColumn<float>("farPlane");
    QTest::addColumn<Rows>("expected");

    QTest::newRow("ortho off-centre box")
        << false << 1.0f << 3.0f << 2.0f << 6.0f << 1.0f << 5.0f
        << Rows { 1, 0, 0, -2, 0, 0.5f, 0, -2, 0, 0, -0.5f, -1.5f, 0, 0, 0, 1 };
    QTest::newRow("ortho screen, y down")
        << false << 0.0f << 800.0f << 600.0f << 0.0f << -1.0f << 1.0f
        << Rows { 0.0025f, 0, 0, -1, 0, -1.0f / 300.0f, 0, 1, 0, 0, -1, 0, 0, 0, 0, 1 };
    QTest::newRow("frustum symmetric")
        << true << -1.0f << 1.0f << -1.0f << 1.0f << 1.0f << 3.0f
        << Rows { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -3, 0, 0, -1, 0 };
    QTest::newRow("frustum off-centre")
        << true << 0.0f << 2.0f << 1.0f << 5.0f << 2.0f << 6.0f
        << Rows { 2, 0, 1, 0, 0, 1, 1.5f, 0, 0, 0, -2, -6, 0, 0, -1, 0 };
}

void TestMatrix::projectionOnIdentityGivesP()
{
    QFETCH(bool, perspective);
    QFETCH(float, left);
    QFETCH(float, right);
    QFETCH(float, bottom);
    QFETCH(float, top);
    QFETCH(float, nearPlane);
    QFETCH(float, farPlane);
    QFETCH(Rows, expected);

    Matrix4x4 matrix;
    if (perspective)
        matrix.frustum(left, right, bottom, top, nearPlane, farPlane);
    else
        matrix.ortho(left, right, bottom, top, nearPlane, farPlane);
    QCOMPARE(differences(matrix, expected, 0), QString());
}

void TestMatrix::lookAtStandardCamera()
{
    Matrix4x4 matrix;
    // An up vector that is not unit length: side must still come out normalised.
    matrix.lookAt(Vector3D(3, 0, 4), Vector3D(0, 0, 0), Vector3D(0, 2, 0));
    QCOMPARE(differences(matrix, standardCamera, 1e-6f), QString());
}

void TestMatrix::lookAtEyeOnCenter()
{
    // forward stays zero, so side and upward do too; only the last row survives.
    Matrix4x4 matrix;
    matrix.lookAt(Vector3D(1, 2, 3), Vector3D(1, 2, 3), Vector3D(0, 1, 0));
    const Rows expected = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 };
    QCOMPARE(differences(matrix, expected, 0), QString());
}

void TestMatrix::multipliesOnTheRight()
{
    // The two factors do not commute, so a product on the left shows.
    const Rows orthoP = { 1, 0, 0, -2, 0, 0.5f, 0, -2, 0, 0, -0.5f, -1.5f, 0, 0, 0, 1 };
    Matrix4x4 matrix;
    matrix.ortho(1, 3, 2, 6, 1, 5);
    matrix.lookAt(Vector3D(3, 0, 4), Vector3D(0, 0, 0), Vector3D(0, 1, 0));
    QCOMPARE(differences(matrix, product(orthoP, standardCamera), 1e-6f), QString());
}

void TestMatrix::nonFiniteEntriesSpread()
{
    // Zero entries of P take part: infinity times zero is NaN, not skipped.
    Matrix4x4 matrix;
    matrix(0, 0) = std::numeric_limits<float>::infinity();
    matrix.ortho(1, 3, 2, 6, 1, 5);
    QVERIFY2(std::isinf(matrix(0, 0)), qPrintable(QString::number(double(matrix(0, 0)))));
    QVERIFY2(std::isnan(matrix(0, 1)), qPrintable(QString::number(double(matrix(0, 1)))));
    QVERIFY2(std::isnan(matrix(0, 2)), qPrintable(QString::number(double(matrix(0, 2)))));
    // Row 1 never meets the infinity.
    QCOMPARE(matrix(1, 1), 0.5f);
}

void TestMatrix::translateMovesInOwnFrame()
{
    // On a scaled and shifted matrix the move is scaled too: column 3 gains 2 x (1, 2, 3).
    Matrix4x4 matrix;
    matrix.ortho(1, 3, 2, 6, 1, 5);
    matrix.translate(1, 2, 3);
    const Rows expected = { 1, 0, 0, -1, 0, 0.5f, 0, -1, 0, 0, -0.5f, -3, 0, 0, 0, 1 };
    QCOMPARE(differences(matrix, expected, 1e-6f), QString());
}

void TestMatrix::productIsRowTimesColumn()
{
    const Rows orthoP = { 1, 0, 0, -2, 0, 0.5f, 0, -2, 0, 0, -0.5f, -1.5f, 0, 0, 0, 1 };
    Matrix4x4 a;
    a.ortho(1, 3, 2, 6, 1, 5);
    Matrix4x4 b;
    b.lookAt(Vector3D(3, 0, 4), Vector3D(0, 0, 0), Vector3D(0, 1, 0));
    QCOMPARE(differences(a * b, product(orthoP, standardCamera), 1e-6f), QString());
    QCOMPARE(differences(b * a, product(standardCamera, orthoP), 1e-6f), QString());
}

QTEST_GUILESS_MAIN(TestMatrix)
#include "tst_matrix.moc"
