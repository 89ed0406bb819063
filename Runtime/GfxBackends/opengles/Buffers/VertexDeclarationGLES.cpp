/*
 * Copies a layout key's bytes straight into channel records and gives the base cache its create
 * and destroy steps.
 */
#include "Runtime/GfxBackends/opengles/Buffers/VertexDeclarationGLES.h"

#include <cstring>

#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
// The constructor's memcpy relies on this: eight records of four bytes fill the key exactly.
static_assert(sizeof(VertexChannelGLES) * kVertexChannelCountGLES == sizeof(VertexDeclarationKey), "a layout key is eight channel records");

VertexDeclarationGLES::VertexDeclarationGLES(const VertexDeclarationKey& key) { std::memcpy(channels, key.words, sizeof(channels)); }

// Clear must run here: in the base destructor, virtual calls no longer reach this class's
// DestroyDeclaration.
VertexDeclarationCacheGLES::~VertexDeclarationCacheGLES() { Clear(); }

VertexDeclaration* VertexDeclarationCacheGLES::CreateDeclaration(const VertexDeclarationKey& key)
{
    return MORIX_NEW(VertexDeclarationGLES, kMemGfxDevice, key);
}

void VertexDeclarationCacheGLES::DestroyDeclaration(VertexDeclaration* declaration)
{
    MORIX_DELETE(static_cast<VertexDeclarationGLES*>(declaration), kMemGfxDevice);
}
} // namespace morix
