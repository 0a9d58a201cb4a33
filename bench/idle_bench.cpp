// The station idle: the whole application started as the program starts
// (the software keyboard's input method included), under X, with nothing to
// do. First with nothing loaded and no controller; then with the 1,000,000-line
// milling program of gcode_geometry_bench (or the file given) loaded and shown
// in the 3D view, and a fake controller, on a thread of its own, answering the
// status polls (every 200 ms) and the station's reads as an idle board does.
// Needs X and GL: run it under xvfb-run (Mesa's software GL).
//
// Prints for each run of each situation: the process's CPU time as a share
// of one core (utime and stime from /proc, the fake controller's thread left
// out), its threads' wake-ups (voluntary context switches, from /proc) by
// thread name, the GUI thread's wake-ups, the frames the view painted, and
// the events that woke the GUI thread (timers by their owner, posted calls,
// paints) by kind and receiver; then each situation's mean and range.
//
// Goals: under 1 % of a core with nothing loaded, under 5 % with the program
// loaded and the controller polled, both on a loaded machine.
//
// Usage: idle_bench [seconds per run, default 10] [runs, default 3]
//        [program file]
//        idle_bench --shot FILE ...: also the screen after the runs, as the
//        view's next frame leaves it, as a picture (PNG).
#include "app/application.h"
#include "app/managers.h"
#include "applicationbench.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/programwithdata.h"
#include "gui/virtualkeyboard.h"
#include "peerthread.h"
#include "programbench.h"
#include "settings/mainsettings.h"
#include "support/boardscript.h"
#include "ui/mainview/mainview.h"
#include "ui/mainwindow/frmmain.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QMap>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

frmMain *window() { return Application::instance()->mainWindow(); }

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QByteArray readProc(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// utime + stime, in clock ticks, of /proc/self/stat or of one thread's stat
// (fields 14 and 15, counted after the name in parentheses).
long long cpuTicks(const QString &statPath)
{
    const QByteArray stat = readProc(statPath);
    const int nameEnd = stat.lastIndexOf(')');
    if (nameEnd < 0)
        return 0;
    const QList<QByteArray> fields = stat.mid(nameEnd + 2).split(' ');
    // Field 3 (the state) is the first after the name.
    return fields.size() > 12 ? fields.at(11).toLongLong() + fields.at(12).toLongLong() : 0;
}

struct ThreadWakeups
{
    QByteArray name;
    long long count = 0;
};

// Each thread's voluntary context switches (a sleep that ended) and name.
QHash<int, ThreadWakeups> threadWakeups()
{
    QHash<int, ThreadWakeups> threads;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        ThreadWakeups thread;
        thread.name = readProc(tasks.filePath(task + QStringLiteral("/comm"))).trimmed();
        for (const QByteArray &line :
            readProc(tasks.filePath(task + QStringLiteral("/status"))).split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                thread.count = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        threads.insert(task.toInt(), thread);
    }
    return threads;
}

// The events that reach the GUI thread's objects, counted by kind and
// receiver: a timer by the class of the object that owns it.
class EventCounter : public QObject
{
public:
    EventCounter()
    {
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, this,
            [this] { ++awakenings; });
        qApp->installEventFilter(this);
    }
    ~EventCounter() override
    {
        if (qApp)
            qApp->removeEventFilter(this);
    }

    void reset()
    {
        awakenings = 0;
        counts.clear();
    }

    long long awakenings = 0;
    QMap<QByteArray, int> counts;

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        const char *kind = nullptr;
        switch (event->type()) {
        case QEvent::Timer:
            kind = "timer";
            break;
        case QEvent::MetaCall:
            kind = "posted call";
            break;
        case QEvent::Paint:
            kind = "paint";
            break;
        case QEvent::UpdateRequest:
            kind = "update request";
            break;
        case QEvent::SockAct:
            kind = "socket";
            break;
        default:
            return false;
        }
        QByteArray key = QByteArray(kind) + ' ' + receiver->metaObject()->className();
        if (receiver->inherits("QTimer") && receiver->parent())
            key += QByteArray(" of ") + receiver->parent()->metaObject()->className();
        ++counts[key];
        return false;
    }
};

struct RunFigures
{
    double cpuPercent = 0;
    long long wakeups = 0;
};

