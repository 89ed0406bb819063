#pragma once
// How clips animate any renderer's material slots and material properties. Two binders are
// registered for the Renderer class (so for every class derived from it) beside its table of
// animatable native properties (kind 26, RendererSortingGroups.h):
//
// - kind 21, material references: object-reference curves whose path begins
//   "m_Materials.Array.data[" with a "]" after it bind the slot whose decimal index follows the
//   first "[" (-1 is refused); reads and writes touch only slots 0..material count - 1.
// - kind 22, material properties: float curves whose path begins "material.". The rest is a
//   property name ("material._Glossiness": a float), or a name, a dot and one of r g b a (a
//   colour's component) or x y z w (a vector's). The attribute word holds the name (bits 0..27),
//   the component (bits 28..29) and the kind of value (bits 30..31: 0 vector, 1 colour,
//   2 float); while bound from a path the name bits are the name's 28-bit hash, once bound the
//   interned property's id (bits of -1 when no interned name has that hash). Writes go to the
//   renderer's own property block (made or copied first), whose hash is recomputed; reads take
//   the block's value, else the first material in slot order that has the property, else 0.
//   Writing the blue component of "_EmissionColor" on a renderer with a realtime lightmap also
//   hands the block's colour to the realtime GI module.
//
// Threads: registered and withdrawn on the main thread by the Renderer class; the module calls
// the binders where it applies curves (the main thread for engine components).

#include <cstdint>

#include "Runtime/Objects/Managers/PropertyBinder.h"

namespace morix
{
// The kinds of value of a material-property attribute word.
enum MaterialPropertyBindingKind : uint32_t
{
    kMaterialPropertyVectorComponent = 0,
    kMaterialPropertyColorComponent = 1,
    kMaterialPropertyFloat = 2,
};

constexpr uint32_t kMaterialPropertyNameMask = 0x0FFFFFFFu;
constexpr uint32_t MaterialPropertyComponentOf(uint32_t word) { return (word >> 28) & 3u; }
constexpr uint32_t MaterialPropertyKindOf(uint32_t word) { return word >> 30; }
constexpr uint32_t MakeMaterialPropertyWord(MaterialPropertyBindingKind kind, uint32_t component, uint32_t name)
{
    return static_cast<uint32_t>(kind) << 30 | (component & 3u) << 28 | (name & kMaterialPropertyNameMask);
}

// Makes the two binders and registers them for Renderer (kinds 21 and 22) when the animation
// module is there; nothing without it or when they are registered already.
void RegisterRendererMaterialBindings();
// Withdraws both from the module (when it offers that), then frees them.
void UnregisterRendererMaterialBindings();
// The registered binders; null when none.
PropertyBinder* GetRendererMaterialBinding();
PropertyBinder* GetRendererMaterialPropertyBinding();
} // namespace morix
