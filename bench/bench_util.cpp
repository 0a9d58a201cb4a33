// The hot paths of the core utilities: a status report sets dozens of
// attributes at once, most of them to the value they already hold, and every
// change of a storage member goes through a coalescing post.
#include "util/attribute.h"
#include "util/attributestorage.h"
#include "util/lastpostable.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

class Status : public AttributeStorage
{
public:
    BaseAttribute<double> x { this, 0.0 };
    BaseAttribute<double> y { this, 0.0 };
    BaseAttribute<double> z { this, 0.0 };
    BaseAttribute<QString> state { this, QString() };
};

void setUnchangedValue(benchmark::State &state)
{
    Status status;
    status.x.setValue(1.5);
    for (auto _ : state)
        status.x.setValue(1.5);
}
BENCHMARK(setUnchangedValue);

// One report: every member changes, then the event loop delivers one notice.
void storageBurstAndDelivery(benchmark::State &state)
{
    Status status;
    int notices = 0;
    QObject::connect(status.events(), &AttrEvents::changed, [&notices] { ++notices; });
    double value = 0.0;
    for (auto _ : state) {
        value += 1.0;
        status.x.setValue(value);
        status.y.setValue(value);
        status.z.setValue(value);
        QCoreApplication::sendPostedEvents(nullptr, 0);
    }
    benchmark::DoNotOptimize(notices);
}
BENCHMARK(storageBurstAndDelivery);

void lastPostableBurst(benchmark::State &state)
{
    QObject owner;
    LastPostable *last = LastPostable::get(0x42, &owner);
    int runs = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i)
            last->post([&runs] { ++runs; });
        QCoreApplication::sendPostedEvents(nullptr, 0);
    }
    benchmark::DoNotOptimize(runs);
}
BENCHMARK(lastPostableBurst);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
