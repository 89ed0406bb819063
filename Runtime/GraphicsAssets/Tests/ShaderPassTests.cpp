/*
 * Applies shader passes to a recording test device and checks which programs, states and stencil
 * reference arrive there, and in what order. The fixture's tests share a device, a two-stage pass
 * and a context: they prepare a render state entry, call Apply and read what the device was last
 * given. Tests outside the fixture build their own pass, for passes that draw nothing, for the
 * hash of program values and for reference counts. The device is in place before a pass is made,
 * and the pass is released before the device goes.
 */
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/RenderStateBlock.h"
#include "Runtime/GraphicsAssets/Shaders/RuntimeSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Shaders/SubProgramSet.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPassTestSupport.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::Keywords;
using test::MakeStageSet;
using test::PropertyId;
using test::PassTestDevice;
using test::ScopedPassTestDevice;

// A normal pass with a vertex and a fragment stage of the variants {} and {100}.
ShaderPass* MakeDrawingPass()
{
    // The new pass starts with one reference, which the caller has to release.
    ShaderPass* pass = MORIX_NEW(ShaderPass, kMemShader, kShaderPassNormal);
    for (int stage = 1; stage <= 2; ++stage)
    {
        SubProgramSet* set = MakeStageSet(stage, stage == 1 ? "vertex" : "fragment", {Keywords({}), Keywords({100})});
        pass->GetState().SetStageProgramSet(stage, set, nullptr);
        // The pass state took its own reference above, so the builder's is dropped; otherwise the
        // set would outlive the pass.
        set->Release();
    }
    return pass;
}

class ShaderPassApplyTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Apply hands this mask back as its result, which tells a drawing pass from the -1 of one
        // that does not draw.
        m_Scoped.device.vertexInputMask = 0x85;
        m_Pass = MakeDrawingPass();
        // With 0 here Apply leaves out SetStencilState, and the stencil checks would have nothing
        // to read.
        m_Context.stateFlag = 1;
    }
    // The test framework calls this before it destroys the members, so the pass is released while
    // the device still exists.
    void TearDown() override { m_Pass->Release(); }

    PassTestDevice& Device() { return m_Scoped.device; }

    // Declared first, so it is constructed before the context and destroyed after it.
    ScopedPassTestDevice m_Scoped;
    ShaderPass* m_Pass = nullptr;
    ShaderPassContext m_Context{kMemShader};
};

TEST_F(ShaderPassApplyTest, CountsThePassThenSetsProgramsAndStatesInOrder)
{
    // A literal 4 without a property name; it must come out as depth function 4 at the end of the
    // test.
    m_Pass->GetState().values.zTest = ShaderFloatValue(4.0f);
    m_Pass->GetState().PrepareStatesForKey(0, nullptr, &m_Context.properties);
    m_Context.keywords = Keywords({100});
    RuntimeSubProgram* programs[kShaderStageSlotCount] = {};
    const int64_t passesBefore = Device().GetFrameStats().setPassCalls;
    // Cleared after the preparation, so the list compared below holds only the calls of Apply.
    Device().ClearCalls();
    const int32_t mask = m_Pass->Apply(0, nullptr, m_Context, nullptr, 0, nullptr, programs, nullptr);
    EXPECT_EQ(mask, 0x85);
    EXPECT_EQ(Device().GetFrameStats().setPassCalls, passesBefore + 1);
    // The whole list is compared: a missing, extra or swapped call fails. The count comes first,
    // then the programs, then the four states.
    EXPECT_EQ(Device().Calls(), (std::vector<std::string>{"IncrementSetPassCount", "SetShadersMainThread", "SetBlendState", "SetDepthState",
                                                          "SetRasterState", "SetStencilState"}));
    ASSERT_NE(programs[1], nullptr);
    ASSERT_NE(programs[2], nullptr);
    EXPECT_EQ(programs[1]->GetKeywords(), Keywords({100}));
    EXPECT_EQ(Device().last.programs[1], programs[1]->GetGpuProgram());
    EXPECT_EQ(Device().last.programs[2], programs[2]->GetGpuProgram());
    EXPECT_EQ(Device().last.layouts[2], &programs[2]->GetParameters());
    EXPECT_EQ(Device().last.programs[0], nullptr);
    // Without a property sheet the device gets the context's own store. The cast serves only to
    // compare addresses.
    EXPECT_EQ(Device().lastProperties, reinterpret_cast<const ShaderPropertyBlock*>(&m_Context.properties));
    ASSERT_NE(Device().depth, nullptr);
    EXPECT_EQ(Device().depth->sourceState.depthFunction, 4);
}

