/*
 * Defines how the stored records of a compute shader asset are read, written and described. Each
 * record has one templated routine that hands its fields to the transfer object in stored order,
 * so the same list serves reading, writing and building the type tree. The routines nest: a
 * variant passes on its kernels and constant buffers, a kernel its resources, a resource its
 * counter. Only the thread-group size branches on the kind of transfer, because its stored shape
 * differs from that of a plain list. In binary data the order of the calls is the format, so
 * moving, adding or dropping one changes what existing files mean.
 */
#include "Runtime/GraphicsAssets/Compute/ComputeShaderTypes.h"

#include "Runtime/GraphicsAssets/Shaders/ShaderTransferHelpers.h"

namespace morix
{
namespace
{
constexpr int32_t kStoredThreadGroupValues = 3;

// A "staticvector" of three values: written as a count of 3 and the values, with no padding
// after them; a read keeps the first three stored values and skips the rest.
template<class TransferFunction>
void TransferThreadGroupSize(TransferFunction& transfer, uint32_t (&size)[3])
{
    // Building the type tree needs no values: the nodes are opened and closed by hand, and one
    // dummy element gives the type of the entries.
    if constexpr (kIsTypeTreeBuildKind<TransferFunction>)
    {
        transfer.BeginTransfer("threadGroupSize", "staticvector", size, kMetaFlagNone);
        transfer.BeginArrayTransfer("Array", "Array", nullptr, kMetaFlagNone);
        uint32_t element = 0;
        transfer.Transfer(element, "data");
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }
    else if constexpr (kIsBinaryReadKind<TransferFunction>)
    {
        const int32_t count = transfer.ReadCount(sizeof(uint32_t));
        // Runs over the stored count, not over three, so that the stream ends up behind the array:
        // with a count of 5, values 3 and 4 are read and dropped; with a count of 2, size[2] keeps
        // what it held.
        for (int32_t i = 0; i < count; ++i)
        {
            uint32_t value = 0;
            transfer.TransferBasicData(value);
            if (i < kStoredThreadGroupValues)
                size[i] = value;
        }
    }
    else if constexpr (kIsBinaryWriteKind<TransferFunction>)
    {
        int32_t count = kStoredThreadGroupValues;
        transfer.TransferBasicData(count);
        for (uint32_t& value : size)
            transfer.TransferBasicData(value);
    }
    else
    {
        dynamic_array<uint32_t> stored(kMemTempAlloc);
        transfer.TransferWithTypeString(stored, "threadGroupSize", "staticvector");
        // A field that was not read leaves the caller's thread-group size untouched.
        if (!DidReadShaderField(transfer))
            return;
        for (size_t i = 0; i < stored.size() && i < size_t(kStoredThreadGroupValues); ++i)
            size[i] = stored[i];
    }
}
} // namespace

template<class TransferFunction>
void ComputeBufferCounter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(bindpoint, "bindpoint");
    transfer.Transfer(offset, "offset");
}

template<class TransferFunction>
void ComputeShaderResource::Transfer(TransferFunction& transfer)
{
    TransferPropertyName(transfer, name, "name");
    TransferPropertyName(transfer, generatedName, "generatedName");
    transfer.Transfer(bindPoint, "bindPoint");
    transfer.Transfer(counter, "counter");
}

template<class TransferFunction>
void ComputeShaderBuiltinSampler::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(sampler, "sampler");
    transfer.Transfer(bindPoint, "bindPoint");
}

template<class TransferFunction>
void ComputeShaderParam::Transfer(TransferFunction& transfer)
{
    TransferPropertyName(transfer, name, "name");
    transfer.Transfer(type, "type");
    transfer.Transfer(offset, "offset");
    transfer.Transfer(arraySize, "arraySize");
    transfer.Transfer(rowCount, "rowCount");
    transfer.Transfer(colCount, "colCount");
}

template<class TransferFunction>
void ComputeShaderCB::Transfer(TransferFunction& transfer)
{
    TransferPropertyName(transfer, name, "name");
    transfer.Transfer(byteSize, "byteSize");
    TransferExactList(transfer, params, "params");
}

template<class TransferFunction>
void ComputeShaderKernel::Transfer(TransferFunction& transfer)
{
    TransferPropertyName(transfer, name, "name");
    TransferExactList(transfer, cbs, "cbs");
    TransferExactList(transfer, textures, "textures");
    TransferExactList(transfer, builtinSamplers, "builtinSamplers");
    TransferExactList(transfer, inBuffers, "inBuffers");
    TransferExactList(transfer, outBuffers, "outBuffers");
    TransferExactList(transfer, code, "code");
    // Can go last without an Align: a count and three values are 16 bytes, already a multiple of
    // 4.
    TransferThreadGroupSize(transfer, threadGroupSize);
}

// The smallest variant takes 4 + 4 bytes for kind and level, 4 + 4 for two empty lists and 1 for
// the flag, the 17 of kMinimumStoredBytes.
template<class TransferFunction>
void ComputeShaderVariant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(targetRenderer, "targetRenderer");
    transfer.Transfer(targetLevel, "targetLevel");
    TransferExactList(transfer, kernels, "kernels");
    TransferExactList(transfer, constantBuffers, "constantBuffers");
    transfer.Transfer(resourcesResolved, "resourcesResolved");
    // Pads the single flag byte, so that the next variant starts on a multiple of 4.
    transfer.Align();
}

MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(ComputeBufferCounter);
MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(ComputeShaderResource);
MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(ComputeShaderBuiltinSampler);
MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(ComputeShaderParam);
MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(ComputeShaderCB);
MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(ComputeShaderKernel);
MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(ComputeShaderVariant);
} // namespace morix
