/*
 * Decides from filter data whether two fixtures may collide, and supplies one shared default
 * filter and one listener, each built on first use.
 */
#include "Modules/Physics2D/Solver/Dynamics/WorldCallbacks.h"

#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"

namespace morix
{
bool b2ContactFilter::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    const b2Filter& filterA = fixtureA->GetFilterData();
    const b2Filter& filterB = fixtureB->GetFilterData();
    // Two fixtures in group -2 are refused here whatever their masks; groups 2 and 3 differ, so
    // the masks decide.
    if (filterA.groupIndex == filterB.groupIndex && filterA.groupIndex != 0)
        return filterA.groupIndex > 0;
    return (filterA.maskBits & filterB.categoryBits) != 0 && (filterA.categoryBits & filterB.maskBits) != 0;
}

b2ContactFilter* b2GetDefaultContactFilter()
{
    static b2ContactFilter filter;
    return &filter;
}

b2ContactListener* b2GetDefaultContactListener()
{
    static b2ContactListener listener;
    return &listener;
}
} // namespace morix
