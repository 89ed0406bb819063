#include "Runtime/Rendering/ScriptablePipeline/RenderPassAttachment.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(RenderPassAttachment);

RenderPassAttachment::~RenderPassAttachment() = default;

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
