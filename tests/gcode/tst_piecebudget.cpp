#include "gcode/gcodemodel.h"
#include "gcode/gcodeviewparse.h"
#include "gcode/heightmapprogramwriter.h"
#include "gcode/piecebudget.h"
#include "gcode/programdata.h"
#include "gcode/programdatareader.h"

#include "support/boundedchild.h"
#include "support/messagelog.h"
#include "util/doubletable.h"

#include <QtTest>

#include <map>
#include <memory>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CNC_SANITIZED
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CNC_SANITIZED
#endif
#endif

namespace {

// The kept shapes run at a part of the production budget: their work and
// memory grow with the pieces they make.
constexpr qint64 ScaledBudget = PieceBudget::DefaultLimit / 32;
// Enough to run a shape's code once.
constexpr qint64 SmallBudget = 1000;

// What stopping at the production budget may take beyond what the process
// held before: the budget is sized for 400 MB in a release build; a
// sanitizer's redzones, shadow and quarantine come on top.
#ifdef CNC_SANITIZED
constexpr long MaxBudgetKb = 1024 * 1024;
#else
constexpr long MaxBudgetKb = 400 * 1024;
#endif

// The resident memory of this process now, in kB.
long residentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> pages = statm.readAll().split(' ');
    return pages.value(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

// The most this process has held resident since it started or since the
// last resetPeak, in kB.
long peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// The tool path of the program in the view.
std::unique_ptr<GCodeModel> parse(const ProgramData &data, int mode, qint64 budget)
{
    ProgramDataReader reader(&data, nullptr);
    GcodeViewParse view;
    view.setMaxPieces(budget);
    view.setMode(mode);
    view.setAxisSigns(1, 1, 1);
    view.setRotaryAxisVector(1, 0, 0);
    return std::unique_ptr<GCodeModel>(view.parse(&reader));
}

// A flat map of 100 x 100 mm probed every 5 mm.
DoubleTable flatMap()
{
    DoubleTable grid;
    grid.resize(21, 21);
    for (int row = 0; row < 21; ++row) {
        for (int column = 0; column < 21; ++column)
            grid.setValue(row, column, 0.5);
    }
    return grid;
}

// The program's height-map correction over the flat map; the writer's error,
// or nothing. A budget of 0 leaves the writer's own.
QString heightMapError(const ProgramData &data, const GCodeModel &model, qint64 budget)
{
    const DoubleTable grid = flatMap();
    HeightMapProgramWriter writer(QRectF(0, 0, 100, 100), 5, 5, &grid);
    if (budget > 0)
        writer.setMaxPieces(budget);
    QString text;
    writer.write(data, model, nullptr, text);
    return writer.error();
}

// The pieces made and why the work stopped.
QString runShape(const QString &program, int mode, bool heightMap, qint64 budget)
{
    support::MessageLog log;
    ProgramData data;
    if (data.loadText(program))
        return QStringLiteral("not loaded");
    const auto model = parse(data, mode, budget);
    const QString error = heightMap ? heightMapError(data, *model, budget) : model->stopReason();
    return QString::number(model->geometry()->lines().count()) + QLatin1Char('\n') + error;
}

// runShape at the scaled budget, then what stopping at the production budget
// holds, in kB, drawn from the memory of two runs: at the small budget and at
// the scaled one. A first run brings in the code and the libraries' pages.
// Each run may pay for its fixed allocations again (a sanitizer's heap
// reuses freed memory late), which the small run measures.
QString measureShape(const QString &program, int mode, bool heightMap)
{
    runShape(program, mode, heightMap, SmallBudget);
    QString result;
    const auto grownKb = [&](qint64 budget) {
        if (!resetPeak())
            return -1L;
        const long before = residentKb();
        result = runShape(program, mode, heightMap, budget);
        return peakResidentKb() - before;
    };
    const long smallKb = grownKb(SmallBudget);
    const long scaledKb = grownKb(ScaledBudget);
    if (smallKb < 0 || scaledKb < 0)
        return QStringLiteral("no peak memory to measure");
    const double perPiece = double(scaledKb - smallKb) / double(ScaledBudget - SmallBudget);
    const double productionKb
        = double(smallKb) + perPiece * double(PieceBudget::DefaultLimit - SmallBudget);
    return result + QLatin1Char('\n') + QString::number(qint64(productionKb));
}

} // namespace

// Programs of a few bytes that once took up to a minute and gigabytes: each
// stops at the budget with its message, in a child of its own under a
// processor-time cap, all of them side by side.
class TestPieceBudget : public QObject
{
    Q_OBJECT

