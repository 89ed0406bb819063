/*
 * Checks the list of shader compiler plug-ins. Registering a plug-in sends it a configure event,
 * in which it claims keywords and adds program kind masks; the list keeps it only if it claimed a
 * keyword. Later a variant request visits the plug-ins whose mask B meets the requested kind until
 * one answers. The test plug-ins are plain functions that work on file-level names, events and
 * answers, which survive from one test to the next, so a test sets those it depends on.
 */
#include "Runtime/GfxDevice/Plugins/ShaderCompilerExtensionPlugins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/Plugins/PluginKeywordConfig.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Keyword names become indices through the hook; the test's registry numbers names in order.
std::vector<std::string> s_Names;
int IndexOf(const char* name)
{
    // A known name returns its position and a new one is appended, so the same name gives the same
    // index until the list is cleared.
    for (size_t i = 0; i < s_Names.size(); ++i)
        if (s_Names[i] == name)
            return static_cast<int>(i);
    s_Names.push_back(name);
    return static_cast<int>(s_Names.size() - 1);
}
const PluginKeywordHooks kHooks = {&IndexOf};

// Installs the test's keyword hooks for one scope. The earlier hooks are saved before the
// constructor body replaces them, and they come back even when a failed assertion leaves the test
// early.
struct ScopedHooks
{
    ScopedHooks() : previous(GetPluginKeywordHooks()) { SetPluginKeywordHooks(&kHooks); }
    ~ScopedHooks() { SetPluginKeywordHooks(previous); }
    const PluginKeywordHooks* previous;
};

std::vector<std::string> s_Events;
void* s_Answer = nullptr;
// A plug-in answers a variant request when its number equals this one; -1 matches none of them.
int s_AnswerOf = -1;

// Plug-in n claims keyword "K<n>" (index n once numbered in order) and sets mask B to 1 << n.
template<int n>
void KeywordPlugin(int32_t code, void* data)
{
    // Logged before anything else, so a plug-in that was asked and gave no answer still shows up.
    s_Events.push_back(std::to_string(n) + ":" + std::to_string(code));
    if (code == kShaderCompilerExtEventConfigure)
    {
        auto* config = static_cast<PluginKeywordConfigInterface*>(data);
        config->ClaimKeyword(nullptr);
        // The string is a temporary that ends with this statement, so the name has to be turned
        // into an index during the call.
        config->ClaimKeyword(("K" + std::to_string(n)).c_str());
        // Mask A gets the bit eight places higher than mask B: plug-in 1 sets bit 9 in A and bit 1
        // in B. A mix-up of the two masks therefore shows.
        config->AddProgramMaskA(1u << (n + 8));
        config->AddProgramMaskB(1u << n);
    }
    else if (code == kShaderCompilerExtEventVariantRequest && n == s_AnswerOf)
    {
        // The answer goes through the result pointer into the caller's own variable, which is how
        // the list can tell that a request was served.
        auto* request = static_cast<ShaderCompilerExtVariantRequest*>(data);
        *request->result = s_Answer;
    }
}

void MasksOnlyPlugin(int32_t code, void* data)
{
    s_Events.push_back("masks:" + std::to_string(code));
    if (code == kShaderCompilerExtEventConfigure)
    {
        // Sets each bit of both masks but claims no keyword, so a list that joined the masks
        // before checking for keywords would report kind 3 as used.
        static_cast<PluginKeywordConfigInterface*>(data)->AddProgramMaskA(~0u);
        static_cast<PluginKeywordConfigInterface*>(data)->AddProgramMaskB(~0u);
    }
}

TEST(ShaderCompilerExtensionList, APluginThatReservesNoKeywordIsLeftOut)
{
    ScopedHooks hooks;
    s_Events.clear();
    ShaderCompilerExtensionList list;
    list.Register(nullptr, &MasksOnlyPlugin);
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_FALSE(list.UsesProgramKindA(3)) << "its masks do not count";
    list.SendEvent(7, nullptr);
    // The single line is the configure event, code 4, from registration; event 7 finds an empty
    // list.
    EXPECT_EQ(s_Events, (std::vector<std::string>{"masks:4"}));
}

TEST(ShaderCompilerExtensionList, ClaimedKeywordsAndMasksJoinTheUnion)
{
    ScopedHooks hooks;
    // Naming these in advance fixes the indices: K0 is 0, K1 is 1, and OTHER is a known keyword
    // that no plug-in claims.
    s_Names = {"K0", "K1", "OTHER"};
    s_Events.clear();
    ShaderCompilerExtensionList list;
    list.Register(nullptr, &KeywordPlugin<0>);
    list.Register(nullptr, &KeywordPlugin<1>);
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.GetReservedKeywords().Count(), 2) << "a null name claims nothing";

    struct Case
    {
        int keyword;
        bool shares;
    };
    for (const Case& c : {Case{0, true}, Case{1, true}, Case{2, false}, Case{200, false}})
    {
        ShaderKeywordBits set;
        set.Enable(c.keyword);
        EXPECT_EQ(list.KeywordsIntersect(set), c.shares) << c.keyword;
    }
    // Kind bits: mask A holds 8 and 9, mask B 0 and 1; kinds outside 0..31 are no bit.
    EXPECT_TRUE(list.UsesProgramKindA(9));
    EXPECT_FALSE(list.UsesProgramKindA(1));
    EXPECT_TRUE(list.UsesProgramKindB(1));
    EXPECT_FALSE(list.UsesProgramKindB(8));
    // Without a range check a shift count may wrap modulo 32: 40 would become 8, a bit that mask A
    // holds, and 32 and 64 would become 0, a bit that mask B holds.
    for (int kind : {-1, 32, 40, 64})
    {
        EXPECT_FALSE(list.UsesProgramKindA(kind)) << kind;
        EXPECT_FALSE(list.UsesProgramKindB(kind)) << kind;
    }
}

