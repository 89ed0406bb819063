// Writes the seeds of LegacyParticleReadFuzz: a default and a changed object of each class
// (ellipsoid and mesh emitter, animator, collider, renderer), for the binary read (selector class << 3) and
// the tolerant read under the class's own tree (the same | 2).
// Usage: morix_particles_legacy_fuzz_seeds <corpus root>.

#include <cstdint>
#include <string>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Modules/ParticlesLegacy/Animator/ParticleAnimator.h"
#include "Modules/ParticlesLegacy/Collision/WorldParticleCollider.h"
#include "Modules/ParticlesLegacy/Emitters/EllipsoidParticleEmitter.h"
#include "Modules/ParticlesLegacy/Emitters/MeshParticleEmitter.h"
#include "Modules/ParticlesLegacy/Rendering/ParticleRenderer.h"

namespace morix
{
namespace
{
// Builds engine objects, serialises them and saves the bytes under selector values that steer the
// fuzz target to the matching class and read path. One function covers the two emitters, the other
// the animator, collider and renderer; both save the same bytes twice, for the plain and the
// tolerant read. WriteSeeds joins them, and main hands it to RunSeedWriter with the engine's start
// and clean-up. The selectors' upper bits must follow the order of FuzzedClass in the fuzz target.
bool WriteEmitterSeeds(const String& root)
{
    bool ok = true;
    // Variants 0 and 1 are the ellipsoid emitter, 2 and 3 the mesh emitter; the odd one of each
    // pair is changed.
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
        // 8 is class 1 shifted past the three mode bits, so the mesh selectors are 8 and 8 | 2 =
        // 10, the ellipsoid's 0 and 2.
        const uint8_t meshBit = mesh ? 8 : 0;
        // The save stands left of &&, so it runs even when an earlier one failed, while ok keeps
        // the failure.
        ok = fuzz::SaveSelectedSeed(root, "LegacyParticleReadFuzz", name, meshBit, bytes) && ok;
        ok = fuzz::SaveSelectedSeed(root, "LegacyParticleReadFuzz", name, uint8_t(meshBit | 2), bytes) && ok;
        Object::Delete(emitter);
    }
    return ok;
}

bool WriteComponentSeeds(const String& root)
{
    bool ok = true;
    for (int variant = 0; variant < 2; ++variant)
    {
        ParticleAnimator* animator = static_cast<ParticleAnimator*>(
            ProduceObject(&ParticleAnimator::s_TypeRecord, &ParticleAnimator::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        WorldParticleCollider* collider = static_cast<WorldParticleCollider*>(ProduceObject(
            &WorldParticleCollider::s_TypeRecord, &WorldParticleCollider::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        // Reset comes before the changes, so it cannot undo them.
        collider->Reset();
        if (variant == 1)
        {
            animator->SetDamping(0.5f);
            animator->SetForce(Vector3f(0, -9.8f, 0));
            animator->SetAutodestructState(kParticleAutodestructArmed);
            collider->SetSendCollisionMessage(true);
            collider->SetCollidesWith(0x21u);
        }
        const std::string suffix = variant == 1 ? "-changed" : "-default";
        const dynamic_array<uint8_t> animatorBytes = test::WriteObjectBytes(*animator);
        const dynamic_array<uint8_t> colliderBytes = test::WriteObjectBytes(*collider);
        // Classes 2, 3 and 4 give the selectors 16, 24 and 32 here and below, and 18, 26 and 34
        // for the tolerant read.
        ok = fuzz::SaveSelectedSeed(root, "LegacyParticleReadFuzz", "animator" + suffix, 2 << 3, animatorBytes) && ok;
        ok = fuzz::SaveSelectedSeed(root, "LegacyParticleReadFuzz", "animator" + suffix, (2 << 3) | 2, animatorBytes) && ok;
        ok = fuzz::SaveSelectedSeed(root, "LegacyParticleReadFuzz", "collider" + suffix, 3 << 3, colliderBytes) && ok;
        ok = fuzz::SaveSelectedSeed(root, "LegacyParticleReadFuzz", "collider" + suffix, (3 << 3) | 2, colliderBytes) && ok;
        ParticleRenderer* renderer = static_cast<ParticleRenderer*>(
            ProduceObject(&ParticleRenderer::s_TypeRecord, &ParticleRenderer::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        if (variant == 1)
        {
            renderer->SetRenderMode(kParticleRenderStretched);
            // The tile counts and cycles meet the fuzz target's checks of at least 1 tile and no
            // negative cycles, so this seed starts from an accepted state.
            renderer->SetUVAnimationXTile(4);
            renderer->SetUVAnimationYTile(2);
            renderer->SetUVAnimationCycles(1.5f);
        }
        const dynamic_array<uint8_t> rendererBytes = test::WriteObjectBytes(*renderer);
        ok = fuzz::SaveSelectedSeed(root, "LegacyParticleReadFuzz", "renderer" + suffix, 4 << 3, rendererBytes) && ok;
        ok = fuzz::SaveSelectedSeed(root, "LegacyParticleReadFuzz", "renderer" + suffix, (4 << 3) | 2, rendererBytes) && ok;
        Object::Delete(renderer);
        Object::Delete(animator);
        Object::Delete(collider);
    }
    return ok;
}

// A failed emitter pass skips the component seeds, as && stops at the first false.
bool WriteSeeds(const String& root) { return WriteEmitterSeeds(root) && WriteComponentSeeds(root); }
} // namespace
} // namespace morix

int main(int argc, char** argv)
{
    return morix::fuzz::RunSeedWriter(argc, argv, &morix::InitializeSceneContentLayer, &morix::CleanupSceneContentLayer, &morix::WriteSeeds);
}
