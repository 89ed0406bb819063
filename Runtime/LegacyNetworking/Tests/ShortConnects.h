#pragma once
// Shortens the legacy services' connect schedule for the test or the part of one whose connects
// fail by silence, where what the test examines is the failure and not how long it takes; the
// schedule before goes back at the end of the scope.

#include <cstdint>

#include "Runtime/LegacyNetworking/NetworkMessages.h"

namespace morix::test
{
class ShortConnects
{
public:
    // Three requests 100 ms apart, and a connect to NAT targets given up at the next whole second.
    ShortConnects() : m_Saved(LegacyConnectSchedule())
    {
        LegacyConnectSchedule().attempts = 3;
        LegacyConnectSchedule().intervalMs = 100;
        LegacyConnectSchedule().internalConnectSeconds = 0.0;
    }
    ~ShortConnects() { LegacyConnectSchedule() = m_Saved; }
    ShortConnects(const ShortConnects&) = delete;
    ShortConnects& operator=(const ShortConnects&) = delete;

private:
    ConnectSchedule m_Saved;
};
} // namespace morix::test
