// The binders through which clips animate any renderer: material slots (kind 21), material
// properties (kind 22) and the native properties (kind 26, the shadow switch), registered for
// Renderer with a stand-in animation module and driven on a mesh renderer as the module drives
// them. The attribute words' name bits are checked against Python's zlib.crc32 of the names; a
// recording realtime GI module shows which writes reach the emission update.
#include "Runtime/Rendering/Renderers/RendererAnimationBindings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Rendering/Renderers/RendererSortingGroups.h"
#include "Runtime/Rendering/Tests/Fixtures/BinderStandInModule.h"
#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// zlib.crc32 of the names, low 28 bits.
constexpr uint32_t kColorHash = 0x0DAF8B71u;
constexpr uint32_t kEmissionColorHash = 0x08A35982u;
constexpr uint32_t kGlossinessHash = 0x03D467DDu;

// The realtime GI module as far as the emission update meets it.
struct RecordingGI
{
    // Keeps the interface that was installed and puts its own record in place with SetEmissive
    // filled in. The destructor puts the former one back, so no pointer to this record remains
    // after the object is gone, even when a failed assertion leaves the test early.
    RecordingGI()
    {
        previous = GetRealtimeGIInterface();
        record.SetEmissive = &SetEmissive;
        Calls().clear();
        SetRealtimeGIInterface(&record);
    }
    ~RecordingGI() { SetRealtimeGIInterface(previous); }
    struct Call
    {
        Object* renderer;
        float rgba[4];
    };
    // SetEmissive is a plain function pointer and receives no recorder object, so the calls are
    // kept in a function-local static. They are shared by all recorders, which is why the
    // constructor clears them.
    static std::vector<Call>& Calls()
    {
        static std::vector<Call> s_Calls;
        return s_Calls;
    }
    static void SetEmissive(Object* renderer, const float* rgba)
    {
        Call call{renderer, {}};
        // The four floats are copied because the caller passes just a pointer, and the checks read
        // the values after the write has returned.
        std::memcpy(call.rgba, rgba, sizeof(call.rgba));
        Calls().push_back(call);
    }
    RealtimeGIModuleInterface record;
    const RealtimeGIModuleInterface* previous;
};

class RendererAnimationBindingsTest : public test::RendererTestWorld
{
protected:
    void SetUp() override
    {
        test::RendererTestWorld::SetUp();
        ASSERT_EQ(GetRendererMaterialBinding(), nullptr) << "the rendering tests run without the animation module";
        RegisterRendererAnimationBindings();
        renderer = &MakeRenderer();
    }
    // The unregistration also runs after the test that has already unregistered the binders
    // itself, so UnregisterRendererAnimationBindings has to bear a second call.
    void TearDown() override
    {
        for (Material* material : materials)
            Object::Delete(material);
        test::RendererTestWorld::TearDown();
        UnregisterRendererAnimationBindings();
    }

    // Makes a material without a shader and lists it for deletion in TearDown. The returned
    // reference stays valid when the list grows, because the list holds pointers.
    Material& MakeMaterial()
    {
        Material* material = Material::CreateWithShader(nullptr, kHideFlagNone);
        materials.push_back(material);
        return *material;
    }
    // Sets the count first so that the slots exist, then fills them in order. A null entry becomes
    // instance ID 0, an empty slot.
    void GiveMaterials(std::initializer_list<Material*> slots)
    {
        renderer->SetMaterialCount(static_cast<int32_t>(slots.size()));
        int32_t slot = 0;
        for (Material* material : slots)
            renderer->SetMaterialID(slot++, material != nullptr ? material->GetInstanceID() : 0);
    }

    test::BinderStandInModule module;
    MeshRenderer* renderer = nullptr;
    std::vector<Material*> materials;
};

