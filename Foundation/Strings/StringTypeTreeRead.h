#pragma once
// Tolerant, type-tree-guided read of a String: the body of the tolerant transfer's
// TransferString. The stored form of a string is an array "Array" (type "Array") whose
// elements are "data" of type "char". A string the stored data lacks keeps its value; a
// stored string of fixed-size characters is read by position; anything else is read one
// looked-up character at a time, converted where the stored type differs.
//
// The transfer type must offer, on the thread that drives the read:
//
//   using ConversionFunction = ...;   // callable as conversion(void* field, Transfer&),
//                                     // null-comparable
//   bool BeginArrayTransfer(const char* name, const char* typeName, int32_t& count);
//       true when the array is stored: the stored element count is written to count and an
//       array frame (element index 0) and a node frame are pushed; false leaves count as is.
//   int BeginTransfer(const char* name, const char* typeName, ConversionFunction* conversion,
//                     bool acceptAnyType);
//       0: not stored, nothing pushed. Otherwise a node frame is pushed and the array frame's
//       element index advances: 1 same type to be read normally, 2 same type of fixed size
//       and no alignment (elements may be read by position), -1 another type (the routine
//       for the pair of types, or null, is stored in *conversion when it is not null).
//   void EndTransfer();                        pops the node frame of a non-zero BeginTransfer
//   void EndArrayTransfer();                   pops the frames of BeginArrayTransfer
//   int64_t GetCurrentDataPosition() const;    absolute data position of the top node frame
//   int64_t GetCurrentNodeByteSize() const;    stored byte size of the top node
//   void SetArrayElementIndex(int32_t index);  the top array frame's element index
//   Cursor& GetCacheReader();                  the block-cache cursor, which offers
//       const char* GetBlockBegin() const;     first byte of the locked block (may be null;
//                                              a pointer to any byte type will do)
//       const char* GetBlockEnd() const;       one past its last readable byte
//       int64_t GetBlockPosition() const;      absolute position of the block's first byte
//       void SetPosition(int64_t position);
//       void Read(void* destination, size_t count);  zero-fills past the end of the data
//
// The tolerant transfer of the serialization layer (TypeTreeReadTransfer) is the transfer
// this is written for; the tests drive it through a transfer of their own.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/String.h"

namespace morix
{
namespace string_type_tree_detail
{
// One byte at an absolute position: straight from the locked block when it lies inside,
// else through the cursor's checked read.
template<class Cursor>
char ReadByteAt(Cursor& cursor, int64_t position)
{
    const auto* begin = cursor.GetBlockBegin();
    const auto* end = cursor.GetBlockEnd();
    if (begin != nullptr)
    {
        const int64_t offset = position - cursor.GetBlockPosition();
        if (offset >= 0 && offset < end - begin)
            return static_cast<char>(begin[offset]);
    }
    char value = 0;
    cursor.SetPosition(position);
    cursor.Read(&value, 1);
    return value;
}

// count packed bytes from an absolute position: each run that lies in the locked block is
// copied at once, and a byte outside it goes through the cursor's checked read, which
// locks the block that holds it (or gives a zero past the end of the data). The cursor is
// left after the last byte.
template<class Cursor>
void ReadBytesAt(Cursor& cursor, int64_t position, char* destination, size_t count)
{
    size_t done = 0;
    while (done < count)
    {
        const int64_t at = position + static_cast<int64_t>(done);
        const auto* begin = cursor.GetBlockBegin();
        const auto* end = cursor.GetBlockEnd();
        const int64_t offset = begin != nullptr ? at - cursor.GetBlockPosition() : -1;
        if (offset >= 0 && offset < end - begin)
        {
            const size_t run =
                static_cast<size_t>(end - begin - offset) < count - done ? static_cast<size_t>(end - begin - offset) : count - done;
            std::memcpy(destination + done, begin + offset, run);
            done += run;
            continue;
        }
        cursor.SetPosition(at);
        cursor.Read(destination + done, 1);
        ++done;
    }
    cursor.SetPosition(position + static_cast<int64_t>(count));
}
} // namespace string_type_tree_detail

template<class Transfer>
void TypeTreeReadString(Transfer& transfer, String& value)
{
    const size_t currentLength = value.length();
    int32_t storedCount = currentLength > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(currentLength);
    if (!transfer.BeginArrayTransfer("Array", "Array", storedCount))
        return;

    if (storedCount < 0)
    {
        MORIX_LOG_ERROR("Stored string has a negative length (%d); read as empty", storedCount);
        storedCount = 0;
    }
    const size_t count = static_cast<size_t>(storedCount);
    value.resize(count);
    value.MakeOwned();
    if (value.length() != count || value.IsBorrowed())
    {
        // The storage could not be had (already reported by the memory system).
        transfer.EndArrayTransfer();
        return;
    }
    char* characters = value.GetMutableData();
    // Characters that no stored element supplies read as NUL rather than as whatever the
    // new storage held.
    if (count > currentLength)
        std::memset(characters + currentLength, 0, count - currentLength);

    if (count != 0)
    {
        const int probe = transfer.BeginTransfer("data", "char", nullptr, false);
        // The probe advanced the element index; every element is located from index 0.
        if (probe != 0)
            transfer.SetArrayElementIndex(0);
        if (probe == 2)
        {
            const int64_t first = transfer.GetCurrentDataPosition();
            const int64_t stride = transfer.GetCurrentNodeByteSize();
            auto& cursor = transfer.GetCacheReader();
            if (stride == 1)
                string_type_tree_detail::ReadBytesAt(cursor, first, characters, count);
            else
            {
                for (size_t i = 0; i < count; ++i)
                    characters[i] = string_type_tree_detail::ReadByteAt(cursor, first + stride * static_cast<int64_t>(i));
            }
            transfer.SetArrayElementIndex(storedCount);
            transfer.EndTransfer();
        }
        else
        {
            // A probe that found nothing pushed no frame, so it has nothing to end.
            if (probe != 0)
                transfer.EndTransfer();
            for (size_t i = 0; i < count; ++i)
            {
                typename Transfer::ConversionFunction conversion = nullptr;
                const int result = transfer.BeginTransfer("data", "char", &conversion, false);
                if (result == 0)
                    continue;
                if (result > 0)
                    characters[i] = string_type_tree_detail::ReadByteAt(transfer.GetCacheReader(), transfer.GetCurrentDataPosition());
                else if (conversion != nullptr)
                    conversion(static_cast<void*>(&characters[i]), transfer);
                transfer.EndTransfer();
            }
        }
    }

    transfer.EndArrayTransfer();
}
} // namespace morix
