#pragma once
// The parts of the registrar of "FrameTimingManager, GL, GeometryUtility, ScalableBufferManager,
// Screen", one per class group that has its calls. Main thread, at binding registration.

namespace morix
{
void RegisterGLBindings();
void RegisterGeometryUtilityBindings();
void RegisterGLStateBindings();
void RegisterScreenBindings();
void RegisterDynamicResolutionBindings();
} // namespace morix
