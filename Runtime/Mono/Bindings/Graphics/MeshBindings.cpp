// The internal calls of "MorixEngine.Mesh" and "MorixEngine.StaticBatchingHelper", registered
// together from one table in that order.
//
// Every Mesh call but Internal_Create and FromInstanceID throws "NullReferenceException" without
// a message for a null or dead mesh, before anything else. Scripts' arrays are read and written
// in place; every count and length the managed side passes is checked here against the array
// itself (its length and element size), and a shortfall throws "ArgumentException" before
// anything is read or written. The blend-shape checks are the mesh's (BlendShapeEditing.h),
// thrown as "ArgumentException" with their messages; a refused edit changes nothing. Frames are
// added and shapes cleared only after the mesh's skinned users have completed their pending
// skinning writes, which read the shapes.
//
// A throw runs no destructors: the calls release their temporary arrays and strings first.
//
// Main thread.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshCombiner.h"
#include "Runtime/GraphicsAssets/Mesh/MeshQueries.h"
#include "Runtime/GraphicsAssets/Mesh/StaticBatchCombining.h"
#include "Runtime/GraphicsFormats/Vertex/VertexData.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"

namespace morix
{
namespace
{
// ---- Shared.

Mesh& ThisMesh(MonoObject* self) { return NativeThisOrThrow<Mesh>(self); }

// Indexed by shader channel number, so the order has to follow the channel constants: index 3 is
// "uv" and index 7 is "tangents". The names only serve the error message of
// PrintErrorCantAccessChannel.
constexpr const char* kChannelPropertyNames[kShaderChannelCount] = {"vertices", "normals", "colors", "uv", "uv2", "uv3", "uv4", "tangents"};

// The array's storage in bytes (length times the element size of its class); 0 for null.
size_t ManagedArrayByteSize(MonoArray* array)
{
    // Counting null as 0 bytes lets CheckArrayHolds accept a null array when no elements are asked
    // for and refuse it otherwise.
    if (array == nullptr)
        return 0;
    const int32_t length = ManagedArrayLength(array);
    // The element size comes from the array's own class, so the result is right whatever type the
    // caller believes the elements to be.
    const int32_t elementSize = GetManagedArrayClassElementSize(GetClassOfManagedObject(reinterpret_cast<MonoObject*>(array)));
    // Both factors are widened before the multiplication: 200000000 elements of 16 bytes make
    // 3200000000 bytes, which would overflow a 32-bit signed product.
    return length > 0 && elementSize > 0 ? size_t(length) * size_t(elementSize) : 0;
}

// Gives 0 for null, which SetIndicesImpl uses to tell a missing array from one with elements of
// the wrong size.
int32_t ManagedArrayElementSizeOf(MonoArray* array)
{
    return array != nullptr ? GetManagedArrayClassElementSize(GetClassOfManagedObject(reinterpret_cast<MonoObject*>(array))) : 0;
}

// The element size of 1 has no influence, because element 0 starts at the same address for any
// size.
void* ArrayBytes(MonoArray* array) { return array != nullptr ? ManagedArrayElementAddress(array, 0, 1) : nullptr; }

// True when count elements of elementSize bytes fit in the array; else throws "ArgumentException"
// (the caller returns at once: nothing was read or written).
bool CheckArrayHolds(MonoArray* array, uint64_t count, size_t elementSize)
{
    // The comparison is in bytes, so the array's element type may differ from the one wanted. An
    // array of 10 three-float vectors holds 120 bytes: 10 elements of 12 bytes pass, while 11 need
    // 132 and throw. A count of 0 passes even for a null array.
    const size_t bytes = ManagedArrayByteSize(array);
    if (count * elementSize <= bytes)
        return true;
    ThrowArgumentException("The array holds %zu bytes, too few for %llu elements of %zu bytes", bytes,
                           static_cast<unsigned long long>(count), elementSize);
    return false;
}

// Null when the engine class is not available. Callers test for it before they copy anything in.
MonoArray* NewArrayOf(ManagedClassTableEntry entry, size_t elementSize, uint64_t count)
{
    MonoClass* klass = GetEngineClass(entry);
    return klass != nullptr ? NewManagedArray(klass, static_cast<int32_t>(elementSize), count) : nullptr;
}

// The bits are copied unchanged, so an index above 2147483647 would show up as a negative int in
// the script.
MonoArray* NewIntArray(const dynamic_array<uint32_t>& values)
{
    const CorlibClassTable* corlib = GetCorlibClassTable();
    MonoArray* array = corlib != nullptr ? NewManagedArray(corlib->int32Class, sizeof(int32_t), values.size()) : nullptr;
    // The copy length comes from the list, so it runs only when the managed array really has that
    // many elements. Otherwise the array, or null, is returned without the values.
    if (array != nullptr && !values.empty() && static_cast<size_t>(ManagedArrayLength(array)) == values.size())
        std::memcpy(ArrayBytes(array), values.data(), values.size() * sizeof(uint32_t));
    return array;
}

// ---- Creation.

void Mesh_Internal_Create(MonoObject* managed)
{
    // The native mesh is made and registered first, then handed over together with the script's
    // object to be joined to it.
    FinishObjectMadeByScript(managed, ProduceObjectOfClass<Mesh>(kMemBaseObject, CreationMode::kRegister));
}

MonoObject* Mesh_FromInstanceID(int32_t instanceID)
{
    // ID 0 means no object and is answered without a lookup. An ID that leads to no object also
    // gives null.
    if (instanceID == 0)
        return nullptr;
    Object* object = DereferenceInstanceID(instanceID);
    return object != nullptr ? GetOrCreateManagedObject(object) : nullptr;
}

// ---- Indices and sub-meshes.

int32_t Mesh_get_indexFormat(MonoObject* self) { return static_cast<int32_t>(ThisMesh(self).GetIndexFormat()); }

void Mesh_set_indexFormat(MonoObject* self, int32_t format)
{
    // Only the value 1 selects 32-bit indices; 0 and any other number select 16-bit ones.
    ThisMesh(self).SetIndexFormat(format == 1 ? kMeshIndexFormat32 : kMeshIndexFormat16);
}

// The sub-mesh, or null with an error for an index the mesh does not have: the managed side
// checks first, so only a call around it gets here.
const SubMesh* SubMeshOrNull(const Mesh& mesh, int32_t subMesh)
{
    // The sign is tested before the cast to unsigned. The pointer returned refers to the mesh's
    // own entry, so use it before anything changes the sub-meshes.
    if (subMesh >= 0 && static_cast<uint32_t>(subMesh) < mesh.GetSubMeshCount())
        return &mesh.GetSubMesh(static_cast<uint32_t>(subMesh));
    MORIX_LOG_ERROR_OBJECT(mesh.GetInstanceID(), "Sub-mesh index %d is out of range [0, %u) of mesh '%s'", subMesh, mesh.GetSubMeshCount(),
                           mesh.GetName());
    return nullptr;
}

uint32_t Mesh_GetIndexStartImpl(MonoObject* self, int32_t subMesh)
{
    const Mesh& mesh = ThisMesh(self);
    const SubMesh* entry = SubMeshOrNull(mesh, subMesh);
    // The sub-mesh records its start in bytes, while scripts expect a position in indices. A
    // firstByte of 24 is index 12 with 16-bit indices and index 6 with 32-bit ones.
    return entry != nullptr ? entry->firstByte / (mesh.GetIndexFormat() == kMeshIndexFormat32 ? 4u : 2u) : 0;
}

// A refused index gives 0, which is also the count of an empty sub-mesh; the logged error is what
// tells them apart. The base vertex and topology calls answer in the same way.
uint32_t Mesh_GetIndexCountImpl(MonoObject* self, int32_t subMesh)
{
    const SubMesh* entry = SubMeshOrNull(ThisMesh(self), subMesh);
    return entry != nullptr ? entry->indexCount : 0;
}

uint32_t Mesh_GetBaseVertexImpl(MonoObject* self, int32_t subMesh)
{
    const SubMesh* entry = SubMeshOrNull(ThisMesh(self), subMesh);
    return entry != nullptr ? entry->baseVertex : 0;
}

int32_t Mesh_GetTopologyImpl(MonoObject* self, int32_t subMesh)
{
    const SubMesh* entry = SubMeshOrNull(ThisMesh(self), subMesh);
    return entry != nullptr ? static_cast<int32_t>(entry->topology) : 0;
}

MonoArray* Mesh_GetTrianglesImpl(MonoObject* self, int32_t subMesh, bool applyBaseVertex)
{
    const Mesh& mesh = ThisMesh(self);
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    // A sub-mesh of -1 asks for the triangles of the whole mesh, and applyBaseVertex then plays no
    // part. Any other number is passed to the mesh as unsigned without a range test here.
    if (subMesh == -1)
        GetAllTrianglesAsNewArray(mesh, triangles);
    else
        GetSubMeshTrianglesAsNewArray(mesh, triangles, static_cast<uint32_t>(subMesh), applyBaseVertex);
    return NewIntArray(triangles);
}

MonoArray* Mesh_GetIndicesImpl(MonoObject* self, int32_t subMesh, bool applyBaseVertex)
{
    const Mesh& mesh = ThisMesh(self);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    // Here -1 has no special meaning, unlike in GetTrianglesImpl: it is passed on as 4294967295
    // like any other number.
    mesh.GetIndices(indices, static_cast<uint32_t>(subMesh), applyBaseVertex);
    return NewIntArray(indices);
}

// Copies the indices into the script's array when they fit; the caller throws otherwise (after
// the temporary array is gone).
bool CopyIndicesInto(const dynamic_array<uint32_t>& indices, MonoArray* values, size_t& needed)
{
    // Set before the test so that the caller can name the number in its message when the array is
    // too short.
    needed = indices.size();
    // Compared in bytes because the script's array may have another element size. 36 indices need
    // 144 bytes, so an int array of 30 elements, holding 120, is refused. A longer array keeps its
    // old values past the copied ones.
    if (needed * sizeof(int32_t) > ManagedArrayByteSize(values))
        return false;
    // With nothing to copy the array may be null, so its address is not used.
    if (needed != 0)
        std::memcpy(ArrayBytes(values), indices.data(), needed * sizeof(int32_t));
    return true;
}

void ThrowIndexArrayTooShort(MonoArray* values, size_t needed)
{
    ThrowArgumentException("The array holds %d elements, too few for the %zu indices", ManagedArrayLength(values), needed);
}

void Mesh_GetTrianglesNonAllocImpl(MonoObject* self, MonoArray* values, int32_t subMesh, bool applyBaseVertex)
{
    const Mesh& mesh = ThisMesh(self);
    size_t needed = 0;
    // These two results outlive the block below. The block ends the life of the temporary list
    // before the throw, which would otherwise skip its destructor and leave its memory allocated.
    bool fits = false;
    {
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        mesh.GetTriangles(triangles, static_cast<uint32_t>(subMesh), applyBaseVertex, kMeshIndexOutputReplace);
        fits = CopyIndicesInto(triangles, values, needed);
    }
    if (!fits)
        ThrowIndexArrayTooShort(values, needed);
}

void Mesh_GetIndicesNonAllocImpl(MonoObject* self, MonoArray* values, int32_t subMesh, bool applyBaseVertex)
{
    const Mesh& mesh = ThisMesh(self);
    size_t needed = 0;
    bool fits = false;
    {
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        mesh.GetIndices(indices, static_cast<uint32_t>(subMesh), applyBaseVertex);
        fits = CopyIndicesInto(indices, values, needed);
    }
    // The same order as in GetTrianglesNonAllocImpl: the list is gone by now, and only the size
    // and the outcome remain.
    if (!fits)
        ThrowIndexArrayTooShort(values, needed);
}

bool Mesh_SetIndicesImpl(MonoObject* self, int32_t subMesh, MeshTopology topology, MonoArray* indices, int32_t count, bool calculateBounds,
                         int32_t baseVertex)
{
    Mesh& mesh = ThisMesh(self);
    // The element size decides how the values are read: 2 for 16-bit indices, 4 for 32-bit ones,
    // and 0 for a null array.
    const int32_t elementSize = ManagedArrayElementSizeOf(indices);
    // A null array passes this test on purpose, with its element size of 0, and the length check
    // below then allows it only with a count of 0.
    if (count < 0 || (indices != nullptr && elementSize != 2 && elementSize != 4))
    {
        ThrowArgumentException("Indices need a count of 0 or more and 16- or 32-bit elements (got a count of %d)", count);
        return false;
    }
    // A null array is measured as if its elements had 4 bytes. A count of 5 then needs 20 bytes
    // against the 0 it holds and throws.
    if (!CheckArrayHolds(indices, uint64_t(count), size_t(elementSize > 0 ? elementSize : 4)))
        return false;
    // A sub-mesh of -1 replaces the whole list: the mesh is cut to a single sub-mesh and the
    // indices go into number 0. This waits until the checks have passed, so a refused call leaves
    // the existing sub-meshes alone.
    if (subMesh == -1)
    {
        mesh.SetSubMeshCount(1, false);
        subMesh = 0;
    }
    const uint32_t base = static_cast<uint32_t>(baseVertex);
    // The index width of the array, not the mesh's own index format, selects the overload. A null
    // array takes the 32-bit path below with a null pointer and a count of 0.
    if (elementSize == 2)
        return mesh.SetIndices(static_cast<const uint16_t*>(ArrayBytes(indices)), uint32_t(count), uint32_t(subMesh), topology,
                               calculateBounds, base);
    return mesh.SetIndices(static_cast<const uint32_t*>(ArrayBytes(indices)), uint32_t(count), uint32_t(subMesh), topology, calculateBounds,
                           base);
}

int32_t Mesh_get_subMeshCount(MonoObject* self) { return static_cast<int32_t>(ThisMesh(self).GetSubMeshCount()); }

void Mesh_set_subMeshCount(MonoObject* self, int32_t count)
{
    Mesh& mesh = ThisMesh(self);
    // A negative count is logged and ignored rather than thrown. It has to be caught before the
    // cast, which would turn -1 into 4294967295 sub-meshes.
    if (count < 0)
    {
        MORIX_LOG_ERROR_OBJECT(mesh.GetInstanceID(), "subMeshCount can't be set to negative value");
        return;
    }
    mesh.SetSubMeshCount(static_cast<uint32_t>(count), true);
}

// ---- Channels.

void Mesh_PrintErrorCantAccessChannel(MonoObject* self, int32_t channel)
{
    const Mesh& mesh = ThisMesh(self);
    // The channel comes from the script, so its range is tested before it indexes the table.
    const char* property = channel >= 0 && channel < kShaderChannelCount ? kChannelPropertyNames[channel] : "";
    MORIX_LOG_ERROR_OBJECT(mesh.GetInstanceID(), "Not allowed to access %s on mesh '%s' (isReadable is false; Read/Write must be enabled in import settings)",
                           property, mesh.GetName());
}

bool Mesh_HasChannel(MonoObject* self, int32_t channel)
{
    const Mesh& mesh = ThisMesh(self);
    // A channel number outside the range counts as a channel the mesh does not have, with no
    // error.
    if (channel < 0 || channel >= kShaderChannelCount)
        return false;
    // A dimension of 0 in the vertex layout marks a channel that is not there.
    return mesh.GetVertexData().GetChannel(channel).dimension != 0;
}

void Mesh_SetArrayForChannelImpl(MonoObject* self, int32_t channel, int32_t format, int32_t dimension, MonoArray* values, int32_t count)
{
    Mesh& mesh = ThisMesh(self);
    // Comes before the conversion to unsigned, where -1 would turn into a count of 4294967295.
    if (count < 0)
    {
        ThrowArgumentException("The element count %d is negative", count);
        return;
    }
    // For a null array the count passed by the script is dropped. The size check then compares 0
    // with 0 and passes, and the mesh setter receives a null pointer and no elements.
    const uint32_t elements = values != nullptr ? uint32_t(count) : 0;
    const void* data = values != nullptr ? ArrayBytes(values) : nullptr;
    // The channel fixes the element type the bytes are read as, and the check uses the size of
    // that same type. Positions for 100 vertices need 1200 bytes. Keep the size and the cast of a
    // case in step, since the mesh reads as far as the check allowed.
    switch (channel)
    {
        case kShaderChannelVertex:
            if (CheckArrayHolds(values, elements, sizeof(Vector3f)))
                mesh.SetVertices(static_cast<const Vector3f*>(data), elements);
            return;
        case kShaderChannelNormal:
            if (CheckArrayHolds(values, elements, sizeof(Vector3f)))
                mesh.SetNormals(static_cast<const Vector3f*>(data), elements);
            return;
        case kShaderChannelTangent:
            if (CheckArrayHolds(values, elements, sizeof(Vector4f)))
                mesh.SetTangents(static_cast<const Vector4f*>(data), elements);
            return;
        case kShaderChannelColor:
            // Any format other than 0 means colours of four bytes, and 0 means colours of four
            // floats. ChannelElement applies the same rule when reading, so the two have to agree.
            if (format != 0)
            {
                if (CheckArrayHolds(values, elements, sizeof(ColorRGBA32)))
                    mesh.SetColors32(static_cast<const ColorRGBA32*>(data), elements);
            }
            else if (CheckArrayHolds(values, elements, sizeof(ColorRGBA)))
                mesh.SetColors(static_cast<const ColorRGBA*>(data), elements);
            return;
        case kShaderChannelTexCoord0:
        case kShaderChannelTexCoord1:
        case kShaderChannelTexCoord2:
        case kShaderChannelTexCoord3:
            // The dimension is tested first, so a value outside 2 to 4 is ignored without an
            // exception. With dimension 2 an element takes 8 bytes, and 100 of them need 800. The
            // subtraction below turns the channel into a UV set from 0 to 3 and needs the four
            // constants to be consecutive.
            if (dimension >= 2 && dimension <= 4 && CheckArrayHolds(values, elements, sizeof(float) * size_t(dimension)))
                mesh.SetUV(channel - kShaderChannelTexCoord0, static_cast<const float*>(data), dimension, elements);
            return;
        // Other channel numbers do nothing and raise no error.
        default: return;
    }
}

// The element a channel reads back as: Color32 or Color for the colour channel (by format),
// otherwise Vector2, Vector3 or Vector4 by dimension. False for other dimensions and channels.
bool ChannelElement(int32_t channel, int32_t format, int32_t dimension, ManagedClassTableEntry& entry, ChannelFormat& converted)
{
    if (channel < 0 || channel >= kShaderChannelCount)
        return false;
    // Colours ignore the dimension: both forms have four components.
    if (channel == kShaderChannelColor)
    {
        // The managed class and the native format must describe the same bytes, because
        // CopyChannelOut writes the converted values straight into an array of that class.
        entry = format != 0 ? kEngineClassColor32 : kEngineClassColor;
        converted = format != 0 ? ChannelFormat{kVertexFormatColor, 4} : ChannelFormat{kVertexFormatFloat, 4};
        return true;
    }
    switch (dimension)
    {
        case 2: entry = kEngineClassVector2; break;
        case 3: entry = kEngineClassVector3; break;
        case 4: entry = kEngineClassVector4; break;
        default: return false;
    }
    // The cast to a byte cannot lose anything, since the switch lets only 2, 3 and 4 through.
    converted = ChannelFormat{kVertexFormatFloat, static_cast<uint8_t>(dimension)};
    return true;
}

// An 8-bit colour packs its four components into 4 bytes. The others use floats, so dimension 3
// gives 12 bytes.
size_t ChannelElementSize(const ChannelFormat& format) { return format.format == kVertexFormatColor ? 4 : sizeof(float) * format.dimension; }

// The channel converted into out (vertexCount elements of the format).
void CopyChannelOut(const Mesh& mesh, int32_t channel, void* out, const ChannelFormat& format)
{
    const uint32_t count = mesh.GetVertexCount();
    if (out == nullptr || count == 0)
        return;
    // The view describes the caller's memory as vertex data with one channel, so the conversion
    // writes directly into the script's array with no buffer between.
    VertexData view;
    view.InitSingleChannel(out, count, channel, format);
    // The mask selects the one channel to convert: channel 2 gives the bit value 4. The shift
    // needs a channel in range, which ChannelElement has established for both callers.
    CopyVertexChannels(count, 1u << channel, mesh.GetVertexData(), view);
}

MonoArray* Mesh_GetAllocArrayFromChannelImpl(MonoObject* self, int32_t channel, int32_t format, int32_t dimension)
{
    const Mesh& mesh = ThisMesh(self);
    // The starting values only give the variables a definite state; ChannelElement sets both
    // before it returns true.
    ManagedClassTableEntry entry = kEngineClassVector3;
    ChannelFormat converted{};
    if (!ChannelElement(channel, format, dimension, entry, converted))
        return nullptr;
    const size_t elementSize = ChannelElementSize(converted);
    MonoArray* array = NewArrayOf(entry, elementSize, mesh.GetVertexCount());
    // CopyChannelOut writes one element per vertex and is not told the array's length, so the
    // length has to match before it runs.
    if (array != nullptr && uint64_t(ManagedArrayLength(array)) == mesh.GetVertexCount())
        CopyChannelOut(mesh, channel, ArrayBytes(array), converted);
    return array;
}

void Mesh_GetArrayFromChannelImpl(MonoObject* self, int32_t channel, int32_t format, int32_t dimension, MonoArray* values)
{
    const Mesh& mesh = ThisMesh(self);
    ManagedClassTableEntry entry = kEngineClassVector3;
    ChannelFormat converted{};
    if (!ChannelElement(channel, format, dimension, entry, converted))
        return;
    // The array may be longer than the mesh has vertices, and the elements past the vertex count
    // keep their values. One that is too short throws and is left unchanged.
    if (CheckArrayHolds(values, mesh.GetVertexCount(), ChannelElementSize(converted)))
        CopyChannelOut(mesh, channel, ArrayBytes(values), converted);
}

// ---- Device buffers.

// The streams the mesh draws from, uploaded first when needed; asking for exactly the channels
// it has adds no default-value stream.
MeshDrawStreams DrawStreamsOf(Mesh& mesh)
{
    MeshDrawStreams streams;
    mesh.GetVertexBuffers(streams, mesh.GetAvailableChannels(), nullptr, false);
    return streams;
}

intptr_t NativeHandleOf(GfxBuffer* buffer)
{
    // The answer is 0 when there is no current device or the mesh has no such buffer, so the
    // native caller has to test the handle.
    GfxDevice* device = CurrentGfxDevice();
    return device != nullptr && buffer != nullptr ? device->GetNativeBufferPointer(buffer) : 0;
}

// Counts the streams by the same route that GetNativeVertexBufferPtr uses, so the numbers below
// this count are the ones accepted there. Like that call, it can cause an upload.
int32_t Mesh_get_vertexBufferCount(MonoObject* self) { return DrawStreamsOf(ThisMesh(self)).streamCount; }

intptr_t Mesh_GetNativeVertexBufferPtr(MonoObject* self, int32_t index)
{
    const MeshDrawStreams streams = DrawStreamsOf(ThisMesh(self));
    // The range comes from the streams just fetched: with two of them, 0 and 1 are accepted, and 2
    // throws.
    if (index < 0 || index >= streams.streamCount)
    {
        ThrowArgumentException("Invalid buffer index - got %i, should be [0,%i)", index, streams.streamCount);
        return 0;
    }
    return NativeHandleOf(streams.streams[index].buffer);
}

// Goes through DrawStreamsOf as the vertex buffers do, so a pending upload happens before the
// handle is read.
intptr_t Mesh_GetNativeIndexBufferPtr(MonoObject* self) { return NativeHandleOf(DrawStreamsOf(ThisMesh(self)).indexBuffer); }

// ---- Blend shapes.

// Throws the refusal's "ArgumentException"; true when there was none.
bool Accepted(BlendShapeEditResult result)
{
    if (result == kBlendShapeEditDone)
        return true;
    // The message is passed as an argument and not as the format, so a percent sign in it would be
    // printed and not interpreted.
    ThrowArgumentException("%s", GetBlendShapeEditMessage(result));
    return false;
}

Vector3f* DeltaElements(MonoArray* array) { return array != nullptr ? static_cast<Vector3f*>(ArrayBytes(array)) : nullptr; }

// The length of a Vector3 array as its element size says; an array of another element type
// counts as the wrong size.
uint32_t DeltaCount(MonoArray* array)
{
    // A null array counts as 0 elements. An array with elements of another size, such as
    // four-float vectors of 16 bytes, gives 4294967295, a length the mesh's own comparison with
    // its vertex count turns down. The refusal then comes out as the mesh's usual message.
    if (array == nullptr || ManagedArrayElementSizeOf(array) != static_cast<int32_t>(sizeof(Vector3f)))
        return array == nullptr ? 0 : UINT32_MAX;
    return static_cast<uint32_t>(std::max(ManagedArrayLength(array), 0));
}

int32_t Mesh_get_blendShapeCount(MonoObject* self) { return ThisMesh(self).GetBlendShapeCount(); }

void Mesh_ClearBlendShapes(MonoObject* self)
{
    Mesh& mesh = ThisMesh(self);
    // Has to come before the clear: a skinning write still under way would otherwise read shapes
    // that are being removed.
    CompleteSkinnedUsersPendingWrites(mesh);
    mesh.ClearBlendShapes();
}

MonoString* Mesh_GetBlendShapeName(MonoObject* self, int32_t shape)
{
    const char* name = "";
    // On success the name points at text held elsewhere, and it is copied into a managed string at
    // once. After a refusal the variable is not used.
    if (!Accepted(ThisMesh(self).GetBlendShapeName(shape, name)))
        return nullptr;
    return NewManagedString(name);
}

int32_t Mesh_GetBlendShapeIndex(MonoObject* self, MonoString* name)
{
    const Mesh& mesh = ThisMesh(self);
    const String text = ConvertManagedStringArgument(name);
    // The converted text is a local that lasts through the search, so the pointer given to the
    // mesh stays good for the call.
    return mesh.GetBlendShapeIndex(text.c_str());
}

int32_t Mesh_GetBlendShapeFrameCount(MonoObject* self, int32_t shape)
{
    int32_t count = 0;
    // The count is returned only for an accepted request. The weight call below follows the same
    // pattern with its own default.
    return Accepted(ThisMesh(self).GetBlendShapeFrameCount(shape, count)) ? count : 0;
}

float Mesh_GetBlendShapeFrameWeight(MonoObject* self, int32_t shape, int32_t frame)
{
    float weight = 0.0f;
    return Accepted(ThisMesh(self).GetBlendShapeFrameWeight(shape, frame, weight)) ? weight : 0.0f;
}

void Mesh_GetBlendShapeFrameVertices(MonoObject* self, int32_t shape, int32_t frame, MonoArray* vertices, MonoArray* normals, MonoArray* tangents)
{
    // The deltas are written straight into the script's arrays. A null array arrives as a null
    // pointer with length 0, so the mesh can tell an array that was left out from one of the wrong
    // size. The result needs no test, since nothing follows it.
    Accepted(ThisMesh(self).GetBlendShapeFrameVertices(shape, frame, DeltaElements(vertices), DeltaCount(vertices), DeltaElements(normals),
                                                       DeltaCount(normals), DeltaElements(tangents), DeltaCount(tangents)));
}

void Mesh_AddBlendShapeFrame(MonoObject* self, MonoString* name, float weight, MonoArray* vertices, MonoArray* normals, MonoArray* tangents)
{
    Mesh& mesh = ThisMesh(self);
    // Kept outside the block so that the converted name is destroyed before Accepted can throw.
    BlendShapeEditResult result = kBlendShapeEditDone;
    {
        const String text = ConvertManagedStringArgument(name);
        // Runs even when the frame is then refused, because only AddBlendShapeFrame finds that
        // out, and by then the shapes may already be changing.
        CompleteSkinnedUsersPendingWrites(mesh);
        result = mesh.AddBlendShapeFrame(text.c_str(), weight, DeltaElements(vertices), DeltaCount(vertices), DeltaElements(normals),
                                         DeltaCount(normals), DeltaElements(tangents), DeltaCount(tangents));
    }
    Accepted(result);
}

// ---- Skin.

int32_t Mesh_GetBoneWeightCount(MonoObject* self) { return static_cast<int32_t>(ThisMesh(self).GetBoneWeights().size()); }

// Copies raw bytes into a new array of the given class, so T must have the layout and size of that
// class's elements. The length is compared first, because the copy is as long as the native list.
template<class T>
MonoArray* NewCopyArray(ManagedClassTableEntry entry, const dynamic_array<T>& values)
{
    MonoArray* array = NewArrayOf(entry, sizeof(T), values.size());
    if (array != nullptr && !values.empty() && static_cast<size_t>(ManagedArrayLength(array)) == values.size())
        std::memcpy(ArrayBytes(array), values.data(), values.size() * sizeof(T));
    return array;
}

template<class T>
void CopyInto(const dynamic_array<T>& values, MonoArray* out)
{
    // The check passes for a null array when the list is empty, so the second condition keeps the
    // copy from being given a null address. Elements past the copied ones keep their values.
    if (CheckArrayHolds(out, values.size(), sizeof(T)) && !values.empty())
        std::memcpy(ArrayBytes(out), values.data(), values.size() * sizeof(T));
}

// The array's elements as T, counted by its storage (an array of another element size is read
// only as far as it holds whole elements).
template<class T>
uint32_t ElementsAs(MonoArray* array, const T*& data)
{
    data = array != nullptr ? static_cast<const T*>(ArrayBytes(array)) : nullptr;
    // The division drops an incomplete last element: 70 floats hold 280 bytes, which gives 4
    // matrices of 64 bytes and leaves 24 bytes unread. A null array gives 0.
    return static_cast<uint32_t>(ManagedArrayByteSize(array) / sizeof(T));
}

MonoArray* Mesh_get_boneWeights(MonoObject* self) { return NewCopyArray(kEngineClassBoneWeight, ThisMesh(self).GetBoneWeights()); }

void Mesh_set_boneWeights(MonoObject* self, MonoArray* weights)
{
    Mesh& mesh = ThisMesh(self);
    const BoneWeights4* data = nullptr;
    const uint32_t count = ElementsAs(weights, data);
    // An empty array still has an address, so the pointer is replaced by null here. The mesh then
    // sees an empty and a null array as the same request.
    mesh.SetBoneWeights(count != 0 ? data : nullptr, count);
}

// An array too short for the weights throws and gets none of them, rather than receiving as many
// as fit.
void Mesh_GetBoneWeightsNonAllocImpl(MonoObject* self, MonoArray* values) { CopyInto(ThisMesh(self).GetBoneWeights(), values); }
int32_t Mesh_GetBindposeCount(MonoObject* self) { return static_cast<int32_t>(ThisMesh(self).GetBindposes().size()); }
MonoArray* Mesh_get_bindposes(MonoObject* self) { return NewCopyArray(kEngineClassMatrix4x4, ThisMesh(self).GetBindposes()); }

void Mesh_set_bindposes(MonoObject* self, MonoArray* poses)
{
    Mesh& mesh = ThisMesh(self);
    const Matrix4x4f* data = nullptr;
    const uint32_t count = ElementsAs(poses, data);
    // As for the bone weights, an empty array reaches the mesh as a null pointer with a count of
    // 0.
    mesh.SetBindposes(count != 0 ? data : nullptr, count);
}

void Mesh_GetBindposesNonAllocImpl(MonoObject* self, MonoArray* values) { CopyInto(ThisMesh(self).GetBindposes(), values); }

// ---- Whole mesh.

bool Mesh_get_isReadable(MonoObject* self) { return ThisMesh(self).GetIsReadable(); }
// Gives the same answer as isReadable.
bool Mesh_get_canAccess(MonoObject* self) { return ThisMesh(self).GetIsReadable(); }
int32_t Mesh_get_vertexCount(MonoObject* self) { return static_cast<int32_t>(ThisMesh(self).GetVertexCount()); }
void Mesh_get_bounds_Injected(MonoObject* self, AABB* bounds) { *bounds = ThisMesh(self).GetBounds(); }
void Mesh_set_bounds_Injected(MonoObject* self, const AABB* bounds) { ThisMesh(self).SetBounds(*bounds); }
void Mesh_ClearImpl(MonoObject* self, bool keepVertexLayout) { ThisMesh(self).Clear(keepVertexLayout); }
// Uses the notifying form, so that those who depend on the mesh's bounds hear of the change.
void Mesh_RecalculateBoundsImpl(MonoObject* self) { ThisMesh(self).RecalculateBoundsAndNotify(); }
void Mesh_RecalculateNormalsImpl(MonoObject* self) { ThisMesh(self).RecalculateNormals(); }
void Mesh_RecalculateTangentsImpl(MonoObject* self) { ThisMesh(self).RecalculateTangents(); }
void Mesh_MarkDynamicImpl(MonoObject* self) { ThisMesh(self).MarkDynamic(); }
void Mesh_UploadMeshDataImpl(MonoObject* self, bool markNoLongerReadable) { ThisMesh(self).UploadMeshData(markNoLongerReadable); }

// The elements of a script's struct array, whole elements of elementSize bytes only.
size_t RecordCount(MonoArray* elements, size_t elementSize) { return ManagedArrayByteSize(elements) / elementSize; }

void Mesh_CombineMeshesImpl(MonoObject* self, MonoArray* instances, bool mergeSubMeshes, bool useMatrices, bool hasLightmapData)
{
    Mesh& mesh = ThisMesh(self);
    // The script's structs are passed as raw bytes with a count of whole records, so
    // kCombineMeshesElementSize has to equal the size of the managed struct. A null array becomes
    // a null pointer with 0 records.
    CombineMeshesFromScript(mesh, static_cast<const uint8_t*>(ArrayBytes(instances)), RecordCount(instances, kCombineMeshesElementSize),
                            mergeSubMeshes, useMatrices, hasLightmapData);
}

// ---- StaticBatchingHelper.

MonoObject* StaticBatchingHelper_InternalCombineVertices(MonoArray* meshes, MonoString* name)
{
    // Declared outside the block so that the converted name is gone before the managed object is
    // made. No batch gives a null result.
    Mesh* batch = nullptr;
    {
        const String text = ConvertManagedStringArgument(name);
        batch = StaticBatchingCombineVertices(static_cast<const uint8_t*>(ArrayBytes(meshes)),
                                              RecordCount(meshes, kStaticBatchingVertexElementSize), text.c_str());
    }
    return batch != nullptr ? GetOrCreateManagedObject(batch) : nullptr;
}

// A null mesh combines into nothing (the managed caller always passes the batch it made).
void StaticBatchingHelper_InternalCombineIndices(MonoArray* subMeshes, MonoObject* managedMesh)
{
    // The records are read like those of InternalCombineVertices but with their own element size,
    // and the indices go into the mesh passed in.
    if (Mesh* mesh = NativeOfManaged<Mesh>(managedMesh))
        StaticBatchingCombineIndices(static_cast<const uint8_t*>(ArrayBytes(subMeshes)), RecordCount(subMeshes, kStaticBatchingIndexElementSize),
                                     *mesh);
}

// clang-format off
#define MORIX_MESH_CALLS(CALL) \
    CALL("Mesh", Internal_Create, Mesh_Internal_Create) \
    CALL("Mesh", FromInstanceID, Mesh_FromInstanceID) \
    CALL("Mesh", get_indexFormat, Mesh_get_indexFormat) \
    CALL("Mesh", set_indexFormat, Mesh_set_indexFormat) \
    CALL("Mesh", GetIndexStartImpl, Mesh_GetIndexStartImpl) \
    CALL("Mesh", GetIndexCountImpl, Mesh_GetIndexCountImpl) \
    CALL("Mesh", GetBaseVertexImpl, Mesh_GetBaseVertexImpl) \
    CALL("Mesh", GetTopologyImpl, Mesh_GetTopologyImpl) \
    CALL("Mesh", GetTrianglesImpl, Mesh_GetTrianglesImpl) \
    CALL("Mesh", GetIndicesImpl, Mesh_GetIndicesImpl) \
    CALL("Mesh", GetTrianglesNonAllocImpl, Mesh_GetTrianglesNonAllocImpl) \
    CALL("Mesh", GetIndicesNonAllocImpl, Mesh_GetIndicesNonAllocImpl) \
    CALL("Mesh", SetIndicesImpl, Mesh_SetIndicesImpl) \
    CALL("Mesh", PrintErrorCantAccessChannel, Mesh_PrintErrorCantAccessChannel) \
    CALL("Mesh", HasChannel, Mesh_HasChannel) \
    CALL("Mesh", SetArrayForChannelImpl, Mesh_SetArrayForChannelImpl) \
    CALL("Mesh", GetAllocArrayFromChannelImpl, Mesh_GetAllocArrayFromChannelImpl) \
    CALL("Mesh", GetArrayFromChannelImpl, Mesh_GetArrayFromChannelImpl) \
    CALL("Mesh", get_vertexBufferCount, Mesh_get_vertexBufferCount) \
    CALL("Mesh", GetNativeVertexBufferPtr, Mesh_GetNativeVertexBufferPtr) \
    CALL("Mesh", GetNativeIndexBufferPtr, Mesh_GetNativeIndexBufferPtr) \
    CALL("Mesh", get_blendShapeCount, Mesh_get_blendShapeCount) \
    CALL("Mesh", ClearBlendShapes, Mesh_ClearBlendShapes) \
    CALL("Mesh", GetBlendShapeName, Mesh_GetBlendShapeName) \
    CALL("Mesh", GetBlendShapeIndex, Mesh_GetBlendShapeIndex) \
    CALL("Mesh", GetBlendShapeFrameCount, Mesh_GetBlendShapeFrameCount) \
    CALL("Mesh", GetBlendShapeFrameWeight, Mesh_GetBlendShapeFrameWeight) \
    CALL("Mesh", GetBlendShapeFrameVertices, Mesh_GetBlendShapeFrameVertices) \
    CALL("Mesh", AddBlendShapeFrame, Mesh_AddBlendShapeFrame) \
    CALL("Mesh", GetBoneWeightCount, Mesh_GetBoneWeightCount) \
    CALL("Mesh", get_boneWeights, Mesh_get_boneWeights) \
    CALL("Mesh", set_boneWeights, Mesh_set_boneWeights) \
    CALL("Mesh", GetBoneWeightsNonAllocImpl, Mesh_GetBoneWeightsNonAllocImpl) \
    CALL("Mesh", GetBindposeCount, Mesh_GetBindposeCount) \
    CALL("Mesh", get_bindposes, Mesh_get_bindposes) \
    CALL("Mesh", set_bindposes, Mesh_set_bindposes) \
    CALL("Mesh", GetBindposesNonAllocImpl, Mesh_GetBindposesNonAllocImpl) \
    CALL("Mesh", get_isReadable, Mesh_get_isReadable) \
    CALL("Mesh", get_canAccess, Mesh_get_canAccess) \
    CALL("Mesh", get_vertexCount, Mesh_get_vertexCount) \
    CALL("Mesh", get_subMeshCount, Mesh_get_subMeshCount) \
    CALL("Mesh", set_subMeshCount, Mesh_set_subMeshCount) \
    CALL("Mesh", get_bounds_Injected, Mesh_get_bounds_Injected) \
    CALL("Mesh", set_bounds_Injected, Mesh_set_bounds_Injected) \
    CALL("Mesh", ClearImpl, Mesh_ClearImpl) \
    CALL("Mesh", RecalculateBoundsImpl, Mesh_RecalculateBoundsImpl) \
    CALL("Mesh", RecalculateNormalsImpl, Mesh_RecalculateNormalsImpl) \
    CALL("Mesh", RecalculateTangentsImpl, Mesh_RecalculateTangentsImpl) \
    CALL("Mesh", MarkDynamicImpl, Mesh_MarkDynamicImpl) \
    CALL("Mesh", UploadMeshDataImpl, Mesh_UploadMeshDataImpl) \
    CALL("Mesh", CombineMeshesImpl, Mesh_CombineMeshesImpl) \
    CALL("StaticBatchingHelper", InternalCombineVertices, StaticBatchingHelper_InternalCombineVertices) \
    CALL("StaticBatchingHelper", InternalCombineIndices, StaticBatchingHelper_InternalCombineIndices)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kMesh, MORIX_MESH_CALLS)
} // namespace

// Registers the calls of both classes in one step, since the macro list holds the entries of Mesh
// and StaticBatchingHelper together.
void RegisterMeshBindings() { RegisterInternalCallTable(kMeshNames, kMeshFunctions); }
} // namespace morix
