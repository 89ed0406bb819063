/*
 * Registers the attachment class under Object and gives its instances their starting values; the
 * transfer forwards to Object alone, so the values set on an attachment are not serialized.
 */
#include "Runtime/Rendering/ScriptablePipeline/RenderPassAttachment.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(RenderPassAttachment);

RenderPassAttachment::~RenderPassAttachment() = default;

// The member initialisers differ from these values: clearDepth starts at 0, and only an object
// that has gone through Reset clears depth to 1.
void RenderPassAttachment::Reset()
{
    Object::Reset();
    loadAction = kLoadActionKeep;
    storeAction = kStoreActionKeep;
    format = 0;
    loadStoreTarget = RenderPassTargetIdentifier();
    resolveTarget = RenderPassTargetIdentifier();
    clearColor = ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
    clearDepth = 1.0f;
    clearStencil = 0;
}

template<class TransferFunction>
void RenderPassAttachment::Transfer(TransferFunction& transfer)
{
    Object::Transfer(transfer);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(RenderPassAttachment);

void RegisterClass_RenderPassAttachment()
{
    RegisterClass<RenderPassAttachment>(
        {.className = "RenderPassAttachment", .classID = RenderPassAttachment::kClassID, .base = &Object::s_TypeRecord});
}
MORIX_REGISTER_CORE_CLASS(RenderPassAttachment);
} // namespace morix