    std::map<QString, support::RunningChild> m_children;

private Q_SLOTS:
    void cleanupTestCase();
    void keptShapesStopAtTheBudget_data();
    void keptShapesStopAtTheBudget();
    void productionBudgetIsTheDefault();
};

void TestPieceBudget::cleanupTestCase()
{
    for (auto &[name, child] : m_children)
        support::finishChild(child);
}

void TestPieceBudget::keptShapesStopAtTheBudget_data()
{
    QTest::addColumn<int>("line"); // where the pieces are spent

    struct Shape
    {
        const char *name;
        const char *program;
        int mode;
        bool heightMap; // the error is the height-map correction's
        int line;
    };
    // A move far past the budget is refused before any of its pieces is made;
    // the scaled rows make whole moves until their sum passes the budget.
    const Shape shapes[] = {
        { "self-calling subprogram, rotary view", "O1\nG1 A0\nG1 A180000\nM98 P1\nM17\nM98 P1\nM30",
            GcodeViewParse::Rotary, false, 2 },
        { "huge repeat count", "O1\nG91 G1 X1\nM17\nM98 P1 L2000000000\nM30", GcodeViewParse::Plain,
            false, 2 },
        { "huge repeat count, lathe view",
            "S1000 F100\nO1\nG91 G1 X10\nM17\nM98 P1 L2000000000\nM30", GcodeViewParse::Lathe,
            false, 3 },
        // Meant as X500.0000, over and over.
        { "forgotten decimal point under a height map",
            "G1 X0 Y1 F1000\nG1 X5000000\nG1 X0\nG1 X5000000\nG1 X0\nG1 X5000000\nG1 X0",
            GcodeViewParse::Plain, true, 2 },
        // Meant as X160.000, over and over.
        { "forgotten decimal point under a height map, scaled",
            "G1 X0 Y1 F1000\nG1 X160000\nG1 X0\nG1 X160000\nG1 X0\nG1 X160000\nG1 X0",
            GcodeViewParse::Plain, true, 5 },
        { "long rotary turn", "G1 X1 A1000000000\nG1 A0\nG1 A1000000000\nG1 A0",
            GcodeViewParse::Rotary, false, 1 },
        { "long rotary turn, scaled", "G1 X1 A163840\nG1 A0\nG1 A163840\nG1 A0",
            GcodeViewParse::Rotary, false, 4 },
    };
    // Every row's child starts now; each row then waits for its own.
    for (const Shape &shape : shapes) {
        QTest::newRow(shape.name) << shape.line;
        const QString program = QString::fromLatin1(shape.program);
        m_children[QString::fromLatin1(shape.name)] = support::startChild(
            [program, shape] { return measureShape(program, shape.mode, shape.heightMap); }, 30);
    }
}

void TestPieceBudget::keptShapesStopAtTheBudget()
{
    QFETCH(int, line);

    const auto found = m_children.find(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(found != m_children.end());
    const support::ChildResult result = support::finishChild(found->second);
    QVERIFY(result.finished);
    const QStringList lines = result.text.split(QLatin1Char('\n'));
    QVERIFY2(lines.value(0).toLongLong() <= ScaledBudget, qPrintable(result.text));
    QCOMPARE(lines.value(1),
        QStringLiteral("Program needs more than %1 pieces at line %2").arg(ScaledBudget).arg(line));
    bool measured = false;
    const qint64 productionKb = lines.value(2).toLongLong(&measured);
    QVERIFY2(measured, qPrintable(result.text));
    qInfo("%lld kB at the production budget", productionKb);
    QVERIFY2(productionKb < MaxBudgetKb, qPrintable(QString::number(productionKb)));
}

// What the shapes prove at a part of the budget holds for the budget the
// view and the height-map correction take unless told otherwise.
void TestPieceBudget::productionBudgetIsTheDefault()
{
    QCOMPARE(GcodeViewParse().maxPieces(), PieceBudget::DefaultLimit);
    // One move that asks for 20 million pieces is refused before any is made.
    support::MessageLog log;
    ProgramData data;
    QVERIFY(!data.loadText(QStringLiteral("G1 X0 Y1 F1000\nG1 X100000000")));
    const auto model = parse(data, GcodeViewParse::Plain, PieceBudget::DefaultLimit);
    QCOMPARE(model->stopReason(), QString());
    QCOMPARE(heightMapError(data, *model, 0),
        QStringLiteral("Program needs more than %1 pieces at line 2")
            .arg(PieceBudget::DefaultLimit));
}

QTEST_GUILESS_MAIN(TestPieceBudget)
#include "tst_piecebudget.moc"
