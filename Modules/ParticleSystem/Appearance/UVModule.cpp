/*
 * Turns particle ages and seeds into frame positions and keeps the settings that steer them.
 * UpdateFrames works out the row figures once, picks a kernel to suit the two curves and the
 * layout, and the kernel then writes four frames at a time. Loading and the setters hold tile
 * counts, cycles and curve scalars in range, with both curves going through ClampFrameCurve.
 * UpdateSpriteData is a separate path that fills spriteFrames and the renderer's property block,
 * and propertyBlockSet remembers between calls whether there is a block to clear.
 */
#include "Modules/ParticleSystem/Appearance/UVModule.h"

#include <algorithm>
#include <type_traits>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"
#include "Modules/ParticleSystem/Values/ValueTransferSupport.h"

namespace morix
{
namespace
{
// x - floor(x) with the floor as x rounded to the nearest integer (ties to even) less one where
// that is above x. From 2^23 up every float is a whole number already.
inline Float4 FrameFraction4(Float4 x)
{
    const Float4 magnitude = Abs4(x);
    // Between 2^23 and 2^24 floats are spaced one apart, so adding the bias rounds the fraction
    // away and subtracting it leaves a whole number. The bias takes the sign of x, since -0.5 +
    // 8388608 would fall where halves still fit. The compiler must not fold the add and subtract
    // together.
    const Float4 bias = Select4(x < 0.0f, Splat4(-8388608.0f), Splat4(8388608.0f));
    const Float4 rounded = Select4(magnitude < 8388608.0f, (x + bias) - bias, x);
    // For 2.7 the rounding gives 3, which is above x, so the floor is 2 and the result 0.7. For
    // -0.25 it gives 0, the floor becomes -1 and the result 0.75, so negative input wraps upwards.
    const Float4 floored = Select4(rounded > x, rounded - 1.0f, rounded);
    return x - floored;
}

// Row figures worked out once per call. With 4 columns and 2 rows the span is 0.5 and row 1 starts
// at 0.5.
struct RowParameters
{
    // The share of [0, 1) one row covers, and the row's start when the row is fixed.
    float span;
    float fixedStart;
    float rows;
    float lastRow;
};

// One kernel of the fifty: the frame curve's evaluator, the start curve's, whole sheet or one row
// (random or fixed), all fixed for the call.
template<bool kSingleRow, class FrameEvaluator, class StartEvaluator>
void WriteFrames(const FrameEvaluator& frame, const StartEvaluator& start, float cycles, bool randomRow, const RowParameters& row,
                 const float* agePercent, const uint32_t* seeds, float* out, size_t count)
{
    // With two plain scalars neither age nor seed matters, so one fraction is computed before the
    // loop and stored for the whole array.
    constexpr bool kConstantFraction = std::is_same_v<FrameEvaluator, ScalarCurveEvaluator> && std::is_same_v<StartEvaluator, ScalarCurveEvaluator>;
    const Float4 cycles4 = Splat4(cycles);
    // The compile-time flag drops the test for evaluators that have no random form; NeedsRandom
    // then decides at run time, so a seed is hashed only when the curve uses the draw.
    const bool frameDrawn = FrameEvaluator::kUsesRandom && frame.NeedsRandom();
    const bool startDrawn = StartEvaluator::kUsesRandom && start.NeedsRandom();
    Float4 constantFraction = Splat4(0.0f);
    if constexpr (kConstantFraction)
        constantFraction = FrameFraction4(start(Splat4(0.0f), Splat4(0.0f)) + frame(Splat4(0.0f), Splat4(0.0f)) * cycles4);
    // Whole groups of four are stored, so a count of 5 writes 8 floats and the output needs room
    // for them.
    for (size_t i = 0; i < count; i += 4)
    {
        Float4 p = constantFraction;
        if constexpr (!kConstantFraction)
        {
            // The three draws share a particle's seed but use different constants, which keeps
            // start frame, frame over time and row from moving together. Changing a constant
            // changes the look of existing effects.
            const Float4 r1 = startDrawn ? DrawParticleRandomFirst4(seeds + i, UVModule::kStartFrameRandomConstant) : Splat4(0.0f);
            const Float4 r2 = frameDrawn ? DrawParticleRandomFirst4(seeds + i, UVModule::kFrameOverTimeRandomConstant) : Splat4(0.0f);
            Float4 t = Splat4(0.0f);
            if constexpr (FrameEvaluator::kUsesTime)
                t = ParticleAge4(agePercent + i);
            // The start curve is evaluated at time 0 whatever the particle's age; only the frame
            // curve follows age. A start of 0.25 and a frame of 0.5 over 3 cycles give 1.75, which
            // wraps to 0.75.
            p = FrameFraction4(start(Splat4(0.0f), r1) + frame(t, r2) * cycles4);
        }
        if constexpr (kSingleRow)
        {
            const Float4 span = Splat4(row.span);
            Float4 rowStart = Splat4(row.fixedStart);
            if (randomRow)
            {
                const Float4 r3 = DrawParticleRandomFirst4(seeds + i, UVModule::kRowRandomConstant);
                // r3 x rows is never negative: truncation is the floor.
                const Float4 drawn = __builtin_convertvector(__builtin_convertvector(r3 * row.rows, Int4), Float4);
                // With 4 rows a draw of 0.6 gives 2.4, so row 2, starting at 0.5. The minimum
                // keeps a draw that reaches 4 on the last row, 3.
                rowStart = Min4(drawn, Splat4(row.lastRow)) * span;
            }
            StreamStore4(out + i, rowStart + p * span);
        }
        else
            StreamStore4(out + i, p);
    }
    // Streaming stores are weakly ordered; the fence completes them before any later write can
    // announce that the frames are ready.
    StreamFence();
}
} // namespace

UVModule::UVModule(MemoryLabel label)
    : ParticleSystemModule(false), frameOverTime(label), startFrame(label), sprites(label), spriteFrames(label)
{
    Reset();
}

// Restores the settings but leaves spriteFrames and propertyBlockSet alone, so the next
// UpdateSpriteData can still release a block set earlier. The sprite list ends with exactly one
// slot: an empty list gains a null one, a longer one keeps its first.
void UVModule::Reset()
{
    enabled = false;
    mode = kModeGrid;
    // The ramp from (0, 0) to (1, 1), both scalars 0.9999.
    frameOverTime.Reset(kMinMaxCurveScaledCurve, kMaxFrameScalar);
    startFrame.Reset(kMinMaxCurveScalar, 0.0f);
    tilesX = 1;
    tilesY = 1;
    animationType = kWholeSheet;
    rowIndex = 0;
    cycles = 1.0f;
    uvChannelMask = -1;
    flipU = 0.0f;
    flipV = 0.0f;
    randomRow = true;
    if (sprites.empty())
        sprites.push_back(ParticleSpriteSlot());
    else
        sprites.resize(1);
}

// Copies settings and sprite references only. spriteFrames and propertyBlockSet describe what this
// module has prepared for its own renderer, so they stay as they are until UpdateSpriteData runs
// again.
void UVModule::CopyFrom(const UVModule& other)
{
    enabled = other.enabled;
    mode = other.mode;
    frameOverTime.CopyFrom(other.frameOverTime);
    startFrame.CopyFrom(other.startFrame);
    tilesX = other.tilesX;
    tilesY = other.tilesY;
    animationType = other.animationType;
    rowIndex = other.rowIndex;
    cycles = other.cycles;
    uvChannelMask = other.uvChannelMask;
    flipU = other.flipU;
    flipV = other.flipV;
    randomRow = other.randomRow;
    sprites.assign(other.sprites.begin(), other.sprites.end());
}

// Depends on tilesY being at least 1, so it belongs after any change to the tile count. With 4
// rows, an index of 5 becomes 3.
void UVModule::CheckConsistency() { rowIndex = rowIndex < 0 ? 0 : std::min(rowIndex, tilesY - 1); }

// The limit sits just under 1 because a position of exactly 1 would wrap to 0 and show the first
// frame at the end of the ramp. At 0.9999 a 16-frame sheet gives 15.998, still the last frame.
// Code that writes a scalar directly has to call this afterwards.
void UVModule::ClampFrameCurve(MinMaxCurve& curve)
{
    curve.scalar = ClampSetting(curve.scalar, 0.0f, kMaxFrameScalar);
    curve.UpdatePolynomialReady();
    curve.minScalar = ClampSetting(curve.minScalar, 0.0f, kMaxFrameScalar);
}

// The order of the calls is the stored layout, so fields can't be reordered freely. Limits are
// applied straight after each value they concern, whereas rowIndex passes unchanged and is bounded
// by CheckConsistency and again in UpdateFrames.
template<class TransferFunction>
void UVModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(mode, "mode");
    mode = std::clamp(mode, 0, 1);
    transfer.Transfer(frameOverTime, "frameOverTime");
    ClampFrameCurve(frameOverTime);
    transfer.Transfer(startFrame, "startFrame");
    ClampFrameCurve(startFrame);
    transfer.Transfer(tilesX, "tilesX");
    tilesX = std::max(tilesX, 1);
    transfer.Transfer(tilesY, "tilesY");
    tilesY = std::max(tilesY, 1);
    transfer.Transfer(animationType, "animationType");
    animationType = std::clamp(animationType, 0, 1);
    transfer.Transfer(rowIndex, "rowIndex");
    transfer.Transfer(cycles, "cycles");
    // A NaN count of cycles becomes 1 too.
    cycles = cycles >= 1.0f ? cycles : 1.0f;
    transfer.Transfer(uvChannelMask, "uvChannelMask");
    transfer.Transfer(flipU, "flipU");
    flipU = ClampSetting(flipU, 0.0f, 1.0f);
    transfer.Transfer(flipV, "flipV");
    flipV = ClampSetting(flipV, 0.0f, 1.0f);
    transfer.Transfer(randomRow, "randomRow");
    // Alignment is part of the layout: the bool before it may leave the stream off its boundary,
    // and reader and writer must pad alike.
    transfer.Align();
    transfer.Transfer(sprites, "sprites");
    transfer.Align();
}

