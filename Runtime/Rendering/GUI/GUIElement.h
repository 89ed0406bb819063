#pragma once
// GUIElement (class 133, abstract): a screen-space GUI component placed by its transform's
// position and scale in viewport units plus a pixel inset. Enabling one queues its addition
// to the GUI element registry (GUILayer.h) and disabling or destroying it queues its removal;
// the registry applies the queue when a GUI layer next draws.
//
// Threads: main thread only.

#include "Foundation/Math/Rect.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"

namespace morix
{
class ShaderPassContext;

class GUIElement : public Behaviour
{
public:
    explicit GUIElement(MemoryLabel label);
    ~GUIElement() override;

    MORIX_DECLARE_TYPE_RECORD();

    // Draws the element for a camera whose pixel rectangle is cameraRect.
    virtual void RenderGUIElement(const Rectf& cameraRect, ShaderPassContext& context) = 0;
    // The element's pixels relative to the camera rectangle's origin, y upward.
    virtual Rectf GetScreenRect(const Rectf& cameraRect) = 0;

    // Left and bottom edges inside, right and top edges outside.
    bool HitTest(float x, float y, const Rectf& cameraRect);

    void AddToManager() override;
    void RemoveFromManager() override;
};

void RegisterClass_GUIElement();
} // namespace morix
