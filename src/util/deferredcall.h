#pragma once

#include <functional>
#include <utility>

// Runs its function once, when the guard goes. It runs in a destructor, so
// whatever the function throws is swallowed. An empty or moved-from guard
// runs nothing.
class DeferredCall
{
public:
    DeferredCall() = default;
    explicit DeferredCall(std::function<void()> call)
        : m_call(std::move(call))
    { }
    DeferredCall(DeferredCall &&other) noexcept
        : m_call(std::exchange(other.m_call, nullptr))
    { }
    // The guard's own pending call runs first.
    DeferredCall &operator=(DeferredCall &&other) noexcept
    {
        if (this != &other) {
            run();
            m_call = std::exchange(other.m_call, nullptr);
        }
        return *this;
    }
    DeferredCall(const DeferredCall &) = delete;
    DeferredCall &operator=(const DeferredCall &) = delete;
    ~DeferredCall() { run(); }

private:
    void run() noexcept
    {
        auto call = std::exchange(m_call, nullptr);
        if (!call)
            return;
        try {
            call();
        } catch (...) { }
    }

    std::function<void()> m_call;
};
