// A 517-byte frame (the USB budget's largest synthesis frame) through the
// simulated bridge answering at once: time per report, the device search
// before each report included, and the share of it spent searching.
#include "link/hidapibackend.h"
#include "link/usblink.h"
#include "support/simulatedbridge.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// Times every search; optionally runs the real hidapi search first, as a
// machine without the bridge would.
class TimedSearch final : public ork::HidBackend {
public:
    TimedSearch(ork::HidBackend& bridge, bool withRealSearch)
        : bridge_(bridge), withRealSearch_(withRealSearch)
    {
    }
    ork::HidOpening openFirst(quint16 vendorId, quint16 productId) override
    {
        const auto started = Clock::now();
        if (withRealSearch_)
            benchmark::DoNotOptimize(hidapi_.openFirst(vendorId, productId));
        auto device = bridge_.openFirst(vendorId, productId);
        searchTime += Clock::now() - started;
        return device;
    }
    Clock::duration searchTime{};

private:
    ork::HidBackend& bridge_;
    ork::HidapiBackend hidapi_;
    bool withRealSearch_;
};

void transmitFrame517(benchmark::State& state, bool withRealSearch)
{
    SimulatedBridge bridge;
    TimedSearch search(bridge, withRealSearch);
    ork::UsbLink link(search, {});
    QByteArray frame(517, '\0');
    for (int i = 0; i < frame.size(); ++i)
        frame[i] = char(i % 251 + 1);
    const qsizetype reportsPerFrame = ork::usbOutputReports(frame).size();

    Clock::duration total{};
    for (auto _ : state) {
        const auto started = Clock::now();
        benchmark::DoNotOptimize(link.transmit(frame));
        total += Clock::now() - started;
    }
    const double reports = double(state.iterations()) * double(reportsPerFrame);
    const auto us = [](Clock::duration d) {
        return std::chrono::duration<double, std::micro>(d).count();
    };
    state.counters["reports_per_frame"] = double(reportsPerFrame);
    state.counters["us_per_report"] = us(total) / reports;
    state.counters["search_us_per_report"] = us(search.searchTime) / reports;
    state.counters["search_share_pct"] = 100.0 * us(search.searchTime) / us(total);
}

void BM_Frame517_SimulatedBridge(benchmark::State& state)
{
    transmitFrame517(state, false);
}
BENCHMARK(BM_Frame517_SimulatedBridge);

void BM_Frame517_SimulatedBridgeBehindRealHidapiSearch(benchmark::State& state)
{
    transmitFrame517(state, true);
}
BENCHMARK(BM_Frame517_SimulatedBridgeBehindRealHidapiSearch);

} // namespace

BENCHMARK_MAIN();
