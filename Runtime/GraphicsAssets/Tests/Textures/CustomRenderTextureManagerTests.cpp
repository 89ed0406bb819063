// CustomRenderTextureManager: registration, the scheduling lists, requests, the once-per-frame
// rule, dependency order (against a checker of the rules over random graphs) and clean-up.
#include "Runtime/GraphicsAssets/Textures/CustomRenderTextureManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/CustomRenderTextureTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using CRT = CustomRenderTexture;
using UpdateMode = CustomRenderTexture::UpdateMode;

// Fixture that can find the update material of a texture again, which is how the tests make one
// texture read another: they set a texture on the reader's material.
class CustomRenderTextureManagerTest : public test::CustomRenderTextureTest
{
protected:
    // A texture that draws one zone per update through a material of its own.
    CRT* MakeDrawing(const char* name)
    {
        CRT* texture = MakeCustom(16, 16);
        texture->SetName(name);
        Material* material = MakeUpdateMaterial();
        texture->SetMaterial(material->GetInstanceID());
        m_MaterialOf.push_back({texture, material});
        return texture;
    }
    // Searches from the front and returns the first match, or null for a texture that MakeDrawing
    // did not make.
    Material* MaterialOf(CRT* texture)
    {
        for (auto& [owner, material] : m_MaterialOf)
            if (owner == texture)
                return material;
        return nullptr;
    }
    // Returns a number and not a yes or no, because a list may hold a texture several times: each
    // requested update is an entry of its own.
    static size_t CountIn(const dynamic_array<CRT*>& list, const CRT* texture)
    {
        return static_cast<size_t>(std::count(list.begin(), list.end(), texture));
    }
    // Entries stay when a texture is deleted, so they must not be followed after that.
    std::vector<std::pair<CRT*, Material*>> m_MaterialOf;
};

TEST_F(CustomRenderTextureManagerTest, DefaultModesUpdateOnceAndNeverInitialise)
{
    CRT* texture = MakeDrawing("Default");
    Frame();
    EXPECT_EQ(device.Count("draw"), 1);
    EXPECT_EQ(device.Count("clear"), 0);
    // The device counts add up over the whole test, so an unchanged total of 1 means that the
    // three further frames drew nothing.
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_EQ(device.Count("draw"), 1);
    EXPECT_EQ(device.Count("clear"), 0);
    // Asked, or switched to Once, it initialises at the next frame.
    texture->Initialize();
    Frame();
    EXPECT_EQ(device.Count("clear"), 1);
    // Choosing Once schedules an initialisation even though one has just run, which takes the
    // count of clears from 1 to 2.
    texture->SetInitializationMode(UpdateMode::Once);
    Frame();
    EXPECT_EQ(device.Count("clear"), 2);
}

TEST_F(CustomRenderTextureManagerTest, RequestedUpdatesRunAsOftenAsAskedButNotForEveryFrameTextures)
{
    CRT* onRequest = MakeDrawing("OnRequest");
    onRequest->SetUpdateMode(UpdateMode::OnRequest);
    Frame();
    // The first frame may draw on its own account, so its count is the baseline for the requested
    // updates.
    const int afterFirst = device.Count("draw");
    // A request for 3 adds three entries; 0 and -2 add none, so the list holds 3. The next frame
    // draws three times and empties the list, which is why the frame after it adds nothing.
    onRequest->Update(3);
    onRequest->Update(0);
    onRequest->Update(-2);
    EXPECT_EQ(CountIn(Manager().GetPendingUpdates(), onRequest), 3u);
    Frame();
    EXPECT_EQ(device.Count("draw"), afterFirst + 3);
    Frame();
    EXPECT_EQ(device.Count("draw"), afterFirst + 3);

    CRT* everyFrame = MakeDrawing("EveryFrame");
    everyFrame->SetUpdateMode(UpdateMode::EveryFrame);
    // A texture that updates every frame ignores requests: it stays out of the pending list and
    // has exactly one entry in the every-frame list.
    everyFrame->Update(3);
    EXPECT_EQ(CountIn(Manager().GetPendingUpdates(), everyFrame), 0u);
    EXPECT_EQ(CountIn(Manager().GetEveryFrameUpdates(), everyFrame), 1u);
}

TEST_F(CustomRenderTextureManagerTest, SwitchingFromEveryFrameToOnceLeavesOnePendingUpdate)
{
    CRT* texture = MakeDrawing("Switch");
    texture->SetUpdateMode(UpdateMode::EveryFrame);
    Frame();
    ASSERT_EQ(CountIn(Manager().GetEveryFrameUpdates(), texture), 1u);
    // Leaving the every-frame mode must take the entry out of that list, or the texture would go
    // on drawing. Two frames follow, and just one of them may draw.
    texture->SetUpdateMode(UpdateMode::Once);
    EXPECT_EQ(CountIn(Manager().GetEveryFrameUpdates(), texture), 0u);
    EXPECT_EQ(CountIn(Manager().GetPendingUpdates(), texture), 1u);
    const int before = device.Count("draw");
    Frame();
    Frame();
    EXPECT_EQ(device.Count("draw"), before + 1);
}