// The template's body is in this source file, so other sources can link only to the instantiations
// made here.
MORIX_INSTANTIATE_TRANSFER_ROUTINE(UVModule);

void UVModule::Update(const ParticleStore& store, float* outFrames, size_t count) const
{
    UpdateFrames(store.Floats(kParticleAgePercent), store.Words(kParticleRandomSeed), outFrames, count);
}

void UVModule::UpdateFrames(const float* agePercent, const uint32_t* seeds, float* outFrames, size_t count) const
{
    if (count == 0 || outFrames == nullptr)
        return;
    // Sprite mode ignores animationType, because an ordered list has no rows.
    const bool singleRow = mode != kModeSprites && animationType == kSingleRow;
    RowParameters row{};
    // The fields are public and can be written past the setters, so the counts are bounded again
    // to keep the division below from meeting zero.
    const int32_t rows = std::max(tilesY, 1);
    const int32_t columns = std::max(tilesX, 1);
    // The product in 64 bits: tile counts are not bounded above.
    row.span = (1.0f / static_cast<float>(static_cast<int64_t>(rows) * columns)) * static_cast<float>(columns);
    row.rows = static_cast<float>(rows);
    row.lastRow = static_cast<float>(rows - 1);
    const int32_t fixedRow = rowIndex < 0 ? 0 : std::min(rowIndex, rows - 1);
    row.fixedStart = static_cast<float>(fixedRow) * row.span;
    // The nested calls resolve both evaluator types once, outside the particle loop. Five types
    // for each curve and two layouts make the fifty kernels.
    WithCurveEvaluator(frameOverTime, [&](const auto& frame) {
        WithCurveEvaluator(startFrame, [&](const auto& start) {
            if (singleRow)
                WriteFrames<true>(frame, start, cycles, randomRow, row, agePercent, seeds, outFrames, count);
            else
                WriteFrames<false>(frame, start, cycles, false, row, agePercent, seeds, outFrames, count);
        });
    });
}

