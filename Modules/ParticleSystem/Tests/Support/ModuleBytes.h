#pragma once
// The stored bytes of particle setting values and modules, written by hand: a constant curve
// (its two curves empty), and each module at its defaults by its type name, for the tests of
// the modules' and the whole system's stored forms.

#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include "Tools/TestSupport/HandWrittenBytes.h"

namespace morix::test
{
// An empty curve: no keys, both wrap modes clamp (2), rotation order 4.
inline void EmptyCurveBytes(HandWrittenBytes& bytes) { bytes.Int32(0).Int32(2).Int32(2).Int32(4); }

// A MinMaxCurve whose curves the mode does not need: the state, the two scalars, two empty
// curves.
inline void ScalarCurveBytes(HandWrittenBytes& bytes, int16_t state, float scalar, float minScalar)
{
    bytes.Int16(state).Align().Float(scalar).Float(minScalar);
    EmptyCurveBytes(bytes);
    EmptyCurveBytes(bytes);
}

// A MinMaxCurve in mode 1 at its defaults: scalars 1, the ramp 0 to 1 (keys (0, 0) with out
// slope 1 and (1, 1) with in slope 1) as the max curve, an empty min curve.
inline void RampCurveValueBytes(HandWrittenBytes& bytes)
{
    bytes.Int16(1).Align().Float(1.0f).Float(1.0f);
    bytes.Int32(2).Float(0.0f).Float(0.0f).Float(0.0f).Float(1.0f).Float(1.0f).Float(1.0f).Float(1.0f).Float(0.0f);
    bytes.Int32(2).Int32(2).Int32(4);
    EmptyCurveBytes(bytes);
}

// A remap curve at its defaults: mode 1, scalars 1, the line from -1 at 0 to 1 at 1 (slopes 2).
inline void DefaultRemapCurveBytes(HandWrittenBytes& bytes)
{
    bytes.Int16(1).Align().Float(1.0f).Float(1.0f);
    bytes.Int32(2).Float(0.0f).Float(-1.0f).Float(2.0f).Float(2.0f).Float(1.0f).Float(1.0f).Float(2.0f).Float(2.0f);
    bytes.Int32(2).Int32(2).Int32(4);
    EmptyCurveBytes(bytes);
}

// A default gradient: white keys at 0 and 65535 (the other six slots 0), blend mode, two keys
// of each kind.
inline void DefaultGradientBytes(HandWrittenBytes& bytes)
{
    for (int key = 0; key < 8; ++key)
    {
        const float value = key < 2 ? 1.0f : 0.0f;
        bytes.Float(value).Float(value).Float(value).Float(value);
    }
    for (int kind = 0; kind < 2; ++kind)
        for (int key = 0; key < 8; ++key)
            bytes.Int16(key == 1 ? static_cast<int16_t>(-1) : 0);
    bytes.Int32(0).UInt8(2).UInt8(2).Align();
}

// A MinMaxGradient in mode 1 (one gradient), or another mode, at its defaults: white colours,
// two default gradients.
inline void DefaultGradientValueBytes(HandWrittenBytes& bytes, int16_t state = 1)
{
    bytes.Int16(state).Align();
    for (int colour = 0; colour < 2; ++colour)
        bytes.Float(1.0f).Float(1.0f).Float(1.0f).Float(1.0f);
    DefaultGradientBytes(bytes);
    DefaultGradientBytes(bytes);
}

// A MinMaxGradient in mode 0 (one colour) at its defaults: white colours, two default gradients.
inline void FixedColorValueBytes(HandWrittenBytes& bytes)
{
    bytes.Int16(0).Align();
    for (int colour = 0; colour < 2; ++colour)
        bytes.Float(1.0f).Float(1.0f).Float(1.0f).Float(1.0f);
    DefaultGradientBytes(bytes);
    DefaultGradientBytes(bytes);
}

// The texture-sheet module's fields after its flag: the mode, the frame curve (mode 1, scalars
// frameScalar, the ramp 0 to 1), the start frame (a constant), tiles, animation type, row,
// cycles, channel mask, flips, randomRow, then the sprite references and the closing alignment.
struct SheetFieldValues
{
    int32_t mode = 0;
    float frameScalar = 0.9998999834060669f;
    float frameMinScalar = 0.9998999834060669f;
    float startScalar = 0.0f;
    int32_t tilesX = 1;
    int32_t tilesY = 1;
    int32_t animationType = 0;
    int32_t rowIndex = 0;
    float cycles = 1.0f;
    int32_t uvChannelMask = -1;
    float flipU = 0.0f;
    float flipV = 0.0f;
    uint8_t randomRow = 1;
    // (file ID, path ID) per slot.
    std::vector<std::pair<int32_t, int64_t>> sprites = {{0, 0}};
};
inline void SheetFieldBytes(HandWrittenBytes& bytes, const SheetFieldValues& v)
{
    bytes.Int32(v.mode);
    bytes.Int16(1).Align().Float(v.frameScalar).Float(v.frameMinScalar);
    bytes.Int32(2).Float(0.0f).Float(0.0f).Float(0.0f).Float(1.0f).Float(1.0f).Float(1.0f).Float(1.0f).Float(0.0f);
    bytes.Int32(2).Int32(2).Int32(4);
    EmptyCurveBytes(bytes);
    ScalarCurveBytes(bytes, 0, v.startScalar, v.startScalar);
    bytes.Int32(v.tilesX).Int32(v.tilesY).Int32(v.animationType).Int32(v.rowIndex).Float(v.cycles).Int32(v.uvChannelMask);
    bytes.Float(v.flipU).Float(v.flipV).UInt8(v.randomRow).Align();
    bytes.Int32(static_cast<int32_t>(v.sprites.size()));
    for (const auto& [file, path] : v.sprites)
        bytes.Reference(file, path);
    bytes.Align();
}

// The custom data module's fields after its flag: per stream the mode, the component count, the
// colour (one colour, white) and four constant curves at 0.
inline void CustomDataFieldBytes(HandWrittenBytes& bytes, const int32_t modes[2], const int32_t counts[2])
{
    for (int stream = 0; stream < 2; ++stream)
    {
        bytes.Int32(modes[stream]).Int32(counts[stream]);
        FixedColorValueBytes(bytes);
        for (int component = 0; component < 4; ++component)
            ScalarCurveBytes(bytes, 0, 0.0f, 0.0f);
    }
}

// The lights module's fields after its flag: the ratio, a null light, the four flags on (no
// alignment step), both curves constant 1, maxLights.
inline void LightsFieldBytes(HandWrittenBytes& bytes, float ratio, int32_t maxLights)
{
    bytes.Float(ratio).Reference(0, 0).UInt8(1).UInt8(1).UInt8(1).UInt8(1);
    ScalarCurveBytes(bytes, 0, 1.0f, 1.0f);
    ScalarCurveBytes(bytes, 0, 1.0f, 1.0f);
    bytes.Int32(maxLights);
}

// The main module's fields after its flag, at their defaults: lifetime 5, speed 5, white, sizes
// 1, rotations 0, randomizeRotationDirection 0, cap 1000, both 3D flags off (then the padding),
// gravity modifier 0.
inline void InitialModuleFieldBytes(HandWrittenBytes& bytes)
{
    ScalarCurveBytes(bytes, 0, 5.0f, 5.0f);
    ScalarCurveBytes(bytes, 0, 5.0f, 5.0f);
    FixedColorValueBytes(bytes);
    for (int axis = 0; axis < 3; ++axis)
        ScalarCurveBytes(bytes, 0, 1.0f, 1.0f);
    for (int axis = 0; axis < 3; ++axis)
        ScalarCurveBytes(bytes, 0, 0.0f, 0.0f);
    bytes.Float(0.0f).Int32(1000).UInt8(0).UInt8(0).Align();
    ScalarCurveBytes(bytes, 0, 0.0f, 0.0f);
}

// A module at its defaults, by its stored type name; a module with no settings beyond its
// enable flag is the flag and the alignment.
inline void DefaultModuleBytes(HandWrittenBytes& bytes, const char* typeName, bool enabled)
{
    bytes.UInt8(enabled ? 1 : 0).Align();
    if (std::strcmp(typeName, "InitialModule") == 0)
        InitialModuleFieldBytes(bytes);
    else if (std::strcmp(typeName, "ShapeModule") == 0)
    {
        // A cone: type 4, angle 25, length 5, no box thickness, radiusThickness 1, donutRadius
        // 0.2, the identity transform, vertex placement, three null references, mesh colours on,
        // no direction blends, radius 1 and arc 360 with constant speeds 1.
        bytes.Int32(4).Float(25.0f).Float(5.0f).Float(0.0f).Float(0.0f).Float(0.0f).Float(1.0f).Float(0.2f);
        for (float value : {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f})
            bytes.Float(value);
        bytes.Int32(0).Int32(0).Float(0.0f);
        for (int reference = 0; reference < 3; ++reference)
            bytes.Reference(0, 0);
        bytes.UInt8(0).UInt8(1).UInt8(0).Align().Float(0.0f).Float(0.0f).Float(0.0f);
        for (float value : {1.0f, 360.0f})
        {
            bytes.Float(value).Int32(0).Float(0.0f);
            ScalarCurveBytes(bytes, 0, 1.0f, 1.0f);
        }
    }
    else if (std::strcmp(typeName, "EmissionModule") == 0)
    {
        // rate over time 10, over distance 0, no bursts (an empty array).
        ScalarCurveBytes(bytes, 0, 10.0f, 10.0f);
        ScalarCurveBytes(bytes, 0, 0.0f, 0.0f);
        bytes.Int32(0).Int32(0);
    }
    else if (std::strcmp(typeName, "ClampVelocityModule") == 0)
    {
        for (int limit = 0; limit < 4; ++limit)
            ScalarCurveBytes(bytes, 0, 1.0f, 1.0f);
        // separateAxis, inWorldSpace, multiplyDragByParticleSize, multiplyDragByParticleVelocity.
        bytes.UInt8(0).UInt8(0).UInt8(1).UInt8(1).Align();
        bytes.Float(0.0f);
        ScalarCurveBytes(bytes, 0, 0.0f, 0.0f);
    }
    else if (std::strcmp(typeName, "VelocityModule") == 0)
    {
        for (int axis = 0; axis < 3; ++axis)
            ScalarCurveBytes(bytes, 0, 0.0f, 0.0f);
        // speedModifier, inWorldSpace.
        ScalarCurveBytes(bytes, 0, 1.0f, 1.0f);
        bytes.UInt8(0).Align();
    }
    else if (std::strcmp(typeName, "LightsModule") == 0)
        LightsFieldBytes(bytes, 0.0f, 20);
    else if (std::strcmp(typeName, "UVModule") == 0)
        SheetFieldBytes(bytes, SheetFieldValues());
    else if (std::strcmp(typeName, "CustomDataModule") == 0)
    {
        const int32_t modes[2] = {0, 0};
        const int32_t counts[2] = {4, 4};
        CustomDataFieldBytes(bytes, modes, counts);
    }
    else if (std::strcmp(typeName, "ColorModule") == 0 || std::strcmp(typeName, "ColorBySpeedModule") == 0)
    {
        DefaultGradientValueBytes(bytes);
        if (std::strcmp(typeName, "ColorBySpeedModule") == 0)
            bytes.Float(0.0f).Float(1.0f);
    }
    else if (std::strcmp(typeName, "SizeModule") == 0 || std::strcmp(typeName, "SizeBySpeedModule") == 0)
    {
        for (int axis = 0; axis < 3; ++axis)
            RampCurveValueBytes(bytes);
        // Size by speed's range comes before separateAxes.
        if (std::strcmp(typeName, "SizeBySpeedModule") == 0)
            bytes.Float(0.0f).Float(1.0f);
        bytes.UInt8(0).Align();
    }
    else if (std::strcmp(typeName, "RotationModule") == 0 || std::strcmp(typeName, "RotationBySpeedModule") == 0)
    {
        // x and y 0, curve pi/4 per second, separateAxes; rotation by speed's range after it.
        ScalarCurveBytes(bytes, 0, 0.0f, 0.0f);
        ScalarCurveBytes(bytes, 0, 0.0f, 0.0f);
        const float quarter = std::bit_cast<float>(0x3F490FDBu);
        ScalarCurveBytes(bytes, 0, quarter, quarter);
        bytes.UInt8(0).Align();
        if (std::strcmp(typeName, "RotationBySpeedModule") == 0)
            bytes.Float(0.0f).Float(1.0f);
    }
    else if (std::strcmp(typeName, "TrailModule") == 0)
    {
        // mode, ratio, lifetime, minVertexDistance, textureMode, ribbonCount.
        bytes.Int32(0).Float(1.0f);
        ScalarCurveBytes(bytes, 0, 1.0f, 1.0f);
        bytes.Float(0.2f).Int32(0).Int32(1);
        // worldSpace, dieWithParticles, sizeAffectsWidth, sizeAffectsLifetime, inheritParticleColor,
        // generateLightingData, splitSubEmitterRibbons.
        bytes.UInt8(0).UInt8(1).UInt8(1).UInt8(0).UInt8(1).UInt8(0).UInt8(0).Align();
        // colorOverLifetime (one colour), widthOverTrail, colorOverTrail.
        DefaultGradientValueBytes(bytes, 0);
        ScalarCurveBytes(bytes, 0, 1.0f, 1.0f);
        DefaultGradientValueBytes(bytes, 0);
    }
    else if (std::strcmp(typeName, "CollisionModule") == 0)
    {
        // type, collisionMode, colliderForce, the force flags by size, speed and angle.
        bytes.Int32(0).Int32(0).Float(0.0f).UInt8(0).UInt8(0).UInt8(1).Align();
        for (int plane = 0; plane < 6; ++plane)
            bytes.Int32(0).Int64(0);
        ScalarCurveBytes(bytes, 0, 0.0f, 0.0f);
        ScalarCurveBytes(bytes, 0, 1.0f, 1.0f);
        ScalarCurveBytes(bytes, 0, 0.0f, 0.0f);
        // Kill speeds, radius scale, layers, shapes, quality, voxel size, the three flags.
        bytes.Float(0.0f).Float(10000.0f).Float(1.0f).UInt32(0xFFFFFFFFu).Int32(256).Int32(0).Float(0.5f);
        bytes.UInt8(0).UInt8(1).UInt8(0).Align();
    }
    else if (std::strcmp(typeName, "TriggerModule") == 0)
    {
        // Six null colliders; inside 1, outside, enter and exit 0; radius scale 1.
        for (int slot = 0; slot < 6; ++slot)
            bytes.Int32(0).Int64(0);
        bytes.Int32(1).Int32(0).Int32(0).Int32(0).Float(1.0f);
    }
    else if (std::strcmp(typeName, "ExternalForcesModule") == 0)
        bytes.Float(1.0f);
    else if (std::strcmp(typeName, "SubModule") == 0)
        bytes.Int32(0); // An empty list.
    else if (std::strcmp(typeName, "InheritVelocityModule") == 0)
    {
        // m_Mode, then the share: constant 0.
        bytes.Int32(0);
        ScalarCurveBytes(bytes, 0, 0.0f, 0.0f);
    }
    else if (std::strcmp(typeName, "NoiseModule") == 0)
    {
        for (int axis = 0; axis < 3; ++axis)
            ScalarCurveBytes(bytes, 0, 1.0f, 1.0f);
        // separateAxes, frequency, damping, octaves, octaveMultiplier, octaveScale, quality.
        bytes.UInt8(0).Align().Float(0.5f).UInt8(1).Align().Int32(1).Float(0.5f).Float(2.0f).Int32(2);
        ScalarCurveBytes(bytes, 0, 0.0f, 0.0f);
        for (int axis = 0; axis < 3; ++axis)
            DefaultRemapCurveBytes(bytes);
        bytes.UInt8(0).Align();
        ScalarCurveBytes(bytes, 0, 1.0f, 1.0f);
        ScalarCurveBytes(bytes, 0, 0.0f, 0.0f);
        ScalarCurveBytes(bytes, 0, 0.0f, 0.0f);
    }
    else if (std::strcmp(typeName, "ForceModule") == 0)
    {
        for (int axis = 0; axis < 3; ++axis)
            ScalarCurveBytes(bytes, 0, 0.0f, 0.0f);
        // inWorldSpace, randomizePerFrame.
        bytes.UInt8(0).UInt8(0).Align();
    }
}
} // namespace morix::test
