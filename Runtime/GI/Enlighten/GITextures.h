#pragma once
// The GI's own textures and the objects through which the kit learns where a system's output
// goes. BuildSystemTexture is the one factory of the GI textures (atlases and debug views): a
// hidden, never-saved Texture2D named after its size and kind, zero-filled and uploaded.
// MorixGPUTextureUpdater names one output of one system: the kit writes width x height texels
// in the updater's format from its destination (the system's corner inside an atlas's CPU
// pixels), row by row with its pitch; MorixGPUTexture is the handle the kit holds, owning one
// updater. Both are kit allocations, released by the kit through Release.
// The atlas's pixels are copied on write while a device still holds an upload of them, so the
// destination moves: the system's commit points it at the atlas's pixels of the moment before
// the kit writes (SetTextureBuffer).
//
// Threads: textures are made on the main thread; the kit's workers read an updater's fields
// (the destination only as a pointer); the kit writes through it and SetTextureBuffer moves it
// on the main thread (the update request's commit).

#include <atomic>
#include <cstdint>

#include "PlatformLayers/Enlighten/EnlightenSystems.h"

namespace morix
{
class Texture2D;

// The kinds of GI texture; the value is also the debug view that shows it.
enum class GITextureType : int32_t
{
    Charting = 0,
    Albedo = 1,
    Emissive = 2,
    Irradiance = 3,
    Directionality = 4,
    Baked = 5,
    BakedDirectionality = 6,
    InputWorkspace = 7,
    BakedAlbedo = 9,
    BakedEmissive = 10,
    BakedCharting = 11,
    BakedTexelValidity = 12,
};

// A new texture of the kind; null when its image cannot be made (the half-made one deleted).
Texture2D* BuildSystemTexture(int32_t width, int32_t height, GITextureType type);

// The kit's format codes of the outputs the engine asks for.
enum class GIOutputTextureCode : int32_t
{
    Rgba8 = 3,   // RGBM irradiance, directionality
    Rgb9e5 = 11, // shared-exponent irradiance
};

class MorixGPUTextureUpdater : public Enlighten::IGpuTextureUpdater
{
public:
    // Through the kit allocator (8-aligned, "MorixGPUTextureUpdater"); null when it has nothing.
    static MorixGPUTextureUpdater* Create(GIOutputTextureCode code, int32_t pitch, void* destination, int32_t width, int32_t height,
                                          int32_t colorSpace, int32_t outputIndex);
    void Release() override;
    void* GetTextureBuffer() override { return m_Destination.load(std::memory_order_acquire); }
    // Main thread: where the next commit writes (null: nowhere).
    void SetTextureBuffer(void* destination) { m_Destination.store(destination, std::memory_order_release); }
    int32_t GetPitch() const override { return m_Pitch; }
    int32_t GetWidth() const override { return m_Width; }
    int32_t GetHeight() const override { return m_Height; }
    int32_t GetOutputIndex() const override { return m_OutputIndex; }
    bool IsFormat(int32_t code) const override { return code == static_cast<int32_t>(m_Code); }
    int32_t GetColorSpace() const { return m_ColorSpace; }

private:
    MorixGPUTextureUpdater(GIOutputTextureCode code, int32_t pitch, void* destination, int32_t width, int32_t height, int32_t colorSpace,
                           int32_t outputIndex);
    ~MorixGPUTextureUpdater() override = default;

    GIOutputTextureCode m_Code;
    int32_t m_Pitch;
    int32_t m_Width;
    int32_t m_Height;
    std::atomic<void*> m_Destination; // not owned: inside the atlas texture's pixels
    int32_t m_ColorSpace;
    int32_t m_OutputIndex;
};

class MorixGPUTexture : public Enlighten::IGpuTexture
{
public:
    // Owns the updater (through the kit allocator, 8-aligned, "MorixGPUTexture"); null for a
    // null updater.
    static MorixGPUTexture* Create(MorixGPUTextureUpdater* updater);
    // Releases the updater, then itself.
    void Release() override;
    Enlighten::IGpuTextureUpdater* GetUpdater() override { return m_Updater; }

private:
    explicit MorixGPUTexture(MorixGPUTextureUpdater* updater) : m_Updater(updater) {}
    ~MorixGPUTexture() override = default;

    MorixGPUTextureUpdater* m_Updater;
};
} // namespace morix
