#pragma once
// Grid (class 156049354, module "Grid"): a regular cell space on its game object, from the size
// of one cell, the gap between cells, a layout (only the rectangle) and a swizzle (the order in
// which the cell's axes map to the local axes). Whenever its dimensions change it sends
// "OnGridDimensionsChanged" to its own game object and down its hierarchy, stopping at
// children that carry an enabled Grid of their own (their subtree is theirs).
//
// It notifies after each setter, in AwakeFromLoad for the default mode or a mode with bit 4 or
// bit 16, after every SetEnabled (changed or not) and when it leaves its update list.
//
// Stored form: Behaviour's fields, then "m_CellSize", "m_CellGap" (Vector3f), "m_CellLayout",
// "m_CellSwizzle" (int). CheckConsistency repairs non-finite vectors, the layout and an
// out-of-range swizzle.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Modules/Grid/CellLayout.h"
#include "Modules/Grid/GridLayout.h"

namespace morix
{
class Transform;

// "OnGridDimensionsChanged", no parameter: the grid above changed its cell space.
extern MessageId kOnGridDimensionsChangedMessage;

class Grid final : public GridLayout
{
public:
    static constexpr int32_t kClassID = 156049354;

    explicit Grid(MemoryLabel label);
    ~Grid() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void SetEnabled(bool value) override;
    void RemoveFromManager() override;

    Vector3f GetCellSize() const override { return m_CellSize; }
    Vector3f GetCellGap() const override { return m_CellGap; }
    int32_t GetCellLayout() const override { return m_CellLayout; }
    int32_t GetCellSwizzle() const override { return m_CellSwizzle; }
    Vector3f CellToLocal(const Vector3Int& cell) const override;
    Vector3Int LocalToCell(const Vector3f& local) const override;
    Vector3f CellToLocalInterpolated(const Vector3f& cell) const override;
    Vector3f LocalToCellInterpolated(const Vector3f& local) const override;
    Vector3f CellToWorld(const Vector3Int& cell) const override;
    Vector3Int WorldToCell(const Vector3f& world) const override;
    Vector3f LocalToWorld(const Vector3f& local) const override;
    Vector3f WorldToLocal(const Vector3f& world) const override;
    AABB GetBoundsLocal(const Vector3Int& cell) const override;
    AABB GetBoundsLocal(const Vector3f& origin, const Vector3f& size) const override;
    int32_t GetLayoutCellVertexCount() const override;
    const Vector3f* GetLayoutCellVertices() const override;
    Vector3f GetLayoutCellCenter() const override;

    // Size and gap are stored only when all three components are finite (else nothing
    // happens); layout and swizzle are stored as given. Each stored value notifies.
    void SetCellSize(const Vector3f& size);
    void SetCellGap(const Vector3f& gap);
    void SetCellLayout(int32_t layout);
    void SetCellSwizzle(int32_t swizzle);

    // The message to the own game object, then depth-first down the transform's children.
    void NotifyGridDimensionsChanged();

private:
    CellLayoutParams Params() const;
    const Transform* GetTransformPtr() const;

    Vector3f m_CellSize{1.0f, 1.0f, 1.0f};
    Vector3f m_CellGap{0.0f, 0.0f, 0.0f};
    int32_t m_CellLayout = kCellLayoutRectangle;
    int32_t m_CellSwizzle = kCellSwizzleXYZ;
};

void RegisterClass_Grid();
} // namespace morix
