#include "Runtime/Director/CameraPlayable.h"

#include "Runtime/Objects/BaseObject/Object.h"

namespace morix
{
void CameraPlayable::SetCamera(const Object* camera) { m_Camera = camera != nullptr ? camera->GetInstanceID() : 0; }

Object* CameraPlayable::GetCamera() const { return m_Camera != 0 ? DereferenceInstanceID(m_Camera) : nullptr; }
} // namespace morix
