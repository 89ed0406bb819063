#pragma once
// The native functions of the "OffMeshLinkData" and "OffMeshLink" calls (AIBindingsOffMeshLink.cpp):
// bools arrive as bytes, transforms as their managed objects (null allowed for the ends).
// Main thread, inside internal calls made by scripts.

#include <cstdint>

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
// The object of the instance ID (loaded when needed) when it is an OffMeshLink, else null.
MonoObject* OffMeshLinkData_GetOffMeshLinkInternal(int32_t instanceID);

bool OffMeshLink_get_activated(MonoObject* self);
void OffMeshLink_set_activated(MonoObject* self, uint8_t value);
bool OffMeshLink_get_occupied(MonoObject* self);
float OffMeshLink_get_costOverride(MonoObject* self);
void OffMeshLink_set_costOverride(MonoObject* self, float value);
bool OffMeshLink_get_biDirectional(MonoObject* self);
void OffMeshLink_set_biDirectional(MonoObject* self, uint8_t value);
void OffMeshLink_UpdatePositions(MonoObject* self);
int32_t OffMeshLink_get_area(MonoObject* self);
void OffMeshLink_set_area(MonoObject* self, int32_t value);
bool OffMeshLink_get_autoUpdatePositions(MonoObject* self);
void OffMeshLink_set_autoUpdatePositions(MonoObject* self, uint8_t value);
MonoObject* OffMeshLink_get_startTransform(MonoObject* self);
MonoObject* OffMeshLink_get_endTransform(MonoObject* self);
void OffMeshLink_set_startTransform(MonoObject* self, MonoObject* transform);
void OffMeshLink_set_endTransform(MonoObject* self, MonoObject* transform);
} // namespace morix
