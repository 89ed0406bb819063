#pragma once
// The UI's default materials: the active render pipeline's (asked every time, never cached) or,
// without one, a material of the engine's own per kind, made once on the shader "UI/Default"
// (respectively "UI/DefaultETC1"), hidden and never saved (hide flags 61) and named
// "Default UI Material" (respectively "ETC1 Supported UI Material"). The shader is looked up by
// name in the shader name map, then among the built-in resources; the error shader stands in
// when neither has it. The cache holds the material's instance ID, so a destroyed material is
// made again rather than handed out.
//
// Threads: main thread.

namespace morix
{
class Material;

Material* GetUIDefaultMaterial();
Material* GetUIDefaultETC1Material();
} // namespace morix
