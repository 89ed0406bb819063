// A ParticleSystemRenderer read by the tolerant read from hostile bytes, under its own stored
// tree or a hostile one given in front of the data (older versions included: the upgrades run on
// whatever they find). The first byte picks: bit 0 the byte order, bit 2 a tree from the input.
// What must hold: no read outside the bytes, a stream list of at most 45 codes with its end code,
// a layout derived from it without reading past it, and a written form that reads back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tools/TestSupport/HostileObjectRead.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"

namespace
{
using namespace morix;

constexpr size_t kMaxInputSize = 1 << 16;

ParticleSystemRenderer* ProduceRenderer()
{
    return static_cast<ParticleSystemRenderer*>(ProduceObject(&ParticleSystemRenderer::s_TypeRecord, &ParticleSystemRenderer::s_TypeRecord, 0,
                                                              kMemBaseObject, CreationMode::kRegister));
}

const TypeTree& RendererTree()
{
    static TypeTree* tree = [] {
        TypeTree* made = new TypeTree();
        ParticleSystemRenderer* renderer = ProduceRenderer();
        test::BuildObjectTypeTree(*renderer, *made);
        Object::Delete(renderer);
        return made;
    }();
    return *tree;
}

void CheckStreams(ParticleSystemRenderer& renderer)
{
    bool ended = false;
    for (int i = 0; i <= kMaxParticleStreams && !ended; ++i)
        ended = renderer.m_VertexStreams[i] == kParticleStreamListEnd;
    if (!ended)
        std::abort();
    int32_t codes[64];
    if (renderer.GetActiveVertexStreams(codes, 64) > kMaxParticleStreams + 1)
        std::abort();
    renderer.UpdateVertexLayout();
    if (renderer.layoutHash == 0 || renderer.vertexStride > 12 + 12 + 4 + 16 + 45 * 16)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeSceneContentLayer);
    morix::RegisterTypeConversions();
    (void)RendererTree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::HostileObjectInput input;
    if (!fuzz::SplitHostileObjectInput(data, size, kMaxInputSize, input))
        return 0;
    // Always a tolerant read: under the hostile tree when one is given, else the class's own.
    input.tolerant = true;
    ParticleSystemRenderer* renderer = ProduceRenderer();
    fuzz::ReadHostileObject(input, *renderer, RendererTree());
    CheckStreams(*renderer);

    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*renderer);
    ParticleSystemRenderer* again = ProduceRenderer();
    if (test::ReadObjectBytes<BinaryReadTransfer>(written, *again) != written.size())
        std::abort();
    Object::Delete(again);
    Object::Delete(renderer);
    return 0;
}
