// Held jogs against the fake GRBL planner with acceleration: for every device
// that jogs (pad, hot key with the window system's repeats, hand wheel,
// gamepad stick), every acceleration of 10, 50, 200 and 1000 mm/s^2 and
// every rate of 500, 3000 and 12000 mm/min, one line
// "<device> a=<mm/s^2> v=<mm/min> ramp_s=<r> to90_s=<t> lowest=<mm/min>
// overrun_mm=<o> stopping_mm=<s> piece_mm=<p> waited=<n> cancels_held=<c>",
// in the planner's seconds (a slow ramp runs on its faster clock). Arguments
// narrow the rows: a device name, or "a=<mm/s^2>" and "v=<mm/min>".
//
// Goal: to90_s within ramp_s + 0.6, lowest at 90 % of v or more, overrun_mm
// within stopping_mm + piece_mm, waited 0 and cancels_held 0 on every row.
#include "support/jogrig.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <iterator>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The jog lines' debug log would cost more than the holds.
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QApplication app(argc, argv);
    QStringList only = app.arguments().mid(1);
    const auto wanted
        = [&only](const QString &word) { return only.isEmpty() || only.contains(word); };
    const bool anyDevice
        = std::none_of(std::begin(support::jogDevices), std::end(support::jogDevices),
            [&only](const char *device) { return only.contains(QLatin1String(device)); });

    for (const char *device : support::jogDevices) {
        if (!anyDevice && !only.contains(QLatin1String(device)))
            continue;
        for (const double acceleration : { 10, 50, 200, 1000 }) {
            if (!only.filter(QStringLiteral("a=")).isEmpty()
                && !wanted(QStringLiteral("a=%1").arg(acceleration)))
                continue;
            for (const double rate : { 500, 3000, 12000 }) {
                if (!only.filter(QStringLiteral("v=")).isEmpty()
                    && !wanted(QStringLiteral("v=%1").arg(rate)))
                    continue;
                const std::optional<support::HoldFigures> hold
                    = support::holdAtRate(QString::fromLatin1(device), acceleration, rate, false);
                if (!hold) {
                    std::printf("%s a=%g v=%g failed\n", device, acceleration, rate);
                    continue;
                }
                std::printf("%s a=%g v=%g ramp_s=%.3f to90_s=%.3f lowest=%.0f overrun_mm=%.2f "
                            "stopping_mm=%.2f piece_mm=%.2f waited=%d cancels_held=%d\n",
                    device, acceleration, rate, hold->ramp, hold->toRate, hold->lowest,
                    hold->overrun, hold->stopping, hold->longestPiece, hold->waitedForRoom,
                    hold->cancelsWhileHeld);
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
