// The tolerant read of the line and trail appearance record over a hostile stored tree and
// hostile bytes (any version, so the upgrade of version 1 data runs too). The first byte picks
// the byte order (bit 0); then come the stored tree in its flat form and the record's data.
// What must hold: the record stays its holder's alone, the gradient ends with two to eight keys
// of each kind, the consistency check leaves the counts within 0..90 and the multiplier not below
// 0, the curve evaluates, and the written form reads back whole to the same bytes. A failure
// aborts, so libFuzzer records the input.

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Rendering/Lines/LineParameters.h"
#include "Runtime/Rendering/Tests/Fuzz/ObjectReadFuzzHarness.h"

namespace morix::fuzz
{
namespace
{
void CheckRecord(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "line parameters fuzz check failed: %s\n", what);
        std::abort();
    }
}

dynamic_array<uint8_t> WriteRecordBytes(LineParameters& parameters)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer transfer;
    transfer.GetCacheWriter().InitWrite(cache);
    parameters.Transfer(transfer);
    transfer.GetCacheWriter().CompleteWriting();
    return bytes;
}
} // namespace
} // namespace morix::fuzz

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return morix::fuzz::StartReadFuzz(argc, argv, true, nullptr); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    if (size == 0 || size > fuzz::kTolerantReadFuzzMaxInput)
        return 0;
    const bool swapBytes = (data[0] & 1) != 0;
    const uint8_t* position = data + 1;
    const uint8_t* const end = data + size;
    TypeTree tree;
    if (!ReadTypeTree(tree, position, end, 17, swapBytes))
        return 0;
    const dynamic_array<uint8_t> bytes(position, end, kMemTempAlloc);
    MemoryStreamCacheReader cache(bytes);
    LineParameters* parameters = LineParameters::Create(kMemRenderer);
    ReadWithTypeTree(*parameters, LineParameters::kTypeName, cache, 0, bytes.size(), tree.Root(),
                     swapBytes ? kTransferOptionSwapEndianess : kTransferOptionNone, kMemRenderer);
    fuzz::CheckRecord(parameters->GetRefCount() == 1, "the record is its holder's alone");
    const Gradient& gradient = parameters->colorGradient;
    fuzz::CheckRecord(gradient.GetColorKeyCount() >= 2 && gradient.GetColorKeyCount() <= Gradient::kMaxKeys, "two to eight colour keys");
    fuzz::CheckRecord(gradient.GetAlphaKeyCount() >= 2 && gradient.GetAlphaKeyCount() <= Gradient::kMaxKeys, "two to eight alpha keys");
    (void)gradient.Evaluate(0.5f);
    AnimationCurve::Cache curveCache;
    (void)parameters->widthCurve.Evaluate(0.5f, &curveCache);
    parameters->CheckConsistency();
    fuzz::CheckRecord(parameters->numCornerVertices >= 0 && parameters->numCornerVertices <= 90, "corner count within 0..90");
    fuzz::CheckRecord(parameters->numCapVertices >= 0 && parameters->numCapVertices <= 90, "cap count within 0..90");
    fuzz::CheckRecord(parameters->widthMultiplier >= 0.0f, "a multiplier not below 0");

    const dynamic_array<uint8_t> written = fuzz::WriteRecordBytes(*parameters);
    LineParameters* copy = LineParameters::Create(kMemRenderer);
    {
        MemoryStreamCacheReader writtenCache(written);
        BinaryReadTransfer read(kTransferOptionNone);
        read.GetCacheReader().InitRead(writtenCache, 0, written.size());
        copy->Transfer(read);
        fuzz::CheckRecord(!read.GetCacheReader().IsOutOfBounds(), "the written form reads back within its bytes");
    }
    const dynamic_array<uint8_t> again = fuzz::WriteRecordBytes(*copy);
    fuzz::CheckRecord(again.size() == written.size() && std::equal(again.begin(), again.end(), written.begin()),
                      "the written form is stable");
    copy->Release();
    parameters->Release();
    return 0;
}
