// Generic binding tables of clip sets against a Python model of the table rules
// (Fixtures/BindingTableReference.py): the distinct bindings with their constant state, the
// sorted order, the value slots and lists, the constants, the value array and every clip's
// curve maps; then the edge cases one by one. Clips are real AnimationClips with a muscle clip
// in their own blocks.
#include "Modules/Animation/BindingTables/GenericBindingTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Evaluation/BuiltinAnimationNames.h"
#include "Modules/Animation/Evaluation/Clip.h"
#include "Modules/Animation/Evaluation/ClipMuscleConstantBuilder.h"
#include "Modules/Animation/Tests/Fixtures/BindingClips.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"
#include "Modules/Animation/Values/ValueArray.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::Bind;
using test::ClipRecipe;
using test::TransformBind;
// The animator's ID is also written out as 95 in ClipSet::Json, so the two must change together.
// The gravity weight ID is passed to the model from its constant.
constexpr int32_t kAnimatorID = 95;
constexpr int32_t kLightID = 108;
constexpr int32_t kBehaviourID = 114;
// zlib.crc32(b"GravityWeight").
constexpr uint32_t kGravityWeightID = 0x7D7FBE84u;

// Gives the bits of a float as eight hex digits, so constants are compared exactly: 1.0f becomes
// 3f800000, and 0.0f and -0.0f differ.
std::string Hex(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", bits);
    return text;
}

// Clips made for one test, the model's input beside them; deleted with the fixture.
class ClipSet
{
public:
    // Goes through m_Owned and not clips, because clips also holds null entries. A table keeps
    // pointers to these clips, so the tests destroy the table while the set is still alive.
    ~ClipSet()
    {
        for (AnimationClip* clip : m_Owned)
            Object::Delete(clip);
    }

    // Puts the clip and its JSON text at the same index of clips and m_Json. The other Add methods
    // keep the two in step as well, and TakesPart and Describe rely on it.
    AnimationClip* Add(const ClipRecipe& recipe)
    {
        AnimationClip* clip = test::MakeBindingClip(recipe);
        m_Owned.push_back(clip);
        clips.push_back(clip);
        m_Json.push_back(RecipeJson(recipe));
        return clip;
    }
    // Takes no part: null, no muscle clip, or too many curves for 16-bit maps.
    void AddNull()
    {
        clips.push_back(nullptr);
        m_Json.push_back("null");
    }
    void AddWithoutMuscleClip()
    {
        AnimationClip* clip = test::ProduceForTest<AnimationClip>();
        m_Owned.push_back(clip);
        // The clip does have a binding, so if it were not left out the table would gain a
        // transform the model doesn't know.
        clip->GetBindingConstant().genericBindings.push_back(TransformBind(1, 1));
        clips.push_back(clip);
        m_Json.push_back("null");
    }
    void AddOversized()
    {
        ClipRecipe recipe;
        // One more than 32767, the largest curve index an int16_t map entry can hold.
        recipe.streamed = 32768;
        recipe.bindings = {TransformBind(9, 1)};
        Add(recipe);
        // Add has just stored the full recipe; the model is given null in its place, so it leaves
        // the clip out.
        m_Json.back() = "null";
    }
    // Bindings naming more curves than the clip holds (stored data that disagrees with itself).
    void AddShortOfCurves()
    {
        ClipRecipe recipe;
        // A position binding takes three curves, and the clip has two.
        recipe.streamed = 2;
        recipe.bindings = {TransformBind(10, 1)};
        Add(recipe);
        m_Json.back() = "null";
    }
    // Adds one ID and class name pair. Two IDs listed with the same class name are how the model
    // learns that two script assets stand for one class.
    void Script(InstanceID id, const char* className) { m_Scripts.push_back("\"" + std::to_string(id) + "\": \"" + className + "\""); }