TEST_F(CustomRenderTextureManagerTest, AFrameRunsOnceUnlessForced)
{
    CRT* texture = MakeDrawing("Once");
    // With an update due in every frame, a call that draws nothing must have been skipped for its
    // repeated frame number and not for lack of work.
    texture->SetUpdateMode(UpdateMode::EveryFrame);
    Manager().FrameUpdateAt(7, 0.1f, false);
    Manager().FrameUpdateAt(7, 0.1f, false);
    EXPECT_EQ(device.Count("draw"), 1);
    // The same frame number 7 again, but the last argument forces the run, so the count goes from
    // 1 to 2.
    Manager().FrameUpdateAt(7, 0.1f, true);
    EXPECT_EQ(device.Count("draw"), 2);
}

TEST_F(CustomRenderTextureManagerTest, AnEmptyManagerMakesItsDeviceResourcesOnce)
{
    Frame();
    Frame();
    EXPECT_TRUE(Manager().AreDeviceResourcesCreated());
    // The second frame must reuse the state the first one created, even though no texture was
    // registered in either.
    EXPECT_EQ(device.Count("create depth state"), 1);
    // The device callback of the engine's list reaches the manager.
    EXPECT_TRUE(GetEngineCallbacks().graphicsDeviceCreated.Contains(&CustomRenderTextureManager::OnDeviceCallback));
    // Clean-up has to take the callback out of the engine's list as well as remove the manager; a
    // callback left there would still be called with no manager behind it.
    CustomRenderTextureManager::CleanupClass();
    EXPECT_FALSE(GetEngineCallbacks().graphicsDeviceCreated.Contains(&CustomRenderTextureManager::OnDeviceCallback));
    EXPECT_EQ(CustomRenderTextureManager::Get(), nullptr);
    // Brings the manager back, since clean-up left Get() returning null.
    CustomRenderTextureManager::InitializeClass();
}

TEST_F(CustomRenderTextureManagerTest, TheDeviceCallbackRequestsAnInitialisationAndAnUpdateOfEveryTexture)
{
    CRT* texture = MakeDrawing("Device");
    // On request, nothing is drawn after the first frame unless somebody asks, so the extra draw
    // below can be put down to the callback.
    texture->SetUpdateMode(UpdateMode::OnRequest);
    Frame();
    const int draws = device.Count("draw");
    GetEngineCallbacks().graphicsDeviceCreated.Invoke();
    Frame();
    // The total is 1 because the default mode never initialises: the single clear comes from the
    // callback.
    EXPECT_EQ(device.Count("clear"), 1);
    EXPECT_EQ(device.Count("draw"), draws + 1);
}

TEST_F(CustomRenderTextureManagerTest, ATextureWhoseShaderCannotRunIsNotRegistered)
{
    CRT* texture = MakeCustom(16, 16, false);
    Material* material = MakeUpdateMaterial();
    // The shader is taken away before the texture awakes, so that registration already meets a
    // material that cannot run.
    material->SetShader(nullptr);
    texture->SetMaterial(material->GetInstanceID());
    texture->AwakeFromLoad(kAwakeModeClone);
    EXPECT_EQ(CountIn(Manager().GetAllTextures(), texture), 0u);
}

TEST_F(CustomRenderTextureManagerTest, ADestroyedTextureLeavesNoEntryInAnyList)
{
    CRT* kept = MakeDrawing("Kept");
    CRT* texture = MakeDrawing("Gone");
    texture->SetUpdateMode(UpdateMode::OnRequest);
    texture->SetInitializationMode(UpdateMode::Once);
    texture->Update(2);
    // It reads kept, so kept lists it as a dependent.
    MaterialOf(texture)->SetTexture(FastPropertyName("_MainTex"), kept);
    // This frame uses up the requests made so far and lets the dependency on kept be recorded.
    Frame();
    // Fresh requests put the texture back into the pending lists, twice in the one for updates, so
    // the deletion has to remove all its entries and not just the first.
    texture->Update(2);
    texture->Initialize();
    ASSERT_EQ(kept->GetDependents().count(texture->GetInstanceID()), 1u);
    DeleteCustom(texture);
    for (const dynamic_array<CRT*>* list : {&Manager().GetAllTextures(), &Manager().GetPendingUpdates(), &Manager().GetPendingInitializations(),
                                            &Manager().GetEveryFrameUpdates(), &Manager().GetEveryFrameInitializations(),
                                            &Manager().GetPendingRefreshes()})
        EXPECT_EQ(CountIn(*list, texture), 0u);
    EXPECT_TRUE(kept->GetDependents().empty());
    // One more frame runs the manager over its lists after the deletion; a pointer left in them
    // would be used here.
    Frame();
}

