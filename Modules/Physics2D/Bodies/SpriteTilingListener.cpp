/*
 * Holds a sprite renderer's last known tiling state beside an auto-tiling switch, and has the
 * owner rebuild when the switch flips or a different state is announced. Announcements and
 * refreshes both store through SetTilingProperty, so an equal property is dropped on either path.
 * The sprite module is looked up again at each use, and its function pointers are tested before
 * they are called.
 */
#include "Modules/Physics2D/Bodies/SpriteTilingListener.h"

#include <cmath>

#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Rendering/Renderers/RendererBounds.h"

namespace morix
{
SpriteTilingListener::~SpriteTilingListener() = default;

void SpriteTilingListener::SetAutoTiling(bool autoTiling)
{
    if (autoTiling == m_AutoTiling)
        return;
    // Stored before the rebuild, so an owner that asks IsTilingActive from RebuildForTiling gets
    // the new answer.
    m_AutoTiling = autoTiling;
    RebuildForTiling();
}

bool SpriteTilingListener::IsTilingActive() const
{
    return m_AutoTiling && m_SpriteTilingProperty.drawMode != 0 && GetSpriteTilingInterface() != nullptr;
}

void SpriteTilingListener::OnTilingPropertyChanged(const SpriteTilingProperty& property)
{
    if (SetTilingProperty(property))
        RebuildForTiling();
}

void SpriteTilingListener::RefreshFromSpriteRenderer(const GameObject& gameObject)
{
    const SpriteTilingServices* services = GetSpriteTilingInterface();
    SpriteTilingProperty current;
    if (services != nullptr && services->GetRendererTiling != nullptr && services->GetRendererTiling(gameObject, current))
        SetTilingProperty(current);
}

bool SpriteTilingListener::GetSpriteBounds(const GameObject& gameObject, AABB& bounds) const
{
    const SpriteTilingServices* services = GetSpriteTilingInterface();
    if (services != nullptr && services->GetLocalSpriteBounds != nullptr && services->GetLocalSpriteBounds(gameObject, bounds))
        return true;
    return GetRendererLocalBounds(const_cast<GameObject*>(&gameObject), bounds);
}

bool SpriteTilingListener::SetTilingProperty(const SpriteTilingProperty& property)
{
    if (!property.IsDifferent(m_SpriteTilingProperty))
        return false;
    m_SpriteTilingProperty = property;
    return true;
}
} // namespace morix
