// MinMaxCurve and MinMaxGradient read from hostile bytes, in the binary form and in the tolerant
// form over a hostile stored tree. The first byte picks the type (bit 0), the form (bit 1) and
// the byte order of the stored tree (bit 2); a tree in its flat form follows for the tolerant
// read, then the value's data. What must hold: no read outside the bytes, no curve of more keys
// than the bytes could describe, every kernel and range query answers for the value read, and the
// written form reads back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/SerializationLayer.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Modules/ParticleSystem/Tests/Fixtures/ValueTransfers.h"
#include "Modules/ParticleSystem/Values/MinMaxCurve.h"
#include "Modules/ParticleSystem/Values/MinMaxGradient.h"

namespace
{
using namespace morix;

constexpr size_t kMaxInputSize = 1 << 16;

template<class T>
void ReadValue(T& value, const TypeTree* tree, const dynamic_array<uint8_t>& bytes, bool swapBytes)
{
    MemoryStreamCacheReader cache(bytes);
    if (tree == nullptr)
    {
        BinaryReadTransfer transfer;
        transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
        value.Transfer(transfer);
        transfer.GetCacheReader().EndReading();
        return;
    }
    TypeTreeReadTransfer transfer(tree->Root(), 0, bytes.size(), swapBytes ? kTransferOptionSwapEndianess : kTransferOptionNone,
                                  kMemTempAlloc);
    transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
    transfer.TransferRoot(value, T::kTypeName);
    transfer.GetCacheReader().EndReading();
}

// The readers take no count the bytes cannot hold at one byte an element (a stored key may be
// described as smaller than ours); a curve made flat on its own has two keys.
void CheckCurveBounded(const CachedParticleCurve* block, size_t bytes)
{
    if (block != nullptr && static_cast<size_t>(block->curve.GetKeyCount()) > bytes + 2)
        std::abort();
}

void Exercise(MinMaxCurve& value, size_t bytes)
{
    CheckCurveBounded(value.maxCurve, bytes);
    CheckCurveBounded(value.minCurve, bytes);
    const float t[4] = {0.0f, 0.33f, 0.67f, 1.0f};
    const float r[4] = {1.0f, 0.5f, 0.0f, 0.25f};
    float out[4];
    value.Evaluate4(t, r, out);
    value.GetValueRange();
    value.GetIntegralRange();
    value.GetDoubleIntegralRange();
    const dynamic_array<uint8_t> written = test::WriteValueBytes(value);
    MinMaxCurve again(kMemParticles);
    if (!test::ReadValueBytes(written, again) || again.minMaxState != value.minMaxState)
        std::abort();
}

void Exercise(MinMaxGradient& value, size_t)
{
    const float t[4] = {0.0f, 0.33f, 0.67f, 1.0f};
    const float r[4] = {1.0f, 0.5f, 0.0f, 0.25f};
    ColorRGBA32 out[4];
    value.Evaluate4(t, r, out);
    value.Evaluate(0.5f, 0.5f);
    OptimizedGradient first{};
    OptimizedGradient second{};
    value.BuildOptimizedGradients(first, second);
    const dynamic_array<uint8_t> written = test::WriteValueBytes(value);
    MinMaxGradient again(kMemParticles);
    if (!test::ReadValueBytes(written, again) || again.minMaxState != value.minMaxState)
        std::abort();
}

template<class T>
void Fuzz(const TypeTree* tree, const dynamic_array<uint8_t>& bytes, bool swapBytes)
{
    T value(kMemParticles);
    ReadValue(value, tree, bytes, swapBytes);
    Exercise(value, bytes.size());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeSerializationLayer);
    morix::RegisterTypeConversions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > kMaxInputSize)
        return 0;
    const bool gradient = (data[0] & 1) != 0;
    const bool guided = (data[0] & 2) != 0;
    const bool swapBytes = (data[0] & 4) != 0;
    const uint8_t* position = data + 1;
    const uint8_t* const end = data + size;
    TypeTree tree;
    if (guided && !ReadTypeTree(tree, position, end, 17, swapBytes))
        return 0;
    const dynamic_array<uint8_t> bytes(position, end, kMemTempAlloc);
    if (gradient)
        Fuzz<MinMaxGradient>(guided ? &tree : nullptr, bytes, swapBytes);
    else
        Fuzz<MinMaxCurve>(guided ? &tree : nullptr, bytes, swapBytes);
    return 0;
}