TEST_F(ShaderPassApplyTest, TheStateKeyPicksItsEntryAndAnUnknownKeyTheFirst)
{
    ShaderPassState& state = m_Pass->GetState();
    state.values.zTest.name = FastPropertyName("_ZTest");
    ShaderPropertyStore material(kMemShader);
    material.SetFloat(PropertyId("_ZTest"), kShaderPropertyFlagsNone, 4.0f);
    // The result is 1 when the key gets a new entry and 0 when it already has one, as the second
    // call for 42 shows.
    EXPECT_EQ(state.PrepareStatesForKey(0, &material, nullptr), 1);
    // Key 0 was prepared with 4 and keeps it; key 42 is prepared after this change and gets 7.
    material.SetFloat(PropertyId("_ZTest"), kShaderPropertyFlagsNone, 7.0f);
    EXPECT_EQ(state.PrepareStatesForKey(42, &material, nullptr), 1);
    EXPECT_EQ(state.PrepareStatesForKey(42, &material, nullptr), 0);
    struct Case
    {
        int32_t key;
        int depthFunction;
    };
    // The material holds 7 throughout the loop, so the 4 for key 0 proves that Apply uses the
    // prepared entry. Key 99 has no entry and falls back to the first one, also 4.
    for (const Case& c : {Case{42, 7}, Case{0, 4}, Case{99, 4}})
    {
        m_Pass->Apply(c.key, &material, m_Context, nullptr, 0, nullptr, nullptr, nullptr);
        ASSERT_NE(Device().depth, nullptr);
        EXPECT_EQ(Device().depth->sourceState.depthFunction, c.depthFunction) << c.key;
    }
}

