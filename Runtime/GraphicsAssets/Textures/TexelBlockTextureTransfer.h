#pragma once
// How the block kinds store their texels after their own fields, for the kinds' transfer
// sources only: the binary and type-tree transfers carry "image data" (a hidden part) and
// "m_StreamData"; the text forms carry the fields alone. A read takes the stored byte count
// first, so that the kind can check it against its layout before any buffer is made.
//
// Threads: the transfers' (the loading thread, before the object is visible).

#include <algorithm>
#include <cstdint>

#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/GraphicsAssets/Textures/TexelBlockTexture.h"

namespace morix
{
// The transfers that carry the texels.
template<class TransferFunction>
inline constexpr bool kIsTexelBlockTransferKind = kIsBinaryReadKind<TransferFunction> || kIsBinaryWriteKind<TransferFunction> ||
                                                  kIsTypeTreeBuildKind<TransferFunction> || kIsTypeTreeReadKind<TransferFunction>;

// The transfers that read texels: only these take a kind's stored extents (the text forms
// leave them as they are).
template<class TransferFunction>
constexpr bool ReadsTexelBlock()
{
    if constexpr (kIsTexelBlockTransferKind<TransferFunction>)
        return TransferFunction::IsReading();
    else
        return false;
}

template<class TransferFunction>
void TexelBlockTexture::WriteTexels(TransferFunction& transfer)
{
    int32_t byteCount = m_Data != nullptr ? static_cast<int32_t>(m_DataSize) : 0;
    transfer.TransferTypelessDataHeader(byteCount, "image data", kMetaFlagHiddenPart);
    transfer.TransferTypelessData(static_cast<uint32_t>(byteCount), m_Data);
    transfer.TransferStreamingInfo(0, "m_StreamData", m_StreamData, m_Data, static_cast<uint32_t>(byteCount));
}

template<class TransferFunction>
int32_t TexelBlockTexture::ReadTexelByteCount(TransferFunction& transfer)
{
    int32_t byteCount = 0;
    transfer.TransferTypelessDataHeader(byteCount, "image data", kMetaFlagHiddenPart);
    return byteCount;
}

template<class TransferFunction>
void TexelBlockTexture::ReadTexels(TransferFunction& transfer, int32_t byteCount, uint8_t* buffer)
{
    const uint32_t bytes = static_cast<uint32_t>(std::max(byteCount, 0));
    // With no buffer the bytes are skipped.
    transfer.TransferTypelessData(bytes, buffer);
    transfer.TransferStreamingInfo(0, "m_StreamData", m_StreamData, buffer, bytes);
    if (buffer != nullptr)
    {
        m_Data = buffer;
        m_DataSize = static_cast<uint64_t>(byteCount);
    }
}

template<class TransferFunction>
bool TexelBlockTexture::ReadLayers(TransferFunction& transfer, const StoredLayers& stored)
{
    const int32_t byteCount = ReadTexelByteCount(transfer);
    uint8_t* buffer = nullptr;
    const bool valid = AcceptStoredLayers(stored, byteCount, buffer);
    ReadTexels(transfer, byteCount, buffer);
    return valid;
}

template<class TransferFunction>
bool TexelBlockTexture::TransferLayers(TransferFunction& transfer, StoredLayers& stored, TransferMetaFlags dataSizeFlags)
{
    transfer.Transfer(stored.dataSize, "m_DataSize", dataSizeFlags);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Align();
    if constexpr (!kIsTexelBlockTransferKind<TransferFunction>)
        return true;
    else if constexpr (!TransferFunction::IsReading())
    {
        WriteTexels(transfer);
        return true;
    }
    else
        return ReadLayers(transfer, stored);
}
} // namespace morix
