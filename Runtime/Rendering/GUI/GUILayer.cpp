#include "Runtime/Rendering/GUI/GUILayer.h"

#include <algorithm>
#include <limits>
#include <new>
#include <set>

#include "Foundation/Memory/FixedBlockPool.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/GUI/GUIElement.h"

namespace morix
{
namespace
{
// Blocks large enough for one node of the ordered set, in 32 KB bubbles.
constexpr uint32_t kSetNodeBlockSize = 64;
constexpr uint32_t kSetNodeBubbleSize = 32 * 1024;
// Layer 2 ("Ignore Raycast") never receives hits.
constexpr uint32_t kIgnoreRaycastLayerBit = 1u << 2;

FixedBlockPool s_SetNodePool;
bool s_SetNodePoolRegistered = false;

// The ordered set's nodes from the pool; anything larger than a block from the heap.
template<class T>
struct SetNodeAllocator
{
    using value_type = T;
    SetNodeAllocator() = default;
    template<class U>
    SetNodeAllocator(const SetNodeAllocator<U>&)
    {
    }
    T* allocate(size_t count)
    {
        if (count == 1 && sizeof(T) <= kSetNodeBlockSize)
            if (void* block = s_SetNodePool.AllocateBlock())
                return static_cast<T*>(block);
        return static_cast<T*>(MORIX_MALLOC(kMemPoolAlloc, count * sizeof(T)));
    }
    void deallocate(T* pointer, size_t count)
    {
        if (count == 1 && sizeof(T) <= kSetNodeBlockSize)
            s_SetNodePool.Free(pointer);
        else
            MORIX_FREE(kMemPoolAlloc, pointer);
    }
    template<class U>
    bool operator==(const SetNodeAllocator<U>&) const
    {
        return true;
    }
};

struct PendingOperation
{
    uint8_t add;
    InstanceID element;
};

struct GUIElementRegistry
{
    std::set<InstanceID, std::less<InstanceID>, SetNodeAllocator<InstanceID>> elements;
    dynamic_array<PendingOperation> pending{kMemPoolAlloc};
};
GUIElementRegistry* s_Registry = nullptr;

void ApplyPendingOperations(GUIElementRegistry& registry)
{
    for (const PendingOperation& operation : registry.pending)
    {
        if (operation.add != 0)
            registry.elements.insert(operation.element);
        else
            registry.elements.erase(operation.element);
    }
    registry.pending.clear();
}

GUIElement* ResolveElement(InstanceID id)
{
    Object* object = DereferenceInstanceID(id);
    return object != nullptr && object->IsDerivedFrom(GUIElement::GetStaticTypeRecord()) ? static_cast<GUIElement*>(object) : nullptr;
}

float LocalZ(const GUIElement& element)
{
    const GameObject* gameObject = element.GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    return transform != nullptr ? transform->GetLocalPosition().z : 0.0f;
}

uint32_t LayerBit(const GUIElement& element)
{
    const GameObject* gameObject = element.GetGameObjectPtr();
    return gameObject != nullptr ? 1u << (gameObject->GetLayer() & 31u) : 1u;
}
} // namespace

GUILayer::GUILayer(MemoryLabel label) : Behaviour(label) {}

GUILayer::~GUILayer() = default;

void GUILayer::InitializeClass()
{
    if (!s_SetNodePoolRegistered)
    {
        s_SetNodePool.Init(kMemPoolAlloc, "mempoolalloc", kSetNodeBlockSize, kSetNodeBubbleSize, 16);
        RegisterFixedBlockPool(&s_SetNodePool);
        s_SetNodePoolRegistered = true;
    }
    if (s_Registry == nullptr)
        s_Registry = MORIX_NEW(GUIElementRegistry, kMemPoolAlloc);
}

void GUILayer::CleanupClass()
{
    if (s_Registry != nullptr)
        MORIX_DELETE(s_Registry, kMemPoolAlloc);
    s_Registry = nullptr;
}

void QueueGUIElementOperation(bool add, InstanceID element)
{
    if (s_Registry != nullptr)
        s_Registry->pending.push_back(PendingOperation{static_cast<uint8_t>(add ? 1 : 0), element});
}

void GetRegisteredGUIElements(dynamic_array<InstanceID>& out)
{
    out.clear();
    if (s_Registry != nullptr)
        for (InstanceID id : s_Registry->elements)
            out.push_back(id);
}

size_t GetPendingGUIElementOperationCount() { return s_Registry != nullptr ? s_Registry->pending.size() : 0; }

void GUILayer::RenderGUILayer(uint32_t cullingMask, ShaderPassContext& context, const Rectf& cameraRect)
{
    if (s_Registry == nullptr)
        return;
    ApplyPendingOperations(*s_Registry);
    if (s_Registry->elements.empty())
        return;
    dynamic_array<GUIElement*> elements(kMemTempAlloc);
    for (InstanceID id : s_Registry->elements)
        if (GUIElement* element = ResolveElement(id))
            elements.push_back(element);
    std::sort(elements.begin(), elements.end(), [](const GUIElement* a, const GUIElement* b) { return LocalZ(*a) < LocalZ(*b); });

    GfxDevice* device = CurrentGfxDevice();
    const bool sRGBWrite = device != nullptr && device->GetSRGBWrite();
    if (device != nullptr)
        device->SetSRGBWrite(false);
    for (GUIElement* element : elements)
        if ((LayerBit(*element) & cullingMask) != 0)
            element->RenderGUIElement(cameraRect, context);
    if (device != nullptr)
        device->SetSRGBWrite(sRGBWrite);
}

GUIElement* GUILayer::HitTest(float screenX, float screenY)
{
    GameObject* gameObject = GetGameObjectPtr();
    Camera* camera = gameObject != nullptr ? gameObject->QueryComponent<Camera>() : nullptr;
    if (camera == nullptr || s_Registry == nullptr)
        return nullptr;
    const Vector3f viewport = camera->ScreenToViewportPoint(Vector3f(screenX, screenY, camera->GetNearClipPlane()));
    if (!(viewport.x >= 0.0f && viewport.x < 1.0f && viewport.y >= 0.0f && viewport.y < 1.0f))
        return nullptr;
    const Rectf cameraRect = camera->GetPixelRect();
    // Element rectangles are relative to the camera's own pixels: the point is too.
    const float x = viewport.x * cameraRect.width;
    const float y = viewport.y * cameraRect.height;
    const uint32_t mask = camera->GetCullingMask() & ~kIgnoreRaycastLayerBit;
    GUIElement* best = nullptr;
    float bestZ = -std::numeric_limits<float>::infinity();
    for (InstanceID id : s_Registry->elements)
    {
        GUIElement* element = ResolveElement(id);
        if (element == nullptr || (LayerBit(*element) & mask) == 0 || !element->HitTest(x, y, cameraRect))
            continue;
        const float z = LocalZ(*element);
        if (z > bestZ)
        {
            bestZ = z;
            best = element;
        }
    }
    return best;
}

void RenderCameraGUILayer(Camera& camera, ShaderPassContext& context)
{
    GameObject* gameObject = camera.GetGameObjectPtr();
    const GUILayer* layer = gameObject != nullptr ? gameObject->QueryComponent<GUILayer>() : nullptr;
    if (layer != nullptr && layer->GetEnabled())
        GUILayer::RenderGUILayer(camera.GetCullingMask(), context, camera.GetPixelRect());
}

MORIX_IMPLEMENT_TYPE_RECORD(GUILayer);

void RegisterClass_GUILayer()
{
    RegisterClass<GUILayer>({.className = "GUILayer",
                             .classID = 92,
                             .base = &Behaviour::s_TypeRecord,
                             .initializeClass = &GUILayer::InitializeClass,
                             .cleanupClass = &GUILayer::CleanupClass});
}
MORIX_REGISTER_CORE_CLASS(GUILayer);
} // namespace morix
