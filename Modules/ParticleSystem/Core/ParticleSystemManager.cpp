#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"

#include "Runtime/Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Foundation/Jobs/JobSystem.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/Rendering/Renderers/RendererCore.h"
#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"

namespace morix
{
namespace
{
ParticleSystemManager* s_Manager = nullptr;
} // namespace

ParticleSystemManager& GetParticleSystemManager()
{
    if (s_Manager == nullptr)
        s_Manager = MORIX_NEW(ParticleSystemManager, kMemParticles);
    return *s_Manager;
}

void DestroyParticleSystemManager()
{
    if (s_Manager != nullptr)
        s_Manager->WaitForGeometryJobs();
    MORIX_DELETE(s_Manager, kMemParticles);
    s_Manager = nullptr;
}

void ParticleSystemManager::SetGeometryFence(ParticleGeometryKind kind, uint32_t cpuFence) { m_GeometryFence[kind] = cpuFence; }

void ParticleSystemManager::SetGeometryJob(ParticleGeometryKind kind, const JobGroupHandle& jobs) { m_GeometryJob[kind] = jobs; }

void ParticleSystemManager::WaitForGeometryJobs()
{
    for (int kind = 0; kind < kParticleGeometryKindCount; ++kind)
    {
        // With a threaded device the job group is stored on the render thread: it is known once
        // the CPU fence placed after the scheduling has passed. A direct device stores it while
        // scheduling and places no fence.
        if (m_GeometryFence[kind] != 0)
        {
            if (GfxDevice* device = CurrentGfxDevice())
                device->WaitOnCpuFence(m_GeometryFence[kind]);
            m_GeometryFence[kind] = 0;
        }
        SyncJobGroup(m_GeometryJob[kind]);
    }
}

void ParticleSystemManager::RegisterGeometryCallback()
{
    GetEngineCallbacks().renderEvents[kRendererParticleSystem].Register(&ParticleSystemRenderer::PrepareGeometry);
}

void ParticleSystemManager::UnregisterGeometryCallback()
{
    GetEngineCallbacks().renderEvents[kRendererParticleSystem].Unregister(&ParticleSystemRenderer::PrepareGeometry);
}
} // namespace morix
