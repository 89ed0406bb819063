// The internal calls of "MorixEngine.CanvasRenderer": a null or dead renderer throws
// NullReferenceException without a message; texture, mesh and material arguments that are null
// or dead count as null. The three static stream helpers convert between per-channel lists and
// lists of UIVertex in place (a backing array shorter than needed is replaced by one of exactly
// the length, the size set and the version bumped). Their lists are checked before anything is
// written: a null list throws ArgumentNullException naming it; a list of another element type,
// or an index list that names an entry a channel list lacks (or a negative one), throws
// ArgumentException naming the list, since reading past a list would read the managed heap.
// Main thread.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedLists.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/UI/Bindings/UIBindings.h"
#include "Modules/UI/Canvas/CanvasRenderer.h"

namespace morix
{
namespace
{
// The managed UIVertex, byte for byte: position 0, normal 12, colour 24, uv0 28, uv1 36,
// uv2 44, uv3 52, tangent 60.
struct ManagedUIVertex
{
    // Values of this type cross to and from the managed lists as raw bytes, so the field order and
    // types are a contract with the managed struct. Inserting or moving a field shifts the offset
    // of whatever follows it and mixes up the channels.
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    // One array, so that a loop can reach the four channels by number: uv[k] starts at byte 28 + 8
    // * k, which puts uv[3] at 52 and its end at 60, where the tangent begins.
    Vector2f uv[4];
    Vector4f tangent;
};
// 12 + 12 + 4 + 4 * 8 + 16 = 76, so the fields lie without padding. The assert sees the total, not
// the order: two swapped fields of equal size would still pass it.
static_assert(sizeof(ManagedUIVertex) == 76, "the managed UIVertex is 76 bytes");

// The per-renderer calls resolve their object here first. What comes back is a reference, so the
// code after it works on a live renderer and needs no null test of its own.
CanvasRenderer& ThisRenderer(MonoObject* self) { return NativeThisOrThrow<CanvasRenderer>(self); }

// The colour arrives as a pointer to the caller's struct and is read directly, so it must point at
// a valid colour.
void CanvasRenderer_SetColor(MonoObject* self, const ColorRGBA* color) { ThisRenderer(self).SetColor(*color); }
// The result goes out through the pointer. The renderer is resolved while the right side is
// computed, so a dead one throws before the caller's colour is touched.
void CanvasRenderer_GetColor(MonoObject* self, ColorRGBA* color) { *color = ThisRenderer(self).GetColor(); }
// Alpha has no storage of its own here; it is the fourth component of the renderer's colour.
float CanvasRenderer_GetAlpha(MonoObject* self) { return ThisRenderer(self).GetColor().a; }
// Through SetColor, so that it always dirties.
void CanvasRenderer_SetAlpha(MonoObject* self, float alpha)
{
    // Read, change one component, write back: a colour of (1, 0.5, 0, 1) with alpha 0.25 is set as
    // (1, 0.5, 0, 0.25). The alpha is passed on without clamping.
    CanvasRenderer& renderer = ThisRenderer(self);
    ColorRGBA color = renderer.GetColor();
    color.a = alpha;
    renderer.SetColor(color);
}
bool CanvasRenderer_get_isMask(MonoObject* self)
{
    // Called for its check alone and the reference dropped: the answer is constant, but a null or
    // dead renderer must still throw.
    ThisRenderer(self);
    return false;
}
// The value is ignored; as in the getter, what remains is the check of the renderer.
void CanvasRenderer_set_isMask(MonoObject* self, uint8_t) { ThisRenderer(self); }
// The rectangle comes by pointer, like the colour above, and must be valid, since it is
// dereferenced for the call.
void CanvasRenderer_EnableRectClipping(MonoObject* self, const Rectf* rect) { ThisRenderer(self).EnableRectClipping(*rect); }
void CanvasRenderer_DisableRectClipping(MonoObject* self) { ThisRenderer(self).DisableRectClipping(); }
bool CanvasRenderer_get_hasRectClipping(MonoObject* self) { return ThisRenderer(self).HasRectClipping(); }
bool CanvasRenderer_get_hasPopInstruction(MonoObject* self) { return ThisRenderer(self).GetHasPopInstruction(); }
// Flags from scripts arrive as one byte. Comparing with 0 makes a proper bool of it, so 1 and 255
// both count as true.
void CanvasRenderer_set_hasPopInstruction(MonoObject* self, uint8_t value) { ThisRenderer(self).SetHasPopInstruction(value != 0); }
int32_t CanvasRenderer_get_materialCount(MonoObject* self) { return ThisRenderer(self).GetMaterialCount(); }
void CanvasRenderer_set_materialCount(MonoObject* self, int32_t count) { ThisRenderer(self).SetMaterialCount(count); }
void CanvasRenderer_SetMaterial(MonoObject* self, MonoObject* material, int32_t index)
{
    // A null or destroyed material reaches the renderer as null. The index goes on as given, so
    // its range is the renderer's matter.
    ThisRenderer(self).SetMaterial(NativeOfManaged<Material>(material), index);
}
// The renderer hands back a native material; scripts get the managed object that stands for it,
// which is made here if there is none yet.
MonoObject* CanvasRenderer_GetMaterial(MonoObject* self, int32_t index) { return GetOrCreateManagedObject(ThisRenderer(self).GetMaterial(index)); }
int32_t CanvasRenderer_get_popMaterialCount(MonoObject* self) { return ThisRenderer(self).GetPopMaterialCount(); }
// The pop materials have a count and an index of their own, set through separate calls from those
// of the main materials.
void CanvasRenderer_set_popMaterialCount(MonoObject* self, int32_t count) { ThisRenderer(self).SetPopMaterialCount(count); }
void CanvasRenderer_SetPopMaterial(MonoObject* self, MonoObject* material, int32_t index)
{
    ThisRenderer(self).SetPopMaterial(NativeOfManaged<Material>(material), index);
}
MonoObject* CanvasRenderer_GetPopMaterial(MonoObject* self, int32_t index)
{
    return GetOrCreateManagedObject(ThisRenderer(self).GetPopMaterial(index));
}
// The conversion to a native pointer turns a destroyed texture into null, so the renderer is not
// handed an object that is already gone.
void CanvasRenderer_SetTexture(MonoObject* self, MonoObject* texture) { ThisRenderer(self).SetTexture(NativeOfManaged<Texture>(texture)); }
void CanvasRenderer_SetAlphaTexture(MonoObject* self, MonoObject* texture) { ThisRenderer(self).SetAlphaTexture(NativeOfManaged<Texture>(texture)); }
void CanvasRenderer_SetMesh(MonoObject* self, MonoObject* mesh) { ThisRenderer(self).SetMesh(NativeOfManaged<Mesh>(mesh)); }
void CanvasRenderer_Clear(MonoObject* self) { ThisRenderer(self).Clear(); }
bool CanvasRenderer_get_cull(MonoObject* self) { return ThisRenderer(self).GetCull(); }
void CanvasRenderer_set_cull(MonoObject* self, uint8_t value) { ThisRenderer(self).SetCull(value != 0); }
bool CanvasRenderer_get_hasMoved(MonoObject* self) { return ThisRenderer(self).GetHasMoved(); }
int32_t CanvasRenderer_get_relativeDepth(MonoObject* self)
{
    // A slot without a list is detached and its index means nothing, so -1 is given on the list
    // test rather than on trust in the stored value. An attached slot with instructionIndex 3
    // gives 3.
    const InstructionSlot& slot = ThisRenderer(self).GetMainSlot();
    return slot.list != nullptr ? slot.instructionIndex : -1;
}
int32_t CanvasRenderer_get_absoluteDepth(MonoObject* self)
{
    // The same test as for the relative depth, here with the slot's absoluteDepth: -1 for a
    // detached renderer.
    const InstructionSlot& slot = ThisRenderer(self).GetMainSlot();
    return slot.list != nullptr ? slot.absoluteDepth : -1;
}

// One list argument of a stream helper, checked: its layout and element size.
struct StreamList
{
    // Both fields are filled by CheckList and then used together: the read and write helpers below
    // need the layout to find the items and the count inside this list object.
    MonoObject* list = nullptr;
    ManagedListLayout layout;
};

// False (an exception raised) for a null list or one whose elements are not elementSize bytes.
bool CheckList(MonoObject* list, const char* name, int32_t elementSize, StreamList& out)
{
    // Tested before the layout lookup, which needs an object to look at.
    if (list == nullptr)
    {
        // The raised exception does not leave this function by itself; the false result tells the
        // caller to return at once, without touching a list.
        ThrowArgumentNullException(name);
        return false;
    }
    // Set before the element test, so a filled list field does not prove that the check passed;
    // the return value does.
    out.list = list;
    // The order matters: the element class is read from the layout once the lookup has succeeded,
    // and its size is asked for once the class is known not to be null.
    if (!GetManagedListLayout(list, out.layout) || out.layout.elementClass == nullptr ||
        GetManagedArrayElementSize(out.layout.elementClass) != elementSize)
    {
        ThrowArgumentException("%s is not a list of the element type the stream needs", name);
        return false;
    }
    return true;
}

// The list's items, n of them, for reading; null when fewer are there.
const uint8_t* ReadItems(const StreamList& list, int32_t needed, int32_t elementSize)
{
    // The pointer returned points into the managed backing array itself, without a copy, so it
    // must not be used after that array has been replaced.
    MonoArray* items = GetManagedListItems(list.list, list.layout);
    // Null has to mean "too few entries" to the callers, so a request for none gets a non-null
    // pointer that no caller reads through. A list of 5 asked for 6 gives null; a list without
    // items asked for 0 passes.
    if (items == nullptr || GetManagedListCount(list.list, list.layout) < needed)
        return needed == 0 ? reinterpret_cast<const uint8_t*>("") : nullptr;
    // The address of element 0; callers step from it by the element size in bytes.
    return static_cast<const uint8_t*>(ManagedArrayElementAddress(items, 0, static_cast<size_t>(elementSize)));
}

// Writes n elements of elementSize bytes gathered by the callback into the list.
template<class Fill>
void WriteItems(const StreamList& list, int32_t count, int32_t elementSize, Fill fill)
{
    // This may put a new backing array into the list, so the element address must be taken from
    // its result and not from one fetched earlier. On null nothing is written and the list's count
    // is left alone.
    MonoArray* items = EnsureManagedListItems(list.list, list.layout, count);
    if (items == nullptr)
        return;
    // With a count of 0 there may be no element 0 to take the address of. The loop then does not
    // run, so the null is not used.
    uint8_t* out = count > 0 ? static_cast<uint8_t*>(ManagedArrayElementAddress(items, 0, static_cast<size_t>(elementSize))) : nullptr;
    // Element i starts at i * elementSize bytes: for 76-byte vertices, element 2 starts at 152.
    // The product is formed in size_t, so a long list does not overflow an int32_t.
    for (int32_t i = 0; i < count; ++i)
        fill(i, out + static_cast<size_t>(i) * static_cast<size_t>(elementSize));
    // Done last, so that a grown list does not count elements that have not been written yet.
    SetManagedListCount(list.list, list.layout, count);
}

// Writes the index list that goes with unshared vertices: entry i is i. Three vertices give 0, 1,
// 2. The vertices themselves are not read, just their count.
void CanvasRenderer_SplitIndicesStreamsInternal(MonoObject* vertices, MonoObject* indices)
{
    StreamList verts, ints;
    // The || stops at the first list that fails, so one exception is raised, and it names that
    // list.
    if (!CheckList(vertices, "verts", sizeof(ManagedUIVertex), verts) || !CheckList(indices, "indices", sizeof(int32_t), ints))
        return;
    const int32_t n = GetManagedListCount(verts.list, verts.layout);
    // Stores the loop number's four bytes as the list element.
    WriteItems(ints, n, sizeof(int32_t), [](int32_t i, uint8_t* out) { std::memcpy(out, &i, sizeof(i)); });
}

// What CheckList and the error messages need to know of one channel: the argument name to report
// and the bytes per entry.
struct ChannelSpec
{
    const char* name;
    int32_t size;
};

// The channel lists in the helpers' argument order after the vertex list.
constexpr ChannelSpec kChannels[8] = {{"positions", 12}, {"colors", 4}, {"uv0S", 8}, {"uv1S", 8}, {"uv2S", 8}, {"uv3S", 8}, {"normals", 12}, {"tangents", 16}};
// The values index kChannels and the local channel, list and source arrays, so the order must be
// the same in each. The four uv values must stay consecutive, because the loops reach them as kUV0
// + k.
enum ChannelIndex
{
    kPositions,
    kColors,
    kUV0,
    kUV1,
    kUV2,
    kUV3,
    kNormals,
    kTangents,
};

// Both arrays must hold eight entries in ChannelIndex order. It stops at the first bad channel,
// with that channel's exception raised and the later lists left unfilled.
bool CheckChannels(MonoObject* const* channels, StreamList* lists)
{
    for (int c = 0; c < 8; ++c)
        if (!CheckList(channels[c], kChannels[c].name, kChannels[c].size, lists[c]))
            return false;
    return true;
}

// Expands indexed channels into one vertex per index: indices 0, 1, 2, 2, 1, 3 over four channel
// entries give six vertices, with entries 1 and 2 used twice.
void CanvasRenderer_CreateUIVertexStreamInternal(MonoObject* vertices, MonoObject* positions, MonoObject* colors, MonoObject* uv0S,
                                                 MonoObject* uv1S, MonoObject* uv2S, MonoObject* uv3S, MonoObject* normals,
                                                 MonoObject* tangents, MonoObject* indices)
{
    StreamList verts, ints;
    StreamList lists[8];
    // Lines the arguments up with ChannelIndex, which is not the order of the fields in the
    // vertex: colours come second here, normals seventh.
    MonoObject* const channels[8] = {positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents};
    if (!CheckList(vertices, "verts", sizeof(ManagedUIVertex), verts) || !CheckChannels(channels, lists) ||
        !CheckList(indices, "indices", sizeof(int32_t), ints))
        return;
    // The number of indices, not of positions, decides how many vertices come out.
    const int32_t n = GetManagedListCount(ints.list, ints.layout);
    const uint8_t* indexBytes = ReadItems(ints, n, sizeof(int32_t));
    if (indexBytes == nullptr)
        return;
    // Starts at -1 so that an empty index list asks for largest + 1 = 0 entries, and empty channel
    // lists then pass.
    int32_t largest = -1;
    for (int32_t i = 0; i < n; ++i)
    {
        int32_t index = 0;
        std::memcpy(&index, indexBytes + static_cast<size_t>(i) * 4, sizeof(index));
        // Must be caught before the index is turned into a size_t below, where -1 would become an
        // enormous offset.
        if (index < 0)
        {
            ThrowArgumentException("indices holds the negative index %d", index);
            return;
        }
        largest = index > largest ? index : largest;
    }
    const uint8_t* sources[8];
    for (int c = 0; c < 8; ++c)
    {
        // Indices up to 3 need 4 entries in each channel, whichever of them repeat. A longer
        // channel is fine; its extra entries are left unread.
        sources[c] = ReadItems(lists[c], largest + 1, kChannels[c].size);
        if (sources[c] == nullptr)
        {
            ThrowArgumentException("%s holds fewer than the %d entries the indices name", kChannels[c].name, largest + 1);
            return;
        }
    }
    // Gathered first: the vertex list may share nothing with the channels, but the reads end
    // before the writes all the same.
    std::vector<ManagedUIVertex> gathered(static_cast<size_t>(n));
    // No bounds test is needed here: the passes above have shown that each index is at least 0 and
    // within the eight channels.
    for (int32_t i = 0; i < n; ++i)
    {
        int32_t o = 0;
        std::memcpy(&o, indexBytes + static_cast<size_t>(i) * 4, sizeof(o));
        const size_t at = static_cast<size_t>(o);
        ManagedUIVertex& v = gathered[static_cast<size_t>(i)];
        // The byte counts here repeat the sizes in kChannels and must change with them. For index
        // 3 the position is read from byte 36 and the colour from byte 12.
        std::memcpy(&v.position, sources[kPositions] + at * 12, 12);
        std::memcpy(&v.normal, sources[kNormals] + at * 12, 12);
        std::memcpy(&v.color, sources[kColors] + at * 4, 4);
        for (int k = 0; k < 4; ++k)
            std::memcpy(&v.uv[k], sources[kUV0 + k] + at * 8, 8);
        std::memcpy(&v.tangent, sources[kTangents] + at * 16, 16);
    }
    // The lambda holds gathered by reference, which is sound because WriteItems calls it before
    // returning.
    WriteItems(verts, n, sizeof(ManagedUIVertex),
               [&gathered](int32_t i, uint8_t* out) { std::memcpy(out, &gathered[static_cast<size_t>(i)], sizeof(ManagedUIVertex)); });
}

// The way back: vertex i fills entry i of each channel, with no merging of equal vertices.
// Together with the 0, 1, 2 index list from SplitIndicesStreamsInternal, the result can be joined
// again into the same vertices.
void CanvasRenderer_SplitUIVertexStreamsInternal(MonoObject* vertices, MonoObject* positions, MonoObject* colors, MonoObject* uv0S,
                                                 MonoObject* uv1S, MonoObject* uv2S, MonoObject* uv3S, MonoObject* normals,
                                                 MonoObject* tangents)
{
    StreamList verts;
    StreamList lists[8];
    MonoObject* const channels[8] = {positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents};
    if (!CheckList(vertices, "verts", sizeof(ManagedUIVertex), verts) || !CheckChannels(channels, lists))
        return;
    const int32_t n = GetManagedListCount(verts.list, verts.layout);
    const uint8_t* source = ReadItems(verts, n, sizeof(ManagedUIVertex));
    if (source == nullptr)
        return;
    // The vertices are copied out first, and the channel writes below read from this copy, so
    // replacing a list's backing array cannot disturb the source.
    std::vector<ManagedUIVertex> read(static_cast<size_t>(n));
    // Skipped for an empty list, whose source may be the placeholder pointer from ReadItems. The
    // channel lists are still written, and end up with a count of 0.
    if (n > 0)
        std::memcpy(read.data(), source, read.size() * sizeof(ManagedUIVertex));
    // Filled in the order positions, normals, colours, uv0 to uv3, tangents.
    const auto copy = [&read](const StreamList& list, int32_t size, size_t offset) {
        // The outer lambda picks the channel and the inner one copies one field: size bytes found
        // offset bytes into vertex i.
        WriteItems(list, static_cast<int32_t>(read.size()), size, [&read, size, offset](int32_t i, uint8_t* out) {
            std::memcpy(out, reinterpret_cast<const uint8_t*>(&read[static_cast<size_t>(i)]) + offset, static_cast<size_t>(size));
        });
    };
    copy(lists[kPositions], 12, offsetof(ManagedUIVertex, position));
    copy(lists[kNormals], 12, offsetof(ManagedUIVertex, normal));
    copy(lists[kColors], 4, offsetof(ManagedUIVertex, color));
    // uv2, for example, is read from 28 + 2 * 8 = 44 bytes into each vertex.
    for (int k = 0; k < 4; ++k)
        copy(lists[kUV0 + k], 8, offsetof(ManagedUIVertex, uv) + static_cast<size_t>(k) * sizeof(Vector2f));
    copy(lists[kTangents], 16, offsetof(ManagedUIVertex, tangent));
}

// clang-format off
#define MORIX_CANVAS_RENDERER_CALLS(CALL) \
    CALL("CanvasRenderer", INTERNAL_CALL_SetColor, CanvasRenderer_SetColor) \
    CALL("CanvasRenderer", INTERNAL_CALL_GetColor, CanvasRenderer_GetColor) \
    CALL("CanvasRenderer", GetAlpha, CanvasRenderer_GetAlpha) \
    CALL("CanvasRenderer", SetAlpha, CanvasRenderer_SetAlpha) \
    CALL("CanvasRenderer", get_isMask, CanvasRenderer_get_isMask) \
    CALL("CanvasRenderer", set_isMask, CanvasRenderer_set_isMask) \
    CALL("CanvasRenderer", INTERNAL_CALL_EnableRectClipping, CanvasRenderer_EnableRectClipping) \
    CALL("CanvasRenderer", DisableRectClipping, CanvasRenderer_DisableRectClipping) \
    CALL("CanvasRenderer", get_hasRectClipping, CanvasRenderer_get_hasRectClipping) \
    CALL("CanvasRenderer", get_hasPopInstruction, CanvasRenderer_get_hasPopInstruction) \
    CALL("CanvasRenderer", set_hasPopInstruction, CanvasRenderer_set_hasPopInstruction) \
    CALL("CanvasRenderer", get_materialCount, CanvasRenderer_get_materialCount) \
    CALL("CanvasRenderer", set_materialCount, CanvasRenderer_set_materialCount) \
    CALL("CanvasRenderer", SetMaterial, CanvasRenderer_SetMaterial) \
    CALL("CanvasRenderer", GetMaterial, CanvasRenderer_GetMaterial) \
    CALL("CanvasRenderer", get_popMaterialCount, CanvasRenderer_get_popMaterialCount) \
    CALL("CanvasRenderer", set_popMaterialCount, CanvasRenderer_set_popMaterialCount) \
    CALL("CanvasRenderer", SetPopMaterial, CanvasRenderer_SetPopMaterial) \
    CALL("CanvasRenderer", GetPopMaterial, CanvasRenderer_GetPopMaterial) \
    CALL("CanvasRenderer", SetTexture, CanvasRenderer_SetTexture) \
    CALL("CanvasRenderer", SetAlphaTexture, CanvasRenderer_SetAlphaTexture) \
    CALL("CanvasRenderer", SetMesh, CanvasRenderer_SetMesh) \
    CALL("CanvasRenderer", Clear, CanvasRenderer_Clear) \
    CALL("CanvasRenderer", get_cull, CanvasRenderer_get_cull) \
    CALL("CanvasRenderer", set_cull, CanvasRenderer_set_cull) \
    CALL("CanvasRenderer", get_hasMoved, CanvasRenderer_get_hasMoved) \
    CALL("CanvasRenderer", get_relativeDepth, CanvasRenderer_get_relativeDepth) \
    CALL("CanvasRenderer", get_absoluteDepth, CanvasRenderer_get_absoluteDepth) \
    CALL("CanvasRenderer", SplitIndicesStreamsInternal, CanvasRenderer_SplitIndicesStreamsInternal) \
    CALL("CanvasRenderer", CreateUIVertexStreamInternal, CanvasRenderer_CreateUIVertexStreamInternal) \
    CALL("CanvasRenderer", SplitUIVertexStreamsInternal, CanvasRenderer_SplitUIVertexStreamsInternal)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kCanvasRenderer, MORIX_CANVAS_RENDERER_CALLS)
} // namespace

// Both tables are made from the macro list above, so a new call needs its function and one line in
// that list, where the managed name and the function stand side by side.
void RegisterCanvasRendererBindings() { RegisterInternalCallTable(kCanvasRendererNames, kCanvasRendererFunctions); }
} // namespace morix
