#pragma once
// The real clocks and periodic timers: a steady millisecond clock, a
// nanosecond counter, and one thread per periodic timer that asks for
// real-time scheduling (it runs the mixer).

#include "platform/audio/audio_device.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/ranked_mutex.h"

namespace sx::platform::audio {

class SystemTimers final : public TimerService {
public:
    SystemTimers();
    ~SystemTimers() override;

    std::uint32_t minimumPeriod() override { return 1; }
    // The kernel's timers are already fine-grained: nothing to raise.
    void beginPeriod(std::uint32_t) override {}
    void endPeriod(std::uint32_t) override {}
    std::uint32_t nowMs() override;
    std::uint64_t counterFrequency() override { return 1'000'000'000; }
    std::uint64_t counter() override;
    std::uint32_t startPeriodic(std::uint32_t periodMs, Callback callback, void* context,
                                const char* threadName) override;
    void kill(std::uint32_t id) override;

private:
    class Periodic;
    RankedLock mutex_{LockRank::Device, "timer list"};
    std::map<std::uint32_t, std::unique_ptr<Periodic>> timers_;
    std::uint32_t nextId_ = 1;
};

} // namespace sx::platform::audio
