#pragma once
// What the stored shader records share in their transfer routines: included by their sources
// only (it brings in every transfer kind).
//
// - MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(Record): the record's routine for the kinds a
//   shader moves its parsed form through (both binary reads, the binary write, the type-tree
//   build and the tolerant read). References are never held by these records and they have no
//   JSON form, so the other kinds never reach them.
// - Property-bound names travel as text and live as FastPropertyName ids.
// - "SInt8" fields are held as 32-bit integers (or one signed byte): a read sign-extends, a
//   write stores the low byte; a tolerant read that finds no stored field keeps the value.
// - Lists are read to exactly the stored count and keep no spare capacity.
// - A "map" of pairs with no alignment of its own after its entries.

#include <cstdint>
#include <type_traits>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
template<class TransferFunction>
inline constexpr bool kIsShaderRecordReadKind = kIsBinaryReadKind<TransferFunction> || kIsTypeTreeReadKind<TransferFunction>;

// Whether the field just asked for was read: always for the binary reads, only when stored for
// the tolerant read.
template<class TransferFunction>
bool DidReadShaderField(TransferFunction& transfer)
{
    if constexpr (kIsTypeTreeReadKind<TransferFunction>)
        return transfer.DidReadLastField();
    else
    {
        (void)transfer;
        return true;
    }
}

// A name bound to a material property: "<noninit>" in files stands for none (-1).
template<class TransferFunction>
void TransferPropertyName(TransferFunction& transfer, FastPropertyName& name, const char* fieldName)
{
    if constexpr (kIsShaderRecordReadKind<TransferFunction>)
    {
        String text(kMemTempAlloc);
        transfer.Transfer(text, fieldName);
        if (DidReadShaderField(transfer))
            name.SetName(text.c_str());
    }
    else
    {
        String text(name.GetName(), kMemTempAlloc);
        transfer.Transfer(text, fieldName);
    }
}

template<class TransferFunction, class Value>
void TransferSInt8(TransferFunction& transfer, Value& value, const char* fieldName)
{
    int8_t stored = static_cast<int8_t>(value);
    transfer.Transfer(stored, fieldName);
    if constexpr (kIsShaderRecordReadKind<TransferFunction>)
    {
        if (DidReadShaderField(transfer))
            value = static_cast<Value>(stored);
    }
}

// A list read to exactly the stored count: a list that grew into spare room, or shrank, is
// moved into a block of exactly its size.
template<class TransferFunction, class Element>
void TransferExactList(TransferFunction& transfer, dynamic_array<Element>& list, const char* fieldName)
{
    transfer.Transfer(list, fieldName);
    if constexpr (kIsShaderRecordReadKind<TransferFunction>)
    {
        if (list.capacity() != list.size())
            list.shrink_to_fit();
    }
}

// Entries: TransferPair-like records with kMinimumStoredBytes and GetTypeString.
template<class TransferFunction, class Entry>
void TransferUnalignedMap(TransferFunction& transfer, dynamic_array<Entry>& entries, const char* fieldName)
{
    if constexpr (kIsTypeTreeBuildKind<TransferFunction>)
    {
        transfer.BeginTransfer(fieldName, "map", &entries, kMetaFlagNone);
        transfer.BeginArrayTransfer("Array", "Array", nullptr, kMetaFlagNone);
        Entry entry;
        transfer.Transfer(entry, "data");
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }
    else if constexpr (kIsBinaryReadKind<TransferFunction>)
    {
        const int32_t count = transfer.ReadCount(Entry::kMinimumStoredBytes);
        entries.resize(static_cast<size_t>(count), true);
        if (entries.size() != static_cast<size_t>(count))
        {
            // The storage could not be had (reported by the memory system).
            entries.clear();
            return;
        }
        for (Entry& entry : entries)
            entry.Transfer(transfer);
    }
    else if constexpr (kIsBinaryWriteKind<TransferFunction>)
    {
        int32_t count = static_cast<int32_t>(entries.size());
        transfer.TransferBasicData(count);
        for (Entry& entry : entries)
            entry.Transfer(transfer);
    }
    else
        transfer.TransferWithTypeString(entries, fieldName, "map");
}
} // namespace morix

#define MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(Record)                                                                                   \
    template void Record::Transfer(::morix::BinaryReadTransfer&);                                                                          \
    template void Record::Transfer(::morix::SwappedBinaryReadTransfer&);                                                                   \
    template void Record::Transfer(::morix::BinaryWriteTransfer&);                                                                         \
    template void Record::Transfer(::morix::TypeTreeBuildTransfer&);                                                                       \
    template void Record::Transfer(::morix::TypeTreeReadTransfer&)
