#pragma once
// The smallest complete controller: what an animator plays when it is given a single motion
// and no animator controller. One layer (full human body mask) on one state machine with one
// motion set and one looping state named after the motion, playing clip 0 at duration 1:
//
//   ControllerConstant* controller = CreateSingleMotionController(*clip, values, defaults, allocator);
//   ...
//   DestroySingleMotionController(controller, allocator);
//
// The state's three ids are the CRC-32 of the motion's name (0 for an empty name). The value
// constant is a copy of the motion's; the default values are a value array of that copy filled
// from the motion's defaults (none given: the value array's own defaults). Null, with what it
// made given back, when the allocator refuses.
//
// Threads: the thread owning the allocator; the result is read-only for evaluation jobs.

#include <cstddef>

#include "Runtime/Serialization/BlobAllocator.h"

namespace morix
{
class Motion;
struct ControllerConstant;
struct ValueArray;
struct ValueArrayConstant;

ControllerConstant* CreateSingleMotionController(const Motion& motion, const ValueArrayConstant& values, const ValueArray* defaultValues,
                                                 BlobAllocator& allocator);
// The same for a motion known by its name.
ControllerConstant* CreateSingleMotionController(const char* name, size_t nameLength, const ValueArrayConstant& values,
                                                 const ValueArray* defaultValues, BlobAllocator& allocator);
// Frees the state's blend tree and the state, the machine, the layer, the default values, the
// value constant, then the controller constant; null does nothing.
void DestroySingleMotionController(ControllerConstant* controller, BlobAllocator& allocator);
} // namespace morix
