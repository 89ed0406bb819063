/*
 * Binds eight libtess2 functions into one Tess2Functions table, which callers reach through
 * GetTess2.
 */
#include "Runtime/Foundation/Math/Tess2.h"

#include <cstddef>

#include "Runtime/Foundation/Platform/FirstUseLibrary.h"

namespace morix
{
namespace
{
// Pairs the exported name, as a string, with the byte offset of its slot in the table. An offset
// carries no type, so a new entry needs a member whose pointer type matches the export.
#define MORIX_TESS2_FUNCTION(name, member)                                                                                                 \
    FirstUseFunction { #name, offsetof(Tess2Functions, member) }
constinit FirstUseLibrary<Tess2Functions> s_Tess2(
    "libtess2-tulip-5.4.so", "Polygon tessellation",
    {MORIX_TESS2_FUNCTION(tessNewTess, newTess), MORIX_TESS2_FUNCTION(tessDeleteTess, deleteTess),
     MORIX_TESS2_FUNCTION(tessAddContour, addContour), MORIX_TESS2_FUNCTION(tessTesselate, tesselate),
     MORIX_TESS2_FUNCTION(tessGetVertexCount, getVertexCount), MORIX_TESS2_FUNCTION(tessGetVertices, getVertices),
     MORIX_TESS2_FUNCTION(tessGetElementCount, getElementCount), MORIX_TESS2_FUNCTION(tessGetElements, getElements)});
#undef MORIX_TESS2_FUNCTION
} // namespace

const Tess2Functions* GetTess2() { return s_Tess2.Get(); }
} // namespace morix
