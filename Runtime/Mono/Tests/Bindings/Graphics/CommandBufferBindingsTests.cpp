// MorixEngine.Rendering.CommandBuffer from C# scripts (CommandBufferScripts.cs) on real Mono:
// a script's recording against the same commands recorded natively, byte for byte; the
// argument checks that come before the buffer is looked at; release, fences; cameras' and
// lights' lists of buffers; and the registration tables against the managed classes' internal
// calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Frames/GpuFences.h"
#include "Runtime/GraphicsAssets/Compute/ComputeBuffer.h"
#include "Runtime/GraphicsAssets/Compute/ComputeShader.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Works only for script methods that return a string: the result is cast, not converted, so a
// boxed number must go through test::Unboxed instead.
std::string Text(MonoObject* result) { return test::ToStdString(reinterpret_cast<MonoString*>(result)); }

// Each argument follows Mono's invoke convention: a value type is passed as the address of its
// storage, a reference type as the object pointer itself. The storage behind such an address must
// therefore outlive the call. The vector is taken by value so that data() yields the writable
// void** the call needs.
MonoObject* Call(const char* method, std::vector<void*> arguments = {})
{
    // An argumentless method gets a null argument array, so the result does not depend on what
    // data() returns for an empty vector.
    return test::CallTestMethod("CommandBufferScripts", method, arguments.empty() ? nullptr : arguments.data(),
                                static_cast<int>(arguments.size()));
}

// The pointer is borrowed: no reference is taken, so it is good only while the script or some list
// still holds the buffer. The result is null for a null object and also once the script has
// released its buffer, which ReleasingTwiceReleasesOnce relies on.
RenderingCommandBuffer* NativeOf(MonoObject* buffer)
{
    return buffer != nullptr ? static_cast<RenderingCommandBuffer*>(GetManagedObjectNativePointer(buffer)) : nullptr;
}

// Copies the recorded stream, so the result stays as it was whatever is recorded or cleared later.
std::vector<uint8_t> Bytes(const RenderingCommandBuffer& buffer)
{
    return std::vector<uint8_t>(buffer.GetStream().data(), buffer.GetStream().data() + buffer.GetSizeInBytes());
}

// Where two streams part: the offset and both sizes, "none" when they are the same.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    // Walks the common prefix. For {1, 2, 3} against {1, 2} it stops at 2 because the second
    // stream ends, and the answer is "offset 2 of 3 and 2".
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    // Both ends have to be reached: a stream that is merely a prefix of the other also leaves the
    // loop without a differing byte.
    if (i == a.size() && i == b.size())
        return "none";
    return "offset " + std::to_string(i) + " of " + std::to_string(a.size()) + " and " + std::to_string(b.size());
}

// Turns the engine's array into a std::vector, which gtest can compare and print element by
// element.
template<class T>
std::vector<T> Elements(const dynamic_array<T>& list)
{
    return std::vector<T>(list.begin(), list.end());
}

// A diagonal matrix whose last element stays 1. Different factors per axis make a transposed or
// swapped argument show up in the byte comparison.
Matrix4x4f Scaled(float x, float y, float z)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.Get(0, 0) = x;
    m.Get(1, 1) = y;
    m.Get(2, 2) = z;
    return m;
}

