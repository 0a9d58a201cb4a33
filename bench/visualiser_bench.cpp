// The 3D view's tool path over the 1,000,000-line milling program of
// gcode_geometry_bench, whose model is built first and not timed. Run it under
// X (xvfb-run): it needs a GL context.
//
// - vertexDataReady: the whole tool path built into a new GL buffer, as a
//   program that arrives is, with the vertices, the buffer's megabytes, and
//   the memory resident and at peak above the model after the first build;
// - vertexDataRebuild: the same built again into the buffer it has, as a
//   setting of its look does;
// - recolourOneLine/N: one more executed line recoloured in place, on the
//   program of N lines;
// - recolourQueued/N: N queued lines recoloured in one pass;
// - firstFrame: from the built model to the first finished frame of an
//   800 x 600 view with the default settings (antialiasing, 8 samples);
// - idleFrames: the frames that view paints in 2 s once shown, unchanged;
// - busyFrame: one frame of that view while a job streams, with the path
//   thinned to what the frame's time allows, and the vertices it drew.
//
// Goals on the reference machine: vertex data under 400 ms, then at most
// 100 MB resident and 200 MB at peak above the model; one line under 0.1 ms
// whatever the program's size; 10,000 lines under 2 ms; the first frame
// under 1 s; no frame while idle.
#include "gcode/gcodemodel.h"
#include "gcode/gcodeviewparse.h"
#include "gcode/programdata.h"
#include "gcode/programdatareader.h"
#include "visualiser/drawers/gcodedrawer.h"
#include "visualiser/render/glwidgets.h"
#include "visualiser/render/renderer.h"

#include "programbench.h"

#include <QApplication>
#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

constexpr int SmallProgramLines = 10000;
constexpr double MiB = 1024.0 * 1024.0;

// The peak starts again from what is resident now.
void resetPeak()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly))
        file.write("5");
}

// The default look of the tool path.
void applyDefaults(GcodeDrawer &drawer)
{
    drawer.setGrayscaleSegments(true);
    drawer.setGrayscaleCode(GcodeDrawer::SpindleSpeed);
    drawer.setGrayscaleMax(24000);
    drawer.setColorNormal(QColor(QStringLiteral("#b0b0b0")));
    drawer.setColorDrawn(QColor(QStringLiteral("#d9d9d9")));
    drawer.setColorHighlight(QColor(QStringLiteral("#ff6000")));
    drawer.setColorZMovement(QColor(QStringLiteral("#ff0000")));
    drawer.setColorStart(QColor(QStringLiteral("#00ff00")));
    drawer.setColorEnd(QColor(QStringLiteral("#ff0000")));
}

// A program and its model with line records, as the view gets them.
struct Program
{
    ProgramData data;
    std::unique_ptr<GCodeModel> model;
    GCodeGeometry *geometry() const { return model->geometry(); }
};

std::unique_ptr<Program> loadProgram(int lineCount)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("program.nc"));
    if (!dir.isValid() || !writeMillingProgram(path, lineCount))
        return nullptr;
    auto program = std::make_unique<Program>();
    if (program->data.loadFile(path))
        return nullptr;
    ProgramDataReader reader(&program->data, nullptr);
    GcodeViewParse view;
    view.setAxisSigns(1, 1, 1);
    program->model.reset(view.parse(&reader));
    GCodeGeometry *geometry = program->geometry();
    geometry->lineFlags().build(geometry->lines().count());
    // What the parse freed goes back, so that only the model stays resident.
    malloc_trim(0);
    return program;
}

// A context of the bench's own with the view's shader program.
struct GlContext
{
    QOffscreenSurface surface;
    QOpenGLContext context;
    QOpenGLShaderProgram program;

    bool create()
    {
        surface.create();
        if (!context.create() || !context.makeCurrent(&surface))
            return false;
        program.addShaderFromSourceFile(QOpenGLShader::Vertex, ":/shaders/vshader.glsl");
        program.addShaderFromSourceFile(QOpenGLShader::Fragment, ":/shaders/fshader.glsl");
        return program.link();
    }
};

// One drawer over one program, built once in the bench's context.
struct Scene
{
    std::unique_ptr<Program> program;
    GcodeDrawer drawer;
    int nextLine = 0;

    // The next line that has vertices, marked executed.
    int executeNext()
    {
        GeometryLineFlags &flags = program->geometry()->lineFlags();
        do {
            nextLine = (nextLine + 1) % flags.count();
        } while (flags.at(nextLine)->vertexIndex() < 0);
        flags.setExecuted(nextLine, true);
        return nextLine;
    }
};

