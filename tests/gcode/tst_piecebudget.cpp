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

// What stopping at the budget may take beyond what the process held before:
// the budget is sized for 400 MB in a release build; a sanitizer's redzones,
// shadow and quarantine come on top.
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

// The tool path of the program in the view, at the production budget.
std::unique_ptr<GCodeModel> parse(const ProgramData &data, int mode)
{
    ProgramDataReader reader(&data, nullptr);
    GcodeViewParse view;
    view.setMode(mode);
    view.setAxisSigns(1, 1, 1);
    view.setRotaryAxisVector(1, 0, 0);
    return std::unique_ptr<GCodeModel>(view.parse(&reader));
}

// The program's height-map correction over a flat map of 100 x 100 mm probed
// every 5 mm; the writer's error, or nothing.
QString heightMapError(const ProgramData &data, const GCodeModel &model)
{
    DoubleTable grid;
    grid.resize(21, 21);
    for (int row = 0; row < 21; ++row) {
        for (int column = 0; column < 21; ++column)
            grid.setValue(row, column, 0.5);
    }
    HeightMapProgramWriter writer(QRectF(0, 0, 100, 100), 5, 5, &grid);
    QString text;
    writer.write(data, model, nullptr, text);
    return writer.error();
}

// The pieces made and why the work stopped.
QString runShape(const QString &program, int mode, bool heightMap)
{
    support::MessageLog log;
    ProgramData data;
    if (data.loadText(program))
        return QStringLiteral("not loaded");
    const auto model = parse(data, mode);
    const QString error = heightMap ? heightMapError(data, *model) : model->stopReason();
    return QString::number(model->geometry()->lines().count()) + QLatin1Char('\n') + error;
}

} // namespace

// Programs of a few bytes that once took up to a minute and gigabytes: each
// stops at the production budget with its message, in a child of its own
// under a processor-time cap, all of them side by side.
class TestPieceBudget : public QObject
{
    Q_OBJECT

    std::map<QString, support::RunningChild> m_children;
    long m_residentKb = 0;

private Q_SLOTS:
    void cleanupTestCase();
    void keptShapesStopAtTheBudget_data();
    void keptShapesStopAtTheBudget();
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
            GcodeViewParse::Plain, true, 5 },
        { "long rotary turn", "G1 X1 A1000000000\nG1 A0\nG1 A1000000000\nG1 A0",
            GcodeViewParse::Rotary, false, 4 },
    };
    // Every row's child starts now; each row then waits for its own.
    m_residentKb = residentKb();
    for (const Shape &shape : shapes) {
        QTest::newRow(shape.name) << shape.line;
        const QString program = QString::fromLatin1(shape.program);
        m_children[QString::fromLatin1(shape.name)] = support::startChild(
            [program, shape] { return runShape(program, shape.mode, shape.heightMap); }, 120);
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
    QVERIFY2(lines.value(0).toLongLong() <= PieceBudget::DefaultLimit, qPrintable(result.text));
    QCOMPARE(lines.value(1),
        QStringLiteral("Program needs more than %1 pieces at line %2")
            .arg(PieceBudget::DefaultLimit)
            .arg(line));
    qInfo("%ld kB more than the parent held", result.peakKb - m_residentKb);
    QVERIFY2(result.peakKb - m_residentKb < MaxBudgetKb,
        qPrintable(QString::number(result.peakKb - m_residentKb)));
}

QTEST_GUILESS_MAIN(TestPieceBudget)
#include "tst_piecebudget.moc"
