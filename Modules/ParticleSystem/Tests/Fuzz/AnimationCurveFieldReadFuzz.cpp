// TransferAnimationCurveField over a hostile stored tree and hostile bytes. The first byte picks
// the byte order (bit 0); the stored tree in its flat form follows, then the data. What must hold:
// no read outside the bytes, no more keys than the bytes could describe, and a curve that
// evaluates and answers its value range.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "Foundation/Math/AnimationCurveUtility.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/SerializationLayer.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Modules/ParticleSystem/Tests/Fixtures/CurveFieldHolder.h"

namespace
{
constexpr size_t kMaxInputSize = 1 << 16;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeSerializationLayer);
    morix::RegisterTypeConversions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    if (size == 0 || size > kMaxInputSize)
        return 0;
    const bool swapBytes = (data[0] & 1) != 0;
    const uint8_t* position = data + 1;
    const uint8_t* const end = data + size;
    TypeTree tree;
    if (!ReadTypeTree(tree, position, end, 17, swapBytes))
        return 0;
    const dynamic_array<uint8_t> bytes(position, end, kMemTempAlloc);

    test::CurveFieldHolder holder;
    const Keyframe before[2] = {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 2.0f)};
    holder.curve.Assign(before, before + 2);
    MemoryStreamCacheReader cache(bytes);
    TypeTreeReadTransfer transfer(tree.Root(), 0, bytes.size(), swapBytes ? kTransferOptionSwapEndianess : kTransferOptionNone,
                                  kMemTempAlloc);
    transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
    transfer.TransferRoot(holder, test::CurveFieldHolder::kTypeName);
    transfer.GetCacheReader().EndReading();

    // A stored key takes at least one byte; the two keys it had may stay.
    if (static_cast<size_t>(holder.curve.GetKeyCount()) > bytes.size() + 2)
        std::abort();
    const float infinity = std::numeric_limits<float>::infinity();
    ExpandValueRange({infinity, -infinity}, holder.curve);
    for (float t : {-1.0f, 0.0f, 0.37f, 1.0f, 5.0f})
        holder.curve.EvaluateWithoutCache(t);
    return 0;
}