    // Builds the model's whole input: the type IDs, the gravity weight ID, the scripts by ID and
    // the clips in list order. The separators go before each element except the first, so empty
    // lists stay valid JSON.
    std::string Json() const
    {
        std::string json = "{\"transform\": 4, \"animator\": 95, \"gravity\": " + std::to_string(kGravityWeightID) + ", \"scripts\": {";
        for (size_t i = 0; i < m_Scripts.size(); ++i)
            json += (i ? ", " : "") + m_Scripts[i];
        json += "}, \"clips\": [";
        for (size_t i = 0; i < m_Json.size(); ++i)
            json += (i ? ", " : "") + m_Json[i];
        return json + "]}";
    }
    // Reads the answer from the JSON text, so a clip that takes no part must be stored as exactly
    // "null".
    bool TakesPart(size_t clip) const { return m_Json[clip] != "null"; }

    dynamic_array<AnimationClip*> clips{kMemTempAlloc};

private:
    static std::string RecipeJson(const ClipRecipe& recipe)
    {
        std::ostringstream json;
        // Nine significant digits bring a float back to the same value. The default of six would
        // not, and the tolerance test depends on such small differences.
        json.precision(9);
        json << "{\"streamed\": " << recipe.streamed << ", \"dense\": " << recipe.dense << ", \"constants\": [";
        for (size_t i = 0; i < recipe.constants.size(); ++i)
            json << (i ? ", " : "") << recipe.constants[i];
        json << "], \"index\": [";
        for (size_t i = 0; i < recipe.index.size(); ++i)
            json << (i ? ", " : "") << "[" << recipe.index[i].first << ", " << recipe.index[i].second << "]";
        // Only the number of references is passed on, not their IDs.
        json << "], \"references\": " << recipe.references.size() << ", \"bindings\": [";
        for (size_t i = 0; i < recipe.bindings.size(); ++i)
        {
            // The model reads a binding by position, so the order of these seven fields must match
            // what the script expects. The int casts make the small fields print as numbers; a
            // char-sized field would be streamed as a character.
            const GenericBinding& b = recipe.bindings[i];
            json << (i ? ", " : "") << "[" << b.path << ", " << b.attribute << ", " << b.script << ", " << b.typeID << ", "
                 << int(b.customType) << ", " << int(b.isPPtrCurve) << ", " << int(b.isEnumField) << "]";
        }
        json << "]}";
        return json.str();
    }

    std::vector<AnimationClip*> m_Owned;
    // One entry per element of clips, in the same order; m_Owned is shorter when a null was added.
    std::vector<std::string> m_Json;
    std::vector<std::string> m_Scripts;
};

// Writes a curve map as one line, for example "map pos 0 -1". A null map gives the word null, so
// it can be told from a map whose entries are all -1. The map doesn't carry its length, so the
// caller must pass the right count.
void DescribeMap(std::vector<std::string>& out, const char* name, const int16_t* map, uint32_t count)
{
    std::string line = std::string("map ") + name + " ";
    if (map == nullptr)
        line += "null";
    for (uint32_t i = 0; map != nullptr && i < count; ++i)
        line += (i ? " " : "") + std::to_string(map[i]);
    out.push_back(line);
}

