#include "Modules/Physics2D/Solver/Dynamics/Joints/Joint.h"

#include "Modules/Physics2D/Solver/Common/Settings.h"

namespace morix
{
void b2Joint::Dump() { b2Log("// Dump is not supported for this joint type.\n"); }
} // namespace morix