// Gives each test a mesh, a material, a render texture and a compute shader, and a fixed number of
// random-write slots. The objects are native and owned by the fixture; scripts see them through
// the wrappers that M returns. Derived fixtures that override SetUp or TearDown must call these
// versions, since the capability limit is global and has to be put back.
class CommandBufferBindings : public test::ObjectModelBindingTest
{
protected:
    void SetUp() override
    {
        // The capabilities are shared by the whole process, so the old limit is kept for TearDown.
        // Without that, later tests would run with eight slots.
        m_SavedRandomWriteTargets = GraphicsCapabilitiesInstance().maxRandomWriteTargets;
        // Pinned to eight because the expected messages of the argument test spell the limit out:
        // index 8 is the first one refused.
        GraphicsCapabilitiesInstance().maxRandomWriteTargets = 8;
        // Created with kRegister, so that TearDown can ask the instance ID map whether a test has
        // already destroyed the object.
        mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        material = static_cast<Material*>(
            ProduceObject(&Material::s_TypeRecord, &Material::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        texture = static_cast<RenderTexture*>(
            ProduceObject(&RenderTexture::s_TypeRecord, &RenderTexture::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        compute = static_cast<ComputeShader*>(
            ProduceObject(&ComputeShader::s_TypeRecord, &ComputeShader::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        // Row passes a script nothing but a number and a mesh, so the rows that make compute calls
        // need the shader handed over beforehand.
        Call("UseComputeShader", {M(compute)});
    }
    void TearDown() override
    {
        GraphicsCapabilitiesInstance().maxRandomWriteTargets = m_SavedRandomWriteTargets;
        // The script lets go of the shader before it is destroyed below, so no later test finds a
        // wrapper of a dead object in its place.
        Call("UseComputeShader", {nullptr});
        // A test that destroys one of these objects itself must set the member to null: the map
        // lookup first reads the instance ID from the object, which a dangling pointer could not
        // supply.
        for (Object* object :
             {static_cast<Object*>(mesh), static_cast<Object*>(material), static_cast<Object*>(texture), static_cast<Object*>(compute)})
            if (object != nullptr && FindInInstanceIDMap(object->GetInstanceID(), false) != nullptr)
                DestroyObjectImmediate(object);
    }
    // Takes a live native object. A test that needs the wrapper after destroying the object has to
    // fetch it first and keep it, as the destroyed-mesh, camera and light checks do.
    static MonoObject* M(Object* object) { return GetOrCreateManagedObject(object); }
    // The number selects which call the script makes; the text that comes back tells either what
    // it threw or that it returned. The parameter row lives for the length of the call, so its
    // address may be passed.
    static std::string Row(int32_t row, Object* rowMesh) { return Text(Call("Row", {&row, M(rowMesh)})); }

    Mesh* mesh = nullptr;
    Material* material = nullptr;
    RenderTexture* texture = nullptr;
    ComputeShader* compute = nullptr;
    int32_t m_SavedRandomWriteTargets = 0;
};

// The native calls below must follow the script's RecordEveryKind in the same order and with the
// same values, because the streams are compared as a whole. A command added to the script needs
// its counterpart here at the same place; otherwise the first differing offset points at the spot
// where the two part.
TEST_F(CommandBufferBindings, ScriptRecordingIsTheNativeRecordingByteForByte)
{
    // A renderer is a component, so it needs a game object to sit on before the script can be
    // given it.
    GameObject* drawn = Make("Drawn");
    auto* renderer = static_cast<MeshRenderer*>(AddComponent(*drawn, MeshRenderer::GetStaticTypeRecord()));
    MonoObject* managed = Call("RecordEveryKind", {M(mesh), M(material), M(texture), M(compute), M(renderer)});
    RenderingCommandBuffer* recorded = NativeOf(managed);
    ASSERT_NE(recorded, nullptr);
    EXPECT_STREQ(recorded->GetName().c_str(), "Every kind");

    const InstanceID meshID = mesh->GetInstanceID(), materialID = material->GetInstanceID(), textureID = texture->GetInstanceID();
    // Property IDs come from the name on both sides, so looking up the script's name here yields
    // the number the script recorded.
    const int32_t temporary = ShaderPropertyNameToID("_CbTemporary");
    // A target named by property carries the name's ID and an object ID of 0.
    const RenderTargetIdentifier named{kBuiltinTargetPropertyName, temporary, 0};
    // A target given as an object carries the texture's instance ID, with -1 in place of a name.
    const RenderTargetIdentifier byObject{20, -1, textureID};
    // Left empty: the value that the script puts in its own block is checked further down through
    // the property sheets, not through the byte comparison.
    ShaderPropertyStore* block = ShaderPropertyStore::Create(kMemRenderer);
    // Scale 2 on each axis with the translation (1, 2, 3) in the last column, as Get takes the row
    // first and the column second.
    Matrix4x4f placed = Scaled(2.0f, 2.0f, 2.0f);
    placed.Get(0, 3) = 1.0f;
    placed.Get(1, 3) = 2.0f;
    placed.Get(2, 3) = 3.0f;

    // This buffer belongs to the test, which gives up its reference at the end.
    RenderingCommandBuffer* expected = RenderingCommandBuffer::Create(kMemRenderer);
    expected->AddSetRenderTarget({2, -1, 0}, 0, -1, 0);
    expected->AddSetRenderTarget(named, 2, 3, 3);
    expected->AddSetRenderTarget(named, 0, -1, 0);
    // One colour target with a separate depth target is expected through the list form with a
    // count of 1, not through AddSetRenderTarget.
    expected->AddSetRenderTargets(&named, 1, {3, -1, 0}, 1, 4, 2);
    const RenderTargetIdentifier pair[] = {byObject, named};
    expected->AddSetRenderTargets(pair, 2, {2, -1, 0}, 0, -1, 0);
    // The fractions stay as they are: a viewport rounded to whole pixels on the way from the
    // script would differ in these bytes.
    expected->AddSetViewport(Rectf(1.4f, 2.6f, 30.2f, 40.5f));
    expected->AddClearRenderTarget(true, false, ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f), 0.5f);
    // Channels outside 0 to 1 are deliberate. If the script's path clamped the colour, 2 and -1
    // would arrive as 1 and 0 and the streams would part here.
    expected->AddClearRenderTarget(false, true, ColorRGBA(2.0f, -1.0f, 0.0f, 0.5f), 1.0f);
    expected->AddGetTemporaryRT(temporary, 64, 32, 24, kTexFilterBilinear, 2, 1, 2, true, kRTMemorylessDepth, true);
    expected->AddGetTemporaryRT(temporary, 16, 8, 16, kTexFilterNearest, 7, 0, 1, false, kRTMemorylessNone, false);
    // Fields not set here keep the struct's own defaults, so those have to agree with what the
    // script's descriptor sends for them.
    RenderTextureDesc desc;
    desc.width = 20;
    desc.height = 10;
    desc.colorFormat = 7;
    desc.depthFormat = 0;
    desc.flags = 0x82;
    expected->AddGetTemporaryRTWithDescriptor(temporary, desc, kTexFilterTrilinear);
    expected->AddGetTemporaryRTArray(temporary, 8, 4, 3, 0, kTexFilterNearest, 0, 0, 1, false, false);
    // A blit without a scale and offset is recorded with the neutral pair, scale (1, 1) and offset
    // (0, 0), so that it has the same form as the one that gives both.
    expected->AddBlit(byObject, {2, -1, 0}, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    expected->AddBlitWithMaterial(named, {1, -1, 0}, materialID, 1);
    expected->AddBlit(byObject, named, Vector2f(0.5f, 2.0f), Vector2f(0.25f, -1.0f));
    expected->AddDrawMesh(meshID, placed, materialID, 1, 0);
    // With no material the ID is 0, and the pass is -1. The block makes this draw the first to add
    // a property sheet, index 0.
    expected->AddDrawMesh(meshID, Matrix4x4f::identity, 0, 0, -1, block);
    expected->AddSetGlobalFloat(ShaderPropertyNameToID("_CbFloat"), 0.75f);
    expected->AddSetGlobalVector(ShaderPropertyNameToID("_CbVector"), Vector4f(1, 2, 3, 4));
    // The colour is expected as a plain vector command, with its third channel still at 2, so
    // neither clamping nor a colour space conversion may happen while recording.
    expected->AddSetGlobalVector(ShaderPropertyNameToID("_CbColor"), Vector4f(0.5f, 0.25f, 2.0f, 0.75f));
    expected->AddSetGlobalMatrix(ShaderPropertyNameToID("_CbMatrix"), Scaled(2, 3, 4));
    const float floats[] = {1, 2, 3};
    expected->AddSetGlobalFloatArray(ShaderPropertyNameToID("_CbFloats"), floats, 3);
    const Vector4f vectors[] = {Vector4f(1, 0, 0, 1), Vector4f(0, 1, 0, 1)};
    expected->AddSetGlobalVectorArray(ShaderPropertyNameToID("_CbVectors"), vectors, 2);
    // A single matrix serves as an array of one, so the address of the constant is enough.
    expected->AddSetGlobalMatrixArray(ShaderPropertyNameToID("_CbMatrices"), &Matrix4x4f::identity, 1);
    // An empty list still records a command, with count 0. Leaving it out here would shift
    // everything that follows.
    expected->AddSetGlobalFloatArray(ShaderPropertyNameToID("_CbFloats"), nullptr, 0);
    expected->AddSetGlobalTexture(ShaderPropertyNameToID("_CbTexture"), byObject);
    expected->AddSetGlobalTexture(ShaderPropertyNameToID("_CbTexture"), named);
    const Matrix4x4f view = Scaled(1, 1, 0.5f), projection = Scaled(2, 2, 1), view3 = Scaled(3, 3, 3), projection4 = Scaled(4, 4, 4);
    // The script's three ways of setting matrices share one native command. A null pointer marks
    // the half that is not given: first only the view, then only the projection, then both.
    expected->AddSetViewProjection(&view, nullptr);
    expected->AddSetViewProjection(nullptr, &projection);
    expected->AddSetViewProjection(&view3, &projection4);
    expected->AddSetGlobalDepthBias(1.5f, 2.5f);
    // The keyword is looked up by name, which gives the same index the script's enable and disable
    // calls recorded.
    const int32_t keyword = GetOrCreateShaderKeyword("CB_KEYWORD");
    expected->AddSetShaderKeyword(keyword, true);
    expected->AddSetShaderKeyword(keyword, false);
    expected->AddReleaseTemporaryRT(temporary);
    // The buffer is created by the script and borrowed here, since the expected commands must
    // carry the very same buffer. It stays valid until ReleaseCompute at the end of the test.
    ComputeBuffer* computeBuffer = static_cast<ComputeBuffer*>(GetManagedObjectNativePointer(Call("Compute")));
    ASSERT_NE(computeBuffer, nullptr);
    // Most compute commands are given the buffer's numeric ID, while the counter copy and the
    // random-write target below take the object itself.
    const uint32_t handle = computeBuffer->GetBufferId();
    const InstanceID computeID = compute->GetInstanceID();
    // Compute parameters are recorded from an address and a size in bytes, so each value needs a
    // variable of exactly the recorded type.
    const float half = 0.5f;
    const int32_t minusThree = -3;
    const Vector4f vector(1, 2, 3, 4);
    const Matrix4x4f matrix = Scaled(2, 3, 4);
    const Vector4f twoVectors[] = {Vector4f(5, 6, 7, 8), Vector4f(9, 10, 11, 12)};
    const float threeFloats[] = {1.0f, 2.0f, 3.0f};
    const int32_t seven = 7;
    // The last argument is a byte count, not an element count: 4 for one float or int, 16 for a
    // vector and 64 for a matrix, so two vectors take 32 and three floats take 12.
    expected->AddSetComputeParam(computeID, ShaderPropertyNameToID("_CbCF"), &half, 4);
    expected->AddSetComputeParam(computeID, ShaderPropertyNameToID("_CbCI"), &minusThree, 4);
    expected->AddSetComputeParam(computeID, ShaderPropertyNameToID("_CbCV"), &vector, 16);
    expected->AddSetComputeParam(computeID, ShaderPropertyNameToID("_CbCM"), &matrix, 64);
    expected->AddSetComputeParam(computeID, ShaderPropertyNameToID("_CbCVA"), twoVectors, 32);
    // An array without elements is recorded as a null pointer and 0 bytes; it is not skipped.
    expected->AddSetComputeParam(computeID, ShaderPropertyNameToID("_CbCMA"), nullptr, 0);
    expected->AddSetComputeParam(computeID, ShaderPropertyNameToID("_CbCFs"), threeFloats, 12);
    expected->AddSetComputeParam(computeID, ShaderPropertyNameToID("_CbCIs"), &seven, 4);
    expected->AddSetComputeTextureParam(computeID, 1, ShaderPropertyNameToID("_CbCT"), byObject);
    expected->AddSetComputeTextureParam(computeID, 0, ShaderPropertyNameToID("_CbCT"), {2, -1, 0});
    expected->AddSetComputeBufferParam(computeID, 2, ShaderPropertyNameToID("_CbCB"), handle);
    expected->AddDispatchCompute(computeID, 1, 4, 5, 6);
    expected->AddDispatchComputeIndirect(computeID, 0, handle, 16);
    // The destination may be null at recording time; the command is still written.
    expected->AddCopyCounterValue(computeBuffer, nullptr, 8);
    expected->AddClearRandomWriteTargets();
    expected->AddSetGlobalBuffer(ShaderPropertyNameToID("_CbGB"), handle);
    // A null buffer is recorded as ID 0, which keeps the command in the stream.
    expected->AddSetGlobalBuffer(ShaderPropertyNameToID("_CbGB"), 0);
    expected->AddGenerateMips(textureID);
    expected->AddSetRandomWriteTexture(1, byObject);
    expected->AddSetRandomWriteBuffer(2, computeBuffer, true);
    // The script's four copy overloads share one command. Arguments that an overload does not have
    // are filled with -1, and the last value tells how many of them count: the second line copies
    // element 2 to element 3 and leaves the rest at -1, while the region form uses them all.
    expected->AddCopyTexture(byObject, -1, -1, -1, -1, -1, -1, named, -1, -1, -1, -1, kCommandBufferCopyWhole);
    expected->AddCopyTexture(named, 2, -1, -1, -1, -1, -1, byObject, 3, -1, -1, -1, kCommandBufferCopyElement);
    expected->AddCopyTexture(byObject, 1, 2, -1, -1, -1, -1, named, 3, 4, -1, -1, kCommandBufferCopyElementMip);
    expected->AddCopyTexture(byObject, 1, 2, 3, 4, 5, 6, named, 7, 8, 9, 10, kCommandBufferCopyRegion);
    expected->AddSetShadowSamplingMode(byObject, kCommandBufferShadowRawDepth);
    // The addresses are arbitrary numbers. The buffer is only recorded and never run in this test,
    // so nothing is called through them.
    expected->AddIssuePluginEvent(reinterpret_cast<void*>(0x1230), 5);
    expected->AddIssuePluginEventAndData(reinterpret_cast<void*>(0x1230), 6, reinterpret_cast<void*>(0x990));
    expected->AddIssuePluginCustomBlit(reinterpret_cast<void*>(0x1230), 3, byObject, {2, -1, 0}, 4, 5);
    // This command carries the texture's device ID, unlike GenerateMips above, which carries the
    // instance ID.
    expected->AddIssuePluginCustomTextureUpdate(reinterpret_cast<void*>(0x1230), texture->GetTextureID(), 7);
    const InstanceID rendererID = renderer->GetInstanceID();
    expected->AddDrawRenderer(rendererID, materialID, 1, 2);
    expected->AddDrawRenderer(rendererID, 0, 0, -1);
    expected->AddDrawProcedural(placed, materialID, 1, kPrimitiveLines, 6, 2, block);
    expected->AddDrawProcedural(Matrix4x4f::identity, 0, -1, kPrimitivePoints, 3, 1, nullptr);
    expected->AddDrawProceduralIndirect(Matrix4x4f::identity, materialID, 0, kPrimitiveQuads, handle, 4, block);
    // The script passes a matrix array and a count; these are the matrices that the count of 2
    // selects, in order.
    const Matrix4x4f instances[] = {Scaled(1, 2, 3), placed};
    expected->AddDrawMeshInstanced(meshID, 1, materialID, 0, instances, 2, block);
    // A single instance, so one matrix serves as the array. There is no block, yet this draw still
    // adds a property sheet, because the matrices are kept in one.
    expected->AddDrawMeshInstanced(meshID, 0, materialID, -1, &placed, 1, nullptr);
    expected->AddDrawMeshInstancedIndirect(meshID, 2, materialID, 1, handle, 8, block);
    expected->AddDrawMeshInstancedIndirect(meshID, 0, 0, -1, handle, 0, nullptr);

    // Comparing the short text instead of the vectors makes a failure name the offset rather than
    // print both streams.
    EXPECT_EQ(FirstDifference(Bytes(*recorded), Bytes(*expected)), "none");
    // The buffer also keeps lists of the textures, targets and materials it refers to. They lie
    // outside the stream, so equal bytes say nothing about them.
    EXPECT_EQ(Elements(recorded->GetTextureRefs()), Elements(expected->GetTextureRefs()));
    EXPECT_EQ(Elements(recorded->GetTargetRefs()), Elements(expected->GetTargetRefs()));
    EXPECT_EQ(Elements(recorded->GetMaterialRefs()), Elements(expected->GetMaterialRefs()));
    ASSERT_EQ(recorded->GetDrawItems().size(), 8u) << "the procedural draws list none";
    // The eight items are two each of mesh, renderer, instanced and indirect instanced draws, in
    // recording order. So 1 is the second mesh draw, 2 the first renderer draw and 4 the first
    // instanced draw.
    EXPECT_EQ(recorded->GetDrawItems()[1].meshID, meshID);
    EXPECT_EQ(recorded->GetDrawItems()[2].rendererID, rendererID);
    EXPECT_EQ(recorded->GetDrawItems()[4].flags, kCommandBufferDrawItemInstanced);

    // Each block was copied when its draw was recorded: DrawMesh, DrawProcedural,
    // DrawProceduralIndirect, the two instanced draws (with their matrices) and the indirect one.
    ASSERT_EQ(recorded->GetPropertySheetCount(), 6u);
    // Sheet 4 is left out because it belongs to the instanced draw without a block: it holds
    // matrices but no _CbBlock.
    for (int32_t index : {0, 1, 2, 3, 5})
    {
        const ShaderPropertyStore* sheet = recorded->GetPropertySheet(index);
        // An entry is found by name and type together, and a negative index means there is none.
        // It has to be checked before the value pointer is asked for.
        const int32_t entry = sheet->FindEntry(ShaderPropertyNameToID("_CbBlock"), kShaderPropertyFloat);
        ASSERT_GE(entry, 0) << index;
        EXPECT_EQ(*static_cast<const float*>(sheet->GetValuePointerAt(entry)), 4.0f) << index;
    }
    // The first count matrices of the script's array, as the script made them.
    const int32_t matrixName = ShaderPropertyNameToID("morix_ObjectToWorldArray");
    // Sheets 3 and 4 belong to the two instanced draws, with counts of 2 and 1. The matrices are
    // stored under this property name, next to whatever the draw's block brought.
    for (int32_t index : {3, 4})
    {
        const ShaderPropertyStore* sheet = recorded->GetPropertySheet(index);
        const int32_t entry = sheet->FindEntry(matrixName, kShaderPropertyMatrix);
        ASSERT_GE(entry, 0) << index;
        const int32_t count = index == 3 ? 2 : 1;
        ASSERT_EQ(sheet->GetArrayCountAt(entry), count) << index;
        // An array's values lie one after another from this address, so the count asserted above
        // is what keeps the loop inside the entry.
        const auto* values = static_cast<const Matrix4x4f*>(sheet->GetValuePointerAt(entry));
        for (int32_t i = 0; i < count; ++i)
            EXPECT_EQ(std::memcmp(&values[i], index == 3 ? &instances[i] : &placed, sizeof(Matrix4x4f)), 0) << index << " " << i;
    }
    // The script's compute buffer goes last, after the final use of the pointer borrowed from it.
    expected->Release();
    block->Release();
    Call("ReleaseCompute");
}

// The order of checks is proved by breaking two things at once and seeing which one is reported.
// Row 0 on a released buffer reports the mesh when there is none and 'GetRef' when there is one,
// so the mesh is checked before the buffer.
TEST_F(CommandBufferBindings, ArgumentChecksComeBeforeTheBufferAndLeaveItUnchanged)
{
    // One call to make and the exact text expected from it.
    struct Case
    {
        // Selects the call in the script's Row method; the same number may appear several times
        // with a different buffer or mesh.
        int32_t row;
        bool released;
        bool withMesh;
        // "returned" means the call itself did not throw. What follows is the buffer's size in
        // bytes afterwards, so 0 means nothing was recorded. On a released buffer reading the size
        // throws in turn, hence "returned NullReferenceException 'GetRef'".
        const char* outcome;
    };
    const Case cases[] = {
        // Checks of the arguments, on a released buffer too.
        {0, true, false, "NullReferenceException 'mesh is null'"},
        {1, true, true, "ArgumentNullException 'values'"},
        {2, true, true, "ArgumentException 'Zero-sized array is not allowed.'"},
        {3, false, true, "ArgumentNullException 'values'"},
        {4, false, true, "ArgumentException 'Zero-sized array is not allowed.'"},
        {5, true, true, "ArgumentNullException 'values'"},
        // Then the buffer.
        {0, true, true, "NullReferenceException 'GetRef'"},
        {6, true, true, "NullReferenceException 'GetRef'"},
        {7, true, true, "NullReferenceException 'GetRef'"},
        {9, true, true, "NullReferenceException 'GetRef'"},
        {12, true, true, "NullReferenceException 'GetRef'"},
        // The calls that need no buffer.
        {8, true, true, "returned NullReferenceException 'GetRef'"},
        {11, true, true, "returned NullReferenceException 'GetRef'"},
        // On a live buffer: an empty list records count 0; a null material is recorded.
        {6, false, true, "returned 12"},
        {0, false, true, "returned 84"},
        {8, false, true, "returned 0"},
        {12, false, true, "Unnamed command buffer 0"},
        {13, false, true, "'' 0"},
        {14, false, true, "returned 12"},
        // The compute calls: the shader, then the kernel, then the buffer argument, then the buffer.
        {15, true, true, "NullReferenceException 'computeShader is null'"},
        {16, true, true, "NullReferenceException 'computeShader is null'"},
        {17, true, true, "ArgumentException 'kernelIndex is negative'"},
        {18, true, true, "NullReferenceException 'GetRef'"},
        {19, false, true, "NullReferenceException 'GetRef'"},
        {20, true, true, "NullReferenceException 'GetRef'"},
        // A null array records no bytes; either counter buffer may be null.
        {20, false, true, "returned 16"},
        {21, false, true, "returned 32"},
        // Nine colours or none are logged, not thrown, and record nothing, on a released buffer too.
        {22, false, true, "returned 0"},
        {23, false, true, "returned 0"},
        {22, true, true, "returned NullReferenceException 'GetRef'"},
        {24, false, true, "returned 128"},
        // Random-write slots against the device's eight, before the buffer; a null buffer names "uav".
        {25, true, true, "IndexOutOfRangeException 'index must be positive'"},
        {26, true, true, "IndexOutOfRangeException 'index (8) must be less than the number of random write targets (8)'"},
        {27, true, true, "ArgumentNullException 'uav'"},
        {28, true, true, "NullReferenceException 'GetRef'"},
        {28, false, true, "returned 12"},
        // The draw kinds: a null renderer or argument buffer, or more instances than matrices, before the buffer.
        {29, true, true, "NullReferenceException 'renderer is null'"},
        {30, false, true, "NullReferenceException 'GetRef'"},
        {31, false, true, "NullReferenceException 'GetRef'"},
        {32, true, true, "ArgumentException 'count (3) is larger than the matrices array (2)'"},
        {33, true, true, "ArgumentException 'count (1) is larger than the matrices array (0)'"},
        {34, true, true, "NullReferenceException 'GetRef'"},
        {34, false, true, "returned 20"},
        {35, false, true, "returned 0"},
        {36, false, true, "returned 92"},
        {37, false, true, "returned 28"},
    };
    // Each case starts with its own buffer, so the sizes count from zero and no case depends on
    // the one before.
    for (const Case& c : cases)
    {
        Call(c.released ? "Released" : "NewBuffer");
        // Opened after the buffer is prepared and closed with the iteration, so it holds the
        // messages of this one call.
        test::LogCapture log;
        EXPECT_EQ(Row(c.row, c.withMesh ? mesh : nullptr), c.outcome) << "row " << c.row << (c.released ? " released" : "");
        // Compares the whole list: for rows 22 and 23 the message must come exactly once and with
        // nothing else beside it.
        const bool countLogged = log.Messages() == std::vector<std::string>{"Invalid color buffer count for SetRenderTarget"};
        EXPECT_EQ(countLogged, c.row == 22 || c.row == 23) << "row " << c.row;
    }
    // A destroyed mesh counts as none.
    Call("NewBuffer");
    // The wrapper has to be fetched while the mesh is alive. After the destruction the script
    // holds a reference that is not null itself but has no native mesh behind it.
    MonoObject* managedMesh = M(mesh);
    DestroyObjectImmediate(mesh);
    // Keeps TearDown from reading the destroyed mesh.
    mesh = nullptr;
    int32_t row = 0;
    // Calls the script directly, because the helper Row would make the wrapper from the native
    // pointer, which is gone.
    EXPECT_EQ(Text(Call("Row", {&row, managedMesh})), "NullReferenceException 'mesh is null'");
}

// The second release has to find nothing left to release.
TEST_F(CommandBufferBindings, ReleasingTwiceReleasesOnce)
{
    MonoObject* managed = Call("NewBuffer");
    RenderingCommandBuffer* native = NativeOf(managed);
    ASSERT_NE(native, nullptr);
    // Keeps the native buffer alive past the script's release, so its count can be read. With the
    // script's reference that makes two: one release leaves 1, while a second one would leave 0
    // and destroy the buffer.
    native->AddRef();
    Call("ReleaseTwice");
    // The wrapper no longer points at the native buffer.
    EXPECT_EQ(NativeOf(managed), nullptr);
    EXPECT_EQ(native->GetRefCount(), 1) << "the test's own reference is left";
    native->Release();
}

// Adds a null graphics device for the fence calls to work with. The fence manager is not created
// in SetUp, because the test first checks what happens without one; TearDown copes with both
// states.
class CommandBufferFenceBindings : public CommandBufferBindings
{
protected:
    void SetUp() override
    {
        CommandBufferBindings::SetUp();
        SetMainGfxDevice(&m_Device);
        SetCurrentGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // The fences are polled while both the manager and the device are still there. The manager
        // goes next, then the device pointers, then the base fixture's objects.
        if (GpuFenceManager* manager = GetGpuFenceManager())
            PollGpuFences(*manager);
        DestroyGpuFenceManager();
        // The device is a member and ends with the fixture, so the global pointers must not
        // outlast this function.
        SetCurrentGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
        CommandBufferBindings::TearDown();
    }
    NullGfxDevice m_Device;
};

// Follows the reference count of each fence: a recorded command holds one reference, and whatever
// drops the command has to give it back.
TEST_F(CommandBufferFenceBindings, FencesAreRecordedWithAReferenceOrNotAtAll)
{
    // Without the fence pool there is no fence and nothing is recorded.
    MonoObject* managed = Call("NewBuffer");
    RenderingCommandBuffer* native = NativeOf(managed);
    // The script returns the address of the native fence as a 64-bit integer; 0 stands for no
    // fence.
    EXPECT_EQ(test::Unboxed<int64_t>(Call("CreateFence")), 0);
    EXPECT_EQ(native->GetSizeInBytes(), 0u);

    CreateGpuFenceManager();
    auto* created = reinterpret_cast<GpuFenceRecord*>(test::Unboxed<int64_t>(Call("CreateFence")));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(native->GetSizeInBytes(), 24u) << "code 37: the code, padding to 8, the fence and its stage";
    int32_t stage = -1;
    // The stage lies at offset 16: 4 bytes of code, 4 of padding, then the 8-byte fence pointer.
    // It is copied out with memcpy because the stream is plain bytes.
    std::memcpy(&stage, native->GetStream().data() + 16, 4);
    EXPECT_EQ(stage, 0);
    EXPECT_EQ(created->referenceCount.load(), 2) << "the pending list's and the command's";

    // The script returns the fence it waited on. The wait takes another 24 bytes and holds its own
    // reference, so the buffer now retains two fences.
    auto* waited = reinterpret_cast<GpuFenceRecord*>(test::Unboxed<int64_t>(Call("WaitOnGraphicsFence")));
    ASSERT_NE(waited, nullptr);
    EXPECT_EQ(native->GetSizeInBytes(), 48u);
    EXPECT_EQ(native->GetRetainedFenceCount(), 2u);
    EXPECT_EQ(waited->referenceCount.load(), 2);
    // Clearing gives back the commands' references, so each count falls from 2 to 1 and the
    // pending list's reference is left.
    native->Clear();
    EXPECT_EQ(created->referenceCount.load(), 1);
    EXPECT_EQ(waited->referenceCount.load(), 1);

    // A released buffer still gets a fence, and records nothing.
    Call("Released");
    // The fence itself does not depend on the buffer. Since no command could be recorded, the
    // count is 1 here, not the 2 seen on a live buffer.
    auto* loose = reinterpret_cast<GpuFenceRecord*>(test::Unboxed<int64_t>(Call("CreateFence")));
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->referenceCount.load(), 1) << "the command's reference went back";
}

// Runs the numbered steps of the script's Camera method against a real camera component.
class CameraCommandBufferBindings : public CommandBufferBindings
{
protected:
    Camera* MakeCamera(const char* name)
    {
        GameObject* gameObject = Make(name);
        auto* camera = static_cast<Camera*>(AddComponent(*gameObject, Camera::GetStaticTypeRecord()));
        // Applies the camera manager's queued changes now, so the new camera is not left pending
        // while the test uses it.
        GetCameraManager().FlushPendingChanges();
        return camera;
    }
    // Takes a live camera. The number selects the script's step, and the text that comes back is
    // what the tests compare.
    std::string Step(Camera* camera, int32_t step) { return Text(Call("Camera", {M(camera), &step})); }
};

// Listing the same buffer several times is allowed, and each entry counts as a reference of its
// own.
TEST_F(CameraCommandBufferBindings, CamerasListTheirBuffersWithAReferenceEach)
{
    Camera* camera = MakeCamera("View");
    MonoObject* managed = Call("NewBuffer");
    RenderingCommandBuffer* native = NativeOf(managed);
    // Named natively so that the script's listing can show it reads the same buffer: the name
    // comes back as "Listed".
    native->SetName("Listed");
    EXPECT_EQ(Step(camera, 0), "3");
    // The script's own reference plus one for each of the three entries.
    EXPECT_EQ(native->GetRefCount(), 4);
    // Two of the three entries are on event 10, so the remaining one is on another event.
    EXPECT_EQ(camera->GetCommandBufferCount(10), 2);
    EXPECT_EQ(Step(camera, 1), "2 same:Listed same:Listed 0");
    // The four from before plus one for each of the two managed objects made for the listing.
    EXPECT_EQ(native->GetRefCount(), 6) << "each listed object holds one";
    // Three entries less the two on that event leave 1 in all.
    EXPECT_EQ(Step(camera, 2), "1 0") << "removing once drops both entries of the event";
    EXPECT_EQ(Step(camera, 3), "0");
    EXPECT_EQ(Step(camera, 4), "0");
    EXPECT_EQ(camera->GetTotalCommandBufferCount(), 0);
}

// When several things are wrong at once the buffer is reported first, then the event, then the
// camera. The steps are repeated with a released buffer and with a destroyed camera to tell these
// apart.
TEST_F(CameraCommandBufferBindings, EventsAndBuffersAreCheckedBeforeTheCamera)
{
    Camera* camera = MakeCamera("View");
    Call("NewBuffer");
    // 25 is the first value past the end and -1 the last one before the start, so both edges of
    // the range are covered.
    EXPECT_EQ(Step(camera, 5), "ArgumentException 'Invalid camera event 25: camera events are 0 to 24'");
    EXPECT_EQ(Step(camera, 6), "ArgumentException 'Invalid camera event -1: camera events are 0 to 24'");
    EXPECT_EQ(Step(camera, 7), "ArgumentException 'Invalid camera event 100: camera events are 0 to 24'");
    EXPECT_EQ(Step(camera, 8), "NullReferenceException 'GetRef'");
    // None of the refused calls may have left an entry behind.
    EXPECT_EQ(camera->GetTotalCommandBufferCount(), 0);

    // A released buffer is refused first; a destroyed camera after the checks.
    Call("Released");
    EXPECT_EQ(Step(camera, 0), "NullReferenceException 'GetRef'");
    // Fetched before the destruction, since the native camera pointer cannot be used afterwards.
    // For the same reason the steps below go through Call and not through Step.
    MonoObject* managedCamera = M(camera);
    DestroyObjectImmediate(camera->GetGameObjectPtr());
    int32_t step = 9;
    // The same step with three faults: a released buffer, event 25 and a dead camera. The buffer
    // is reported; once it is replaced by a live one, the event is reported.
    EXPECT_EQ(Text(Call("Camera", {managedCamera, &step})), "NullReferenceException 'GetRef'");
    Call("NewBuffer");
    EXPECT_EQ(Text(Call("Camera", {managedCamera, &step})), "ArgumentException 'Invalid camera event 25: camera events are 0 to 24'");
    step = 10;
    // With nothing else wrong the destroyed camera is reached at last, and its exception has an
    // empty message, which tells it from the buffer's 'GetRef'.
    EXPECT_EQ(Text(Call("Camera", {managedCamera, &step})), "NullReferenceException ''");
}

// The lists own references, so a script may drop its buffer while a camera still uses it.
TEST_F(CameraCommandBufferBindings, ABufferReleasedByItsScriptStaysListedUntilRemoved)
{
    Camera* camera = MakeCamera("View");
    RenderingCommandBuffer* native = NativeOf(Call("NewBuffer"));
    EXPECT_EQ(Step(camera, 0), "3");
    Call("ReleaseTwice");
    // Four references less the script's one. The camera's three keep the native pointer valid
    // here, even though the wrapper has let go of it.
    EXPECT_EQ(native->GetRefCount(), 3);
    EXPECT_EQ(Step(camera, 10), "3");
    // Drops the last references, so the native pointer must not be used after this line.
    camera->RemoveAllCommandBuffers();
}

// The graphics calls that run a buffer at once go with the Graphics registrar's calls, once each.
TEST_F(CommandBufferBindings, TheGraphicsExecutionCallsAreRegisteredOnce)
{
    test::ExpectRegisteredOnceInOrder({"MorixEngine.Graphics::ExecuteCommandBuffer", "MorixEngine.Graphics::ExecuteCommandBufferAsync"});
}

// Checks two separate things: that the registered names are the declared ones, regardless of
// order, and that they come in the order of the table.
TEST_F(CommandBufferBindings, EveryDeclaredInternalCallIsRegisteredOnceInTableOrder)
{
    std::vector<std::string> declared;
    // The script returns the names of the class's internal calls as one text, a name to a line.
    std::istringstream lines(Text(Call("CommandBufferCallNames")));
    for (std::string line; std::getline(lines, line);)
        declared.push_back(line);
    ASSERT_FALSE(declared.empty());
    // Counted from 1, as RecordCoreRegistrarNames takes it, which leaves 0 free to mean that no
    // registrar was found.
    size_t number = 0;
    for (size_t i = 0; i < GetCoreBindingRegistrarCount(); ++i)
        if (std::strcmp(GetCoreBindingRegistrars()[i].classes, "Rendering.CommandBuffer") == 0)
            number = i + 1;
    ASSERT_NE(number, 0u);
    const std::vector<std::string> registered = test::RecordCoreRegistrarNames(number);
    // Sorted copies are used because the registered list is needed in its original order further
    // down.
    std::vector<std::string> sortedDeclared = declared, sortedRegistered = registered;
    std::sort(sortedDeclared.begin(), sortedDeclared.end());
    std::sort(sortedRegistered.begin(), sortedRegistered.end());
    EXPECT_EQ(sortedDeclared, sortedRegistered);
    // The comparison above would accept a name that occurs twice on both sides, so duplicates are
    // looked for separately. Sorting puts equal names next to each other.
    EXPECT_EQ(std::adjacent_find(sortedRegistered.begin(), sortedRegistered.end()), sortedRegistered.end()) << "a name registered twice";

    // The table's order, written out apart from the bindings.
    const char order[] =
        "BeginSample EndSample InitBuffer ReleaseBuffer get_sizeInBytes get_name set_name Clear INTERNAL_CALL_CreateGPUFence_Internal "
        "WaitOnGPUFence_Internal SetComputeFloatParam SetComputeIntParam INTERNAL_CALL_SetComputeVectorParam "
        "INTERNAL_CALL_SetComputeMatrixParam SetComputeVectorArrayParam SetComputeMatrixArrayParam Internal_SetComputeFloats "
        "Internal_SetComputeInts Internal_SetComputeTextureParam SetComputeBufferParam Internal_DispatchCompute "
        "Internal_DispatchComputeIndirect Internal_GenerateMips CopyCounterValue INTERNAL_CALL_Internal_DrawMesh Internal_DrawRenderer "
        "INTERNAL_CALL_Internal_DrawProcedural INTERNAL_CALL_Internal_DrawProceduralIndirect Internal_DrawMeshInstanced "
        "Internal_DrawMeshInstancedIndirect SetRenderTarget_Single SetRenderTarget_ColDepth SetRenderTarget_Multiple "
        "SetRandomWriteTarget_Texture SetRandomWriteTarget_Buffer ClearRandomWriteTargets INTERNAL_CALL_SetViewport CopyTexture_Internal "
        "INTERNAL_CALL_Blit_Identifier INTERNAL_CALL_Blit_Texture GetTemporaryRT INTERNAL_CALL_GetTemporaryRT GetTemporaryRTArray "
        "ReleaseTemporaryRT INTERNAL_CALL_ClearRenderTarget SetGlobalFloat INTERNAL_CALL_SetGlobalVector INTERNAL_CALL_SetGlobalColor "
        "INTERNAL_CALL_SetGlobalMatrix SetGlobalFloatArray SetGlobalVectorArray SetGlobalMatrixArray SetGlobalFloatArrayListImpl "
        "SetGlobalVectorArrayListImpl SetGlobalMatrixArrayListImpl SetGlobalTexture_Impl SetGlobalBuffer INTERNAL_CALL_SetViewMatrix "
        "INTERNAL_CALL_SetProjectionMatrix INTERNAL_CALL_SetViewProjectionMatrices SetGlobalDepthBias SetShadowSamplingMode_Impl "
        "EnableShaderKeyword DisableShaderKeyword IssuePluginEventInternal IssuePluginEventAndDataInternal IssuePluginCustomBlitInternal "
        "IssuePluginCustomTextureUpdateInternal ";
    // The names are split at white space. That is why each piece of the text ends in a space:
    // without it the last name of one piece would run into the first of the next.
    std::istringstream names(order);
    size_t next = 0;
    // Walks the written order once and moves on in the registered list at each match. With A and C
    // registered against the order A B C, B is passed over and both are found. With C before A, C
    // uses up the order, A is never matched, and the message names it.
    for (std::string name; names >> name && next < registered.size();)
        if (registered[next] == "MorixEngine.Rendering.CommandBuffer::" + name)
            ++next;
    EXPECT_EQ(next, registered.size()) << "out of table order from " << (next < registered.size() ? registered[next] : std::string());
}
// The light's counterpart of the camera fixture, with the numbered steps of the script's Light
// method.
class LightCommandBufferBindings : public CommandBufferBindings
{
protected:
    Light* MakeLight(const char* name)
    {
        GameObject* gameObject = Make(name);
        return static_cast<Light*>(AddComponent(*gameObject, Light::GetStaticTypeRecord()));
    }
    std::string Step(Light* light, int32_t step) { return Text(Call("Light", {M(light), &step})); }
};

// As with cameras, each entry holds a reference; a light also keeps a pass mask for each entry, in
// a list parallel to the event's buffers.
TEST_F(LightCommandBufferBindings, LightsListTheirBuffersWithTheirMasksAndAReferenceEach)
{
    Light* light = MakeLight("Lamp");
    MonoObject* managed = Call("NewBuffer");
    RenderingCommandBuffer* native = NativeOf(managed);
    native->SetName("Listed");
    EXPECT_EQ(Step(light, 0), "3");
    EXPECT_EQ(native->GetRefCount(), 4);
    // Used only until the next step that changes the light. Such a step may replace the data
    // object by a copy, which is why the total at the end asks the light again.
    const LightRenderData& data = light->GetLightData();
    ASSERT_EQ(data.commandBufferMasks[4].size(), 2u);
    // The masks have one bit for each shadow pass: 0x40 is bit 6 and 0x400 is bit 10. 0x7FF sets
    // bits 0 to 10, which is all eleven.
    EXPECT_EQ(data.commandBufferMasks[4][0], 0x40) << "cascade 0";
    EXPECT_EQ(data.commandBufferMasks[4][1], 0x400) << "the spot light's pass";
    ASSERT_EQ(data.commandBufferMasks[3].size(), 1u);
    EXPECT_EQ(data.commandBufferMasks[3][0], 0x7FF) << "every pass when no mask is given";
    EXPECT_EQ(Step(light, 1), "2 same:Listed same:Listed 0");
    EXPECT_EQ(native->GetRefCount(), 6) << "each listed object holds one";
    EXPECT_EQ(Step(light, 2), "1 0") << "removing once drops both entries of the event";
    EXPECT_EQ(Step(light, 3), "0");
    EXPECT_EQ(Step(light, 4), "0");
    EXPECT_EQ(light->GetLightData().GetTotalCommandBufferCount(), 0);
}

// Render data handed to culling or shadow code keeps the lists it had: the light changes a copy.
TEST_F(LightCommandBufferBindings, ALightSharingItsDataChangesACopyOfIt)
{
    Light* light = MakeLight("Lamp");
    Call("NewBuffer");
    // The cast is needed to take a reference on data that the light gives out as const. It plays
    // the part of code that keeps the render data while the light goes on changing.
    LightRenderData* handedOut = const_cast<LightRenderData*>(&light->GetLightData());
    handedOut->AddRef();
    EXPECT_EQ(Step(light, 0), "3");
    // With a second holder the light must have moved to a new object, and the held one must still
    // list nothing.
    EXPECT_NE(&light->GetLightData(), handedOut);
    EXPECT_EQ(handedOut->GetTotalCommandBufferCount(), 0);
    handedOut->Release();

    // The same again in the other direction: now the held data has three entries, and removing
    // them from the light must not empty it.
    handedOut = const_cast<LightRenderData*>(&light->GetLightData());
    handedOut->AddRef();
    EXPECT_EQ(Step(light, 12), "0");
    EXPECT_NE(&light->GetLightData(), handedOut);
    EXPECT_EQ(handedOut->GetTotalCommandBufferCount(), 3) << "snapshots of the three entries";
    handedOut->Release();
}

// Here too the first fault found is the one reported: the buffer, then the event, then the light.
TEST_F(LightCommandBufferBindings, BuffersThenEventsAreCheckedBeforeTheLight)
{
    Light* light = MakeLight("Lamp");
    Call("NewBuffer");
    // 6 is the first value past the light events and -1 the last one before them.
    EXPECT_EQ(Step(light, 5), "ArgumentException 'Invalid light event 6: light events are 0 to 5'");
    EXPECT_EQ(Step(light, 6), "ArgumentException 'Invalid light event -1: light events are 0 to 5'");
    EXPECT_EQ(Step(light, 7), "ArgumentException 'Invalid light event 6: light events are 0 to 5'");
    EXPECT_EQ(Step(light, 8), "NullReferenceException 'GetRef'");
    EXPECT_EQ(Step(light, 9), "NullReferenceException 'GetRef'");
    EXPECT_EQ(light->GetLightData().GetTotalCommandBufferCount(), 0);

    // A released buffer is refused first, before the event; a destroyed light after the checks.
    Call("Released");
    // The same step reports event 6 further down, once the buffer is live, which shows that the
    // buffer is looked at first.
    EXPECT_EQ(Step(light, 11), "NullReferenceException 'GetRef'");
    // Taken while the light still exists; the steps after the destruction use this wrapper through
    // Call, since Step would need the native light.
    MonoObject* managedLight = M(light);
    DestroyObjectImmediate(light->GetGameObjectPtr());
    int32_t step = 8;
    EXPECT_EQ(Text(Call("Light", {managedLight, &step})), "NullReferenceException 'GetRef'");
    Call("NewBuffer");
    step = 11;
    EXPECT_EQ(Text(Call("Light", {managedLight, &step})), "ArgumentException 'Invalid light event 6: light events are 0 to 5'");
    // This step has no fault other than the dead light, so it gets as far as the empty message.
    step = 10;
    EXPECT_EQ(Text(Call("Light", {managedLight, &step})), "NullReferenceException ''");
}

// The light's registrar holds its older calls, the command-buffer calls among them, in table
// order; the plain settings are registered by the generated registrar (LightBindingsTests.cpp
// checks every declared call once).
TEST_F(CommandBufferBindings, TheLightsCommandBufferCallsAreRegisteredInTableOrder)
{
    // Counted from 1 again, with 0 for no registrar of that name.
    size_t number = 0;
    for (size_t i = 0; i < GetCoreBindingRegistrarCount(); ++i)
        if (std::strcmp(GetCoreBindingRegistrars()[i].classes, "Light") == 0)
            number = i + 1;
    ASSERT_NE(number, 0u);
    const std::vector<std::string> registered = test::RecordCoreRegistrarNames(number);
    // Compared position by position, so unlike the command buffer's check a missing, added or
    // moved call fails even if the others keep their order.
    const std::vector<std::string> order = {"get_shadows",
                                            "set_shadows",
                                            "get_shadowStrength",
                                            "set_shadowStrength",
                                            "get_shadowResolution",
                                            "set_shadowResolution",
                                            "get_cookieSize",
                                            "set_cookieSize",
                                            "get_renderMode",
                                            "set_renderMode",
                                            "get_cookie",
                                            "set_cookie",
                                            "get_shadowSoftness",
                                            "set_shadowSoftness",
                                            "get_shadowSoftnessFade",
                                            "set_shadowSoftnessFade",
                                            "get_pixelLightCount",
                                            "set_pixelLightCount",
                                            "GetCommandBuffers",
                                            "get_commandBufferCount",
                                            "AddCommandBuffer",
                                            "RemoveCommandBuffer",
                                            "RemoveCommandBuffers",
                                            "RemoveAllCommandBuffers",
                                            "SetAllLightsFalloffToMorixLegacy",
                                            "SetAllLightsFalloffToInverseSquared",
                                            "SetFalloffTable",
                                            "GetLights"};
    // Stops the test when the sizes differ, since the loop indexes both lists with the same
    // number.
    ASSERT_EQ(registered.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(registered[i], "MorixEngine.Light::" + order[i]);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