namespace
{
// Filled on first use in UpdateSpriteData and shared by all modules; the unguarded check relies on
// that method staying on the main thread.
FastPropertyName s_SheetMainTexName;

// The texture a sprite's rectangle is measured against, when it has a usable size.
Texture2D* SheetTexture(const Sprite& sprite)
{
    Texture2D* texture = sprite.GetRenderData().texture.Get();
    if (texture == nullptr || texture->GetDataWidth() <= 0 || texture->GetDataHeight() <= 0)
        return nullptr;
    return texture;
}
} // namespace

void UVModule::UpdateSpriteData(Renderer& renderer)
{
    // Clears the block only if this module filled it, so repeated calls while sprites are off
    // leave the renderer's block alone.
    const auto releaseBlock = [&] {
        if (propertyBlockSet)
        {
            renderer.ClearPropertyBlock();
            propertyBlockSet = false;
        }
    };
    if (!enabled || mode != kModeSprites)
    {
        releaseBlock();
        return;
    }
    // Sized for the case where every slot is valid, then cut to the number used. Skipped slots
    // leave no gap, so a frame's index can be lower than its slot's.
    spriteFrames.resize(sprites.size());
    size_t valid = 0;
    float firstWidth = 1.0f;
    Texture2D* firstTexture = nullptr;
    bool sameTexture = true;
    for (const ParticleSpriteSlot& slot : sprites)
    {
        Object* object = slot.sprite.Get();
        // The slot refers to a plain Object, so the type must be checked before the cast.
        if (object == nullptr || !object->IsDerivedFrom(Sprite::GetStaticTypeRecord()))
            continue;
        const Sprite& sprite = *static_cast<const Sprite*>(object);
        // Without a texture of some size the rectangle has nothing to be measured against: the
        // sprite takes no part, as an invalid one.
        Texture2D* texture = SheetTexture(sprite);
        if (texture == nullptr)
            continue;
        const Rectf& rect = sprite.GetRenderData().textureRect;
        if (valid == 0)
        {
            firstWidth = rect.width;
            firstTexture = texture;
        }
        else if (texture != firstTexture)
            sameTexture = false;
        const float w = static_cast<float>(texture->GetDataWidth());
        const float h = static_cast<float>(texture->GetDataHeight());
        SpriteSheetFrame& frame = spriteFrames[valid++];
        // The rectangle is stored as two corners, not as corner and size: x 64 and width 64 on a
        // 256-wide texture give 0.25 and 0.5.
        frame.uvRect[0] = rect.x / w;
        frame.uvRect[1] = rect.y / h;
        frame.uvRect[2] = (rect.x + rect.width) / w;
        frame.uvRect[3] = (rect.y + rect.height) / h;
        frame.pivotOffset[0] = 0.5f - sprite.GetPivot().x;
        frame.pivotOffset[1] = 0.5f - sprite.GetPivot().y;
        // Both axes are divided by the first valid sprite's width, which preserves aspect ratios
        // and relative sizes. If the first is 64 by 32 it gets (1, 0.5), and a 128 by 64 one gets
        // (2, 1).
        frame.sizeScale[0] = rect.width / firstWidth;
        frame.sizeScale[1] = rect.height / firstWidth;
    }
    if (valid == 0)
    {
        // One neutral entry keeps the array from being empty for its readers.
        spriteFrames.resize(1);
        spriteFrames[0] = SpriteSheetFrame{{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}};
        releaseBlock();
        return;
    }
    spriteFrames.resize(valid);
    // The block carries a single texture, so rectangles measured on another would show the wrong
    // pixels. Every frame then repeats the first sprite, and the frame count is unchanged.
    if (!sameTexture)
        std::fill(spriteFrames.begin() + 1, spriteFrames.end(), spriteFrames[0]);
    if (!s_SheetMainTexName.IsValid())
        s_SheetMainTexName.SetName("_MainTex");
    ShaderPropertyStore& block = renderer.GetWritablePropertyBlock();
    float sx = 0.0f, sy = 0.0f;
    firstTexture->GetTexelSize(sx, sy);
    block.SetTextureRaw2D(TexturePropertyIds(s_SheetMainTexName.GetId()), static_cast<int32_t>(firstTexture->GetTextureID()),
                          firstTexture->GetGLWidth(), firstTexture->GetGLHeight(), sx, sy);
    // The hash covers the block's contents, so it is computed after the texture is set.
    block.ComputeHash();
    propertyBlockSet = true;
}

