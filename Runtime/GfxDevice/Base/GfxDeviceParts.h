#pragma once
// The parts every device owns that are built on the geometry code above the device's base: its
// geometry-job runner, its immediate-mode geometry and its dynamic geometry buffer. Those parts
// call the device back, so the base cannot make them itself; it makes and destroys them through
// this record, which the geometry code installs at the device layer's start-up
// (Geometry/GeometryParts.h). A device keeps the record it was made with and destroys its parts
// through that one; a device made without the record has none of them (and logs an error).
//
// Threads: installed and removed on the main thread during start-up and clean-up; read when a
// device is made, reset and destroyed.

#include "Foundation/Memory/MemoryLabel.h"

namespace morix
{
class DynamicGeometryBuffer;
class GeometryJobTasks;
class GfxDevice;
class ImmediateModeGeometry;

struct GfxDeviceParts
{
    GeometryJobTasks* (*createGeometryJobTasks)(MemoryLabel label) = nullptr;
    void (*destroyGeometryJobTasks)(GeometryJobTasks* tasks, MemoryLabel label) = nullptr;
    // Made for and initialised on the device.
    ImmediateModeGeometry* (*createImmediateModeGeometry)(GfxDevice& device, MemoryLabel label) = nullptr;
    void (*destroyImmediateModeGeometry)(ImmediateModeGeometry* immediate, MemoryLabel label) = nullptr;
    // The buffer the device's CreateDynamicGeometryBuffer made.
    void (*destroyDynamicGeometryBuffer)(DynamicGeometryBuffer* buffer, MemoryLabel label) = nullptr;
};

// The record must stay valid while a device made with it lives; null removes it.
void SetGfxDeviceParts(const GfxDeviceParts* parts);
const GfxDeviceParts* GetGfxDeviceParts();
} // namespace morix
