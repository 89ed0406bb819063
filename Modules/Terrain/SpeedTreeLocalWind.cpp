#include "Modules/Terrain/SpeedTreeLocalWind.h"

namespace morix
{
// The frame's wind update comes with the trees that use winds; until then no wind needs its
// clock kept.
void SpeedTreeLocalWind::RegisterWind(SpeedTreeWind&) {}

void SpeedTreeLocalWind::UnregisterWind(SpeedTreeWind&) {}
} // namespace morix
