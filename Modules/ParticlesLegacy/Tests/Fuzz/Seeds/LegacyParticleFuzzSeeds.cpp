// Writes the seeds of LegacyEmitterReadFuzz: a default and a changed emitter of each shape, for
// the binary read (selector 0, 8 for the mesh emitter) and the tolerant read under the class's
// own tree (2, 10).
// Usage: morix_particles_legacy_fuzz_seeds <corpus root>.

#include <cstdint>
#include <string>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Modules/ParticlesLegacy/Emitters/EllipsoidParticleEmitter.h"
#include "Modules/ParticlesLegacy/Emitters/MeshParticleEmitter.h"

namespace morix
{
namespace
{
bool WriteEmitterSeeds(const String& root)
{
    bool ok = true;
    for (int variant = 0; variant < 4; ++variant)
    {
        const bool mesh = variant >= 2;
        const TypeRecord* type = mesh ? &MeshParticleEmitter::s_TypeRecord : &EllipsoidParticleEmitter::s_TypeRecord;
        ParticleEmitter* emitter = static_cast<ParticleEmitter*>(ProduceObject(type, type, 0, kMemBaseObject, CreationMode::kRegister));
        if (variant % 2 == 1)
        {
            emitter->SetMaxEmission(120.0f);
            emitter->SetRndVelocity(Vector3f(1, 2, 3));
            emitter->SetOneShot(true);
            if (mesh)
                static_cast<MeshParticleEmitter*>(emitter)->SetSystematic(true);
            else
                static_cast<EllipsoidParticleEmitter*>(emitter)->SetMinEmitterRange(0.5f);
        }
        const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*emitter);
        const std::string name = std::string(mesh ? "mesh" : "ellipsoid") + (variant % 2 == 1 ? "-changed" : "-default");
        const uint8_t meshBit = mesh ? 8 : 0;
        ok = fuzz::SaveSelectedSeed(root, "LegacyEmitterReadFuzz", name, meshBit, bytes) && ok;
        ok = fuzz::SaveSelectedSeed(root, "LegacyEmitterReadFuzz", name, uint8_t(meshBit | 2), bytes) && ok;
        Object::Delete(emitter);
    }
    return ok;
}

bool WriteSeeds(const String& root) { return WriteEmitterSeeds(root); }
} // namespace
} // namespace morix

int main(int argc, char** argv)
{
    return morix::fuzz::RunSeedWriter(argc, argv, &morix::InitializeSceneContentLayer, &morix::CleanupSceneContentLayer, &morix::WriteSeeds);
}
