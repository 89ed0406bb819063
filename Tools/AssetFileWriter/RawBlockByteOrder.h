#pragma once
// The raw byte blocks of an object that its class stores in the file's byte order although the
// type tree calls them bytes: the readers of those classes turn them after reading a file of the
// other order, so a writer of such a file turns them first. Today that is the mesh: its index
// block ("m_IndexBuffer", 16- or 32-bit units by "m_IndexFormat") and the vertex block of its
// "m_VertexData" (the components of Float and Float16 channels, at the places the stored
// channel table lays them out). Other bytes, colours and packed bits among them, keep their
// order in every file.
//
// Threads: touches only the bytes and spans it is given.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Tools/AssetFileWriter/TypeTreeByteWalker.h"

namespace morix
{
// Turns the raw blocks of an object of the root type, still in the little-endian form the
// binary write stored, into the big-endian form (its typed fields are left to the tree walk).
// rootFields: the root's fields as the walk found them. False, with nothing changed, when a
// block does not follow its stored form; true for types without such blocks.
bool TurnRawBlocksToBigEndian(const char* rootType, uint8_t* bytes, size_t size, const dynamic_array<RootFieldSpan>& rootFields);
} // namespace morix