// One run: the process idle for this long, measured.
RunFigures measure(const char *situation, int run, int seconds, int peerThread,
    applicationbench::PaintCounter *frames, EventCounter &events)
{
    const long long ticksPerSecond = sysconf(_SC_CLK_TCK);
    const QString peerStat = QStringLiteral("/proc/self/task/%1/stat").arg(peerThread);
    const QHash<int, ThreadWakeups> threadsBefore = threadWakeups();
    const long long processBefore = cpuTicks(QStringLiteral("/proc/self/stat"));
    const long long peerBefore = peerThread > 0 ? cpuTicks(peerStat) : 0;
    if (frames)
        frames->paints = 0;
    events.reset();
    QElapsedTimer elapsed;
    elapsed.start();

    wait(seconds * 1000);

    const double elapsedS = double(elapsed.nsecsElapsed()) * 1e-9;
    const long long peer = peerThread > 0 ? cpuTicks(peerStat) - peerBefore : 0;
    const long long process = cpuTicks(QStringLiteral("/proc/self/stat")) - processBefore - peer;
    const QHash<int, ThreadWakeups> threadsAfter = threadWakeups();

    QMap<QByteArray, long long> byName;
    long long wakeups = 0;
    for (auto it = threadsAfter.cbegin(); it != threadsAfter.cend(); ++it) {
        if (it.key() == peerThread)
            continue;
        const long long delta = it->count - threadsBefore.value(it.key()).count;
        if (delta <= 0)
            continue;
        const QByteArray name = it.key() == getpid() ? QByteArray("GUI") : it->name;
        byName[name] += delta;
        wakeups += delta;
    }

    RunFigures figures;
    figures.cpuPercent = double(process) / double(ticksPerSecond) / elapsedS * 100.0;
    figures.wakeups = wakeups;
    std::printf("%s run %d: cpu_percent_of_core=%.2f wakeups_per_s=%.1f gui_wakeups_per_s=%.1f "
                "frames=%d seconds=%.1f\n",
        situation, run, figures.cpuPercent, double(wakeups) / elapsedS,
        double(events.awakenings) / elapsedS, frames ? frames->paints : 0, elapsedS);
    std::vector<std::pair<long long, QByteArray>> threads;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        threads.emplace_back(it.value(), it.key());
    std::sort(threads.rbegin(), threads.rend());
    std::printf("  wakeups by thread:");
    for (const auto &[count, name] : threads)
        std::printf(" %s %lld;", name.constData(), count);
    std::printf("\n  GUI events:");
    std::vector<std::pair<int, QByteArray>> kinds;
    for (auto it = events.counts.cbegin(); it != events.counts.cend(); ++it)
        kinds.emplace_back(it.value(), it.key());
    std::sort(kinds.rbegin(), kinds.rend());
    for (size_t i = 0; i < kinds.size() && i < 12; ++i)
        std::printf(" %s %d;", kinds[i].second.constData(), kinds[i].first);
    std::printf("\n");
    std::fflush(stdout);
    return figures;
}

void printSummary(const char *situation, const std::vector<RunFigures> &runs)
{
    if (runs.empty())
        return;
    double sum = 0;
    double lowest = runs.front().cpuPercent;
    double highest = lowest;
    for (const RunFigures &run : runs) {
        sum += run.cpuPercent;
        lowest = std::min(lowest, run.cpuPercent);
        highest = std::max(highest, run.cpuPercent);
    }
    std::printf("%s: cpu_percent_of_core mean=%.2f min=%.2f max=%.2f over %zu runs\n", situation,
        sum / double(runs.size()), lowest, highest, runs.size());
    std::fflush(stdout);
}

// The fake controller as an idle board: the script's answers, the parser
// state, "ok" to anything else, and an idle status report for every poll.
bool connectIdleBoard(PeerThread &peer)
{
    support::BoardScript script;
    script.answers.insert("$G", { "[GC:G0 G54 G17 G21 G90 G94 M5 M9 T0 F0 S0]", "ok" });
    peer.answerAsBoard(script);
    Managers::mainSettings()->queryStateTime.setValue(200);
    return applicationbench::connectSession(peer.port);
}

int threadId(PeerThread &peer)
{
    int id = 0;
    QMetaObject::invokeMethod(
        peer.peer, [&id] { id = int(syscall(SYS_gettid)); }, Qt::BlockingQueuedConnection);
    return id;
}

} // namespace

int main(int argc, char **argv)
{
    // "--shot FILE": after the runs, the screen as the view's next frame
    // leaves it, as a picture (PNG).
    const QString shot = applicationbench::takeShotArgument(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    QTemporaryDir programDir;
    char *programArgv[] = { argv[0], argc > 3 ? argv[3] : nullptr };
    const QString path = benchProgramPath(argc > 3 ? 2 : 1, programArgv, programDir);
    if (path.isEmpty())
        return 1;

    // As the program starts.
    software_keyboard::VirtualKeyboard::prepareEnvironment();
    applicationbench::StartedApplication station(argv);
    if (!station.isStarted())
        return 1;
    qInstallMessageHandler(dropDebugMessages);
    // What the start left to do is done.
    wait(3000);

    MainView *view = window()->mainView();
    auto *tabs = view->findChild<QTabWidget *>(QStringLiteral("t_display"));
    QWidget *surface = applicationbench::glSurface(view);
    if (!tabs || !surface) {
        std::fprintf(stderr, "no view tabs or GL surface\n");
        return 1;
    }
    applicationbench::PaintCounter frames;
    surface->installEventFilter(&frames);
    EventCounter events;

    std::printf("view tab shown: %d\n", tabs->currentIndex());
    std::vector<RunFigures> empty;
    for (int run = 1; run <= runs; ++run)
        empty.push_back(measure("empty", run, seconds, 0, &frames, events));

    auto peer = std::make_unique<PeerThread>();
    const int peerThread = threadId(*peer);
    if (!connectIdleBoard(*peer)) {
        std::fprintf(stderr, "no session with the fake controller\n");
        return 1;
    }
    tabs->setCurrentIndex(0);
    view->openRecentFile(path);
    while (!window()->activeProgramHolder()->activeProgram()
        || !window()->activeProgramHolder()->activeProgram()->hasLoadedLines())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    // The path is built and drawn whole.
    wait(5000);

    std::vector<RunFigures> loaded;
    for (int run = 1; run <= runs; ++run)
        loaded.push_back(measure("loaded", run, seconds, peerThread, &frames, events));

    printSummary("empty", empty);
    printSummary("loaded", loaded);

    bool saved = true;
    if (!shot.isEmpty()) {
        const int painted = frames.paints;
        while (frames.paints == painted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        QCoreApplication::processEvents();
        saved = QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
        if (!saved)
            std::fprintf(stderr, "cannot write %s\n", qPrintable(shot));
    }

    peer.reset();
    station.application.reset();
    return saved ? 0 : 1;
}