GlContext *gl = nullptr;
std::map<int, std::unique_ptr<Scene>> scenes;

Scene *sceneOf(int lineCount)
{
    std::unique_ptr<Scene> &scene = scenes[lineCount];
    if (!scene) {
        scene = std::make_unique<Scene>();
        scene->program = loadProgram(lineCount);
        if (!scene->program)
            return nullptr;
        applyDefaults(scene->drawer);
        scene->drawer.setGeometry(scene->program->geometry());
    }
    gl->context.makeCurrent(&gl->surface);
    return scene.get();
}

// Null, with the benchmark failed, when the program cannot be built.
Scene *sceneFor(benchmark::State &state, int lineCount)
{
    Scene *scene = sceneOf(lineCount);
    if (!scene)
        state.SkipWithError("cannot build the program");
    return scene;
}

// The same with its vertex data in the GL buffer.
Scene *builtScene(benchmark::State &state, int lineCount)
{
    Scene *scene = sceneFor(state, lineCount);
    if (scene && !scene->drawer.isVertexDataReady())
        scene->drawer.prepareBuffers(&gl->program);
    return scene;
}

void vertexDataReady(benchmark::State &state)
{
    Scene *scene = sceneFor(state, MillingProgramLines);
    if (!scene)
        return;
    const long modelKb = statusKb("VmRSS");
    long residentKb = -1;
    long peakKb = -1;
    int vertices = 0;
    int bufferBytes = 0;
    for (auto _ : state) {
        const bool first = residentKb < 0;
        if (first)
            resetPeak();
        auto drawer = std::make_unique<GcodeDrawer>();
        applyDefaults(*drawer);
        drawer->setGeometry(scene->program->geometry());
        drawer->prepareBuffers(&gl->program);
        state.PauseTiming();
        if (first) {
            residentKb = statusKb("VmRSS") - modelKb;
            peakKb = statusKb("VmHWM") - modelKb;
        }
        vertices = drawer->drawnLineCount() + drawer->drawnPointCount();
        bufferBytes = drawer->bufferBytes();
        drawer.reset();
        state.ResumeTiming();
    }
    state.counters["vertices"] = vertices;
    state.counters["buffer_MB"] = bufferBytes / MiB;
    state.counters["resident_MB_above_model"] = residentKb / 1024.0;
    state.counters["peak_MB_above_model"] = peakKb / 1024.0;
}

void vertexDataRebuild(benchmark::State &state)
{
    Scene *scene = builtScene(state, MillingProgramLines);
    if (!scene)
        return;
    GcodeDrawer &drawer = scene->drawer;
    for (auto _ : state) {
        drawer.update();
        drawer.prepareBuffers(&gl->program);
    }
    state.counters["lists_kept"] = drawer.vertexCount();
}

void recolourOneLine(benchmark::State &state)
{
    Scene *scene = builtScene(state, int(state.range(0)));
    if (!scene)
        return;
    GcodeDrawer &drawer = scene->drawer;
    for (auto _ : state) {
        const int line = scene->executeNext();
        drawer.markChanged(line, line + 1);
        benchmark::DoNotOptimize(drawer.updateData());
    }
    state.counters["pieces"] = scene->program->geometry()->lines().count();
}

void recolourQueued(benchmark::State &state)
{
    Scene *scene = builtScene(state, MillingProgramLines);
    if (!scene)
        return;
    GcodeDrawer &drawer = scene->drawer;
    const int queued = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const int first = scene->executeNext();
        int last = first;
        for (int i = 1; i < queued; ++i)
            last = scene->executeNext();
        state.ResumeTiming();
        // One pass over lines that follow each other, as a run queues them.
        if (last > first)
            drawer.markChanged(first, last + 1);
        benchmark::DoNotOptimize(drawer.updateData());
    }
}

// Last in the scene: the frame is finished once the driver has drawn it.
class FrameEnd : public ADrawable
{
public:
    int draw(QOpenGLShaderProgram *, double) override
    {
        QOpenGLContext::currentContext()->functions()->glFinish();
        done = true;
        return 0;
    }
    void paint(QPainter *, const Matrix4x4 &, double) override { }
    Bounds bounds() override { return Bounds(); }
    Bounds localBounds() override { return Bounds(); }
    void update() override { }
    void setRotation(const QVector3D &, double) override { }