TEST_F(ShaderPassApplyTest, StencilReferenceComesFromItsPropertyTruncated)
{
    ShaderPassState& state = m_Pass->GetState();
    state.stencilRef.name = FastPropertyName("_StencilRef");
    // No store is given here, so the reference checked below can only have been read during Apply.
    state.PrepareStatesForKey(0, nullptr, nullptr);
    ShaderPropertyStore material(kMemShader);
    material.SetFloat(PropertyId("_StencilRef"), kShaderPropertyFlagsNone, 2.9f);
    m_Pass->Apply(0, &material, m_Context, nullptr, 0, nullptr, nullptr, nullptr);
    // 2.9 is cut to 2, not rounded to 3.
    EXPECT_EQ(Device().stencilReference, 2);
    // 1e20 is far beyond a 32-bit integer and ends at its maximum. The next Apply gets no
    // material, so the value has to come from the context's store.
    m_Context.properties.SetFloat(PropertyId("_StencilRef"), kShaderPropertyFlagsNone, 1e20f);
    m_Pass->Apply(0, nullptr, m_Context, nullptr, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(Device().stencilReference, 2147483647) << "saturated, then from the state's store";
}

TEST_F(ShaderPassApplyTest, AnOverrideBlockReplacesOnlyWhatItsFlagsSelect)
{
    m_Pass->GetState().PrepareStatesForKey(0, nullptr, nullptr);
    const ShaderRenderStateEntry& own = m_Pass->GetState().GetRenderStateEntries()[0];
    DeviceStencilState stencil;
    DeviceBlendState blend;
    RenderStateBlock block;
    block.stencilState = &stencil;
    block.blendState = &blend;
    block.stencilReference = 77;
    // The block also points to a blend state, but without the blend flag the pass keeps its own.
    // The reference 77 goes with the stencil flag.
    block.flags = kRenderStateBlockStencil;
    m_Pass->Apply(0, nullptr, m_Context, nullptr, 0, nullptr, nullptr, &block);
    EXPECT_EQ(Device().stencil, &stencil);
    EXPECT_EQ(Device().stencilReference, 77);
    EXPECT_EQ(Device().blend, own.blend);
    EXPECT_EQ(Device().depth, own.depth);
    EXPECT_EQ(Device().raster, own.raster);
    // Now the stencil flag is off: the state and the reference return to the pass's own, 0,
    // although the block still says 77.
    block.flags = kRenderStateBlockBlend;
    m_Pass->Apply(0, nullptr, m_Context, nullptr, 0, nullptr, nullptr, &block);
    EXPECT_EQ(Device().blend, &blend);
    EXPECT_EQ(Device().stencil, own.stencil);
    EXPECT_EQ(Device().stencilReference, 0);
}

TEST_F(ShaderPassApplyTest, WithoutTheApplyStencilFlagTheStencilStateIsNotSet)
{
    m_Pass->GetState().PrepareStatesForKey(0, nullptr, nullptr);
    m_Context.stateFlag = 0;
    Device().ClearCalls();
    m_Pass->Apply(0, nullptr, m_Context, nullptr, 0, nullptr, nullptr, nullptr);
    for (const std::string& call : Device().Calls())
        EXPECT_NE(call, "SetStencilState");
}

TEST_F(ShaderPassApplyTest, PerApplyStatesAreResolvedAtEachApplication)
{
    ShaderPassState& state = m_Pass->GetState();
    state.values.rtBlend[0].srcBlend.name = FastPropertyName("_SrcBlend");
    dynamic_array<int32_t> ids;
    ShaderPropertyStore defaults(kMemShader);
    // After this call the state reports itself as resolved per application. The state key test
    // leaves it out, and there the prepared value stays.
    state.CollectStateProperties(&defaults, ids);
    ASSERT_TRUE(state.IsPerApply());
    state.PrepareStatesForKey(0, nullptr, nullptr);
    ShaderPropertyStore material(kMemShader);
    // Two factors in a row show that the second Apply does not reuse the blend state resolved for
    // the first.
    for (float factor : {3.0f, 6.0f})
    {
        material.SetFloat(PropertyId("_SrcBlend"), kShaderPropertyFlagsNone, factor);
        m_Pass->Apply(0, &material, m_Context, nullptr, 0, nullptr, nullptr, nullptr);
        ASSERT_NE(Device().blend, nullptr);
        EXPECT_EQ(Device().blend->sourceState.renderTargets[0].sourceFactor, int(factor));
    }
}

TEST_F(ShaderPassApplyTest, AThreadableDeviceGetsPreparedValues)
{
    Device().MakeThreadable();
    m_Pass->GetState().PrepareStatesForKey(0, nullptr, nullptr);
    Device().ClearCalls();
    m_Pass->Apply(0, nullptr, m_Context, nullptr, 0, nullptr, nullptr, nullptr);
    const std::vector<std::string> calls = Device().Calls();
    // Guards the access to the second call below.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[1], "SetShadersThreadable");
    // Slot 0 has no program set, so no values are prepared for it; stages 1 and 2 have one each.
    EXPECT_FALSE(Device().valuesGiven[0]);
    EXPECT_TRUE(Device().valuesGiven[1]);
    EXPECT_TRUE(Device().valuesGiven[2]);
}

TEST(ShaderPassApply, PassesThatDoNotDrawOutputNoPrograms)
{
    ScopedPassTestDevice scoped;
    ShaderPassContext context(kMemShader);
    for (ShaderPassKind kind : {kShaderPassUnresolvedUse, kShaderPassGrab})
    {
        ShaderPass* pass = MORIX_NEW(ShaderPass, kMemShader, kind);
        RuntimeSubProgram* programs[kShaderStageSlotCount];
        // A pointer that is not null and is never followed: finding null after Apply proves that
        // each slot was written.
        for (RuntimeSubProgram*& program : programs)
            program = reinterpret_cast<RuntimeSubProgram*>(uintptr_t(16));
        scoped.device.ClearCalls();
        EXPECT_EQ(pass->Apply(0, nullptr, context, nullptr, 0, nullptr, programs, nullptr), -1);
        for (RuntimeSubProgram* program : programs)
            EXPECT_EQ(program, nullptr);
        // Such a pass is still counted, but no programs or states are set.
        EXPECT_EQ(scoped.device.Calls(), (std::vector<std::string>{"IncrementSetPassCount"}));
        pass->Release();
    }
}

TEST(ShaderPassApply, ProgramParamsHashFollowsTheValuesTheChosenVariantReads)
{
    ScopedPassTestDevice scoped;
    ShaderPass* pass = MORIX_NEW(ShaderPass, kMemShader, kShaderPassNormal);
    SubProgramSet* set = MakeStageSet(1, "vertex", {Keywords({}), Keywords({100})});
    // Only the {100} variant reads _Tint.
    GpuProgramParameters& layout = set->GetVariant(1)->GetParameters();
    layout.AddVectorParam("_Tint", 0, 0, kShaderParamFloat, 1, -1, -1, nullptr);
    layout.Finalize();
    // The plain variant's layout stays without parameters, so no value in the sheet can change its
    // hash.
    set->GetVariant(0)->GetParameters().Finalize();
    pass->GetState().SetStageProgramSet(1, set, nullptr);
    set->Release();
    ShaderPropertyStore sheet(kMemShader);
    sheet.SetFloat(PropertyId("_Tint"), kShaderPropertyFlagsNone, 1.0f);
    sheet.SetFloat(PropertyId("_Unread"), kShaderPropertyFlagsNone, 1.0f);
    const uint32_t reading = pass->ComputeProgramParamsHash(Keywords({100}), &sheet, nullptr);
    const uint32_t plain = pass->ComputeProgramParamsHash(Keywords({}), &sheet, nullptr);
    EXPECT_NE(reading, plain);
    // No layout names _Unread, so the hash must stay; the change of _Tint further down must move
    // it, but only for the variant that reads it.
    sheet.SetFloat(PropertyId("_Unread"), kShaderPropertyFlagsNone, 2.0f);
    EXPECT_EQ(pass->ComputeProgramParamsHash(Keywords({100}), &sheet, nullptr), reading);
    sheet.SetFloat(PropertyId("_Tint"), kShaderPropertyFlagsNone, 2.0f);
    EXPECT_NE(pass->ComputeProgramParamsHash(Keywords({100}), &sheet, nullptr), reading);
    EXPECT_EQ(pass->ComputeProgramParamsHash(Keywords({}), &sheet, nullptr), plain) << "the plain variant reads nothing";
    pass->Release();
}

TEST(ShaderPassApply, ReferencesKeepThePassAlive)
{
    ScopedPassTestDevice scoped;
    ShaderPass* pass = MakeDrawingPass();
    SubProgramSet* vertex = pass->GetState().GetStageProgramSet(1);
    EXPECT_EQ(vertex->GetRefCount(), 1) << "the builder's reference went, the pass state holds one";
    pass->Retain();
    pass->Release();
    EXPECT_EQ(pass->GetRefCount(), 1);
    pass->Release();
    EXPECT_EQ(scoped.device.destroyed.load(), 0) << "no program was ever made";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
