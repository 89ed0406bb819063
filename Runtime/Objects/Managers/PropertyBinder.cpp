#include "Runtime/Objects/Managers/PropertyBinder.h"

namespace morix
{
PropertyBinder::~PropertyBinder() = default;
} // namespace morix