TEST_F(RendererAnimationBindingsTest, TheThreeBindersAreRegisteredForRendererAndWithdrawnBeforeTheyAreFreed)
{
    // The three events come from the registration in SetUp, which also fixes their order: material
    // slots, material properties, native properties.
    ASSERT_EQ(module.events.size(), 3u);
    const BoundPropertyKind kinds[3] = {kBoundPropertyRenderer, kBoundPropertyRendererSecond, kBoundPropertyRendererTable};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_FALSE(module.events[i].withdrawal);
        EXPECT_EQ(module.events[i].type, Renderer::GetStaticTypeRecord());
        EXPECT_EQ(module.events[i].kind, kinds[i]);
    }
    EXPECT_EQ(module.events[0].binder, GetRendererMaterialBinding());
    EXPECT_EQ(module.events[1].binder, GetRendererMaterialPropertyBinding());
    UnregisterRendererAnimationBindings();
    // Three registrations and three withdrawals make six. The events are recorded in order, so
    // entries 3 to 5 are the withdrawals.
    ASSERT_EQ(module.events.size(), 6u);
    for (size_t i = 3; i < 6; ++i)
        EXPECT_TRUE(module.events[i].withdrawal);
    EXPECT_EQ(GetRendererMaterialBinding(), nullptr);
    EXPECT_EQ(GetRendererMaterialPropertyBinding(), nullptr);
    EXPECT_EQ(GetRendererAnimationTable(), nullptr);
}

TEST_F(RendererAnimationBindingsTest, MaterialSlotPathsBindTheirSlotAsObjectReferencesOnly)
{
    Material& first = MakeMaterial();
    Material& second = MakeMaterial();
    Material& third = MakeMaterial();
    // Two slots are filled; the third material stays outside the renderer until it is written
    // through the binding.
    GiveMaterials({&first, &second});
    struct Case
    {
        const char* path;
        bool objectReference;
        bool binds;
        uint32_t attribute;
    };
    // The index is read between the brackets and becomes the attribute. Text after the closing
    // bracket is ignored, so "data[12]x" binds slot 12, while a missing bracket or a negative
    // index is refused. Slot 3 binds although the renderer has two materials: the count matters
    // when the value is read or written, not at binding.
    const Case cases[] = {
        {"m_Materials.Array.data[1]", true, true, 1},    {"m_Materials.Array.data[1]", false, false, 0},
        {"m_Materials.Array.data[-1]", true, false, 0},  {"m_Materials.Array.data[3]", true, true, 3},
        {"m_Materials.Array.data[0", true, false, 0},    {"m_Materials.Array[0]", true, false, 0},
        {"m_Materials.Array.data[12]x", true, true, 12},
    };
    for (const Case& c : cases)
    {
        BoundProperty bound;
        GenericBinding binding;
        const TypeRecord* type = nullptr;
        const bool bound21 = module.Bind(*renderer, c.path, c.objectReference, bound, &binding, &type);
        // A path this binder refuses might still be bound by another one, so the test looks at
        // which binder was chosen and not just at the result of Bind.
        EXPECT_EQ(bound21 && bound.binder == GetRendererMaterialBinding(), c.binds) << c.path;
        if (!c.binds)
            continue;
        EXPECT_EQ(binding.attribute, c.attribute) << c.path;
        EXPECT_EQ(type, Material::GetStaticTypeRecord());
    }

    BoundProperty slot1;
    ASSERT_TRUE(module.Bind(*renderer, "m_Materials.Array.data[1]", true, slot1));
    EXPECT_EQ(slot1.binder->GetPPtrValue(slot1), second.GetInstanceID());
    slot1.binder->SetPPtrValue(slot1, third.GetInstanceID());
    EXPECT_EQ(renderer->GetMaterialID(1), third.GetInstanceID());
    // A slot holds an object reference; read as a float it gives 0.
    EXPECT_EQ(slot1.binder->GetFloatValue(slot1), 0.0f);

    // Slot 3 of two materials: reads 0, writes nothing.
    BoundProperty slot3;
    ASSERT_TRUE(module.Bind(*renderer, "m_Materials.Array.data[3]", true, slot3));
    EXPECT_EQ(slot3.binder->GetPPtrValue(slot3), 0);
    slot3.binder->SetPPtrValue(slot3, first.GetInstanceID());
    EXPECT_EQ(renderer->GetMaterialCount(), 2);
    EXPECT_EQ(renderer->GetMaterialID(0), first.GetInstanceID());
    EXPECT_EQ(renderer->GetMaterialID(1), third.GetInstanceID());
}

