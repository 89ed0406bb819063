// The reads of a stored clip object over hostile bytes: its curves, its muscle clip with the
// muscle clip's check, its bindings and events. The first byte picks the read: bit 1 the
// tolerant read under the clip's own tree, bit 0 big-endian data (the byte-swapping read). The
// rest is the object's stream. A muscle clip that passed the check is sampled over its range;
// then the clip is written, read back and written again, and the two writes must agree.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Evaluation/Clip.h"
#include "Modules/Animation/Evaluation/ClipMuscleConstant.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace
{
using namespace morix;

constexpr size_t kMaxInputSize = 1 << 16;

AnimationClip* ProduceClip()
{
    return static_cast<AnimationClip*>(
        ProduceObject(&AnimationClip::s_TypeRecord, &AnimationClip::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
}

const TypeTree& ClipTree()
{
    static const TypeTree* tree = [] {
        TypeTree* built = new TypeTree();
        AnimationClip* clip = ProduceClip();
        test::BuildObjectTypeTree(*clip, *built);
        Object::Delete(clip);
        return built;
    }();
    return *tree;
}

void SampleMuscleClip(const AnimationClip& clip)
{
    const ClipMuscleConstant* muscle = clip.GetValidMuscleClip();
    if (muscle == nullptr || muscle->m_Clip.IsNull())
        return;
    const Clip& curves = *muscle->m_Clip;
    BlockBlobAllocator allocator(kMemTempAlloc);
    ClipMemory* memory = CreateClipMemory(curves, allocator);
    ClipOutput* output = CreateClipOutput(curves, allocator);
    if (memory == nullptr || output == nullptr)
        return;
    volatile float sum = 0.0f;
    for (float time : {-1.0f, 0.0f, 0.25f, 1.0f, 30.0f, 0.5f})
    {
        EvaluateClip(curves, time, *memory, *output);
        if (GetClipCurveCount(curves) != 0)
            sum = sum + output->m_Values[0];
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeSceneContentLayer);
    (void)ClipTree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > kMaxInputSize)
        return 0;
    const uint8_t selector = data[0];
    const dynamic_array<uint8_t> bytes(data + 1, data + size, kMemTempAlloc);
    AnimationClip* clip = ProduceClip();
    const TransferOptionFlags swap = (selector & 1) != 0 ? kTransferOptionSwapEndianess : kTransferOptionNone;
    if ((selector & 2) != 0)
        test::ReadObjectWithStoredTree(ClipTree(), bytes, *clip, swap);
    else if ((selector & 1) != 0)
        test::ReadObjectBytes<SwappedBinaryReadTransfer>(bytes, *clip, swap);
    else
        test::ReadObjectBytes<BinaryReadTransfer>(bytes, *clip);
    SampleMuscleClip(*clip);
    (void)clip->GetRange();

    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*clip);
    AnimationClip* again = ProduceClip();
    if (test::ReadObjectBytes<BinaryReadTransfer>(written, *again) != written.size())
        std::abort();
    const dynamic_array<uint8_t> rewritten = test::WriteObjectBytes(*again);
    if (rewritten.size() != written.size() || !std::equal(written.begin(), written.end(), rewritten.begin()))
        std::abort();
    Object::Delete(again);
    Object::Delete(clip);
    return 0;
}