TEST_F(CustomRenderTextureManagerTest, ATextureReadingAnotherIsUpdatedAfterItWhateverTheRegistrationOrder)
{
    // Both registration orders are tried, because with one alone the right drawing order could
    // simply be the order in which the textures were made.
    for (bool readerFirst : {true, false})
    {
        CRT* reader = readerFirst ? MakeDrawing("A") : nullptr;
        CRT* read = MakeDrawing("B");
        if (reader == nullptr)
            reader = MakeDrawing("A");
        // A's update material samples B.
        MaterialOf(reader)->SetTexture(FastPropertyName("_MainTex"), read);
        // Drops what earlier work logged, so the positions found below belong to this one frame.
        device.log.clear();
        Frame();
        std::vector<std::string> drawnInto;
        // Keeps the lines that set a colour target other than tex 0 and cuts out the part from
        // "tex " up to " load". A line containing "tex 12 load" yields "tex 12", which is the form
        // the two names below have.
        for (const std::string& line : device.log)
            if (line.rfind("targets", 0) == 0 && line.find("colors 1: tex 0 ") == std::string::npos)
                drawnInto.push_back(line.substr(line.find("tex "), line.find(" load") - line.find("tex ")));
        const std::string a = "tex " + std::to_string(reader->GetTextureID());
        const std::string b = "tex " + std::to_string(read->GetTextureID());
        const auto aAt = std::find(drawnInto.begin(), drawnInto.end(), a);
        const auto bAt = std::find(drawnInto.begin(), drawnInto.end(), b);
        ASSERT_NE(aAt, drawnInto.end());
        ASSERT_NE(bAt, drawnInto.end());
        // A smaller position means an earlier draw, so the texture that is read comes before its
        // reader.
        EXPECT_LT(bAt, aAt) << readerFirst;
        EXPECT_EQ(reader->GetDependencies().count(read->GetInstanceID()), 1u);
        DeleteCustom(reader);
        DeleteCustom(read);
    }
}

// Random graphs over custom render textures (some with a cycle): the sorted list never has a
// texture before one it depends on (unless the two depend on each other), textures without
// dependencies come first, and unrelated textures keep their list order.
TEST_F(CustomRenderTextureManagerTest, DependencyOrderHoldsOnRandomGraphs)
{
    // A fixed seed gives the same twenty graphs on each run, so the round number in a failure
    // message is enough to find the graph again.
    std::mt19937 random(1234);
    for (int round = 0; round < 20; ++round)
    {
        const int count = 12;
        std::vector<CRT*> textures;
        for (int i = 0; i < count; ++i)
            textures.push_back(MakeDrawing("Node"));
        // Edges to later textures only, plus one back edge every other round: a cycle.
        for (int i = 0; i < count; ++i)
            for (int j = i + 1; j < count; ++j)
                if (random() % 6 == 0)
                    MaterialOf(textures[j])->SetTexture(FastPropertyName("_MainTex"), textures[i]);
        // The back edge uses a second property because texture 2 may already read another through
        // _MainTex, which a second write there would replace. Texture 2 now reads 9, and the loop
        // closes when 9 also leads back to 2.
        if (round % 2 == 1)
            MaterialOf(textures[2])->SetTexture(FastPropertyName("_BareTex"), textures[9]);
        // No frame runs in this test, so the dependencies are brought up to date from the
        // materials by hand before sorting.
        for (CRT* texture : textures)
            texture->RefreshMaterialState();
        dynamic_array<CRT*> list(kMemTempAlloc);
        std::vector<CRT*> shuffled = textures;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        for (CRT* texture : shuffled)
            list.push_back(texture);
        // One texture listed twice, as repeated requests list it.
        list.push_back(shuffled[3]);
        CustomRenderTextureManager::SortByDependencies(list);
        // The repeated texture must survive the sort: 12 textures and one repeat make 13 entries.
        ASSERT_EQ(list.size(), shuffled.size() + 1);

        // Gathers direct and indirect dependencies, so the checks below also see a texture that is
        // reached through others.
        auto closure = [](const CRT* texture) {
            dynamic_array<InstanceID> ids(kMemTempAlloc);
            CustomRenderTextureManager::CollectAllDependencies(*texture, ids);
            return std::vector<InstanceID>(ids.begin(), ids.end());
        };
        auto dependsOn = [&](const CRT* a, const CRT* b) {
            const std::vector<InstanceID> ids = closure(a);
            return std::find(ids.begin(), ids.end(), b->GetInstanceID()) != ids.end();
        };
        for (size_t i = 0; i < list.size(); ++i)
        {
            for (size_t j = i + 1; j < list.size(); ++j)
            {
                // list[i] stands before list[j]: it must not depend on it one way only.
                EXPECT_FALSE(dependsOn(list[i], list[j]) && !dependsOn(list[j], list[i])) << "round " << round;
                // A texture with dependencies must not stand before one without. For the two
                // entries of the repeated texture both sets are the same, so neither check can
                // fail on them.
                EXPECT_FALSE(!closure(list[i]).empty() && closure(list[j]).empty()) << "round " << round;
            }
        }
        for (CRT* texture : textures)
            DeleteCustom(texture);
        // The pairs now point at deleted textures. A texture of the next round could get the same
        // address, and the search would then return the old material.
        m_MaterialOf.clear();
    }
}