// The table in the model's form.
std::vector<std::string> Describe(const GenericBindingTable& table, const ClipSet& set)
{
    std::vector<std::string> out;
    char line[256];
    // The order of the counts is part of the text format, so it must stay the same as in the
    // model's output. The casts make the arguments fit %llu.
    std::snprintf(line, sizeof(line), "counts %llu %llu %llu %llu %llu %llu", (unsigned long long)table.floatCount,
                  (unsigned long long)table.intCount, (unsigned long long)table.pptrCount, (unsigned long long)table.animatedTransformCount,
                  (unsigned long long)table.transformCount, (unsigned long long)table.constantCount);
    out.push_back(line);
    // Writes the bindings in table order, so a wrong sort shows up as differing lines. All calls
    // share the one line buffer, and its text is copied into out before the next use.
    const auto describe = [&](const char* name, const GenericBinding* bindings, uint64_t count) {
        for (uint64_t i = 0; i < count; ++i)
        {
            const GenericBinding& b = bindings[i];
            std::snprintf(line, sizeof(line), "%s %u %u %d %d %d %d", name, b.path, b.attribute, b.script, b.typeID, int(b.customType),
                          int(b.isPPtrCurve));
            out.push_back(line);
        }
    };
    describe("float", table.floatBindings, table.floatCount);
    describe("int", table.intBindings, table.intCount);
    describe("pptr", table.pptrBindings, table.pptrCount);
    for (uint64_t i = 0; i < table.transformCount; ++i)
        out.push_back("transform " + std::to_string(table.transformBindings[i].path) + " " +
                      std::to_string(table.transformBindings[i].kind));
    std::string constants = "constants ";
    for (uint64_t i = 0; i < table.constantCount; ++i)
        constants += (i ? " " : "") + Hex(table.constantValues[i]);
    out.push_back(constants);
    const ClipCurveMapSet& clipSet = *table.clipSet;
    // Counts the values of each type, because the transform maps have one entry per value of their
    // type: 6 gives the length of the position maps, 7 of the rotation maps and 8 of the scale
    // maps. It has to be filled before the clips are described.
    uint32_t counts[11] = {};
    for (const ValueConstant& value : clipSet.values->m_ValueArray)
    {
        out.push_back("value " + std::to_string(value.m_ID) + " " + std::to_string(value.m_Type) + " " + std::to_string(value.m_Index));
        if (value.m_Type < 11)
            ++counts[value.m_Type];
    }
    out.push_back("gravity " + std::to_string(clipSet.gravityWeightIndex));
    out.push_back("rootmotion " + std::to_string(int(clipSet.hasRootMotion)));
    for (uint32_t i = 0; i < clipSet.clipCount; ++i)
    {
        const ClipCurveMap& map = clipSet.clips[i];
        if (!set.TakesPart(i))
        {
            out.push_back("clip none");
            // A clip that takes no part still has its entry in the set, with no curves and null
            // maps, so the later entries keep the index of their clip.
            EXPECT_EQ(map.curveCount, 0) << i;
            EXPECT_EQ(map.curves.m_FloatCurves, nullptr) << i;
            EXPECT_EQ(map.curves.m_PositionCurves, nullptr) << i;
            EXPECT_EQ(map.curves.m_References, nullptr) << i;
            continue;
        }
        EXPECT_EQ(map.clip, set.clips[i]) << i;
        out.push_back("clip " + std::to_string(map.curveCount) + " " + std::to_string(map.curves.m_ReferenceCount));
        DescribeMap(out, "pos", map.curves.m_PositionCurves, counts[6]);
        // Quaternion and Euler rotations of one path share a value, so these three maps all have
        // the length of the rotation values.
        DescribeMap(out, "rot", map.curves.m_QuaternionCurves, counts[7]);
        DescribeMap(out, "euler", map.curves.m_EulerCurves, counts[7]);
        DescribeMap(out, "order", map.curves.m_EulerOrders, counts[7]);
        DescribeMap(out, "scale", map.curves.m_ScaleCurves, counts[8]);
        DescribeMap(out, "float", map.curves.m_FloatCurves, uint32_t(table.floatCount));
        // Object reference curves are kept in the int maps together with the int curves, so both
        // this map and the one below cover the sum of the two counts.
        DescribeMap(out, "int", map.curves.m_IntCurves, uint32_t(table.intCount + table.pptrCount));
        DescribeMap(out, "isref", map.curves.m_IntIsReference, uint32_t(table.intCount + table.pptrCount));
    }
    return out;
}

