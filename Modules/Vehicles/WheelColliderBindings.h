#pragma once
// The 30 internal calls of MorixEngine.WheelCollider, written once as rows
// (WheelColliderBindings.inc) from which the names, the functions and the module assembly's
// declarations are made. Each raises "NullReferenceException" without a message for
// a null or destroyed wrapper. Main thread.

#include <cstddef>

namespace morix
{
// The managed names in registration order and their count.
const char* const* GetWheelColliderBindingNames(size_t& count);
} // namespace morix
