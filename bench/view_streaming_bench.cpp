// Streaming with the 3D view on screen: the 1,000,000-line milling program of
// gcode_geometry_bench opened through the main window, then streamed to a
// fake controller that, on its own thread, answers every line at once and
// reports the tool at the line's end point, with the program table following
// the run. It streams for a while with the View tab shown, aborts, streams as
// long again with the Status tab in front, and does both again for a number
// of rounds, so that a machine whose load drifts weighs on both alike. Needs
// X and GL: run it under xvfb-run (Mesa's software GL).
//
// Prints per tab the lines answered per second over all its runs, the GUI
// thread's CPU time per line (the fake controller's is not counted), how long a
// reply waited between the controller writing it and the station taking it
// (mean, 99th and 99.9th percentile, to 10 us, longest), the frames the view
// painted, and the GUI thread's longest stretch between two events (a reply
// that comes meanwhile waits for it): how long, which event, and when; the
// process's memory after the program was loaded and shown, and its peak; and
// the frames the view painted in 2 s unchanged.
//
// Goals on the reference machine: shown at least 0.9 times hidden and at
// least 20,000 lines a second; no reply waits longer than 5 ms. A run that
// does not stream to its window's end (a line refused or answered otherwise
// ends it, one left unanswered stalls it) is said on the error stream, and
// the program ends with exit status 1.
//
// Usage: view_streaming_bench [seconds per run, default 10] [rounds, default 3]
//        [program file]
//        view_streaming_bench --shot FILE ...: the screen once the program is
//        loaded and drawn, as a picture (PNG), instead of streaming.
#include "app/application.h"
#include "app/managers.h"
#include "applicationbench.h"
#include "controller/connection/connection.h"
#include "controller/controller.h"
#include "controller/controllersession.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/programwithdata.h"
#include "gui/dynamicorientation.h"
#include "machine/imainexecutor.h"
#include "peerthread.h"
#include "programbench.h"
#include "settings/mainsettings.h"
#include "streamcheck.h"
#include "support/boardscript.h"
#include "support/speedsync.h"
#include "ui/mainview/mainview.h"
#include "ui/mainwindow/frmmain.h"
#include "ui/panels/programcontrolpanel.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaEnum>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

frmMain *window() { return Application::instance()->mainWindow(); }

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// What the board shares with the station's thread: when it wrote the answer
// of each sequence number, and where the tool stands.
struct Board
{
    std::array<std::atomic<qint64>, 1000> answeredAt {};
    std::atomic<bool> running { false };
};

// Takes "X1.5 Y-2 Z-1.25" style words into the position.
void followLine(const QByteArray &text, double (&position)[3])
{
    static const char axes[3] = { 'X', 'Y', 'Z' };
    for (int i = 0; i < 3; ++i) {
        const int at = text.indexOf(axes[i]);
        if (at < 0)
            continue;
        int end = at + 1;
        while (end < text.size()
            && (std::isdigit(uchar(text.at(end))) || text.at(end) == '.' || text.at(end) == '-'))
            ++end;
        bool ok = false;
        const double value = text.mid(at + 1, end - at - 1).toDouble(&ok);
        if (ok)
            position[i] = value;
    }
}

bool connectPeer(PeerThread &peer, Board &board)
{
    support::FakeController *fake = peer.peer;
    support::BoardScript script;
    script.answers.insert("$$", { "$22=1", "$32=0", "ok" });
    QMetaObject::invokeMethod(
        fake,
        [fake, script, &board] {
            auto position = std::make_shared<std::array<double, 3>>();
            fake->setResetBanner(script.banner);
            fake->setResponder(
                [fake, script, &board, position](const support::FakeController::Line &line) {
                    if (script.answer(*fake, line))
                        return;
                    if (line.number >= 0) {
                        double p[3] = { (*position)[0], (*position)[1], (*position)[2] };
                        followLine(line.text, p);
                        std::copy(std::begin(p), std::end(p), position->begin());
                        // Moving from the program's first move until stopped.
                        if (line.text.startsWith("G1") || line.text.startsWith("G3"))
                            board.running = true;
                        fake->sendLine("run" + support::FakeController::frame(line.number));
                        board.answeredAt[size_t(line.number % 1000)].store(nowNs());
                    }
                    fake->reply(line, "ok");
                });
            QObject::connect(fake, &support::FakeController::realtimeReceived, fake,
                [fake, &board, position](char byte) {
                    if (byte == 0x18 || byte == 0x19)
                        board.running = false;
                    if (byte != '?')
                        return;
                    fake->sendLine(QByteArrayLiteral("<") + (board.running ? "Run" : "Idle")
                        + "|MPos:" + QByteArray::number((*position)[0], 'f', 3) + ','
                        + QByteArray::number((*position)[1], 'f', 3) + ','
                        + QByteArray::number((*position)[2], 'f', 3) + "|FS:1500,12000>");
                });
        },
        Qt::BlockingQueuedConnection);
    // The program stands outside the board's travel: no question before a run.
    Managers::mainSettings()->gCodeCheckLimitsBeforeStart.setValue(false);
    return applicationbench::startSession(peer.port);
}

