/*
 * Registers the graphics calls of five groups by running each group's own registrar once, one
 * after another.
 */
#include "Runtime/Mono/Bindings/Graphics/FrameTimingManagerBindings.h"

#include "Runtime/Mono/Bindings/BindingRegistration.h"

namespace morix
{
void RegisterFrameTimingManagerBindings()
{
    RegisterGLBindings();
    RegisterGLStateBindings();
    RegisterGeometryUtilityBindings();
    RegisterScreenBindings();
    RegisterDynamicResolutionBindings();
}
} // namespace morix
