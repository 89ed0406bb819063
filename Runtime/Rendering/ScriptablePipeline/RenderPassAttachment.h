#pragma once
// RenderPassAttachment (persistent class 1571458007, module "Core"): the engine object that
// stands for one attachment of a render pass a scriptable pipeline records. It derives from
// Object directly and stores nothing: its transfers touch only the empty root. The pipeline
// sets the attachment's values when it configures it; Reset gives a new one load and store
// "keep", format 0, no target of its own (a transient surface) and clears to black, depth 1.
//
// Threads: main thread, as every object's creation and destruction.

#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
// Where a render-pass attachment lives, in the layout scripts hand over (40 bytes): a kind,
// a property name id, an object instance ID, a device surface and the mip, face and slice.
// Kinds read by render passes: 0 none (a transient surface), 2 the back buffer's colour, 3 its
// depth, -3 a temporary of the context by name id (the kind command buffers name temporaries
// by), -2 the surface given here.
struct RenderPassTargetIdentifier
{
    int32_t kind = 0;
    int32_t nameId = -1;
    int32_t instanceID = 0;
    RenderSurfaceHandle surface = nullptr;
    int32_t mipLevel = 0;
    int32_t cubeFace = -1;
    int32_t depthSlice = 0;
};
static_assert(sizeof(RenderPassTargetIdentifier) == 40, "the identifier is the scripts' 40-byte record");

enum RenderPassTargetKind : int32_t
{
    kRenderPassTargetTransient = 0,
    kRenderPassTargetBackBufferColor = 2,
    kRenderPassTargetBackBufferDepth = 3,
    kRenderPassTargetTemporary = -3,
    kRenderPassTargetSurface = -2,
};

class RenderPassAttachment : public Object
{
public:
    static constexpr int32_t kClassID = 1571458007;

    explicit RenderPassAttachment(MemoryLabel label) : Object(label) {}
    ~RenderPassAttachment() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    void Reset() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t loadAction = 0;
    int32_t storeAction = 0;
    // The render texture format of a transient surface (1: depth).
    int32_t format = 0;
    RenderPassTargetIdentifier loadStoreTarget;
    // Kept for scripts; passes do not read it.
    RenderPassTargetIdentifier resolveTarget;
    ColorRGBA clearColor{0.0f, 0.0f, 0.0f, 0.0f};
    float clearDepth = 0.0f;
    uint32_t clearStencil = 0;
};

void RegisterClass_RenderPassAttachment();
} // namespace morix