void UVModule::AddSprite(InstanceID sprite)
{
    // Reset leaves one null slot, and the first sprite added takes its place instead of becoming
    // the second frame.
    if (sprites.size() == 1 && sprites[0].sprite.IsNull())
        sprites.clear();
    ParticleSpriteSlot slot;
    slot.sprite = PPtr<Object>::FromInstanceID(sprite);
    sprites.push_back(slot);
}

void UVModule::SetMode(int32_t value) { mode = std::clamp(value, 0, 1); }
void UVModule::SetTilesX(int32_t value) { tilesX = std::max(value, 1); }
void UVModule::SetTilesY(int32_t value) { tilesY = std::max(value, 1); }
void UVModule::SetAnimationType(int32_t value) { animationType = std::clamp(value, 0, 1); }
void UVModule::SetCycleCount(int32_t value) { cycles = std::max(static_cast<float>(value), 1.0f); }
void UVModule::SetFlipU(float value) { flipU = ClampSetting(value, 0.0f, 1.0f); }
void UVModule::SetFlipV(float value) { flipV = ClampSetting(value, 0.0f, 1.0f); }

void UVModule::SetFrameOverTime(const MinMaxCurve& value)
{
    SetScriptCurve(frameOverTime, value);
    ClampFrameCurve(frameOverTime);
}

