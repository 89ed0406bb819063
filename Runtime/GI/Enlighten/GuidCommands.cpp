/*
 * Runs queued operations on a system or probe set found by GUID. Each Execute looks its target up
 * in the worker's tables at that moment and calls the stored member function on it, so a command
 * never holds a pointer that could go stale in the queue.
 */
#include "Runtime/GI/Enlighten/GuidCommands.h"

#include <algorithm>

namespace morix
{
namespace
{
// The two arrays run in parallel, with the GUIDs ascending. In {10, 30, 40} a search for 30 stops
// at index 1 and returns objects[1]; one for 20 stops there too, differs and gives null.
template<class Object>
Object* FindByGuid(const Geo::GeoGuid* guids, Object* const* objects, int32_t count, const Geo::GeoGuid& guid)
{
    const Geo::GeoGuid* end = guids + count;
    const Geo::GeoGuid* found = std::lower_bound(guids, end, guid);
    return found != end && *found == guid ? objects[found - guids] : nullptr;
}
} // namespace

Enlighten::CpuSystem* FindWorkerSystem(Enlighten::MultithreadCpuWorker& worker, const Geo::GeoGuid& guid)
{
    return FindByGuid(worker.GetSystemGuids(), worker.GetSystems(), worker.GetNumSystems(), guid);
}

Enlighten::CpuProbeSet* FindWorkerProbeSet(Enlighten::MultithreadCpuWorker& worker, const Geo::GeoGuid& guid)
{
    return FindByGuid(worker.GetProbeSetGuids(), worker.GetProbeSets(), worker.GetNumProbeSets(), guid);
}

void SystemGuidCommand::Execute(Enlighten::MultithreadCpuWorker* worker)
{
    if (Enlighten::CpuSystem* system = FindWorkerSystem(*worker, m_Guid))
        (system->*m_Operation)(m_A, m_B);
}

void SystemGuidRecordCommand::Execute(Enlighten::MultithreadCpuWorker* worker)
{
    if (Enlighten::CpuSystem* system = FindWorkerSystem(*worker, m_Guid))
        (system->*m_Operation)(m_Record);
}

void ProbeSetGuidCommand::Execute(Enlighten::MultithreadCpuWorker* worker)
{
    if (Enlighten::CpuProbeSet* probeSet = FindWorkerProbeSet(*worker, m_Guid))
        (probeSet->*m_Operation)(m_A, m_B);
}
} // namespace morix
