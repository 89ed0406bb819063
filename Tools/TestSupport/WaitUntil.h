#pragma once
// Waits for another thread's work in a test: polls the condition every millisecond until it
// holds (true) or the time runs out (false), so a broken wait fails the test instead of hanging.

#include <chrono>
#include <thread>

namespace morix::test
{
template<class Condition>
bool WaitUntil(Condition condition, double seconds = 20.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
} // namespace morix::test
