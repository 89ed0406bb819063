#pragma once
// SMOL-V: the compact form in which Vulkan program blobs carry their SPIR-V stages. Instruction
// heads become varints, the commonest opcodes get the smallest codes, result ids and many
// operand ids are stored as differences from the previous result id, and short vector
// shuffles take one byte for their components.
//
// The player only decodes: SmolDecodedSize gives the byte size a stream decodes to, and
// SmolDecode writes exactly that many bytes of SPIR-V into a caller buffer, checking every read
// against the stream's end and every write against the announced size. The encoder and the
// statistics serve the shader blob packer.
//
//     const size_t bytes = SmolDecodedSize(stream, streamSize);
//     dynamic_array<uint32_t> words; words.resize_uninitialized(bytes / 4);
//     if (bytes == 0 || !SmolDecode(stream, streamSize, words.data(), bytes)) ... reject
//
// Threads: any; the functions keep no state (a SmolStats belongs to its caller).

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
enum SmolEncodeFlags : uint32_t
{
    kSmolEncodeNone = 0,
    // Drops the debug instructions (OpSource, OpSourceExtension, OpName, OpMemberName, OpLine).
    kSmolEncodeStripDebugInfo = 1u << 0,
};

// The decoded byte size, or 0 for a null or short stream, a wrong magic or a SPIR-V version
// other than 1.0 and 1.1.
size_t SmolDecodedSize(const void* smolData, size_t smolSize);

// True when the stream decoded to exactly its announced size, which must fit the buffer. On
// failure the buffer holds partial output that must not be used.
bool SmolDecode(const void* smolData, size_t smolSize, uint32_t* spirvOutput, size_t spirvOutputBytes);

// Appends the SMOL-V form of a SPIR-V module to the vector. False for a malformed module (the
// vector may then hold a partial stream past its former end).
bool SmolEncode(const void* spirvData, size_t spirvSize, dynamic_array<uint8_t>& output, SmolEncodeFlags flags = kSmolEncodeNone);

// Reads one instruction head; false when the varint runs past the end or past five bytes.
// On success the pointer stands after the head.
bool SmolReadLengthOp(const uint8_t*& data, const uint8_t* dataEnd, uint32_t& length, uint32_t& opcode);
void SmolWriteWord(dynamic_array<uint8_t>& output, uint32_t value);
void SmolWriteVarint(dynamic_array<uint8_t>& output, uint32_t value);

// Statistics over many modules, for tuning the encoding (the packer's --smol-stats).
struct SmolStats;
SmolStats* SmolStatsCreate();
void SmolStatsDestroy(SmolStats* stats);
// Both return false for input the encoder or the decoder would reject; nothing is counted then.
bool SmolStatsAddSpirv(SmolStats* stats, const void* spirvData, size_t spirvSize);
bool SmolStatsAddSmol(SmolStats* stats, const void* smolData, size_t smolSize);
// Prints the tables to standard output.
void SmolStatsPrint(const SmolStats* stats);
} // namespace morix
