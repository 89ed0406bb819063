/*
 * Exposes the grid component and its layout interface to managed code through free functions with
 * a flat signature. An instance call resolves the native object from the managed self, forwards to
 * one method, and returns an int32 or writes the result through the trailing pointer; the two
 * swizzle calls need no object. A single macro list generates both the name table and the function
 * table, so entry i of one always belongs to entry i of the other. Registration hands both tables
 * to the runtime, and the names can also be read back with their count.
 */
#include "Modules/Grid/Bindings/GridBindings.h"

#include <cstdint>

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/VectorInt.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Modules/Grid/CellLayout.h"
#include "Modules/Grid/Grid.h"
#include "Modules/Grid/GridLayout.h"

namespace morix
{
namespace
{
// Throws instead of returning for a null or destroyed object, so callers use the reference without
// a check of their own.
Grid& SelfGrid(MonoObject* self) { return NativeThisOrThrow<Grid>(self); }
// Resolves to the abstract base, so the calls below dispatch virtually and need not know which
// layout they were given.
GridLayout& SelfLayout(MonoObject* self) { return NativeThisOrThrow<GridLayout>(self); }

// The right-hand side is complete before the store, so when resolving self throws, the caller's
// output is left untouched.
void Grid_get_cellSize_Injected(MonoObject* self, Vector3f* ret) { *ret = SelfGrid(self).GetCellSize(); }
void Grid_set_cellSize_Injected(MonoObject* self, const Vector3f* value)
{
    // The argument is read into a local before the object is resolved, so the setter, which also
    // sends messages, holds no reference into the caller's memory.
    const Vector3f copy = *value;
    // A vector with a NaN or infinite component is dropped silently by the setter; managed code
    // sees the old size on the next read.
    SelfGrid(self).SetCellSize(copy);
}
void Grid_get_cellGap_Injected(MonoObject* self, Vector3f* ret) { *ret = SelfGrid(self).GetCellGap(); }
void Grid_set_cellGap_Injected(MonoObject* self, const Vector3f* value)
{
    // Copied for the same reason as in the cell size setter.
    const Vector3f copy = *value;
    SelfGrid(self).SetCellGap(copy);
}
int32_t Grid_get_cellLayout(MonoObject* self) { return SelfGrid(self).GetCellLayout(); }
// The integer is not checked here or in the setter. It reads back as given, while the geometry is
// the rectangle's for any value.
void Grid_set_cellLayout(MonoObject* self, int32_t value) { SelfGrid(self).SetCellLayout(value); }
int32_t Grid_get_cellSwizzle(MonoObject* self) { return SelfGrid(self).GetCellSwizzle(); }
// An integer outside 0..5 is stored too: 9 reads back as 9 but converts as XYZ, until
// CheckConsistency resets it to 0.
void Grid_set_cellSwizzle(MonoObject* self, int32_t value) { SelfGrid(self).SetCellSwizzle(value); }
// Static on the managed side, so there is no self to resolve. Swizzle 3 (YZX) turns (1, 2, 3) into
// (2, 3, 1).
void Grid_Swizzle_Injected(int32_t swizzle, const Vector3f* position, Vector3f* ret) { *ret = Swizzle(swizzle, *position); }
// Undoes the call above for the same swizzle value: with 3, (2, 3, 1) becomes (1, 2, 3) again.
void Grid_InverseSwizzle_Injected(int32_t swizzle, const Vector3f* position, Vector3f* ret) { *ret = InverseSwizzle(swizzle, *position); }

// Unlike the Grid getter of the same name, this one accepts any derived layout and returns the
// size that layout reports.
void GridLayout_get_cellSize_Injected(MonoObject* self, Vector3f* ret) { *ret = SelfLayout(self).GetCellSize(); }
void GridLayout_get_cellGap_Injected(MonoObject* self, Vector3f* ret) { *ret = SelfLayout(self).GetCellGap(); }
int32_t GridLayout_get_cellLayout(MonoObject* self) { return SelfLayout(self).GetCellLayout(); }
int32_t GridLayout_get_cellSwizzle(MonoObject* self) { return SelfLayout(self).GetCellSwizzle(); }
void GridLayout_GetBoundsLocal_Injected(MonoObject* self, const Vector3Int* cell, AABB* ret)
{
    // The integer type of the copy selects the one-cell overload; the overload for a block of
    // cells takes two float vectors and is not bound.
    const Vector3Int copy = *cell;
    *ret = SelfLayout(self).GetBoundsLocal(copy);
}
void GridLayout_CellToLocal_Injected(MonoObject* self, const Vector3Int* cell, Vector3f* ret)
{
    const Vector3Int copy = *cell;
    *ret = SelfLayout(self).CellToLocal(copy);
}
// Floors to a whole cell, so with a spacing of 1 a local x of -0.5 lands in cell -1, not 0.
void GridLayout_LocalToCell_Injected(MonoObject* self, const Vector3f* local, Vector3Int* ret)
{
    const Vector3f copy = *local;
    *ret = SelfLayout(self).LocalToCell(copy);
}
void GridLayout_CellToLocalInterpolated_Injected(MonoObject* self, const Vector3f* cell, Vector3f* ret)
{
    const Vector3f copy = *cell;
    *ret = SelfLayout(self).CellToLocalInterpolated(copy);
}
// Keeps the fraction that the integer version floors away.
void GridLayout_LocalToCellInterpolated_Injected(MonoObject* self, const Vector3f* local, Vector3f* ret)
{
    const Vector3f copy = *local;
    *ret = SelfLayout(self).LocalToCellInterpolated(copy);
}
// Adds the component's transform to the local conversion; the result is the cell's origin corner,
// not its middle.
void GridLayout_CellToWorld_Injected(MonoObject* self, const Vector3Int* cell, Vector3f* ret)
{
    const Vector3Int copy = *cell;
    *ret = SelfLayout(self).CellToWorld(copy);
}
void GridLayout_WorldToCell_Injected(MonoObject* self, const Vector3f* world, Vector3Int* ret)
{
    const Vector3f copy = *world;
    *ret = SelfLayout(self).WorldToCell(copy);
}
void GridLayout_LocalToWorld_Injected(MonoObject* self, const Vector3f* local, Vector3f* ret)
{
    const Vector3f copy = *local;
    *ret = SelfLayout(self).LocalToWorld(copy);
}
void GridLayout_WorldToLocal_Injected(MonoObject* self, const Vector3f* world, Vector3f* ret)
{
    const Vector3f copy = *world;
    *ret = SelfLayout(self).WorldToLocal(copy);
}
// The centre is in cell units and unswizzled, so it does not change with the cell size.
void GridLayout_GetLayoutCellCenter_Injected(MonoObject* self, Vector3f* ret) { *ret = SelfLayout(self).GetLayoutCellCenter(); }

// The one place where a call is listed. A new call needs its function above, a line here and a new
// total in the assertion below. The entries carry no commas because the macros passed in as CALL
// emit them.
#define MORIX_GRID_CALLS(CALL)                                                                                                             \
    CALL(Grid, get_cellSize_Injected)                                                                                                      \
    CALL(Grid, set_cellSize_Injected)                                                                                                      \
    CALL(Grid, get_cellGap_Injected)                                                                                                       \
    CALL(Grid, set_cellGap_Injected)                                                                                                       \
    CALL(Grid, get_cellLayout)                                                                                                             \
    CALL(Grid, set_cellLayout)                                                                                                             \
    CALL(Grid, get_cellSwizzle)                                                                                                            \
    CALL(Grid, set_cellSwizzle)                                                                                                            \
    CALL(Grid, Swizzle_Injected)                                                                                                           \
    CALL(Grid, InverseSwizzle_Injected)                                                                                                    \
    CALL(GridLayout, get_cellSize_Injected)                                                                                                \
    CALL(GridLayout, get_cellGap_Injected)                                                                                                 \
    CALL(GridLayout, get_cellLayout)                                                                                                       \
    CALL(GridLayout, get_cellSwizzle)                                                                                                      \
    CALL(GridLayout, GetBoundsLocal_Injected)                                                                                              \
    CALL(GridLayout, CellToLocal_Injected)                                                                                                 \
    CALL(GridLayout, LocalToCell_Injected)                                                                                                 \
    CALL(GridLayout, CellToLocalInterpolated_Injected)                                                                                     \
    CALL(GridLayout, LocalToCellInterpolated_Injected)                                                                                     \
    CALL(GridLayout, CellToWorld_Injected)                                                                                                 \
    CALL(GridLayout, WorldToCell_Injected)                                                                                                 \
    CALL(GridLayout, LocalToWorld_Injected)                                                                                                \
    CALL(GridLayout, WorldToLocal_Injected)                                                                                                \
    CALL(GridLayout, GetLayoutCellCenter_Injected)

// Builds the lookup string from both tokens: (Grid, get_cellLayout) becomes
// "MorixEngine.Grid::get_cellLayout" with its trailing comma.
#define MORIX_GRID_NAME(Class, member) "MorixEngine." #Class "::" #member,
// Pastes the tokens into the function's name, so an entry without a matching function fails to
// compile. The cast erases the differing signatures so that one array can hold them all; the
// compiler therefore cannot check them against the managed declarations.
#define MORIX_GRID_FUNCTION(Class, member) reinterpret_cast<const void*>(&Class##_##member),
// The closing nullptr marks the end of the table, as no length is passed at registration.
const char* const kGridNames[] = {MORIX_GRID_CALLS(MORIX_GRID_NAME) nullptr};
// Expanded from the same list, which keeps it parallel to the names, terminator included.
const void* const kGridFunctions[] = {MORIX_GRID_CALLS(MORIX_GRID_FUNCTION) nullptr};
#undef MORIX_GRID_NAME
#undef MORIX_GRID_FUNCTION
#undef MORIX_GRID_CALLS
static_assert(sizeof(kGridNames) == sizeof(kGridFunctions), "one function for each name");
// Leaves out the terminator: 25 array entries give 24 calls.
constexpr size_t kGridCallCount = sizeof(kGridNames) / sizeof(kGridNames[0]) - 1;
// Makes adding or removing a call a deliberate step, since the total has to be changed along with
// the list.
static_assert(kGridCallCount == 24, "the grid's internal calls");
} // namespace

// The returned array has static storage, so the caller must not free it and may keep the pointer.
const char* const* GetGridBindingNames(size_t& count)
{
    // The terminator is not counted, so valid indices run from 0 to count - 1.
    count = kGridCallCount;
    return kGridNames;
}

void RegisterGridBindings() { RegisterInternalCallTable(kGridNames, kGridFunctions); }
} // namespace morix
