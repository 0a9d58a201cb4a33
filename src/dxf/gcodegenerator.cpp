#include "gcodegenerator.h"

#include "generationsettings.h"
#include "tanbladegcodetool.h"

#include "util/hugepages.h"

#include <QScopeGuard>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <utility>

namespace dxf {

namespace {

constexpr int tangentialBlade = 0;

// About the text of one chord with the turns and lifts between chords (a
// cutting line is half of it); a guess that saves regrowing the text of a
// large drawing many times.
constexpr int charsPerSegment = 64;

// About 20 MB of written chords, after which their memory goes back to the
// system.
constexpr int segmentsPerRelease = 100000;

// The chords of a big drawing are small blocks that the allocator keeps
// for itself once deleted, while the program's text takes fresh memory:
// both would be held at once. With glibc the freed pages go back to the
// system; elsewhere this does nothing.
void releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

GcodeGenerator::GcodeGenerator(const GenerationSettings *settings, QObject *parent)
    : QObject(parent)
    , m_tool(createTool(settings))
{ }

GcodeGenerator::~GcodeGenerator() = default;

std::unique_ptr<GcodeTool> GcodeGenerator::createTool(const GenerationSettings *settings)
{
    if (!settings || settings->toolKind() != tangentialBlade)
        return nullptr;
    return std::make_unique<TanBladeGcodeTool>(settings);
}

QString GcodeGenerator::generate(ElementList &elements, const QString &title)
{
    const auto deleteElements = qScopeGuard([&elements] {
        qDeleteAll(elements);
        elements.clear();
    });
    const QString refusal
        = m_tool ? m_tool->refusal() : tr("only the tangential blade can cut a drawing");
    if (!refusal.isEmpty())
        throw failure(refusal);

    int segmentCount = 0;
    QPointF origin(0, 0);
    for (const DxfElement *element : qAsConst(elements)) {
        segmentCount += element->segments().size();
        origin = DxfElement::minPoint(origin, element->lowerCorner());
    }

    QString program;
    program.reserve(256 + segmentCount * charsPerSegment);
    // A big drawing's program is a hundred megabytes of fresh memory.
    adviseHugePages(program.data(), std::size_t(program.capacity()) * sizeof(QChar));
    program += header(title);
    program += setupLine();
    program += m_tool->lift();
    program += m_tool->resetBladeAngle();
    int deletedSegments = 0;
    for (DxfElement *&element : elements) {
        m_tool->appendElement(program, element, origin.x(), origin.y());
        deletedSegments += element->segments().size();
        // Its chords are written: the program grows as they go.
        delete std::exchange(element, nullptr);
        if (deletedSegments >= segmentsPerRelease) {
            deletedSegments = 0;
            releaseFreedMemory();
        }
    }
    program += m_tool->finish();
    program += footer();
    return program;
}

QString GcodeGenerator::failure(const QString &reason)
{
    return tr("Can't convert the drawing: %1").arg(reason);
}

QString GcodeGenerator::header(const QString &title)
{
    QString comment = title;
    comment.replace(QLatin1Char('('), QLatin1Char('[')).replace(QLatin1Char(')'), QLatin1Char(']'));
    // A line break would leave the rest of the title as a line of its own.
    comment.replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QStringLiteral("%\n(%1)\n").arg(comment);
}

QString GcodeGenerator::setupLine() { return QStringLiteral("G17 G21 G90\n"); }

QString GcodeGenerator::footer() { return QStringLiteral("M2\n%"); }

} // namespace dxf
