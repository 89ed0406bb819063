#pragma once
// GridLayout (class 1742807556, abstract, module "Grid"): the cell-space interface of a
// component. Every operation converts between integer cells, fractional cells, the component's
// local space and world space, or describes one cell's shape. Grid answers them from its own
// fields; Tilemap by forwarding to its Grid. The slot order below is fixed: derived classes
// append after it. No fields of its own; it enters no update list.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/VectorInt.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"

namespace morix
{
class GridLayout : public Behaviour
{
public:
    static constexpr int32_t kClassID = 1742807556;

    explicit GridLayout(MemoryLabel label);
    ~GridLayout() override;

    MORIX_DECLARE_TYPE_RECORD();

    void AddToManager() override {}
    void RemoveFromManager() override {}

    virtual Vector3f GetCellSize() const = 0;
    virtual Vector3f GetCellGap() const = 0;
    virtual int32_t GetCellLayout() const = 0;
    virtual int32_t GetCellSwizzle() const = 0;
    virtual Vector3f CellToLocal(const Vector3Int& cell) const = 0;
    virtual Vector3Int LocalToCell(const Vector3f& local) const = 0;
    virtual Vector3f CellToLocalInterpolated(const Vector3f& cell) const = 0;
    virtual Vector3f LocalToCellInterpolated(const Vector3f& local) const = 0;
    virtual Vector3f CellToWorld(const Vector3Int& cell) const = 0;
    virtual Vector3Int WorldToCell(const Vector3f& world) const = 0;
    virtual Vector3f LocalToWorld(const Vector3f& local) const = 0;
    virtual Vector3f WorldToLocal(const Vector3f& world) const = 0;
    // One cell: centred on the cell's origin corner, half a cell size wide (no gap).
    virtual AABB GetBoundsLocal(const Vector3Int& cell) const = 0;
    // A block of cells from origin over size (fractional cells).
    virtual AABB GetBoundsLocal(const Vector3f& origin, const Vector3f& size) const = 0;
    virtual int32_t GetLayoutCellVertexCount() const = 0;
    // The layout's corner table (cell units, unswizzled), or null when there is none.
    virtual const Vector3f* GetLayoutCellVertices() const = 0;
    virtual Vector3f GetLayoutCellCenter() const = 0;
};

void RegisterClass_GridLayout();
} // namespace morix
