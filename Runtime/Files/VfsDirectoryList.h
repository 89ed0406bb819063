#pragma once
// The output of a directory listing: a count and blocks of up to 32 items each, all
// allocated under the list's label. Item i lies in block i / 32 at index i % 32. The list
// frees its blocks when cleared or destroyed. One thread at a time.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Files/DateTime.h"
#include "Runtime/Files/VfsEntry.h"

namespace morix
{
struct VfsDirectoryItem
{
    char path[VfsEntry::kPathBufferSize];
    DateTime lastWriteTime;
    bool isDirectory;
    bool isLink;
    bool isHidden; // the name begins with '.'
};

class VfsDirectoryList
{
public:
    static constexpr size_t kItemsPerBlock = 32;

    explicit VfsDirectoryList(MemoryLabel label = kMemDynamicArray);
    ~VfsDirectoryList() { Clear(); }
    VfsDirectoryList(const VfsDirectoryList&) = delete;
    VfsDirectoryList& operator=(const VfsDirectoryList&) = delete;

    uint64_t GetCount() const { return m_Count; }
    MemoryLabel GetLabel() const { return m_Label; }
    // A new zeroed item at the end; null (logged) when its block cannot be had.
    VfsDirectoryItem* Append();
    const VfsDirectoryItem& operator[](uint64_t index) const;
    // Frees every block and the block list.
    void Clear();

private:
    using Block = dynamic_array<VfsDirectoryItem>;

    uint64_t m_Count;
    MemoryLabel m_Label;
    dynamic_array<Block*> m_Blocks;
};

// The name the file utilities know the listing by.
using DirectoryListing = VfsDirectoryList;
} // namespace morix
