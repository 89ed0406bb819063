/*
 * Owns the single table of libtess2 entry points that GetTess2 hands to its callers.
 */
#include "Foundation/Math/Tess2.h"

#include <cstddef>

#include "Foundation/Platform/FirstUseLibrary.h"

namespace morix
{
namespace
{
// constinit demands constant initialization, so no start-up code has to run before other static
// initializers may use this object. Each entry ties an exported symbol to the table member that
// receives it, so a member added to Tess2Functions needs its own entry here. tessGetVertexIndices
// is declared in the header but has neither.
constinit FirstUseLibrary<Tess2Functions> s_Tess2("libtess2-tulip-5.4.so", "Polygon tessellation",
                                                  {MORIX_FIRST_USE_FUNCTION(Tess2Functions, tessNewTess, newTess),
                                                   MORIX_FIRST_USE_FUNCTION(Tess2Functions, tessDeleteTess, deleteTess),
                                                   MORIX_FIRST_USE_FUNCTION(Tess2Functions, tessAddContour, addContour),
                                                   MORIX_FIRST_USE_FUNCTION(Tess2Functions, tessTesselate, tesselate),
                                                   MORIX_FIRST_USE_FUNCTION(Tess2Functions, tessGetVertexCount, getVertexCount),
                                                   MORIX_FIRST_USE_FUNCTION(Tess2Functions, tessGetVertices, getVertices),
                                                   MORIX_FIRST_USE_FUNCTION(Tess2Functions, tessGetElementCount, getElementCount),
                                                   MORIX_FIRST_USE_FUNCTION(Tess2Functions, tessGetElements, getElements)});
} // namespace

const Tess2Functions* GetTess2() { return s_Tess2.Get(); }
} // namespace morix
