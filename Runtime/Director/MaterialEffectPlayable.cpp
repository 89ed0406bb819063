#include "Runtime/Director/MaterialEffectPlayable.h"

#include "Runtime/Objects/BaseObject/Object.h"

namespace morix
{
void MaterialEffectPlayable::SetMaterial(const Object* material) { m_Material = material != nullptr ? material->GetInstanceID() : 0; }

Object* MaterialEffectPlayable::GetMaterial() const { return m_Material != 0 ? DereferenceInstanceID(m_Material) : nullptr; }
} // namespace morix
