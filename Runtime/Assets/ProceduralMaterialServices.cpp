#include "Runtime/Assets/ProceduralMaterialServices.h"

#include "Runtime/Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const ProceduralMaterialServices*> s_Services;
} // namespace

void SetProceduralMaterialServices(const ProceduralMaterialServices* services) { s_Services.Set(services); }
const ProceduralMaterialServices* GetProceduralMaterialServices() { return s_Services.Get(); }
} // namespace morix