using applicationbench::PaintCounter;

// The GUI thread's longest stretch of work between two events (an event,
// with whatever it sends on, until the next one starts or the thread sleeps),
// and what it was: the event's type and receiver, and when in the run it
// came.
class EventClock : public QObject
{
public:
    EventClock()
    {
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            close(nowNs());
            m_last = -1;
        });
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] {
            const qint64 now = nowNs();
            close(now);
            open(now, -1, "the event dispatcher");
        });
        qApp->installEventFilter(this);
    }
    ~EventClock() override
    {
        if (qApp)
            qApp->removeEventFilter(this);
    }

    // Starts counting afresh, from now.
    void restart()
    {
        m_runStart = nowNs();
        m_longest = 0;
        m_last = -1;
    }
    void stop() { m_runStart = -1; }
    double longestMs() const { return double(m_longest) * 1e-6; }
    const QByteArray &longestWhat() const { return m_longestWhat; }
    double longestAtS() const { return double(m_longestAt) * 1e-9; }

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        const qint64 now = nowNs();
        close(now);
        open(now, int(event->type()), receiver->metaObject()->className());
        return false;
    }

private:
    void open(qint64 now, int type, const char *receiver)
    {
        m_last = now;
        m_lastType = type;
        m_lastReceiver = receiver;
    }
    void close(qint64 now)
    {
        if (m_runStart < 0 || m_last < 0 || now - m_last <= m_longest)
            return;
        m_longest = now - m_last;
        m_longestAt = m_last - m_runStart;
        const char *type
            = m_lastType < 0 ? nullptr : QMetaEnum::fromType<QEvent::Type>().valueToKey(m_lastType);
        m_longestWhat = m_lastType < 0
            ? QByteArray(m_lastReceiver)
            : (type ? QByteArray(type) : QByteArray::number(m_lastType)) + " to " + m_lastReceiver;
    }

    qint64 m_runStart = -1;
    qint64 m_last = -1;
    int m_lastType = -1;
    const char *m_lastReceiver = "";
    qint64 m_longest = 0;
    qint64 m_longestAt = 0;
    QByteArray m_longestWhat;
};

struct RunFigures
{
    double seconds = 0;
    double cpuSeconds = 0;
    int frames = 0;
    double longestEventMs = 0;
    QByteArray longestEvent;
    double longestEventAtS = 0;
    // Why the run's figures do not count; empty when they do.
    QString problem;
};

// The waits of the replies, in steps of 10 us up to 1 s, and the longest.
class WaitHistogram
{
public:
    void add(qint64 ns)
    {
        ++m_count;
        m_sumNs += double(ns);
        m_maxNs = std::max(m_maxNs, ns);
        m_buckets[size_t(std::clamp<qint64>(ns / stepNs, 0, qint64(m_buckets.size()) - 1))]++;
    }
    qint64 count() const { return m_count; }
    double meanMs() const { return m_count ? m_sumNs / double(m_count) * 1e-6 : 0; }
    double maxMs() const { return double(m_maxNs) * 1e-6; }
    // The wait that this share of the replies did not exceed.
    double percentileMs(double share) const
    {
        const qint64 wanted = qint64(share * double(m_count));
        qint64 seen = 0;
        for (size_t i = 0; i < m_buckets.size(); ++i) {
            seen += m_buckets[i];
            if (seen > wanted)
                return double(qint64(i + 1) * stepNs) * 1e-6;
        }
        return maxMs();
    }

private:
    static constexpr qint64 stepNs = 10000;
    std::vector<qint64> m_buckets = std::vector<qint64>(100000);
    qint64 m_count = 0;
    double m_sumNs = 0;
    qint64 m_maxNs = 0;
};

