#pragma once
// The render-state descriptions a device turns into state objects (blend, depth, stencil,
// raster), in the device layer's number codes, and the state objects themselves. A
// description's default values are the state of a pass that sets nothing: opaque writes of
// every channel, depth written and tested with "less", no stencil, back faces culled.
//
// Pure values: any thread. A device hands out state objects that stay valid until it is
// destroyed; equal descriptions give the same object.

#include <cstdint>

namespace morix
{
// A raster state's culling; unforced (-1) is the forced cull mode's "none": each state culls as
// it says.
enum GfxCullMode : int32_t
{
    kGfxCullUnforced = -1,
    kGfxCullOff = 0,
    kGfxCullFront = 1,
    kGfxCullBack = 2,
};

enum GfxCompareFunction : uint8_t
{
    kGfxCompareDisabled = 0,
    kGfxCompareNever = 1,
    kGfxCompareLess = 2,
    kGfxCompareEqual = 3,
    kGfxCompareLessEqual = 4,
    kGfxCompareGreater = 5,
    kGfxCompareNotEqual = 6,
    kGfxCompareGreaterEqual = 7,
    kGfxCompareAlways = 8,
};

// Blend factors run from 0 to 10 and blend operations from 0 to 35; these are the ones the
// default state names.
enum GfxBlendFactor : uint8_t
{
    kGfxBlendZero = 0,
    kGfxBlendOne = 1,
};

enum GfxBlendOperation : uint8_t
{
    kGfxBlendOpAdd = 0,
};

// Stencil operations run from 0 to 7; 0 keeps the stored value.
enum GfxStencilOperation : uint8_t
{
    kGfxStencilKeep = 0,
    kGfxStencilZero = 1,
    kGfxStencilReplace = 2,
    kGfxStencilInvert = 5,
};

constexpr int kGfxMaxRenderTargets = 8;
constexpr uint8_t kGfxColorWriteAll = 15;

struct GfxRenderTargetBlendState
{
    uint8_t writeMask = kGfxColorWriteAll;
    uint8_t sourceFactor = kGfxBlendOne;
    uint8_t destinationFactor = kGfxBlendZero;
    uint8_t sourceAlphaFactor = kGfxBlendOne;
    uint8_t destinationAlphaFactor = kGfxBlendZero;
    uint8_t operation = kGfxBlendOpAdd;
    uint8_t alphaOperation = kGfxBlendOpAdd;
};

struct GfxBlendState
{
    GfxRenderTargetBlendState renderTargets[kGfxMaxRenderTargets];
    uint8_t separateRenderTargetBlend = 0;
    uint8_t alphaToMask = 0;
};

struct GfxDepthState
{
    uint8_t depthWrite = 1;
    uint8_t depthFunction = kGfxCompareLess;
};

struct GfxStencilFaceState
{
    uint8_t compare = kGfxCompareAlways;
    uint8_t passOperation = kGfxStencilKeep;
    uint8_t failOperation = kGfxStencilKeep;
    uint8_t depthFailOperation = kGfxStencilKeep;
};

struct GfxStencilState
{
    uint8_t enabled = 0;
    uint8_t readMask = 255;
    uint8_t writeMask = 255;
    GfxStencilFaceState front;
    GfxStencilFaceState back;
};

struct GfxRasterState
{
    int32_t cullMode = kGfxCullBack;
    int32_t depthBias = 0;
    float slopeScaledDepthBias = 0.0f;
    uint8_t depthClip = 1;
    // Named so that every byte of a state has a value: states travel through the command stream
    // and are compared as bytes.
    uint8_t padding[3] = {0, 0, 0};
};
static_assert(sizeof(GfxRasterState) == 16, "a raster state has no unnamed padding");

// A device's state objects begin with the description they were made from.
struct DeviceBlendState
{
    GfxBlendState sourceState;
};
struct DeviceDepthState
{
    GfxDepthState sourceState;
};
struct DeviceStencilState
{
    GfxStencilState sourceState;
};
struct DeviceRasterState
{
    GfxRasterState sourceState;
};
} // namespace morix