// Splits text into lines and cuts the spaces at their ends. A list without elements leaves one
// behind, as in "constants ", and that must not count as a difference.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
    {
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

void ExpectMatchesModel(const GenericBindingTable* table, const ClipSet& set)
{
    ASSERT_NE(table, nullptr);
    // Runs the Python script on the same clips, so the expected lines come from a separate
    // implementation of the rules.
    std::vector<std::string> model = Lines(test::RunReference(MORIX_BINDING_TABLE_REFERENCE_SCRIPT, "table", set.Json()));
    std::vector<std::string> built = Describe(*table, set);
    // The built lines get the same trimming that Lines gives the model's.
    for (std::string& line : built)
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
    const size_t count = std::max(model.size(), built.size());
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(i < built.size() ? built[i] : "<none>", i < model.size() ? model[i] : "<none>") << "line " << i;
}

class GenericBindingTableTest : public ::testing::Test
{
protected:
    // Runs after each test body, so a test must destroy every table it made from this allocator
    // before it returns.
    void TearDown() override { EXPECT_EQ(allocator.Live(), 0) << "the table leaked blocks"; }
    test::RecordingBlobAllocator allocator;
};

TEST_F(GenericBindingTableTest, EmptyClipListGivesAnEmptyTable)
{
    dynamic_array<AnimationClip*> none(kMemTempAlloc);
    GenericBindingTable* table = CreateGenericBindingTable(none, allocator);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->floatCount + table->intCount + table->pptrCount + table->transformCount + table->constantCount, 0u);
    EXPECT_EQ(table->floatBindings, nullptr);
    EXPECT_EQ(table->transformBindings, nullptr);
    EXPECT_EQ(table->constantValues, nullptr);
    // The clip set and its value array exist even without clips; only the arrays inside are null
    // or empty.
    ASSERT_NE(table->clipSet, nullptr);
    EXPECT_EQ(table->clipSet->clipCount, 0u);
    EXPECT_EQ(table->clipSet->clips, nullptr);
    ASSERT_NE(table->clipSet->values, nullptr);
    EXPECT_EQ(table->clipSet->values->m_ValueArray.size(), 0u);
    EXPECT_EQ(table->clipSet->gravityWeightIndex, -1);
    EXPECT_EQ(table->clipSet->evaluationMode, 4);
    DestroyGenericBindingTable(table, allocator);
    DestroyGenericBindingTable(nullptr, allocator);
}

TEST_F(GenericBindingTableTest, ConstantsWithinTheToleranceStayConstantAndFartherOnesAnimate)
{
    // Position x of path 1 differs by exactly float(1e-6), of path 2 by float(2e-6).
    const float tolerance = 1e-6f;
    ClipSet set;
    ClipRecipe a;
    // The first three constants are the position of path 1 and the last three that of path 2, in
    // the order of the bindings.
    a.constants = {0.0f, 2.0f, 3.0f, 0.0f, 5.0f, 6.0f};
    a.bindings = {TransformBind(1, 1), TransformBind(2, 1)};
    ClipRecipe b = a;
    // Path 1 now differs by the tolerance itself, which still counts as equal, and path 2 by twice
    // as much, which does not.
    b.constants = {tolerance, 2.0f, 3.0f, 2e-6f, 5.0f, 6.0f};
    set.Add(a);
    set.Add(b);
    GenericBindingTable* table = CreateGenericBindingTable(set.clips, allocator);
    ExpectMatchesModel(table, set);
    ASSERT_EQ(table->transformCount, 2u);
    EXPECT_EQ(table->animatedTransformCount, 1u);
    // Animated transforms come before constant ones, so path 2 stands ahead of path 1 in spite of
    // its higher path.
    EXPECT_EQ(table->transformBindings[0].path, 2u);
    EXPECT_EQ(table->transformBindings[1].path, 1u);
    // Only the constant binding keeps its values, here the three of path 1. The x value is the 0
    // of the first clip, not the 1e-6 of the second.
    ASSERT_EQ(table->constantCount, 3u);
    EXPECT_EQ(table->constantValues[0], 0.0f);
    EXPECT_EQ(table->constantValues[1], 2.0f);
    // Neither clip evaluates the constant binding's curves.
    EXPECT_EQ(table->clipSet->clips[0].curveCount, 6);
    DestroyGenericBindingTable(table, allocator);
}

