#pragma once
// PhysicsMemoryStream: the growable byte stream cooking writes into and cooked bytes are read
// back from. Made over a caller's buffer it reads that buffer and never frees it; made without
// one it allocates (16-byte aligned, under its label) and owns what it allocates. A write that
// reaches the capacity grows the buffer by 4096 bytes (2 x count for larger writes), so a write
// of exactly the remaining space grows it too. Reads stop at the capacity.
//
// One thread at a time (cooking runs on the main thread).

#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"
#include "PlatformLayers/PhysicsEngine/Geometry/PhysicsEngineGeometry.h"

namespace morix
{
class PhysicsMemoryStream final : public physx::PxOutputStream, public physx::PxInputStream
{
public:
    // Over the caller's bytes (not owned), or, with data null, a fresh owned buffer of capacity
    // bytes.
    PhysicsMemoryStream(MemoryLabel label, uint8_t* data, uint32_t capacity);
    ~PhysicsMemoryStream() override;
    PhysicsMemoryStream(const PhysicsMemoryStream&) = delete;
    PhysicsMemoryStream& operator=(const PhysicsMemoryStream&) = delete;

    physx::PxU32 write(const void* source, physx::PxU32 count) override;
    physx::PxU32 read(void* destination, physx::PxU32 count) override;

    void Rewind() { m_ReadPosition = 0; }
    const uint8_t* GetData() const { return m_Data; }
    uint32_t GetWrittenLength() const { return m_WrittenLength; }
    uint32_t GetCapacity() const { return m_Capacity; }
    bool OwnsBuffer() const { return m_OwnsBuffer; }

private:
    bool m_OwnsBuffer = false;
    MemoryLabel m_Label;
    uint32_t m_ReadPosition = 0;
    uint32_t m_WrittenLength = 0;
    uint32_t m_Capacity = 0;
    uint8_t* m_Data = nullptr;
};
} // namespace morix
