#pragma once
// RenderPassAttachment (persistent class 1571458007, module "Core"): the engine object that
// stands for one attachment of a render pass a scriptable pipeline records. It derives from
// Object directly and stores nothing: its transfers touch only the empty root. The pipeline
// sets the attachment's values when it configures it; they start value-initialised (the
// load/store targets join them with the render-target identifiers of the pipeline's passes).
//
// Threads: main thread, as every object's creation and destruction.

#include <cstdint>

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Serialization/TransferDeclaration.h"

namespace morix
{
class RenderPassAttachment : public Object
{
public:
    static constexpr int32_t kClassID = 1571458007;

    explicit RenderPassAttachment(MemoryLabel label) : Object(label) {}
    ~RenderPassAttachment() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t loadAction = 0;
    int32_t storeAction = 0;
    // The render texture format of a transient surface (1: depth).
    int32_t format = 0;
    ColorRGBA clearColor{0.0f, 0.0f, 0.0f, 0.0f};
    float clearDepth = 0.0f;
    uint32_t clearStencil = 0;
};

void RegisterClass_RenderPassAttachment();
} // namespace morix