TEST_F(GenericBindingTableTest, ClipSetsMatchTheModel)
{
    // This program runs no script manager, so script assets resolve no class: scripts are
    // equal by ID alone here (the model is told which ones have a live class).
    test::TestObjects objects;
    // Two assets for one class and a third for another class, so equality by ID and equality by
    // class can be told apart where the classes resolve.
    MonoScript* first = test::MakeScript(objects, test::ScriptClass("AwakeEarly"));
    MonoScript* second = test::MakeScript(objects, test::ScriptClass("AwakeEarly"));
    MonoScript* other = test::MakeScript(objects, test::ScriptClass("AwakeLate"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(other, nullptr);
    const auto live = [](MonoScript* script) { return script->GetScriptClass() != nullptr; };
    const InstanceID s1 = first->GetInstanceID();
    const InstanceID s2 = second->GetInstanceID();
    const InstanceID s3 = other->GetInstanceID();
    // An ID no object has: never equal to another script.
    const InstanceID dead = 987654321;

    // A recipe lists its streamed and dense counts, constants, index, bindings and references in
    // that order. In the first case one streamed curve feeds the light binding and the three
    // constants feed the position, which is constant in both clips' data but with different
    // values, 4, 5, 6 against 1, 2, 3.
    const struct Case
    {
        const char* name;
        std::vector<ClipRecipe> clips;
    } kCases[] = {
        {"animated in one clip, constant in the other",
         {ClipRecipe{1, 0, {4, 5, 6}, {}, {Bind(7, 11, kLightID), TransformBind(3, 1)}, {}},
          ClipRecipe{0, 0, {1, 2, 3}, {}, {TransformBind(3, 1)}, {}}}},
        {"quaternion and Euler rotation of one path",
         {ClipRecipe{4, 0, {}, {}, {TransformBind(5, 2)}, {}}, ClipRecipe{3, 0, {}, {}, {TransformBind(5, 4, 3)}, {}}}},
        {"constant float curve and constant transform",
         {ClipRecipe{0, 0, {0.5f, 1, 0, 0, 0}, {}, {Bind(8, 21, kLightID), TransformBind(4, 2)}, {}}}},
        {"one attribute on two paths; gravity weight",
         {ClipRecipe{3, 0, {}, {}, {Bind(9, 42, kLightID), Bind(2, 42, kLightID), Bind(0, kGravityWeightID, kAnimatorID)}, {}}}},
        {"all constant transforms, with and without channels",
         {ClipRecipe{0, 0, {1, 1, 1, 0, 0, 0, 1}, {}, {TransformBind(6, 3), TransformBind(6, 2)}, {}},
          ClipRecipe{0, 0, {2, 2, 2}, {{20, 5}}, {TransformBind(6, 3)}, {}}}},
        {"scripts of one class, another class, a dead script",
         {ClipRecipe{
              4,
              0,
              {},
              {},
              {Bind(1, 50, kBehaviourID, s1), Bind(1, 50, kBehaviourID, s3), Bind(1, 50, kBehaviourID, dead), Bind(1, 50, kBehaviourID, 0)},
              {}},
          ClipRecipe{2, 0, {}, {}, {Bind(1, 50, kBehaviourID, s2), Bind(1, 50, kBehaviourID, dead)}, {}}}},
        {"every kind of value, in a shuffled order, with root motion",
         {ClipRecipe{20,
                     4,
                     {0, 0, 0},
                     {{3, 0}, {60, 23}},
                     {Bind(0xF0000000u, 7, kLightID, 0, 0, 1), Bind(12, 99, kBehaviourID, s1, 0, 0, 1), TransformBind(0xF0000001u, 1),
                      Bind(12, 3, kAnimatorID, 0, 8), Bind(5, 1, -7), Bind(5, 1, 0x7FFFFFF0), TransformBind(2, 3),
                      Bind(12, 98, kBehaviourID, s3, 0, 0, 1), TransformBind(2, 4, 1), Bind(3, 6, kLightID, 0, 25),
                      Bind(3, 6, kLightID, 0, 0), Bind(4, 6, kLightID, 0, 0, 1), TransformBind(1, 1)},
                     {11, 12}},
          ClipRecipe{2, 0, {}, {}, {Bind(4, 6, kLightID, 0, 0, 1), Bind(12, 99, kBehaviourID, s1, 0, 0, 1)}, {13}}}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        ClipSet set;
        // Only scripts whose class resolved are passed on. For the others the model compares IDs,
        // just as the table does.
        if (live(first))
            set.Script(s1, "AwakeEarly");
        if (live(second))
            set.Script(s2, "AwakeEarly");
        if (live(other))
            set.Script(s3, "AwakeLate");
        // Clips that take no part stand before and after the real ones. The first real clip is
        // therefore at index 1, and a table that packed its clip entries would no longer line up
        // with the set.
        set.AddNull();
        for (const ClipRecipe& recipe : c.clips)
            set.Add(recipe);
        // These three have bindings on paths 1, 9 and 10, none of which may add anything to the
        // table.
        set.AddWithoutMuscleClip();
        set.AddOversized();
        set.AddShortOfCurves();
        GenericBindingTable* table = CreateGenericBindingTable(set.clips, allocator);
        ExpectMatchesModel(table, set);
        DestroyGenericBindingTable(table, allocator);
    }
}

TEST_F(GenericBindingTableTest, QuaternionAndEulerRotationsShareOneValue)
{
    ClipSet set;
    // Four streamed curves for the quaternion, and three in the next clip for the Euler angles of
    // the same path.
    set.Add(ClipRecipe{4, 0, {}, {}, {TransformBind(5, 2)}, {}});
    set.Add(ClipRecipe{3, 0, {}, {}, {TransformBind(5, 4, 3)}, {}});
    GenericBindingTable* table = CreateGenericBindingTable(set.clips, allocator);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->transformCount, 1u);
    const ClipCurveMap* maps = table->clipSet->clips;
    // Each clip fills only the map of its own kind, starting at curve 0, and has -1 in the other.
    // The two maps have the same slot because there is one rotation value.
    EXPECT_EQ(maps[0].curves.m_QuaternionCurves[0], 0);
    EXPECT_EQ(maps[0].curves.m_EulerCurves[0], -1);
    EXPECT_EQ(maps[1].curves.m_QuaternionCurves[0], -1);
    EXPECT_EQ(maps[1].curves.m_EulerCurves[0], 0);
    // The order is the third argument of the second clip's TransformBind.
    EXPECT_EQ(maps[1].curves.m_EulerOrders[0], 3);
    // The maps are 2-aligned blocks of the caller's allocator; the record 8-aligned.
    for (const auto& request : allocator.Requests())
        EXPECT_TRUE(request.alignment == 2 || request.alignment == 4 || request.alignment == 8 || request.alignment == 16);
    DestroyGenericBindingTable(table, allocator);
}

TEST_F(GenericBindingTableTest, ClipReferencesResolveThroughTheirIDs)
{
    ClipSet set;
    AnimationClip* clip = set.Add(ClipRecipe{3, 0, {}, {}, {TransformBind(5, 1)}, {}});
    // A zero ID, the ID of a live clip and an ID that finds no object.
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    ids.push_back(0);
    ids.push_back(clip->GetInstanceID());
    ids.push_back(987654321);
    GenericBindingTable* table = CreateGenericBindingTableFromClipReferences(ids, allocator);
    ASSERT_NE(table, nullptr);
    // IDs that resolve to nothing keep their place with a null clip, so the entries still line up
    // with the list passed in.
    ASSERT_EQ(table->clipSet->clipCount, 3u);
    EXPECT_EQ(table->clipSet->clips[0].clip, nullptr);
    EXPECT_EQ(table->clipSet->clips[1].clip, clip);
    EXPECT_EQ(table->clipSet->clips[2].clip, nullptr);
    // The one live clip is enough to build the table; the two empty entries beside it don't stop
    // it.
    EXPECT_EQ(table->transformCount, 1u);
    DestroyGenericBindingTable(table, allocator);
}

TEST_F(GenericBindingTableTest, ARefusedAllocationGivesNullAndKeepsNothing)
{
    ClipSet set;
    set.Add(ClipRecipe{3, 0, {1, 1, 1}, {}, {TransformBind(5, 1), TransformBind(6, 3)}, {}});
    // A full run first, to learn how many allocations this clip set needs.
    GenericBindingTable* whole = CreateGenericBindingTable(set.clips, allocator);
    ASSERT_NE(whole, nullptr);
    DestroyGenericBindingTable(whole, allocator);
    // The allocator's request list still has its entries after the table is destroyed, so it can
    // be counted here.
    const int requests = int(allocator.Requests().size());
    // Each allocation is refused once, from the first to the last, so every point at which the
    // build can stop is passed through.
    for (int refused = 0; refused < requests; ++refused)
    {
        // A new allocator for each round, so the numbering of requests starts again at 0 and the
        // live count covers only this round.
        test::RecordingBlobAllocator refusing;
        refusing.RefuseRequest(refused);
        EXPECT_EQ(CreateGenericBindingTable(set.clips, refusing), nullptr) << refused;
        // Whatever was allocated before the refused request must have been given back, because the
        // caller gets null and has nothing to destroy.
        EXPECT_EQ(refusing.Live(), 0) << refused;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