void UVModule::SetStartFrame(const MinMaxCurve& value)
{
    SetScriptCurve(startFrame, value);
    ClampFrameCurve(startFrame);
}

// Writes only the scalar, keeping the curve's mode and keys; the clamp also refreshes the
// polynomial state that UpdatePolynomialReady maintains.
void UVModule::SetFrameOverTimeMultiplier(float value)
{
    frameOverTime.scalar = value;
    ClampFrameCurve(frameOverTime);
}

void UVModule::SetStartFrameMultiplier(float value)
{
    startFrame.scalar = value;
    ClampFrameCurve(startFrame);
}

// The indices follow the order of kAnimatedProperties, so this switch, the one in
// SetAnimatedProperty and that table must change together.
float UVModule::GetAnimatedProperty(int32_t index) const
{
    switch (index)
    {
        case 0: return enabled ? 1.0f : 0.0f;
        case 1: return frameOverTime.scalar;
        case 2: return frameOverTime.minScalar;
        case 3: return startFrame.scalar;
        case 4: return startFrame.minScalar;
        default: return 0.0f;
    }
}

void UVModule::SetAnimatedProperty(int32_t index, float value)
{
    switch (index)
    {
        case 0: enabled = AnimatedBoolValue(value); break;
        case 1: frameOverTime.scalar = value; break;
        case 2: frameOverTime.minScalar = value; break;
        case 3: startFrame.scalar = value; break;
        case 4: startFrame.minScalar = value; break;
        // An unknown index leaves before the clamping, so nothing is touched.
        default: return;
    }
    if (index == 1 || index == 2)
        ClampFrameCurve(frameOverTime);
    else if (index == 3 || index == 4)
        ClampFrameCurve(startFrame);
}
} // namespace morix
