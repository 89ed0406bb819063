/*
 * Holds one pointer to the installed record in a constant-initialised slot, so a value set during
 * static initialisation cannot be overwritten by a later constructor.
 */
#include "Runtime/Assets/ProceduralMaterialServices.h"

#include "Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const ProceduralMaterialServices*> s_ProceduralMaterialServices;
} // namespace

void SetProceduralMaterialServices(const ProceduralMaterialServices* services) { s_ProceduralMaterialServices.Set(services); }
const ProceduralMaterialServices* GetProceduralMaterialServices() { return s_ProceduralMaterialServices.Get(); }
} // namespace morix