RunFigures stream(
    Board &board, PaintCounter &counter, EventClock &clock, int seconds, WaitHistogram &waits)
{
    IMainExecutor *executor = window()->mainExecutor();
    bool measuring = false;
    const QMetaObject::Connection taken
        = QObject::connect(Managers::connection(), &controller::connection::Connection::onLine,
            Managers::connection(), [&](const QString &line) {
                // "ok", the frame byte (read as U+FFFD), three digits.
                if (!measuring || !line.startsWith(QLatin1String("ok")) || line.size() < 6)
                    return;
                const int number = line.midRef(3, 3).toInt();
                waits.add(nowNs() - board.answeredAt[size_t(number)].load());
            });

    QEventLoop done;
    const QMetaObject::Connection ended = QObject::connect(
        executor->events(), &MainExecutorEvents::executionDone, &done, &QEventLoop::quit);
    // Until the window ends: the stop after it refuses what waits.
    auto check = std::make_unique<StreamCheck>(Managers::sendQueue());
    executor->start();
    // The first second starts the run: the preparation steps, the first
    // lines. Then the window counts.
    wait(1000);
    if (!executor->isExecuting())
        check->fail(QStringLiteral("the run did not start"));
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(top); box && box->isVisible())
            std::fprintf(stderr, "waits for an answer: %s\n", qPrintable(box->text()));
    }
    counter.paints = 0;
    clock.restart();
    measuring = true;
    QElapsedTimer window;
    window.start();
    const double cpuStart = threadCpuSeconds();
    const qint64 answeredBefore = waits.count();
    wait(seconds * 1000);
    measuring = false;
    clock.stop();
    // A refused line or one answered otherwise ends the run; one left
    // unanswered stalls it.
    if (!executor->isExecuting())
        check->fail(QStringLiteral("the run ended within the window"));
    if (waits.count() == answeredBefore)
        check->fail(QStringLiteral("no line answered in the window"));
    const double cpu = threadCpuSeconds() - cpuStart;
    const double elapsed = double(window.nsecsElapsed()) * 1e-9;
    RunFigures figures;
    figures.frames = counter.paints;
    figures.longestEventMs = clock.longestMs();
    figures.longestEvent = clock.longestWhat();
    figures.longestEventAtS = clock.longestAtS();
    figures.seconds = elapsed;
    figures.cpuSeconds = cpu;
    figures.problem = check->problem();
    check.reset();

    executor->stop(false);
    if (executor->isExecuting())
        done.exec();
    QObject::disconnect(taken);
    QObject::disconnect(ended);
    wait(2000);

    return figures;
}

// The runs of one tab.
struct Tab
{
    WaitHistogram waits;
    double seconds = 0;
    double cpuSeconds = 0;
    int frames = 0;
    RunFigures longest;