TEST_F(RendererAnimationBindingsTest, MaterialPropertyPathsBindTheirKindAndComponent)
{
    struct Case
    {
        const char* path;
        bool binds;
        uint32_t kind;
        uint32_t component;
        uint32_t hash;
    };
    // The suffix picks kind and component: r, g, b, a give kind 1 with components 0 to 3, x, y, z,
    // w give kind 0 with the same components, and no suffix gives kind 2. The suffix must be
    // exactly one of these lowercase letters, so "rg", "q", "R" and an empty one are refused.
    const Case cases[] = {
        {"material._Color.r", true, 1, 0, kColorHash},
        {"material._Color.g", true, 1, 1, kColorHash},
        {"material._Color.b", true, 1, 2, kColorHash},
        {"material._Color.a", true, 1, 3, kColorHash},
        {"material._Color.x", true, 0, 0, kColorHash},
        {"material._Color.y", true, 0, 1, kColorHash},
        {"material._Color.z", true, 0, 2, kColorHash},
        {"material._Color.w", true, 0, 3, kColorHash},
        {"material._Glossiness", true, 2, 0, kGlossinessHash},
        {"material._EmissionColor.b", true, 1, 2, kEmissionColorHash},
        {"material._Color.rg", false, 0, 0, 0},
        {"material._Color.q", false, 0, 0, 0},
        {"material._Color.", false, 0, 0, 0},
        {"material._Color.R", false, 0, 0, 0},
        {"materials._Color", false, 0, 0, 0},
        {"_Color.r", false, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        BoundProperty bound;
        GenericBinding binding;
        const TypeRecord* type = nullptr;
        const bool bound22 =
            module.Bind(*renderer, c.path, false, bound, &binding, &type) && bound.binder == GetRendererMaterialPropertyBinding();
        EXPECT_EQ(bound22, c.binds) << c.path;
        if (!c.binds)
            continue;
        // The attribute packs three fields: the name's hash in bits 0 to 27, the component in bits
        // 28 and 29, the kind in bits 30 and 31. For "material._Color.b" that is kind 1, component
        // 2 and hash 0x0DAF8B71, together 0x6DAF8B71.
        EXPECT_EQ(binding.attribute & 0x0FFFFFFFu, c.hash) << c.path << " is named by its 28-bit hash";
        EXPECT_EQ(binding.attribute >> 28 & 3u, c.component) << c.path;
        EXPECT_EQ(binding.attribute >> 30, c.kind) << c.path;
        EXPECT_EQ(type, &pseudo_types::kFloat);
        // Bound, the name bits become the interned name's id.
        const char* name = c.path + std::strlen("material.");
        // Cuts the name at the next dot: "_Color.r" gives "_Color", and "_Glossiness", which has
        // no dot, is taken whole.
        const std::string property(name, std::strcspn(name, "."));
        // The bound value is not an address here: the pointer field carries the 32-bit word
        // itself. Binding replaces the low 28 bits and leaves the kind and component bits as they
        // were.
        const uint32_t word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(bound.value));
        EXPECT_EQ(word & 0x0FFFFFFFu, static_cast<uint32_t>(ShaderPropertyNameToID(property.c_str())) & 0x0FFFFFFFu) << c.path;
        EXPECT_EQ(word >> 28, binding.attribute >> 28);
    }
    BoundProperty bound;
    EXPECT_FALSE(module.Bind(*renderer, "material._Color.r", true, bound)) << "not as an object reference";
}

TEST_F(RendererAnimationBindingsTest, AWordWhoseHashNoNameHasBindsWithTheNameBitsOfMinusOne)
{
    GenericBinding binding;
    // The binding is built by hand, since binding through a path would supply the property's name.
    // For the same reason the target is set here and BindValue is called directly.
    binding.customType = kBoundPropertyRendererSecond;
    binding.attribute = MakeMaterialPropertyWord(kMaterialPropertyColorComponent, 1, 0x0ABCDEF1u);
    BoundProperty bound;
    bound.target = renderer;
    ASSERT_NE(GetRendererMaterialPropertyBinding()->BindValue(*renderer, binding, bound), nullptr);
    const uint32_t word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(bound.value));
    // The id -1 cut to 28 bits is 0x0FFFFFFF; with kind 1 and component 1 above it the word is
    // 0x5FFFFFFF.
    EXPECT_EQ(word, (1u << 30) | (1u << 28) | 0x0FFFFFFFu);
    // Reading such a property finds nothing.
    EXPECT_EQ(bound.binder->GetFloatValue(bound), 0.0f);
}