    bool done = false;
};

void firstFrame(benchmark::State &state)
{
    Scene *scene = sceneFor(state, MillingProgramLines);
    if (!scene)
        return;
    for (auto _ : state) {
        Renderer renderer;
        renderer.setAntialiasing(true);
        renderer.setMsaa(true);
        renderer.setZBuffer(true);
        auto drawer = std::make_unique<GcodeDrawer>();
        applyDefaults(*drawer);
        drawer->setGeometry(scene->program->geometry());
        FrameEnd end;
        renderer.addDrawable(drawer.get());
        renderer.addDrawable(&end);
        // The default surface.
        auto widget = std::make_unique<GLWidget>(&renderer, nullptr);
        renderer.setWidget(widget.get());
        widget->resize(800, 600);
        renderer.fitDrawable(drawer.get());
        widget->show();
        while (!end.done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        state.PauseTiming();
        // The drawer's GL objects go with the widget's context.
        widget->makeCurrent();
        drawer.reset();
        widget.reset();
        state.ResumeTiming();
    }
}

// The view of the program kept on screen for the benchmarks that follow it.
struct ShownView
{
    Renderer renderer;
    std::unique_ptr<GcodeDrawer> drawer = std::make_unique<GcodeDrawer>();
    std::unique_ptr<GLWidget> widget;

    ~ShownView()
    {
        widget->makeCurrent();
        drawer.reset();
    }
    // Runs the event loop for this long.
    static void wait(int ms)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    void waitForFrame(int after)
    {
        while (renderer.frameCount() <= after)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
};

std::unique_ptr<ShownView> shown;

ShownView *shownView(benchmark::State &state)
{
    Scene *scene = sceneFor(state, MillingProgramLines);
    if (!scene)
        return nullptr;
    if (!shown) {
        shown = std::make_unique<ShownView>();
        Renderer &renderer = shown->renderer;
        renderer.setAntialiasing(true);
        renderer.setMsaa(true);
        renderer.setZBuffer(true);
        renderer.setFps(60);
        applyDefaults(*shown->drawer);
        shown->drawer->setGeometry(scene->program->geometry());
        renderer.addDrawable(shown->drawer.get());
        shown->widget = std::make_unique<GLWidget>(&renderer, nullptr);
        renderer.setWidget(shown->widget.get());
        shown->widget->resize(800, 600);
        renderer.fitDrawable(shown->drawer.get());
        shown->widget->show();
        renderer.setUpdatesEnabled(true);
        shown->waitForFrame(0);
        while (renderer.isFrameScheduled())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return shown.get();
}

void idleFrames(benchmark::State &state)
{
    ShownView *view = shownView(state);
    if (!view)
        return;
    for (auto _ : state) {
        const int before = view->renderer.frameCount();
        ShownView::wait(2000);
        state.counters["frames"] = view->renderer.frameCount() - before;
    }
}

void busyFrame(benchmark::State &state)
{
    ShownView *view = shownView(state);
    if (!view)
        return;
    Renderer &renderer = view->renderer;
    renderer.setStreaming(true);
    // A streamed line moves the tool, or recolours the path, each frame.
    float z = 0;
    for (auto _ : state) {
        const int before = renderer.frameCount();
        z = z == 0 ? 1 : 0;
        view->drawer->setPosition(QVector3D(0, 0, z));
        view->waitForFrame(before);
        state.SetIterationTime(renderer.lastFrameMs() * 1e-3);
    }
    state.counters["vertices"] = renderer.vertexCount();
    state.counters["thinned"] = renderer.isLastFrameThinned();
    renderer.setStreaming(false);
}

} // namespace

BENCHMARK(vertexDataReady)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(vertexDataRebuild)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(recolourOneLine)
    ->Arg(SmallProgramLines)
    ->Arg(MillingProgramLines)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(recolourQueued)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(firstFrame)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(idleFrames)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(busyFrame)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The surface the station makes on this display.
    Renderer::setDefaultFormat(0, !Renderer::hasSoftwareRasterizer());
    qInstallMessageHandler(dropDebugMessages);
    // The shaders live in the view's library; a renderer registers them.
    const Renderer shaders;
    GlContext context;
    if (!context.create()) {
        std::fprintf(stderr, "no GL context: run under X, for example with xvfb-run\n");
        return 1;
    }
    gl = &context;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    shown.reset();
    context.context.makeCurrent(&context.surface);
    scenes.clear();
    return 0;
}
