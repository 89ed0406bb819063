#pragma once
// Operations on one kit system or probe set named by its GUID, queued on the update manager's
// command thread: the command finds its target in the worker's sorted GUID tables when it runs
// (by binary search) and does nothing when the target is gone by then. Each carries copies of
// its arguments; the buffers an albedo record points to stay alive until a flush.
//
// Threads: built on the main thread, run on the kit's command thread.

#include <cstdint>

#include "PlatformLayers/Enlighten/MultithreadCpuUpdateManager.h"

namespace morix
{
// The live system or probe set of the GUID in the worker's tables, or null.
Enlighten::CpuSystem* FindWorkerSystem(Enlighten::MultithreadCpuWorker& worker, const Geo::GeoGuid& guid);
Enlighten::CpuProbeSet* FindWorkerProbeSet(Enlighten::MultithreadCpuWorker& worker, const Geo::GeoGuid& guid);

class SystemGuidCommand : public Enlighten::Command
{
public:
    using Operation = void (Enlighten::CpuSystem::*)(uint64_t, uint64_t);
    SystemGuidCommand(const Geo::GeoGuid& guid, Operation operation, uint64_t a, uint64_t b)
        : m_Guid(guid), m_A(a), m_B(b), m_Operation(operation)
    {
    }
    void Execute(Enlighten::MultithreadCpuWorker* worker) override;

private:
    Geo::GeoGuid m_Guid;
    uint64_t m_A, m_B;
    Operation m_Operation;
};

class SystemGuidRecordCommand : public Enlighten::Command
{
public:
    using Operation = void (Enlighten::CpuSystem::*)(const Enlighten::AlbedoRecord&);
    SystemGuidRecordCommand(const Geo::GeoGuid& guid, Operation operation, const Enlighten::AlbedoRecord& record)
        : m_Guid(guid), m_Record(record), m_Operation(operation)
    {
    }
    void Execute(Enlighten::MultithreadCpuWorker* worker) override;

private:
    Geo::GeoGuid m_Guid;
    Enlighten::AlbedoRecord m_Record;
    Operation m_Operation;
};

class ProbeSetGuidCommand : public Enlighten::Command
{
public:
    using Operation = void (Enlighten::CpuProbeSet::*)(uint64_t, uint64_t);
    ProbeSetGuidCommand(const Geo::GeoGuid& guid, Operation operation, uint64_t a, uint64_t b)
        : m_Guid(guid), m_A(a), m_B(b), m_Operation(operation)
    {
    }
    void Execute(Enlighten::MultithreadCpuWorker* worker) override;

private:
    Geo::GeoGuid m_Guid;
    uint64_t m_A, m_B;
    Operation m_Operation;
};
} // namespace morix
