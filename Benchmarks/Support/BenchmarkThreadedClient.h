#pragma once
// A recording client (threading mode 2, or 3 with graphics jobs on job clients) with its render
// thread in front of a device the benchmark owns; the threading mode and the back end's owner
// thread are put back when it goes, after the job clients pooled for it.

#include <cstddef>
#include <memory>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClientPool.h"

namespace morix::benchmarks
{
struct ThreadedClient
{
    explicit ThreadedClient(GfxDevice& device, GfxThreadingMode threading = kGfxThreadingModeThreaded, size_t ringSize = 8u << 20)
    {
        owner = GetBackendGfxDeviceOwnerThread();
        mode = GetGfxThreadingMode();
        SetGfxThreadingMode(threading);
        client = std::make_unique<GfxDeviceClient>(kMemGfxDevice, kGfxDeviceClientPrimary, ringSize);
        client->AttachBackend(&device);
        client->StartRenderThread();
    }
    ~ThreadedClient()
    {
        GetGfxDeviceClientPool().Shutdown(*client);
        client.reset();
        SetGfxThreadingMode(mode);
        SetBackendGfxDeviceOwnerThread(owner);
    }
    ThreadedClient(const ThreadedClient&) = delete;
    ThreadedClient& operator=(const ThreadedClient&) = delete;

    std::unique_ptr<GfxDeviceClient> client;
    ThreadId owner{};
    GfxThreadingMode mode = kGfxThreadingModeDirect;
};
} // namespace morix::benchmarks
