#include "Runtime/Rendering/BuiltinLoop/ImageFilters.h"

#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"

namespace morix
{
namespace
{
// The component's index in its game object's component list; -1 when it has none.
int ComponentIndexOf(Object* object)
{
    if (object == nullptr || !object->IsDerivedFrom(Component::GetStaticTypeRecord()))
        return -1;
    const Component* component = static_cast<const Component*>(object);
    const GameObject* gameObject = component->GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetComponentIndex(component) : -1;
}

void RemoveFrom(dynamic_array<ImageFilter>& list, Object* component, ImageFilterCallback callback)
{
    for (size_t i = list.size(); i-- > 0;)
    {
        if (list[i].component == component && list[i].callback == callback)
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    }
}
} // namespace

void ImageFilters::Add(const ImageFilter& filter)
{
    Remove(filter.component, filter.callback);
    dynamic_array<ImageFilter>& list = filter.kind == kImageFilterOpaque ? m_Opaque : m_Final;
    const int index = ComponentIndexOf(filter.component);
    // Walk from the back: greater kinds are passed, a smaller kind stops; an equal kind is
    // passed while the new component comes earlier on its game object.
    size_t at = list.size();
    while (at > 0)
    {
        const ImageFilter& entry = list[at - 1];
        if (entry.kind > filter.kind)
        {
            --at;
            continue;
        }
        if (entry.kind < filter.kind)
            break;
        const int entryIndex = ComponentIndexOf(entry.component);
        if (entryIndex < 0 || index >= entryIndex)
            break;
        --at;
    }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), filter);
}

void ImageFilters::Remove(Object* component, ImageFilterCallback callback)
{
    RemoveFrom(m_Opaque, component, callback);
    RemoveFrom(m_Final, component, callback);
}
} // namespace morix