TEST_F(RendererAnimationBindingsTest, WritesGoToThePropertyBlockWhoseHashIsRecomputed)
{
    BoundProperty red;
    BoundProperty gloss;
    BoundProperty vectorZ;
    ASSERT_TRUE(module.Bind(*renderer, "material._Color.r", false, red));
    ASSERT_TRUE(module.Bind(*renderer, "material._Glossiness", false, gloss));
    ASSERT_TRUE(module.Bind(*renderer, "material._MainTex_ST.z", false, vectorZ));
    // Binding alone makes no property block; the first write does.
    ASSERT_EQ(renderer->GetPropertyBlock(), nullptr);
    red.binder->SetFloatValue(red, 0.25f);
    const ShaderPropertyStore* block = renderer->GetPropertyBlock();
    ASSERT_NE(block, nullptr) << "the block is made";
    const uint32_t firstHash = block->GetContentHash();
    EXPECT_NE(firstHash, 0u);
    gloss.binder->SetFloatValue(gloss, 0.75f);
    vectorZ.binder->SetFloatValue(vectorZ, 3.0f);
    EXPECT_NE(block->GetContentHash(), firstHash) << "each write recomputes the hash";
    const uint32_t hashAfter = block->GetContentHash();
    // A changed hash alone would not prove that it fits the content. The copy computes its hash
    // afresh from the same entries, and the two have to agree.
    ShaderPropertyStore copy(kMemTempAlloc);
    copy.CopyFrom(*block);
    copy.ComputeHash();
    EXPECT_EQ(copy.GetContentHash(), hashAfter);

    // Colours and vectors are both found as vector entries; IsColorAt tells them apart. Written
    // through ".r" the entry becomes a colour, through ".z" a plain vector.
    const int32_t color = block->FindEntry(ShaderPropertyNameToID("_Color"), kShaderPropertyVector);
    ASSERT_GE(color, 0);
    EXPECT_TRUE(block->IsColorAt(color)) << "a colour component makes a colour";
    EXPECT_EQ(block->GetVectorAt(color).x, 0.25f);
    const int32_t st = block->FindEntry(ShaderPropertyNameToID("_MainTex_ST"), kShaderPropertyVector);
    ASSERT_GE(st, 0);
    EXPECT_FALSE(block->IsColorAt(st));
    EXPECT_EQ(block->GetVectorAt(st).z, 3.0f);
    EXPECT_EQ(red.binder->GetFloatValue(red), 0.25f);
    EXPECT_EQ(gloss.binder->GetFloatValue(gloss), 0.75f);
    EXPECT_EQ(vectorZ.binder->GetFloatValue(vectorZ), 3.0f);
}

TEST_F(RendererAnimationBindingsTest, ReadsWithoutABlockTakeTheFirstMaterialThatHasTheProperty)
{
    Material& lacking = MakeMaterial();
    Material& having = MakeMaterial();
    having.SetColor(FastPropertyName("_TintColor"), ColorRGBA(0.1f, 0.6f, 0.3f, 0.9f));
    having.SetFloat(FastPropertyName("_Cutoff"), 0.4f);
    // The search for the value has to pass an empty slot and a material without the property
    // before it reaches the third slot. A property that no material has reads as 0.
    GiveMaterials({nullptr, &lacking, &having});
    BoundProperty green;
    BoundProperty cutoff;
    BoundProperty missing;
    ASSERT_TRUE(module.Bind(*renderer, "material._TintColor.g", false, green));
    ASSERT_TRUE(module.Bind(*renderer, "material._Cutoff", false, cutoff));
    ASSERT_TRUE(module.Bind(*renderer, "material._Nowhere.r", false, missing));
    ASSERT_EQ(renderer->GetPropertyBlock(), nullptr);
    EXPECT_FLOAT_EQ(green.binder->GetFloatValue(green), 0.6f);
    EXPECT_FLOAT_EQ(cutoff.binder->GetFloatValue(cutoff), 0.4f);
    EXPECT_EQ(missing.binder->GetFloatValue(missing), 0.0f);
    EXPECT_EQ(renderer->GetPropertyBlock(), nullptr) << "reads make no block";
}

