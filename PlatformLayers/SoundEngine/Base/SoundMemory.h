#pragma once
// Where the sound engine's memory comes from: the "Audio" label of the engine's heap, or, once
// Memory_Initialize installed the caller's callbacks, one label per kind of block whose
// allocator passes every request to them with the kind's memory type.

#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"

namespace morix::sound
{
enum class SoundMemory : uint8_t
{
    kNormal,       // objects and their lists (memory type 0)
    kStreamFile,   // decoders and their file reads (1)
    kStreamDecode, // the decoded frames of streams (2)
    kSample,       // the stored data of samples (4)
    kDSPBuffer,    // mix blocks, delay lines, captures (8)
    kCount,
};

MemoryLabel SoundLabel(SoundMemory kind);
// Counts the systems alive: Memory_Initialize is refused while any is.
void NoteSystemMade();
void NoteSystemReleased();
int32_t SystemsAlive();
} // namespace morix::sound