// A full keyword registry gives the last index, 255.
TEST(ShaderCompilerExtensionList, AClaimWithoutTheRegistryTakesTheOverflowIndex)
{
    const PluginKeywordHooks* previous = GetPluginKeywordHooks();
    // The scoped helper always installs the test's hooks, so a test that needs none saves and
    // restores the earlier ones by hand.
    SetPluginKeywordHooks(nullptr);
    PluginKeywordConfig config;
    config.ClaimKeyword("ANY");
    SetPluginKeywordHooks(previous);
    EXPECT_TRUE(config.GetKeywords().IsEnabled(255));
    EXPECT_EQ(config.GetKeywords().Count(), 1);
}

TEST(ShaderCompilerExtensionList, AVariantRequestStopsAtTheFirstAnswer)
{
    ScopedHooks hooks;
    // Starting from an empty list lets the three plug-ins number their keywords 0, 1 and 2. Their
    // B masks are 1, 2 and 4.
    s_Names.clear();
    ShaderCompilerExtensionList list;
    list.Register(nullptr, &KeywordPlugin<0>);
    list.Register(nullptr, &KeywordPlugin<1>);
    list.Register(nullptr, &KeywordPlugin<2>);
    int program = 0;
    const char source[] = "code";

    struct Case
    {
        uint32_t kind;
        int answerer;
        bool enabledBefore;
        std::vector<std::string> events;
        bool answered;
    };
    // The kind is a set of bits tested against each plug-in's mask B: 0x7 meets masks 1, 2 and 4,
    // while 0x5 meets 1 and 4 and leaves out plug-in 1, the only one set to answer.
    const Case cases[] = {
        {0x7, 1, true, {"0:2", "1:2"}, true},     // plug-in 2 is not asked
        {0x5, 1, true, {"0:2", "2:2"}, false},    // plug-in 1's mask B misses the kind
        {0x2, 1, false, {}, false},                // not enabled: nobody is asked
        {0x0, 0, true, {}, false},
    };
    for (const Case& c : cases)
    {
        s_Events.clear();
        s_Answer = &program;
        s_AnswerOf = c.answerer;
        void* result = nullptr;
        bool enabled = c.enabledBefore;
        EXPECT_EQ(list.RequestVariant(&result, source, 4, c.kind, 3, &enabled), c.answered) << c.kind;
        // The flag goes in and out. A request that starts enabled comes back disabled when nobody
        // answers, as in the second case.
        EXPECT_EQ(enabled, c.answered) << c.kind;
        EXPECT_EQ(result, c.answered ? &program : nullptr) << c.kind;
        EXPECT_EQ(s_Events, c.events) << c.kind;
    }
}

// A copy of the last request. The pointers in it lead to locals of the test that sent it, so they
// are compared by address within that test.
ShaderCompilerExtVariantRequest s_Seen{};
void RecordingPlugin(int32_t code, void* data)
{
    // The keyword keeps the plug-in in the list, and mask 2 shares a bit with the kind 2 that the
    // test requests; without either one the request would not arrive.
    if (code == kShaderCompilerExtEventConfigure)
        static_cast<PluginKeywordConfigInterface*>(data)->ClaimKeyword("R"), static_cast<PluginKeywordConfigInterface*>(data)->AddProgramMaskB(2);
    else if (code == kShaderCompilerExtEventVariantRequest)
        s_Seen = *static_cast<ShaderCompilerExtVariantRequest*>(data);
}

TEST(ShaderCompilerExtensionList, TheRequestCarriesTheKindWithBitSix)
{
    ScopedHooks hooks;
    ShaderCompilerExtensionList list;
    list.Register(nullptr, &RecordingPlugin);
    void* result = nullptr;
    bool enabled = true;
    const char source[] = "abc";
    EXPECT_FALSE(list.RequestVariant(&result, source, 3, 2, 5, &enabled));
    EXPECT_EQ(s_Seen.result, &result);
    EXPECT_EQ(s_Seen.source, source);
    EXPECT_EQ(s_Seen.sourceLength, 3u);
    // The kind travels with bit 6 added: 2 | 0x40 is 0x42.
    EXPECT_EQ(s_Seen.kind, 0x42u);
    EXPECT_EQ(s_Seen.flags, 5u);
    // The plug-in read the request but wrote no result, and that counts as unanswered.
    EXPECT_FALSE(enabled);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
