#pragma once
// Checked access to bulk data in the resource images of the file being read: a class
// routine that stores {offset, size} into an image gets a pointer only when the whole
// range lies inside the image. Any thread that reads.

#include <cstdint>

namespace morix
{
class BlockCacheReader;

// The bytes [offset, offset + size) of the reader's image in the slot (0 "resG", 1 "res");
// null, logged, when the image is missing or the range reaches past its end.
const uint8_t* FetchResourceImageRange(BlockCacheReader& reader, int slot, uint64_t offset, uint64_t size);
} // namespace morix