TEST_F(CustomRenderTextureManagerTest, UnrelatedTexturesKeepTheirOrderAndACycleIsBrokenInListOrder)
{
    CRT* a = MakeDrawing("A");
    CRT* b = MakeDrawing("B");
    CRT* c = MakeDrawing("C");
    CRT* q = MakeDrawing("Q");
    CRT* r = MakeDrawing("R");
    // A{Q}, B{R}, C{A, Q}: the order a plain comparison sort is undefined on.
    MaterialOf(a)->SetTexture(FastPropertyName("_MainTex"), q);
    MaterialOf(b)->SetTexture(FastPropertyName("_MainTex"), r);
    // C reads A alone; Q enters its dependencies through A.
    MaterialOf(c)->SetTexture(FastPropertyName("_MainTex"), a);
    for (CRT* texture : {a, b, c, q, r})
        texture->RefreshMaterialState();
    dynamic_array<CRT*> list(kMemTempAlloc);
    // The list starts with the reader C and ends with what it needs, so leaving it as it is would
    // fail.
    for (CRT* texture : {c, b, a, r, q})
        list.push_back(texture);
    CustomRenderTextureManager::SortByDependencies(list);
    // R and Q have no dependencies and come first, in list order. Of C, B and A, C has to wait for
    // A, while B is related to neither and stays ahead of A, which gives R, Q, B, A, C.
    EXPECT_EQ(std::vector<CRT*>(list.begin(), list.end()), (std::vector<CRT*>{r, q, b, a, c}));

    // X and Y read each other: list order breaks the tie.
    CRT* x = MakeDrawing("X");
    CRT* y = MakeDrawing("Y");
    MaterialOf(x)->SetTexture(FastPropertyName("_MainTex"), y);
    MaterialOf(y)->SetTexture(FastPropertyName("_MainTex"), x);
    x->RefreshMaterialState();
    y->RefreshMaterialState();
    dynamic_array<CRT*> cycle(kMemTempAlloc);
    cycle.push_back(y);
    cycle.push_back(x);
    // Neither can stand after all it depends on, so the sort must still end and leave Y before X,
    // as they were listed.
    CustomRenderTextureManager::SortByDependencies(cycle);
    EXPECT_EQ(std::vector<CRT*>(cycle.begin(), cycle.end()), (std::vector<CRT*>{y, x}));
}

// A reads X, which reads B; B reads C. Only A and B are listed: the chain through X still puts B
// first.
TEST_F(CustomRenderTextureManagerTest, AChainThroughATextureNotListedStillOrdersItsEnds)
{
    CRT* a = MakeDrawing("A");
    CRT* x = MakeDrawing("X");
    CRT* b = MakeDrawing("B");
    CRT* c = MakeDrawing("C");
    MaterialOf(a)->SetTexture(FastPropertyName("_MainTex"), x);
    MaterialOf(x)->SetTexture(FastPropertyName("_MainTex"), b);
    // C gives B a dependency of its own. Without it B would come first merely for having none, and
    // the chain through X would not be tested.
    MaterialOf(b)->SetTexture(FastPropertyName("_MainTex"), c);
    for (CRT* texture : {a, x, b, c})
        texture->RefreshMaterialState();
    dynamic_array<CRT*> list(kMemTempAlloc);
    // A is listed on both sides of B, so one of its entries has to move. In the result B comes
    // first and both entries of A follow.
    list.push_back(a);
    list.push_back(b);
    list.push_back(a);
    CustomRenderTextureManager::SortByDependencies(list);
    EXPECT_EQ(std::vector<CRT*>(list.begin(), list.end()), (std::vector<CRT*>{b, a, a}));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
