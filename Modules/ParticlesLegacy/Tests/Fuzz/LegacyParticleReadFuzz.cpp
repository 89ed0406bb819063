// A legacy particle component read from hostile bytes: the binary read in either byte order, the
// tolerant read under the class's own stored tree, or under a hostile tree given in front of the
// data. The first byte picks: bit 0 the byte order, bit 1 the tolerant read, bit 2 a tree from
// the input, bits 3 and up the class (ellipsoid emitter, mesh emitter, animator, collider, renderer).
// What must hold: no read outside the bytes, the animator's damping inside 0..1, the renderer's
// tiles at least 1 and its largest size not below 0 after the load check, and the written form
// reads back to the same bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tools/TestSupport/HostileObjectRead.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Modules/ParticlesLegacy/Animator/ParticleAnimator.h"
#include "Modules/ParticlesLegacy/Collision/WorldParticleCollider.h"
#include "Modules/ParticlesLegacy/Emitters/EllipsoidParticleEmitter.h"
#include "Modules/ParticlesLegacy/Emitters/MeshParticleEmitter.h"
#include "Modules/ParticlesLegacy/Rendering/ParticleRenderer.h"

namespace
{
using namespace morix;

constexpr size_t kMaxInputSize = 1 << 16;

// The classes the selector's upper bits pick, in their order.
enum FuzzedClass : int
{
    kFuzzedEllipsoidEmitter,
    kFuzzedMeshEmitter,
    kFuzzedAnimator,
    kFuzzedCollider,
    kFuzzedRenderer,
    kClassCount,
};

Object* Produce(FuzzedClass kind)
{
    const TypeRecord* const types[kClassCount] = {&EllipsoidParticleEmitter::s_TypeRecord, &MeshParticleEmitter::s_TypeRecord,
                                                  &ParticleAnimator::s_TypeRecord, &WorldParticleCollider::s_TypeRecord,
                                                  &ParticleRenderer::s_TypeRecord};
    const TypeRecord* type = types[kind];
    return ProduceObject(type, type, 0, kMemBaseObject, CreationMode::kRegister);
}

const TypeTree& OwnTree(FuzzedClass kind)
{
    static TypeTree* trees[kClassCount] = {};
    TypeTree*& tree = trees[kind];
    if (tree == nullptr)
    {
        tree = new TypeTree();
        Object* object = Produce(kind);
        test::BuildObjectTypeTree(*object, *tree);
        Object::Delete(object);
    }
    return *tree;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeSceneContentLayer);
    morix::RegisterTypeConversions();
    for (int kind = 0; kind < kClassCount; ++kind)
        (void)OwnTree(FuzzedClass(kind));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::HostileObjectInput input;
    if (!fuzz::SplitHostileObjectInput(data, size, kMaxInputSize, input))
        return 0;
    const FuzzedClass kind = FuzzedClass((input.selector >> 3) % kClassCount);
    Object* emitter = Produce(kind);
    fuzz::ReadHostileObject(input, *emitter, OwnTree(kind));
    if (kind == kFuzzedAnimator)
    {
        const float damping = static_cast<ParticleAnimator*>(emitter)->GetDamping();
        if (!(damping >= 0.0f && damping <= 1.0f))
            std::abort();
    }

    if (kind == kFuzzedRenderer)
    {
        auto* renderer = static_cast<ParticleRenderer*>(emitter);
        renderer->CheckConsistency();
        if (renderer->GetUVAnimationXTile() < 1 || renderer->GetUVAnimationYTile() < 1 || !(renderer->GetMaxParticleSize() >= 0.0f) ||
            !(renderer->GetUVAnimationCycles() >= 0.0f))
            std::abort();
    }

    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*emitter);
    Object* again = Produce(kind);
    if (test::ReadObjectBytes<BinaryReadTransfer>(written, *again) != written.size())
        std::abort();
    const dynamic_array<uint8_t> rewritten = test::WriteObjectBytes(*again);
    if (rewritten.size() != written.size() || !std::equal(written.begin(), written.end(), rewritten.begin()))
        std::abort();
    Object::Delete(again);
    Object::Delete(emitter);
    return 0;
}
