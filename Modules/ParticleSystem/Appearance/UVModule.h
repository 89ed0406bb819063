#pragma once
// The texture-sheet animation module: each particle's frame in [0, 1) from its age, its seed, the
// start-frame and frame-over-time curves and the cycle count, over a grid of tiles (the whole
// sheet or one row) or an ordered sprite list; the renderer multiplies it by its frame count. In
// sprite mode the renderer's preparation turns the sprite list into rectangles (spriteFrames) and
// puts the first sprite's texture into the renderer's property block as "_MainTex".
//
// Every transfer, setter and animated write keeps the settings in their limits, so the frame
// kernels test nothing per particle. Settings and sprites are written on the main thread once the
// system's jobs are waited for; Update runs in the renderer's geometry job and writes only the
// frame array it is given; UpdateSpriteData runs in the renderer's preparation (main thread).

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Modules/ParticleSystem/Modules/ModuleKernels.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemModule.h"
#include "Modules/ParticleSystem/Values/MinMaxCurve.h"

namespace morix
{
class Object;
class ParticleStore;
class Renderer;

// One rectangle of the sprite list, the renderer's eight floats a frame.
struct SpriteSheetFrame
{
    float uvRect[4];
    float pivotOffset[2];
    float sizeScale[2];
};
static_assert(sizeof(SpriteSheetFrame) == 8 * sizeof(float));

// One stored sprite slot: a reference to a Sprite (0 is an empty slot).
struct ParticleSpriteSlot
{
    static constexpr const char* kTypeName = "SpriteData";
    PPtr<Object> sprite;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(sprite, "sprite");
    }
};

class UVModule final : public ParticleSystemModule
{
public:
    static constexpr const char* kTypeName = "UVModule";
    static constexpr uint32_t kStartFrameRandomConstant = 0x56B3DBB0u;
    static constexpr uint32_t kFrameOverTimeRandomConstant = 0x13740583u;
    static constexpr uint32_t kRowRandomConstant = 0xAF502044u;
    // The largest frame position: 0.9999 in single precision.
    static constexpr float kMaxFrameScalar = 0.9998999834060669f;

    enum Mode : int32_t
    {
        kModeGrid = 0,
        kModeSprites = 1,
    };
    enum AnimationType : int32_t
    {
        kWholeSheet = 0,
        kSingleRow = 1,
    };

    explicit UVModule(MemoryLabel label);
    void Reset();
    void CopyFrom(const UVModule& other);
    // rowIndex into [0, tilesY - 1].
    void CheckConsistency();

    // The frame of the particles [0, count) into outFrames (count rounded up to four written);
    // nothing for a count of 0.
    void Update(const ParticleStore& store, float* outFrames, size_t count) const;
    // The same over plain columns, for callers without a store.
    void UpdateFrames(const float* agePercent, const uint32_t* seeds, float* outFrames, size_t count) const;
    // Rebuilds spriteFrames in sprite mode and hands the first sprite's texture to the renderer's
    // property block; clears the block once when it no longer applies.
    void UpdateSpriteData(Renderer& renderer);

    // The list emptied when it is one null slot, then the sprite appended.
    void AddSprite(InstanceID sprite);
    int32_t GetSpriteCount() const { return static_cast<int32_t>(sprites.size()); }
    InstanceID GetSprite(int32_t index) const { return sprites[index].sprite.GetInstanceID(); }
    void SetSprite(int32_t index, InstanceID sprite) { sprites[index].sprite = PPtr<Object>::FromInstanceID(sprite); }
    void RemoveSprite(int32_t index) { sprites.erase(sprites.begin() + index); }

    // The script-side setters apply the same limits as a load.
    void SetMode(int32_t value);
    void SetTilesX(int32_t value);
    void SetTilesY(int32_t value);
    void SetAnimationType(int32_t value);
    void SetCycleCount(int32_t value);
    // Truncated toward zero; a count past the int range (a hostile file) saturates, NaN reads 0.
    int32_t GetCycleCount() const
    {
        if (cycles > -2147483648.0f && cycles < 2147483648.0f)
            return static_cast<int32_t>(cycles);
        return cycles > 0.0f ? INT32_MAX : (cycles < 0.0f ? INT32_MIN : 0);
    }
    void SetFlipU(float value);
    void SetFlipV(float value);
    void SetFrameOverTime(const MinMaxCurve& value);
    void SetStartFrame(const MinMaxCurve& value);
    void SetFrameOverTimeMultiplier(float value);
    void SetStartFrameMultiplier(float value);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static constexpr ModuleAnimatedProperty kAnimatedProperties[] = {
        {"UVModule.enabled", ModulePropertyKind::kBool},
        {"UVModule.frameOverTime.scalar", ModulePropertyKind::kFloat},
        {"UVModule.frameOverTime.minScalar", ModulePropertyKind::kFloat},
        {"UVModule.startFrame.scalar", ModulePropertyKind::kFloat},
        {"UVModule.startFrame.minScalar", ModulePropertyKind::kFloat},
    };
    float GetAnimatedProperty(int32_t index) const;
    void SetAnimatedProperty(int32_t index, float value);

    // Both scalars into [0, 0.9999]: scalar, the polynomial forms rebuilt, then minScalar.
    static void ClampFrameCurve(MinMaxCurve& curve);

    int32_t mode = kModeGrid;
    MinMaxCurve frameOverTime;
    MinMaxCurve startFrame;
    int32_t tilesX = 1;
    int32_t tilesY = 1;
    int32_t animationType = kWholeSheet;
    int32_t rowIndex = 0;
    float cycles = 1.0f;
    int32_t uvChannelMask = -1;
    float flipU = 0.0f;
    float flipV = 0.0f;
    bool randomRow = true;
    dynamic_array<ParticleSpriteSlot> sprites;
    // Run-time only: one rectangle per valid sprite, at least one once built.
    dynamic_array<SpriteSheetFrame> spriteFrames;
    bool propertyBlockSet = false;
};
} // namespace morix
