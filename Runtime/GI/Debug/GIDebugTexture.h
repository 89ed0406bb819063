#pragma once
// The GI debug views of one system: a texture that shows its albedo or emission (what feeds
// the solver), its part of the irradiance or directionality atlas, or the lit input points of
// its input workspace. A GIDebugTexture is one request: Update finds the view's size, makes the
// view texture, fills it (through float colours for the emission and irradiance views when the
// atlases are shared-exponent, else through 8-bit colours) and uploads it. A terrain split into
// chunk systems shows the chunks together: a mosaic of its chunks' tiles, or the atlas region
// that covers them. The caller owns the texture Update hands out by instance ID.
//
// Threads: main thread; the input-point view waits for the update manager's command thread.

#include <cstdint>

#include "Foundation/Hashing/Hash128.h"
#include "Foundation/Math/Color.h"
#include "Runtime/GI/Enlighten/GITextures.h"

namespace morix
{
class RealtimeGIManager;
class Texture2D;

// What a fill ended with.
enum class GIDebugFillResult : int32_t
{
    Filled = 0,
    NoSize = 2,
    UnknownSystem = 3,
    AtlasUnreadable = 4,
    NoPixels = 5,
    NoTexture = 6,
};

class GIDebugTexture
{
public:
    GIDebugTexture(RealtimeGIManager& manager, GITextureType type, const Hash128& contentHash, const Hash128& systemGuid);

    // Builds, fills and uploads the view texture: its instance ID, or 0 (nothing is left made).
    int32_t Update();
    // Finds the size and makes the view texture (none on failure).
    void Build();
    GIDebugFillResult Fill();

    GITextureType GetType() const { return m_Type; }
    const Hash128& GetContentHash() const { return m_ContentHash; }
    Texture2D* GetTexture() const { return m_Texture; }
    Texture2D* GetSourceAtlas() const { return m_SourceAtlas; }

private:
    GIDebugFillResult FillFloat();
    GIDebugFillResult Fill8Bit();

    RealtimeGIManager& m_Manager;
    GITextureType m_Type;
    Hash128 m_ContentHash;
    Hash128 m_SystemGuid;
    Texture2D* m_SourceAtlas = nullptr; // not owned
    Texture2D* m_Texture = nullptr;
};

// The size of a system's view: for albedo and emission the albedo texture's, for charting,
// irradiance and directionality the solver output's, for the input points a near-square grid
// of one texel per point. False for a GUID that is not live, missing data or another view.
bool GetGIDebugTextureSize(RealtimeGIManager& manager, const Hash128& systemGuid, GITextureType type, int32_t& width, int32_t& height);
// The view texture's size: the system's, or for a terrain's first chunk system the mosaic of
// all its chunks (albedo, input points, emission in 8-bit colours) or the atlas region they
// cover (charting, irradiance, directionality). The texture is made this size, so the mosaic
// and the region fit in it.
bool GetGIDebugViewSize(RealtimeGIManager& manager, const Hash128& systemGuid, GITextureType type, int32_t& width, int32_t& height);
// The 8-bit pixels of one system's view into count texels: albedo, emission (each half-float
// channel clamped to a byte) or the lit input points. False for the other views or missing data.
bool CreateEnlightenRuntimeTextureJob(RealtimeGIManager& manager, const Hash128& systemGuid, GITextureType type, ColorRGBA32* destination,
                                      int32_t count);

// The manager's debug-texture operations: the key of a system's view (changing with the input
// texture version for albedo and emission, with the output texture version for irradiance,
// directionality and input points) and a fresh view texture's instance ID (0 without one).
Hash128 GetDebugTextureKey(const RealtimeGIManager& manager, const Hash128& systemHash, GITextureType type);
int32_t GetDebugTexture(RealtimeGIManager& manager, const Hash128& systemHash, GITextureType type);
} // namespace morix
