#pragma once
// VertexDeclarationGLES: the OpenGL device's vertex declaration, the eight channel records of
// its layout key ({stream, offset, format, dimension}; dimension 0: absent), and the device's
// cache that makes one per distinct key.
//
// Threads: the cache answers any drawing thread (the base locks its slow path); a declaration
// is read by the thread that drives the device.

#include <cstdint>

#include "Runtime/GfxDevice/Geometry/VertexDeclaration.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"

namespace morix
{
struct VertexChannelGLES
{
    uint8_t stream = 0;
    uint8_t offset = 0;
    uint8_t format = 0;
    uint8_t dimension = 0;
};
constexpr int kVertexChannelCountGLES = 8;

class VertexDeclarationGLES final : public VertexDeclaration
{
public:
    explicit VertexDeclarationGLES(const VertexDeclarationKey& key);
    VertexChannelGLES channels[kVertexChannelCountGLES];
};

class VertexDeclarationCacheGLES final : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheGLES() override;

protected:
    VertexDeclaration* CreateDeclaration(const VertexDeclarationKey& key) override;
    void DestroyDeclaration(VertexDeclaration* declaration) override;
};
} // namespace morix
