#include "Runtime/Files/Compression/LzmaDecompressor.h"

#include <lzma/LzmaDec.h>

#include <cstring>
#include <new>

#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
constexpr uint64_t kLzmaPropertiesSize = LZMA_PROPS_SIZE;

// The decoder's probability tables and dictionary. The dictionary size comes from the
// stream's header, so a damaged header may ask for more than can be had: that allocation
// may fail and the decoder then reports it.
void* LzmaAllocate(void*, size_t size) { return size == 0 ? nullptr : MORIX_MALLOC_MAY_FAIL(kMemFile, size, 16); }

void LzmaRelease(void*, void* address)
{
    if (address != nullptr)
        MORIX_FREE(kMemFile, address);
}

ISzAlloc LzmaAllocator = {&LzmaAllocate, &LzmaRelease};

struct LzmaStreamContext
{
    CLzmaDec decoder;
    bool started;
    // 0: the dictionary size of the stream's header as it stands.
    uint64_t dictionaryLimit;
};

// The smallest dictionary the decoder works with.
constexpr uint32_t kLzmaMinimumDictionary = 1u << 12;
} // namespace

bool LzmaDecompressor::Decompress(const void* source, uint64_t* sourceSize, void* destination, uint64_t* destinationSize) const
{
    if (source == nullptr || sourceSize == nullptr || destinationSize == nullptr || *sourceSize < kLzmaPropertiesSize)
        return false;
    if (destination == nullptr && *destinationSize != 0)
        return false;
    const Byte* bytes = static_cast<const Byte*>(source);
    SizeT produced = static_cast<SizeT>(*destinationSize);
    SizeT consumed = static_cast<SizeT>(*sourceSize - kLzmaPropertiesSize);
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    const SRes result = LzmaDecode(static_cast<Byte*>(destination), &produced, bytes + kLzmaPropertiesSize, &consumed, bytes,
                                   static_cast<unsigned>(kLzmaPropertiesSize), LZMA_FINISH_ANY, &status, &LzmaAllocator);
    if (result != SZ_OK)
        return false;
    *sourceSize = consumed + kLzmaPropertiesSize;
    *destinationSize = produced;
    return true;
}

bool LzmaDecompressor::CreateStreamContext(void** context) const
{
    if (context == nullptr)
        return false;
    LzmaStreamContext* stream = static_cast<LzmaStreamContext*>(*context);
    if (stream == nullptr)
    {
        void* memory = MORIX_MALLOC_ALIGNED(kMemFile, sizeof(LzmaStreamContext), 16);
        if (memory == nullptr)
            return false;
        stream = new (memory) LzmaStreamContext();
        *context = stream;
    }
    else if (stream->started)
    {
        LzmaDec_Free(&stream->decoder, &LzmaAllocator);
    }
    LzmaDec_Construct(&stream->decoder);
    stream->started = false;
    stream->dictionaryLimit = 0;
    return true;
}

bool LzmaDecompressor::LimitStreamDictionary(void* context, uint64_t decodedSize) const
{
    LzmaStreamContext* stream = static_cast<LzmaStreamContext*>(context);
    if (stream == nullptr || stream->started)
        return false;
    stream->dictionaryLimit = decodedSize;
    return true;
}

void LzmaDecompressor::DestroyStreamContext(void* context) const
{
    LzmaStreamContext* stream = static_cast<LzmaStreamContext*>(context);
    if (stream == nullptr)
        return;
    if (stream->started)
        LzmaDec_Free(&stream->decoder, &LzmaAllocator);
    stream->~LzmaStreamContext();
    MORIX_FREE(kMemFile, stream);
}

bool LzmaDecompressor::DecompressStream(void* context, const void* source, uint64_t* sourceSize, void* destination,
                                        uint64_t* destinationSize, bool finish) const
{
    LzmaStreamContext* stream = static_cast<LzmaStreamContext*>(context);
    if (stream == nullptr || sourceSize == nullptr || destinationSize == nullptr)
        return false;
    const uint64_t available = source != nullptr ? *sourceSize : 0;
    const uint64_t capacity = *destinationSize;
    if (destination == nullptr && capacity != 0)
        return false;
    const Byte* input = static_cast<const Byte*>(source);
    Byte* output = static_cast<Byte*>(destination);

    uint64_t consumed = 0;
    if (!stream->started)
    {
        if (available < kLzmaPropertiesSize)
            return false;
        Byte properties[kLzmaPropertiesSize];
        std::memcpy(properties, input, sizeof(properties));
        if (stream->dictionaryLimit != 0)
        {
            const uint32_t asked = uint32_t(properties[1]) | (uint32_t(properties[2]) << 8) | (uint32_t(properties[3]) << 16) |
                                   (uint32_t(properties[4]) << 24);
            const uint64_t granted = stream->dictionaryLimit < kLzmaMinimumDictionary ? kLzmaMinimumDictionary : stream->dictionaryLimit;
            if (granted < asked)
            {
                for (int i = 0; i < 4; ++i)
                    properties[1 + i] = static_cast<Byte>(granted >> (8 * i));
            }
        }
        LzmaDec_Construct(&stream->decoder);
        if (LzmaDec_Allocate(&stream->decoder, properties, static_cast<unsigned>(kLzmaPropertiesSize), &LzmaAllocator) != SZ_OK)
            return false;
        LzmaDec_Init(&stream->decoder);
        stream->started = true;
        consumed = kLzmaPropertiesSize;
    }

    uint64_t produced = 0;
    while (produced < capacity)
    {
        SizeT inputLength = static_cast<SizeT>(available - consumed);
        SizeT outputLength = static_cast<SizeT>(capacity - produced);
        ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
        const SRes result =
            LzmaDec_DecodeToBuf(&stream->decoder, output + produced, &outputLength, input != nullptr ? input + consumed : nullptr,
                                &inputLength, finish ? LZMA_FINISH_END : LZMA_FINISH_ANY, &status);
        if (result != SZ_OK)
            return false;
        consumed += inputLength;
        produced += outputLength;
        if (status == LZMA_STATUS_FINISHED_WITH_MARK || status == LZMA_STATUS_NEEDS_MORE_INPUT)
            break;
        // A pass that moves nothing would repeat forever.
        if (inputLength == 0 && outputLength == 0)
            break;
    }
    *sourceSize = consumed;
    *destinationSize = produced;
    return true;
}
} // namespace morix
