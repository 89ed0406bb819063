// The JSON read over hostile text: a fixed engine structure with a field of every kind the
// read converts (test::JsonFuzzRecord) is filled from the input, made a NUL-terminated text.
// The parse and the read must never crash or hang, whatever the nesting, the encoding or the
// kinds of the members, and no string or array may come out larger than the text could hold.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/Json/JsonReadTransfer.h"
#include "Runtime/Serialization/SerializationLayer.h"
#include "Runtime/Serialization/Tests/Fixtures/JsonFuzzRecord.h"

namespace
{
using namespace morix;

void CheckBounded(const test::JsonFuzzRecord& record, size_t textSize)
{
    if (record.name.length() > textSize || record.style.m_Name.length() > textSize || record.numbers.size() > textSize || record.names.size() > textSize ||
        record.parts.size() > textSize || record.blob.GetData().size() > textSize ||
        static_cast<size_t>(record.curve.GetKeyCount()) > textSize || record.gradient.GetColorKeyCount() > Gradient::kMaxKeys ||
        record.gradient.GetAlphaKeyCount() > Gradient::kMaxKeys)
        std::abort();
    for (const test::JsonFuzzPart& part : record.parts)
        if (part.label.length() > textSize || part.weights.size() > textSize)
            std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeSerializationLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    // The first byte of the input, when there is one, picks the reference form.
    const TransferOptionFlags flags = size > 0 && (data[0] & 1) != 0 ? kTransferOptionFileLocalReferences : kTransferOptionNone;
    // Read over the sample, members the text lacks keep its values (no container of it holds
    // more than kSampleSlack elements or bytes).
    constexpr size_t kSampleSlack = 16;
    test::JsonFuzzRecord record = test::MakeSampleJsonFuzzRecord();
    JsonReadTransfer transfer(text.data(), flags, kMemTempAlloc);
    record.Transfer(transfer);
    CheckBounded(record, size + kSampleSlack);
    // The in-place parse of the same text reads the same way.
    test::JsonFuzzRecord inPlace;
    JsonReadTransfer inSitu(text.data(), flags, kMemTempAlloc, true);
    inPlace.Transfer(inSitu);
    CheckBounded(inPlace, size);
    return 0;
}
