#pragma once
// References to objects as the object store and serialized files name them.

#include <cstdint>

namespace morix
{
// An object named by its file's index in the object store's file table; -1 for none.
struct FileObjectReference
{
    int32_t serializedFileIndex = -1;
    int64_t pathID = 0;
};

// An object reference as stored in a file: file ID 0 is the file itself, n the n-th
// external file; path ID 0 is null.
struct LocalReference
{
    int32_t m_FileID = 0;
    int64_t m_PathID = 0;
};
} // namespace morix
