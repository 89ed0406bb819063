#include "Runtime/Objects/Managers/PropertyBinder.h"

#include "Runtime/Objects/Types/TypeRecord.h"

namespace morix
{
namespace
{
// Keeps the default values of an unregistered record for the whole run.
const TypeRecord s_PlaceholderTypeRecord;
} // namespace

const TypeRecord& GetPlaceholderTypeRecord() { return s_PlaceholderTypeRecord; }

PropertyBinder::~PropertyBinder() = default;
} // namespace morix
