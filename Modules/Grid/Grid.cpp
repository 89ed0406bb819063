/*
 * Stores the cell dimensions of a grid component, converts between cell, local and world space
 * with them, and tells the hierarchy when they change. Each conversion takes a snapshot of the
 * parameters, runs the layout's operations in cell axis order and swizzles on the way out, or
 * unswizzles on the way in. World conversions add the game object's transform. Setters and
 * lifecycle hooks all end in the same notification walk, which runs after the new state is in
 * place.
 */
#include "Modules/Grid/Grid.h"

#include <cmath>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/LogMessageOnce.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Utilities/TransferMetaFlags.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"

namespace morix
{
MessageId kOnGridDimensionsChangedMessage("OnGridDimensionsChanged", kMessageOptionNone);

MORIX_IMPLEMENT_TYPE_RECORD(Grid);

namespace
{
// One NaN or infinite component is enough to fail the whole vector.
bool IsFiniteVector(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
} // namespace

Grid::Grid(MemoryLabel label) : GridLayout(label) {}

Grid::~Grid() = default;

template<class TransferFunction>
void Grid::Transfer(TransferFunction& transfer)
{
    // The base fields come first in the stored order. GridLayout is skipped because it has no
    // fields of its own.
    Behaviour::Transfer(transfer);
    // A reference remap only visits object references, and the four fields here are plain values.
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
        return;
    else
    {
        transfer.Transfer(m_CellSize, "m_CellSize", kMetaFlagNotAnimatable);
        transfer.Transfer(m_CellGap, "m_CellGap", kMetaFlagNotAnimatable);
        transfer.Transfer(m_CellLayout, "m_CellLayout", kMetaFlagNotAnimatable | kMetaFlagHiddenPart);
        transfer.Transfer(m_CellSwizzle, "m_CellSwizzle", kMetaFlagNotAnimatable);
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(Grid);

// Writes the defaults straight into the fields, so unlike the setters it sends no message.
void Grid::Reset()
{
    GridLayout::Reset();
    m_CellSize = Vector3f(1.0f, 1.0f, 1.0f);
    m_CellGap = Vector3f(0.0f, 0.0f, 0.0f);
    m_CellLayout = kCellLayoutRectangle;
    m_CellSwizzle = kCellSwizzleXYZ;
}

void Grid::CheckConsistency()
{
    GridLayout::CheckConsistency();
    // A value no grid can hold is replaced, and said once: the grid then draws otherwise than
    // its data asks.
    if (!IsFiniteVector(m_CellSize))
    {
        // The message is formatted before the field is overwritten, so it shows the bad values.
        LogMessageOnce(FormatString("Grid '%s' has a cell size that is not finite (%g, %g, %g): it uses (1, 1, 1)", GetName(), m_CellSize.x,
                                    m_CellSize.y, m_CellSize.z),
                       kLogModeWarning, GetInstanceID());
        m_CellSize = Vector3f(1.0f, 1.0f, 1.0f);
    }
    if (!IsFiniteVector(m_CellGap))
    {
        LogMessageOnce(FormatString("Grid '%s' has a cell gap that is not finite (%g, %g, %g): it uses (0, 0, 0)", GetName(), m_CellGap.x,
                                    m_CellGap.y, m_CellGap.z),
                       kLogModeWarning, GetInstanceID());
        m_CellGap = Vector3f(0.0f, 0.0f, 0.0f);
    }
    // Replaced without a warning, since all layout values share the rectangle's geometry anyway.
    m_CellLayout = kCellLayoutRectangle;
    // The unsigned cast catches negative values with the same comparison: -1 becomes 4294967295,
    // which is above 5.
    if (static_cast<uint32_t>(m_CellSwizzle) > static_cast<uint32_t>(kCellSwizzleZYX))
    {
        LogMessageOnce(FormatString("Grid '%s' has a cell swizzle of %d, which names none: it uses XYZ", GetName(), int(m_CellSwizzle)),
                       kLogModeWarning, GetInstanceID());
        m_CellSwizzle = kCellSwizzleXYZ;
    }
    // A size of 0 across the tile plane is legal but puts every cell of that row or column on
    // one line: said once, since stored data that does it is most likely damaged.
    if (m_CellSize.x == 0.0f || m_CellSize.y == 0.0f)
        LogMessageOnce(FormatString("Grid '%s' has a cell size of 0 across its tile plane (%g, %g, %g): its cells fall on one line",
                                    GetName(), m_CellSize.x, m_CellSize.y, m_CellSize.z),
                       kLogModeWarning, GetInstanceID());
}

void Grid::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    GridLayout::AwakeFromLoad(awakeMode);
    // The default mode is matched as a whole value, the other two as bits that may be combined
    // with more. Any other mode loads without a notification.
    if (awakeMode == kAwakeModeDefault || (awakeMode & (kAwakeModeClone | kAwakeModeAnimatedWrite)) != 0)
        NotifyGridDimensionsChanged();
}

void Grid::SetEnabled(bool value)
{
    // The base runs first, so receivers are told only after the switch has been handled.
    GridLayout::SetEnabled(value);
    NotifyGridDimensionsChanged();
}

void Grid::RemoveFromManager()
{
    // The base version is empty; this override exists for the message.
    GridLayout::RemoveFromManager();
    NotifyGridDimensionsChanged();
}

// The initialisers follow the field order of CellLayoutParams. Size and gap have the same type, so
// exchanging them would go unnoticed by the compiler.
CellLayoutParams Grid::Params() const { return CellLayoutParams{GetCellSize(), GetCellGap(), GetCellLayout(), GetCellSwizzle()}; }

// Null when there is no game object or it has no transform; the world conversions then treat local
// space as world space.
const Transform* Grid::GetTransformPtr() const { return m_GameObject != nullptr ? m_GameObject->QueryTransform() : nullptr; }

Vector3f Grid::CellToLocal(const Vector3Int& cell) const
{
    const CellLayoutParams params = Params();
    // Floats hold integers exactly only up to 2^24 (16777216), so positions of cells beyond that
    // are rounded.
    const Vector3f cellAsFloats(static_cast<float>(cell.x), static_cast<float>(cell.y), static_cast<float>(cell.z));
    // Scaling happens before the swizzle because size and gap are given in cell axis order. With
    // size 1, no gap and XZY, cell (2, 3, 0) gives local (2, 0, 3).
    return Swizzle(params.swizzle, GetCellLayoutOps(params.layout).LayoutCellToLocal(params, cellAsFloats));
}

Vector3Int Grid::LocalToCell(const Vector3f& local) const
{
    const CellLayoutParams params = Params();
    const CellLayoutOps& ops = GetCellLayoutOps(params.layout);
    // Runs the steps of CellToLocal backwards and then floors: with size 1, no gap and XZY, local
    // (2.5, 0, 3.5) is unswizzled to (2.5, 3.5, 0) and gives cell (2, 3, 0).
    return ops.LayoutFloorToCell(params, ops.LayoutLocalToCellInterpolated(params, InverseSwizzle(params.swizzle, local)));
}

Vector3f Grid::CellToLocalInterpolated(const Vector3f& cell) const
{
    const CellLayoutParams params = Params();
    return Swizzle(params.swizzle, GetCellLayoutOps(params.layout).LayoutCellToLocal(params, cell));
}

Vector3f Grid::LocalToCellInterpolated(const Vector3f& local) const
{
    const CellLayoutParams params = Params();
    return GetCellLayoutOps(params.layout).LayoutLocalToCellInterpolated(params, InverseSwizzle(params.swizzle, local));
}

// Both go through the slots so that a derived layout's conversions apply.
Vector3f Grid::CellToWorld(const Vector3Int& cell) const { return LocalToWorld(CellToLocal(cell)); }

Vector3Int Grid::WorldToCell(const Vector3f& world) const { return LocalToCell(WorldToLocal(world)); }

Vector3f Grid::LocalToWorld(const Vector3f& local) const
{
    const Transform* transform = GetTransformPtr();
    return transform != nullptr ? transform->TransformPoint(local) : local;
}

Vector3f Grid::WorldToLocal(const Vector3f& world) const
{
    const Transform* transform = GetTransformPtr();
    return transform != nullptr ? transform->InverseTransformPoint(world) : world;
}

AABB Grid::GetBoundsLocal(const Vector3Int& cell) const
{
    // The position includes the gap but the extent does not: with size 1 and gap 0.5, cell (2, 3,
    // 0) gives centre (3, 4.5, 0) and extent 0.5 per axis under XYZ.
    return AABB(CellToLocal(cell), Swizzle(GetCellSwizzle(), GetCellSize() * 0.5f));
}

// Here the gaps count, including the one after the last cell. With size 1, gap 0.5 and XYZ, a
// block of 2 cells from 0 spans 3 on that axis: extent 1.5 around centre 1.5.
AABB Grid::GetBoundsLocal(const Vector3f& origin, const Vector3f& size) const
{
    const CellLayoutParams params = Params();
    const CellLayoutOps& ops = GetCellLayoutOps(params.layout);
    const Vector3f extent = ops.LayoutSpanToLocal(params, origin, size) * 0.5f;
    const Vector3f centre = ops.LayoutCellToLocal(params, origin + size * 0.5f);
    return AABB(Swizzle(params.swizzle, centre), Swizzle(params.swizzle, extent));
}

int32_t Grid::GetLayoutCellVertexCount() const { return GetCellLayoutOps(GetCellLayout()).LayoutCellVertexCount(); }

const Vector3f* Grid::GetLayoutCellVertices() const { return GetCellLayoutOps(GetCellLayout()).LayoutCellVertices(); }

Vector3f Grid::GetLayoutCellCenter() const { return GetCellLayoutOps(GetCellLayout()).LayoutCellCenter(); }

void Grid::SetCellSize(const Vector3f& size)
{
    // A rejected value keeps the old size and sends nothing. Zero and negative sizes are finite
    // and pass.
    if (!IsFiniteVector(size))
        return;
    m_CellSize = size;
    // Sent even when the new size equals the old one.
    NotifyGridDimensionsChanged();
}

void Grid::SetCellGap(const Vector3f& gap)
{
    if (!IsFiniteVector(gap))
        return;
    m_CellGap = gap;
    NotifyGridDimensionsChanged();
}

void Grid::SetCellLayout(int32_t layout)
{
    m_CellLayout = layout;
    NotifyGridDimensionsChanged();
}

void Grid::SetCellSwizzle(int32_t swizzle)
{
    // Not range-checked: Swizzle falls back to XYZ for unknown values.
    m_CellSwizzle = swizzle;
    NotifyGridDimensionsChanged();
}

void Grid::NotifyGridDimensionsChanged()
{
    if (m_GameObject == nullptr)
        return;
    // The own game object receives the message whether or not this grid is enabled.
    m_GameObject->SendMessage(kOnGridDimensionsChangedMessage);
    const Transform* root = m_GameObject->QueryTransform();
    if (root == nullptr)
        return;
    // An explicit stack keeps a deep hierarchy off the thread's stack; children are pushed in
    // reverse so that they are visited in child order, depth first.
    dynamic_array<Transform*> pending(kMemTempAlloc);
    // The decrement inside the test lets the unsigned index stop at 0, and a count of 0 skips the
    // loop. For children A and B, B is pushed first, so A and its whole subtree are visited before
    // B.
    for (uint32_t i = root->GetChildCount(); i-- > 0;)
        pending.push_back(root->GetChild(i));
    while (!pending.empty())
    {
        Transform* child = pending.back();
        pending.pop_back();
        GameObject* gameObject = child != nullptr ? child->GetGameObjectPtr() : nullptr;
        // A child without a game object is skipped together with everything below it.
        if (gameObject == nullptr)
            continue;
        const Grid* nested = gameObject->QueryComponent<Grid>();
        // Skips the nested grid's object and its subtree. A disabled nested grid does not stop the
        // walk.
        if (nested != nullptr && nested->GetEnabled())
            continue;
        gameObject->SendMessage(kOnGridDimensionsChangedMessage);
        // The children are read after the message was sent, so the walk follows the hierarchy as
        // the receivers left it.
        for (uint32_t i = child->GetChildCount(); i-- > 0;)
            pending.push_back(child->GetChild(i));
    }
}

void RegisterClass_Grid()
{
    RegisterClass<Grid>({.className = "Grid", .module = "Grid", .classID = Grid::kClassID, .base = &GridLayout::s_TypeRecord});
}
} // namespace morix
