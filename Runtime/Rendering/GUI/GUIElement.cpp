#include "Runtime/Rendering/GUI/GUIElement.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Rendering/GUI/GUILayer.h"

namespace morix
{
GUIElement::GUIElement(MemoryLabel label) : Behaviour(label) {}

GUIElement::~GUIElement() = default;

bool GUIElement::HitTest(float x, float y, const Rectf& cameraRect) { return GetScreenRect(cameraRect).Contains(x, y); }

void GUIElement::AddToManager() { QueueGUIElementOperation(true, GetInstanceID()); }

void GUIElement::RemoveFromManager() { QueueGUIElementOperation(false, GetInstanceID()); }

MORIX_IMPLEMENT_TYPE_RECORD(GUIElement);

void RegisterClass_GUIElement() { RegisterClass<GUIElement>({.className = "GUIElement", .classID = 133, .base = &Behaviour::s_TypeRecord}); }
MORIX_REGISTER_CORE_CLASS(GUIElement);
} // namespace morix
