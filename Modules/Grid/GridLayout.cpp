/*
 * Registers the abstract cell-space class beneath Behaviour; kClassAbstract marks it as a base,
 * and the constructor only passes its memory label on.
 */
#include "Modules/Grid/GridLayout.h"

#include "Runtime/Objects/Types/ClassRegistration.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(GridLayout);

GridLayout::GridLayout(MemoryLabel label) : Behaviour(label) {}

GridLayout::~GridLayout() = default;

void RegisterClass_GridLayout()
{
    RegisterClass<GridLayout>(
        {.className = "GridLayout", .module = "Grid", .classID = GridLayout::kClassID, .base = &Behaviour::s_TypeRecord, .flags = kClassAbstract});
}
} // namespace morix
