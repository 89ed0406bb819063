// The reads of a stored clip's curve lists and events over hostile bytes. The first byte picks
// the read: bit 0 the tolerant read (under the lists' own tree) instead of the binary one. The
// rest is the lists' stream. Whatever is read is sampled (the curve caches must have been reset
// by the read), decompressed, and written again; the written stream must read back into lists
// that write the same bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/SerializationLayer.h"
#include "Runtime/Serialization/Tests/Fixtures/BlobFamily.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Modules/Animation/Tests/Fixtures/ClipCurveLists.h"

namespace
{
using namespace morix;

TypeTree* g_Tree = nullptr;

bool ReadBinary(const dynamic_array<uint8_t>& bytes, test::ClipCurveLists& lists)
{
    MemoryStreamCacheReader cache(bytes);
    BinaryReadTransfer transfer(kTransferOptionNone, kMemTempAlloc, nullptr);
    transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
    lists.Transfer(transfer);
    const bool outOfBounds = transfer.GetCacheReader().IsOutOfBounds();
    transfer.GetCacheReader().EndReading();
    return !outOfBounds;
}

dynamic_array<uint8_t> Write(test::ClipCurveLists& lists)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer transfer(kTransferOptionNone, nullptr);
    transfer.GetCacheWriter().InitWrite(cache);
    lists.Transfer(transfer);
    transfer.GetCacheWriter().CompleteWriting();
    return bytes;
}

float Sample(test::ClipCurveLists& lists)
{
    float sum = 0.0f;
    for (QuaternionCurve& curve : lists.rotations)
        if (curve.curve.GetKeyCount() > 0)
            sum += curve.curve.Evaluate(0.5f).w;
    for (Vector3Curve& curve : lists.euler)
        if (curve.curve.GetKeyCount() > 0)
            sum += curve.curve.Evaluate(0.5f).x;
    for (FloatCurve& curve : lists.floats)
        if (curve.curve.GetKeyCount() > 0)
            sum += curve.curve.Evaluate(0.5f);
    for (const CompressedAnimationCurve& record : lists.compressed)
    {
        QuaternionCurve decompressed;
        if (CompressedAnimationCurve::Decompress(record, decompressed) && decompressed.curve.GetKeyCount() > 0)
            sum += decompressed.curve.Evaluate(0.25f).x;
    }
    return sum;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeSerializationLayer);
    RegisterTypeConversions();
    static TypeTree tree;
    test::ClipCurveLists description;
    test::BuildBlobTypeTree(description, tree);
    g_Tree = &tree;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t selector = data[0];
    const dynamic_array<uint8_t> bytes(data + 1, data + size, kMemTempAlloc);
    test::ClipCurveLists read;
    if ((selector & 1) != 0)
    {
        if (test::ReadBlobWithTypeTree(*g_Tree, bytes, read, nullptr, kTransferOptionNone).outOfBounds)
            return 0;
    }
    else if (!ReadBinary(bytes, read))
        return 0;
    volatile float sum = Sample(read);
    (void)sum;

    const dynamic_array<uint8_t> written = Write(read);
    test::ClipCurveLists again;
    if (!ReadBinary(written, again))
        std::abort();
    const dynamic_array<uint8_t> rewritten = Write(again);
    if (rewritten.size() != written.size() || !std::equal(written.begin(), written.end(), rewritten.begin()))
        std::abort();
    return 0;
}
