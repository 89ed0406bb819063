#include "Modules/Cloth/ClothModule.h"

namespace morix
{
void RegisterClothBindings() {}
} // namespace morix