TEST_F(RendererAnimationBindingsTest, OnlyTheBlueEmissionWriteOfARealtimeLitRendererReachesTheGIModule)
{
    RecordingGI gi;
    struct Case
    {
        const char* path;
        bool realtimeLightmap;
        bool reachesGI;
    };
    // What counts is component 2 of _EmissionColor, so ".z" reaches the module just as ".b" does,
    // while ".b" of another property does not. Writing r, g, b and a of one colour thus gives a
    // single call.
    const Case cases[] = {
        {"material._EmissionColor.b", true, true},  {"material._EmissionColor.b", false, false}, {"material._EmissionColor.r", true, false},
        {"material._EmissionColor.g", true, false}, {"material._EmissionColor.a", true, false},  {"material._EmissionColor.z", true, true},
        {"material._Color.b", true, false},
    };
    for (const Case& c : cases)
    {
        // Starts the case without a block, so that a block found after the write was made by it
        // and the colour components not written are 0.
        renderer->ClearPropertyBlock();
        // Index 3 stands for a renderer with a realtime lightmap, -1 for one without.
        renderer->SetLightmapIndex(c.realtimeLightmap ? 3 : -1, kLightmapDynamic);
        RecordingGI::Calls().clear();
        BoundProperty bound;
        ASSERT_TRUE(module.Bind(*renderer, c.path, false, bound)) << c.path;
        bound.binder->SetFloatValue(bound, 0.5f);
        ASSERT_EQ(RecordingGI::Calls().size(), c.reachesGI ? 1u : 0u) << c.path << " " << c.realtimeLightmap;
        ASSERT_NE(renderer->GetPropertyBlock(), nullptr) << "the block changes either way";
        if (!c.reachesGI)
            continue;
        const RecordingGI::Call& call = RecordingGI::Calls()[0];
        EXPECT_EQ(call.renderer, renderer);
        EXPECT_EQ(call.rgba[2], 0.5f) << "the block's colour after the write";
        EXPECT_EQ(call.rgba[0], 0.0f);
    }
    // The index that also means no realtime lightmap.
    renderer->SetLightmapIndex(65534, kLightmapDynamic);
    RecordingGI::Calls().clear();
    BoundProperty blue;
    ASSERT_TRUE(module.Bind(*renderer, "material._EmissionColor.b", false, blue));
    blue.binder->SetFloatValue(blue, 1.0f);
    EXPECT_TRUE(RecordingGI::Calls().empty());
}

TEST_F(RendererAnimationBindingsTest, TheShadowSwitchTurnsOnOutsideAThousandthOfZero)
{
    const struct
    {
        // The comparison is strict and takes the magnitude: 0.001 and -0.001 still mean off,
        // 0.0011 and -0.5 mean on.
        float value;
        bool on;
    } cases[] = {{0.0011f, true}, {-0.5f, true}, {0.001f, false}, {0.0f, false}, {-0.001f, false}, {1.0f, true}};
    BoundProperty bound;
    ASSERT_TRUE(module.Bind(*renderer, "m_ReceiveShadows", false, bound));
    for (const auto& c : cases)
    {
        // Set anew before the write, so that a write touching more than the receive-shadows flag
        // would show in the casting mode.
        renderer->SetShadowCastingMode(kShadowCastingTwoSided);
        bound.binder->SetFloatValue(bound, c.value);
        EXPECT_EQ(renderer->GetRenderData().GetReceiveShadows(), c.on) << c.value;
        // Reading gives the state of the switch, not the number written: after -0.5 it returns 1.
        EXPECT_EQ(bound.binder->GetFloatValue(bound), c.on ? 1.0f : 0.0f);
        EXPECT_EQ(renderer->GetShadowCastingMode(), kShadowCastingTwoSided) << "the other flags stay";
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
