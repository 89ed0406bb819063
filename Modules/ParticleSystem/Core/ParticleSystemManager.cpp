#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"

#include "Runtime/Foundation/Memory/MemorySystem.h"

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
    MORIX_DELETE(s_Manager, kMemParticles);
    s_Manager = nullptr;
}
} // namespace morix