    void add(const RunFigures &run)
    {
        if (!run.problem.isEmpty())
            StreamCheck::report(run.problem);
        if (run.longestEventMs > longest.longestEventMs)
            longest = run;
        seconds += run.seconds;
        cpuSeconds += run.cpuSeconds;
        frames += run.frames;
    }
    double linesPerSecond() const { return seconds > 0 ? double(waits.count()) / seconds : 0; }
    void print(const char *name) const
    {
        std::printf("%s: lines_per_s=%.0f gui_cpu_us_per_line=%.1f wait_ms mean=%.3f p99=%.3f "
                    "p999=%.3f max=%.3f frames=%d\n",
            name, linesPerSecond(), waits.count() ? cpuSeconds * 1e6 / double(waits.count()) : 0.0,
            waits.meanMs(), waits.percentileMs(0.99), waits.percentileMs(0.999), waits.maxMs(),
            frames);
        std::printf("%s: gui_longest_event_ms=%.3f (%s, %.1f s into a run)\n", name,
            longest.longestEventMs, longest.longestEvent.constData(), longest.longestEventAtS);
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char **argv)
{
    // "--shot FILE": the screen as the program left it, connected and loaded,
    // saved as a picture instead of streaming.
    const QString shot = applicationbench::takeShotArgument(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    QTemporaryDir programDir;
    char *programArgv[] = { argv[0], argc > 3 ? argv[3] : nullptr };
    const QString path = benchProgramPath(argc > 3 ? 2 : 1, programArgv, programDir);
    if (path.isEmpty())
        return 1;

    qputenv("QT_QUICK_BACKEND", "software");
    applicationbench::StartedApplication station(argv);
    if (!station.isStarted())
        return 1;
    qInstallMessageHandler(dropDebugMessages);
    wait(1000);
    // A shot of a screen taller than wide shows the portrait layout, as the
    // operator turns it, in a window the size of the screen.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    DynamicOrientation *orientation = DynamicOrientation::find(window());
    if (!shot.isEmpty() && screen.height() > screen.width() && orientation
        && !orientation->isPortrait()) {
        orientation->toggle();
        window()->resize(screen);
        wait(1000);
    }
    std::printf("resident_MB_started=%.1f\n", statusKb("VmRSS") / 1024.0);

    auto peer = std::make_unique<PeerThread>();
    Board board;
    if (!connectPeer(*peer, board)) {
        std::fprintf(stderr, "no session with the fake controller\n");
        return 1;
    }

    MainView *view = window()->mainView();
    view->widgets()->programControlWidget->setAutoScroll(true);
    auto *tabs = view->findChild<QTabWidget *>(QStringLiteral("t_display"));
    // Either kind of GL surface, by the setting.
    QWidget *surface = applicationbench::glSurface(view);
    if (!tabs || !surface) {
        std::fprintf(stderr, "no view tabs or GL surface\n");
        return 1;
    }
    PaintCounter counter;
    surface->installEventFilter(&counter);
    EventClock clock;
    tabs->setCurrentIndex(0);

    QElapsedTimer loading;
    loading.start();
    view->openRecentFile(path);
    const auto loaded = [] {
        ProgramWithData *program = window()->activeProgramHolder()->activeProgram();
        return program && program->hasLoadedLines();
    };
    while (!loaded())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    std::printf("load_s=%.1f\n", loading.elapsed() / 1000.0);
    // The view draws the whole path once, idle.
    counter.paints = 0;
    wait(3000);
    std::printf("frames_idle_3s_after_load=%d\n", counter.paints);
    std::printf("resident_MB_loaded=%.1f peak_MB=%.1f\n", statusKb("VmRSS") / 1024.0,
        statusKb("VmHWM") / 1024.0);
    std::fflush(stdout);
    if (!shot.isEmpty()) {
        const bool saved = QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
        if (!saved)
            std::fprintf(stderr, "cannot write %s\n", qPrintable(shot));
        peer.reset();
        station.application.reset();
        return saved ? 0 : 1;
    }

    Tab shown;
    Tab hidden;
    for (int round = 0; round < rounds; ++round) {
        tabs->setCurrentIndex(0);
        wait(500);
        shown.add(stream(board, counter, clock, seconds, shown.waits));
        tabs->setCurrentIndex(1);
        wait(500);
        hidden.add(stream(board, counter, clock, seconds, hidden.waits));
    }
    shown.print("shown");
    hidden.print("hidden");
    std::printf("shown_to_hidden=%.3f\n",
        hidden.linesPerSecond() > 0 ? shown.linesPerSecond() / hidden.linesPerSecond() : 0.0);
    std::printf("peak_MB=%.1f\n", statusKb("VmHWM") / 1024.0);

    // Shown and unchanged, once whatever the last run left has been drawn.
    tabs->setCurrentIndex(0);
    wait(3000);
    counter.paints = 0;
    wait(2000);
    std::printf("frames_idle_2s=%d\n", counter.paints);
    std::fflush(stdout);

    peer.reset();
    station.application.reset();
    return StreamCheck::exitStatus();
}
