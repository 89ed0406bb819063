// The internal calls of "MorixEngine.Shader" that need no shader: the id of a property name.
// The rest of the registrar's classes (materials, shaders and their variant collections) come
// with the shader module. Any thread attached to the runtime.

#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"

namespace morix
{
namespace
{
int32_t Shader_PropertyToID(MonoString* name) { return ManagedStringToPropertyName(name); }

#define MORIX_SHADER_CALLS(CALL) CALL("Shader", PropertyToID, Shader_PropertyToID)
MORIX_DEFINE_BINDING_TABLES(kShader, MORIX_SHADER_CALLS)
} // namespace

void RegisterMaterialBindings() { RegisterInternalCallTable(kShaderNames, kShaderFunctions); }
} // namespace morix
