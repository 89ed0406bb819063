/*
 * Creates and destroys the geometry objects a device owns, reached through a table of function
 * pointers whose address the install call publishes. Each object is allocated under the label the
 * caller passes, and its deleter takes a label again, which should be the same one.
 */
#include "Runtime/GfxDevice/Geometry/GeometryParts.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDeviceParts.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobTasks.h"
#include "Runtime/GfxDevice/Geometry/ImmediateModeGeometry.h"

namespace morix
{
namespace
{
GeometryJobTasks* NewGeometryJobTasksPart(MemoryLabel label) { return MORIX_NEW(GeometryJobTasks, label, label); }

void DeleteGeometryJobTasksPart(GeometryJobTasks* tasks, MemoryLabel label) { MORIX_DELETE(tasks, label); }

ImmediateModeGeometry* NewImmediateModeGeometryPart(GfxDevice& device, MemoryLabel label)
{
    ImmediateModeGeometry* immediate = MORIX_NEW(ImmediateModeGeometry, label);
    // Init ties the object to its device and builds its vertex layout, so the caller receives it
    // ready for Begin.
    immediate->Init(&device);
    return immediate;
}

void DeleteImmediateModeGeometryPart(ImmediateModeGeometry* immediate, MemoryLabel label) { MORIX_DELETE(immediate, label); }

void DeleteDynamicGeometryBufferPart(DynamicGeometryBuffer* buffer, MemoryLabel label) { MORIX_DELETE(buffer, label); }

// The initializers are positional, so their order must follow the fields of GfxDeviceParts.
const GfxDeviceParts kGeometryParts = {&NewGeometryJobTasksPart, &DeleteGeometryJobTasksPart, &NewImmediateModeGeometryPart,
                                       &DeleteImmediateModeGeometryPart, &DeleteDynamicGeometryBufferPart};
} // namespace

void InstallGfxDeviceGeometryParts() { SetGfxDeviceParts(&kGeometryParts); }

void RemoveGfxDeviceGeometryParts()
{
    if (GetGfxDeviceParts() == &kGeometryParts)
        SetGfxDeviceParts(nullptr);
}
} // namespace morix
