#include "Runtime/Director/TexturePlayableOutput.h"

#include "Runtime/Objects/BaseObject/Object.h"

namespace morix
{
Object* TexturePlayableOutput::GetTarget() const { return m_Target != 0 ? DereferenceInstanceID(m_Target) : nullptr; }
} // namespace morix
