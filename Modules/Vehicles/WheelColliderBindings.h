#pragma once
// The 30 internal calls of MorixEngine.WheelCollider, written once as a list from which the
// names and the functions are made. Each raises "NullReferenceException" without a message for
// a null or destroyed wrapper. Main thread.

#include <cstddef>

namespace morix
{
// The managed names in registration order and their count.
const char* const* GetWheelColliderBindingNames(size_t& count);
} // namespace morix
