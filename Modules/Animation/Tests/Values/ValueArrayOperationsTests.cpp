/*
 * Checks the value array operations in two ways. Random cases are run here while their inputs are
 * recorded as bytes. A NumPy model then computes the same cases from those bytes, and the two sets
 * of results are compared by largest difference. The remaining tests use small inputs with
 * expected results worked out by hand, or compare one form of an operation with another. The
 * random path depends on order: the calls that record a case, the cases in a batch and the reads
 * of the model's answer have to follow one sequence.
 */
#include "Modules/Animation/Values/ValueArrayOperations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Modules/Animation/Tests/Fixtures/ValueSets.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::FillRandom;
using test::ReferenceBytes;
using test::ReferenceReader;
using test::ValueSets;
using test::ValueSetShape;

// The number itself is written at the head of each recorded case, so renumbering a mode changes
// the data handed to the model.
enum class BlendMode : int32_t
{
    Mix = 0,
    Layer = 1,
    Sub = 2,
    AddDelta = 3,
};

// One operation on random value sets, run here and described to the NumPy model.
struct BlendCase
{
    // RunCase switches on this, and it decides which of the fields below are read at all.
    BlendMode mode;
    ValueSetShape shape;
    // The TQS form on these three entries (-1 skips one).
    bool tqs = false;
    // Indices into the position, quaternion and scale arrays in that order. They are recorded for
    // the whole-array form too, where they stay -1.
    int32_t p = -1, q = -1, s = -1;
    // Mix makes one input per weight, so the length is the number of inputs. Layer and AddDelta
    // read element 0 and need at least one weight; Sub reads none and is given an empty list.
    std::vector<float> weights;
    // Read by Layer only.
    bool additive = false;
    // Read by Mix only: false passes a null defaults pointer to the end step.
    bool defaults = true;
};

// The largest differences from the model: normalised quaternions carry the refined reciprocal
// square root's error (2.8e-7 at worst over a million unit quaternions); everything else
// follows the same float arithmetic as the model and agrees within 2e-7.
struct Differences
{
    // Kept apart from the other values because it is held to a looser bound, 3e-7 against 2e-7.
    float quaternion = 0.0f;
    float other = 0.0f;
};

// Keeps the larger of the running worst and the new difference, and lets a NaN through on purpose.
float Worst(float worst, float a, float b)
{
    // d != d holds only for NaN, which is then returned. On later calls both tests are false for
    // an ordinary d, so the NaN stays as the worst to the end and makes the final EXPECT_LE fail.
    // Without this test a NaN result would be dropped, as d > worst is false for it. Two equal
    // infinities also subtract to NaN and fail.
    const float d = std::fabs(a - b);
    return d > worst || d != d ? d : worst;
}

// Folds float differences into the running maxima and checks ints on the spot. The loops run to
// the sizes of actual and index expected with the same i, so both arrays need the same shape.
void Compare(const ValueArray& actual, const ValueArray& expected, Differences& differences, const std::string& what)
{
    // The pointers to members walk x, y, z and w, so the fourth component counts as well: an
    // operation that works on xyz must leave the same w as the model does.
    auto vectors = [&](const BlobArray<float3>& a, const BlobArray<float3>& e) {
        for (uint32_t i = 0; i < a.size(); ++i)
            for (float float3::*c : {&float3::x, &float3::y, &float3::z, &float3::w})
                differences.other = Worst(differences.other, a[i].*c, e[i].*c);
    };
    vectors(actual.m_PositionValues, expected.m_PositionValues);
    vectors(actual.m_ScaleValues, expected.m_ScaleValues);
    // Compared component by component with no sign alignment: q and -q are the same rotation but
    // count as a large difference here, so the hemisphere choice has to match the model's too.
    for (uint32_t i = 0; i < actual.m_QuaternionValues.size(); ++i)
        for (float float4::*c : {&float4::x, &float4::y, &float4::z, &float4::w})
            differences.quaternion = Worst(differences.quaternion, actual.m_QuaternionValues[i].*c, expected.m_QuaternionValues[i].*c);
    for (uint32_t i = 0; i < actual.m_FloatValues.size(); ++i)
        differences.other = Worst(differences.other, actual.m_FloatValues[i], expected.m_FloatValues[i]);
    // Ints are picked from an input and not averaged, so there is no rounding to allow for and
    // they must match exactly.
    for (uint32_t i = 0; i < actual.m_IntValues.size(); ++i)
        EXPECT_EQ(actual.m_IntValues[i], expected.m_IntValues[i]) << what << " int " << i;
}

void CompareMask(const ValueArrayMask& actual, const ValueArrayMask& expected, const std::string& what)
{
    // The two lists must name the kinds in the same order. The k in a failure message is the place
    // in this list: 0 position, 1 quaternion, 2 scale, 3 float, 4 int.
    const BlobArray<bool>* a[5] = {&actual.m_PositionValues, &actual.m_QuaternionValues, &actual.m_ScaleValues, &actual.m_FloatValues,
                                   &actual.m_IntValues};
    const BlobArray<bool>* e[5] = {&expected.m_PositionValues, &expected.m_QuaternionValues, &expected.m_ScaleValues,
                                   &expected.m_FloatValues, &expected.m_IntValues};
    for (int k = 0; k < 5; ++k)
        for (uint32_t i = 0; i < a[k]->size(); ++i)
            EXPECT_EQ((*a[k])[i], (*e[k])[i]) << what << " mask kind " << k << " entry " << i;
}

void CompareWeights(const ValueArrayWeight& actual, const ValueArrayWeight& expected, Differences& differences)
{
    const BlobArray<float>* a[5] = {&actual.m_PositionValues, &actual.m_QuaternionValues, &actual.m_ScaleValues, &actual.m_FloatValues,
                                    &actual.m_IntValues};
    const BlobArray<float>* e[5] = {&expected.m_PositionValues, &expected.m_QuaternionValues, &expected.m_ScaleValues,
                                    &expected.m_FloatValues, &expected.m_IntValues};
    // The weights of quaternion entries go into the tighter "other" bound too, since a weight is a
    // plain sum and is not normalised.
    for (int k = 0; k < 5; ++k)
        for (uint32_t i = 0; i < a[k]->size(); ++i)
            differences.other = Worst(differences.other, (*a[k])[i], (*e[k])[i]);
}

// Builds the transform that the TQS forms of Sub and AddDelta take in place of a whole value
// array. A skipped entry, index -1, keeps its identity part; any other index must lie inside its
// array, as it is used unchecked.
xform XformOfEntries(const ValueArray& values, int32_t p, int32_t q, int32_t s)
{
    xform x = XformIdentity();
    if (p >= 0)
        x.t = values.m_PositionValues[p];
    if (q >= 0)
        x.q = values.m_QuaternionValues[q];
    if (s >= 0)
        x.s = values.m_ScaleValues[s];
    return x;
}

// What a case produced, compared with the model's results once the model has run.
struct CaseResult
{
    // Owns the storage that the three pointers below point into. Because it is held by pointer,
    // those addresses stay good when the results vector grows and moves its elements.
    std::unique_ptr<ValueSets> sets;
    ValueArray* values = nullptr;
    // Null for the modes that have no written mask, Sub and AddDelta; RunAgainstModel then reads
    // no mask for the case.
    ValueArrayMask* written = nullptr;
    // Set by Mix only, and read back from the model only when set.
    ValueArrayWeight* weights = nullptr;
};

// Draws a case's inputs, records them and runs the operation. Recording has to come before the
// operation, because the target, written mask and weights are changed in place and the model needs
// their starting state.
CaseResult RunCase(const BlendCase& c, std::mt19937& random, ReferenceBytes& bytes)
{
    CaseResult result;
    result.sets = std::make_unique<ValueSets>(c.shape, &random);
    ValueSets& sets = *result.sets;
    bytes.Int(int32_t(c.mode));
    ValueArray& target = sets.Values();
    // The target starts with random values that the model receives too, so an entry the operation
    // must leave alone is checked as closely as one it must change.
    FillRandom(target, random);
    bytes.Shape(target).Int(c.tqs ? 1 : 0).Int(c.p).Int(c.q).Int(c.s);
    result.values = &target;
    switch (c.mode)
    {
        case BlendMode::Mix:
        {
            ValueArrayMask& written = sets.Mask();
            // Half of the written mask starts set. The whole-array clear must wipe that, while the
            // TQS clear must leave it standing outside its three entries, and CompareMask sees
            // both.
            FillRandom(written, random, 0.5);
            ValueArrayWeight& weights = sets.Weights();
            // The clear step is given only the mask, so these stale weights reach the first add.
            // They disappear from a result only if the first touch of an entry replaces the weight
            // and does not add to it.
            std::uniform_real_distribution<float> anyWeight(-1.0f, 3.0f);
            for (BlobArray<float>* array : {&weights.m_PositionValues, &weights.m_QuaternionValues, &weights.m_ScaleValues,
                                            &weights.m_FloatValues, &weights.m_IntValues})
                for (float& w : *array)
                    w = anyWeight(random);
            // The header gives the number of inputs and whether defaults follow, because both vary
            // from case to case. The mask is recorded here, still in its state before the clear.
            bytes.Int(int32_t(c.weights.size())).Int(c.defaults ? 1 : 0).Values(target).Mask(written).Weights(weights);
            // The clear has to come before the adds: a set entry means that an earlier input
            // already touched it.
            if (c.tqs)
                ValueArrayMaskClearTQS(c.p, c.q, c.s, written);
            else
                ValueArrayMaskClear(written);
            for (float w : c.weights)
            {
                ValueArray& input = sets.Values();
                FillRandom(input, random);
                ValueArrayMask& inputMask = sets.Mask();
                // About a quarter of the entries are masked out of each input, so entries of one
                // array end up with different total weights and different first inputs.
                FillRandom(inputMask, random, 0.75);
                bytes.Values(input).Mask(inputMask).Float(w);
                // The two forms place the weight differently: before the written mask in the TQS
                // form, last in the whole-array form.
                if (c.tqs)
                    ValueArrayBlendAddTQS(c.p, c.q, c.s, input, inputMask, target, w, written, weights);
                else
                    ValueArrayBlendAdd(input, inputMask, target, written, weights, w);
            }
            ValueArray* defaults = nullptr;
            // Drawn after the inputs and recorded after them, which fixes their place in the byte
            // stream.
            if (c.defaults)
            {
                defaults = &sets.Values();
                FillRandom(*defaults, random);
                bytes.Values(*defaults);
            }
            // The end step runs once, after the last add, and turns the accumulated sums into the
            // result; target is both its input and its output.
            if (c.tqs)
                ValueArrayBlendEndTQS(c.p, c.q, c.s, defaults, written, weights, target);
            else
                ValueArrayBlendEnd(defaults, written, weights, target);
            result.written = &written;
            result.weights = &weights;
            break;
        }
        case BlendMode::Layer:
        {
            ValueArray& base = sets.Values();
            ValueArray& source = sets.Values();
            ValueArrayMask& written = sets.Mask();
            ValueArrayMask& mask = sets.Mask();
            FillRandom(base, random);
            FillRandom(source, random);
            FillRandom(written, random, 0.5);
            FillRandom(mask, random, 0.75);
            const float w = c.weights[0];
            // Recorded before the call because target and written are both read and changed by the
            // layer.
            bytes.Int(c.additive ? 1 : 0).Float(w).Values(base).Values(source).Values(target).Mask(written).Mask(mask);
            // Weight and additive flag change places between the forms: w comes before c.additive
            // here and last in the whole-array call. Float and bool convert to each other
            // silently, so a swapped pair would compile and blend with the wrong weight.
            if (c.tqs)
                ValueArrayBlendLayerTQS(c.p, c.q, c.s, base, source, mask, w, c.additive, target, written);
            else
                ValueArrayBlendLayer(base, source, mask, c.additive, target, written, w);
            result.written = &written;
            break;
        }
        case BlendMode::Sub:
        {
            ValueArray& reference = sets.Values();
            ValueArrayMask& mask = sets.Mask();
            FillRandom(reference, random);
            FillRandom(mask, random, 0.75);
            // Target is the value subtracted from as well as the result, so it is recorded before
            // the call.
            bytes.Values(reference).Mask(mask).Values(target);
            // The TQS form takes a ready transform and no mask. The mask is still drawn and
            // recorded above, which keeps the byte layout the same for both forms.
            if (c.tqs)
                ValueArraySubTQS(c.p, c.q, c.s, XformOfEntries(reference, c.p, c.q, c.s), target);
            else
                ValueArraySub(reference, mask, target);
            break;
        }
        case BlendMode::AddDelta:
        {
            ValueArray& a = sets.Values();
            ValueArray& b = sets.Values();
            ValueArrayMask& mask = sets.Mask();
            FillRandom(a, random);
            FillRandom(b, random);
            FillRandom(mask, random, 0.75);
            const float w = c.weights[0];
            // The weight comes first, then a, b, the mask and the target that the weighted
            // difference of a from b is added to.
            bytes.Float(w).Values(a).Values(b).Mask(mask).Values(target);
            if (c.tqs)
                ValueArrayAddDeltaTQS(c.p, c.q, c.s, XformOfEntries(a, c.p, c.q, c.s), XformOfEntries(b, c.p, c.q, c.s), target, w);
            else
                ValueArrayAddDelta(a, b, mask, target, w);
            break;
        }
    }
    return result;
}

// Runs the whole batch first, then the model once on the collected bytes, then reads its answers
// in the order of the cases. The seed fixes the random sequence, and all cases draw from one
// generator, so inserting a case changes the inputs of those after it.
void RunAgainstModel(const std::vector<BlendCase>& cases, uint32_t seed)
{
    std::mt19937 random(seed);
    ReferenceBytes bytes;
    std::vector<CaseResult> results;
    for (const BlendCase& c : cases)
        results.push_back(RunCase(c, random, bytes));
    ReferenceReader model(test::RunReference(MORIX_VALUE_BLEND_REFERENCE_SCRIPT, "blend", bytes.Bytes()));
    Differences differences;
    for (size_t k = 0; k < cases.size(); ++k)
    {
        CaseResult& r = results[k];
        const std::string what = "case " + std::to_string(k);
        // Taken from the same ValueSets as the actual values, so the shapes agree, which Compare
        // relies on.
        ValueArray& expected = r.sets->Values();
        model.Values(expected);
        Compare(*r.values, expected, differences, what);
        // Read order within a case is values, then the written mask, then the weights, with the
        // absent ones skipped. One read too many or too few would shift everything after it.
        if (r.written != nullptr)
        {
            ValueArrayMask& expectedWritten = r.sets->Mask();
            model.Mask(expectedWritten);
            CompareMask(*r.written, expectedWritten, what);
        }
        if (r.weights != nullptr)
        {
            ValueArrayWeight& expectedWeights = r.sets->Weights();
            model.Weights(expectedWeights);
            CompareWeights(*r.weights, expectedWeights, differences);
        }
    }
    // Bytes left over mean that the model wrote a different layout from the one read here, even if
    // the numbers happened to agree.
    EXPECT_TRUE(model.AtEnd());
    std::printf("largest difference from the model: quaternions %g, other values %g\n", double(differences.quaternion),
                double(differences.other));
    // Checked once for the whole batch, so a failure here does not name the case. A NaN met in any
    // case fails as well.
    EXPECT_LE(differences.quaternion, 3e-7f);
    EXPECT_LE(differences.other, 2e-7f);
}

TEST(ValueArrayOperations, MixLayerSubAndAddDeltaAgreeWithTheNumPyModel)
{
    // Counts of positions, quaternions, scales, floats, ints and bools, in that order.
    const ValueSetShape shape{24, 40, 16, 51, 20, 6};
    // The Mix weights sum to 0.25, 1.2, 0.85, 1.0 and 3.0, so totals below, at and above full
    // weight all occur. The Layer weights sit on both sides of the half-weight switch for ints,
    // 0.5 and 0.51, and at 1.0, where a non-additive layer overrides. AddDelta also gets a
    // negative weight.
    const std::vector<BlendCase> cases = {
        {BlendMode::Mix, shape, false, -1, -1, -1, {0.25f}, false, true},
        {BlendMode::Mix, shape, false, -1, -1, -1, {0.6f, 0.6f}, false, true},
        {BlendMode::Mix, shape, false, -1, -1, -1, {0.3f, 0.0f, 0.45f, 0.1f}, false, false},
        {BlendMode::Mix, shape, false, -1, -1, -1, {0.125f, 0.25f, 0.125f, 0.2f, 0.05f, 0.05f, 0.1f, 0.1f}, false, true},
        {BlendMode::Mix, shape, false, -1, -1, -1, {0.7f, 0.9f, 1.4f}, false, true},
        {BlendMode::Layer, shape, false, -1, -1, -1, {0.35f}, false},
        {BlendMode::Layer, shape, false, -1, -1, -1, {0.5f}, false},
        {BlendMode::Layer, shape, false, -1, -1, -1, {0.51f}, false},
        {BlendMode::Layer, shape, false, -1, -1, -1, {1.0f}, false},
        {BlendMode::Layer, shape, false, -1, -1, -1, {0.8f}, true},
        {BlendMode::Layer, shape, false, -1, -1, -1, {1.0f}, true},
        {BlendMode::Sub, shape, false, -1, -1, -1, {}},
        {BlendMode::AddDelta, shape, false, -1, -1, -1, {1.0f}},
        {BlendMode::AddDelta, shape, false, -1, -1, -1, {0.4f}},
        {BlendMode::AddDelta, shape, false, -1, -1, -1, {-0.75f}},
    };
    RunAgainstModel(cases, 21);
}

TEST(ValueArrayOperations, TQSFormsAgreeWithTheNumPyModelOnTheirThreeEntries)
{
    const ValueSetShape shape{5, 4, 6, 3, 2, 1};
    std::vector<BlendCase> cases;
    // Each triple is p, q, s for arrays of 5, 4 and 6 entries, so 4, 3 and 5 are the last entries.
    // The others skip one, two or all three parts.
    const int32_t triples[][3] = {{2, 3, 4}, {0, -1, 5}, {-1, 0, -1}, {-1, -1, -1}, {4, 3, 0}};
    for (const auto& t : triples)
    {
        // Each triple adds seven cases, which lets a failure be traced: case 16 is triple 16 / 7 =
        // 2, {-1, 0, -1}, and form 16 % 7 = 2, the non-additive Layer at 0.6.
        cases.push_back({BlendMode::Mix, shape, true, t[0], t[1], t[2], {0.3f, 0.4f}, false, true});
        cases.push_back({BlendMode::Mix, shape, true, t[0], t[1], t[2], {0.5f, 0.9f}, false, false});
        cases.push_back({BlendMode::Layer, shape, true, t[0], t[1], t[2], {0.6f}, false});
        cases.push_back({BlendMode::Layer, shape, true, t[0], t[1], t[2], {0.6f}, true});
        cases.push_back({BlendMode::Layer, shape, true, t[0], t[1], t[2], {1.0f}, false});
        cases.push_back({BlendMode::Sub, shape, true, t[0], t[1], t[2], {}});
        cases.push_back({BlendMode::AddDelta, shape, true, t[0], t[1], t[2], {0.7f}});
    }
    RunAgainstModel(cases, 22);
}
// One value of each kind: a value set small enough to reason about by hand.
struct SingleValues
{
    // Owns the arrays and masks handed out below, so the references are good only while this
    // object lives.
    ValueSets sets{ValueSetShape{1, 1, 1, 1, 1, 1}};
    // Takes another array from sets on each call, so references from earlier calls stay usable and
    // a test can hold inputs, defaults and accumulator side by side. The bool entry is not set.
    ValueArray& Make(const float3& p, const float4& q, const float3& s, float f, int32_t i)
    {
        ValueArray& v = sets.Values();
        v.m_PositionValues[0] = p;
        v.m_QuaternionValues[0] = q;
        v.m_ScaleValues[0] = s;
        v.m_FloatValues[0] = f;
        v.m_IntValues[0] = i;
        return v;
    }
    ValueArrayMask& All()
    {
        ValueArrayMask& m = sets.Mask();
        ValueArrayMaskFill(m, true);
        return m;
    }
};

// Compares components, so q and -q do not match; a caller for whom the sign is free has to align
// it first.
void ExpectQuat(const float4& actual, const float4& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
}

// The input must not be all zero, or the division gives NaN.
float4 Normalized(float x, float y, float z, float w)
{
    const float n = std::sqrt(x * x + y * y + z * z + w * w);
    return float4(x / n, y / n, z / n, w / n);
}

TEST(ValueArrayOperations, AMixBelowFullWeightIsCompletedWithTheDefaultsAndNotDivided)
{
    // Makes q and d unit length: h * h + h * h = 1.
    const float h = std::sqrt(0.5f);
    const float4 q(0.0f, h, 0.0f, h);
    const float4 d(0.0f, 0.0f, -h, -h);
    struct Row
    {
        std::vector<float> weights;
        bool defaults;
        float expectedFloat;
        float3 expectedPosition;
        float4 expectedQuaternion;
    };
    // Inputs: float 2 then 5, position (1, 2, 3) then (3, 2, 1), quaternion q then -q; the
    // defaults are float 4, position (10, 20, 30), quaternion d (in q's opposite hemisphere:
    // dot -0.5, so it is added flipped).
    const Row rows[] = {
        {{0.25f},
         true,
         0.25f * 2 + 0.75f * 4,
         float3(0.25f + 7.5f, 0.5f + 15.0f, 0.75f + 22.5f),
         Normalized(0, 0.25f * h, 0.75f * h, 1.0f * h)},
        {{0.6f, 0.6f}, true, 0.6f * 2 + 0.6f * 5, float3(0.6f + 1.8f, 1.2f + 1.2f, 1.8f + 0.6f), q},
        {{0.5f, 0.5f}, false, 0.5f * 2 + 0.5f * 5, float3(2, 2, 2), q},
        {{0.25f}, false, 0.5f, float3(0.25f, 0.5f, 0.75f), q},
    };
    // Row one has total weight 0.25, so the defaults enter with the missing 0.75: the float is
    // 0.25 * 2 + 0.75 * 4 = 3.5. Row two totals 1.2, so nothing is missing and nothing is divided:
    // 0.6 * 2 + 0.6 * 5 = 4.2, where an average would give 3.5. Row four has no defaults and keeps
    // the bare 0.25 * 2 = 0.5. The second input's quaternion is -q, which is flipped before
    // adding; unflipped, it would cancel q in rows two and three.
    for (const Row& row : rows)
    {
        SingleValues values;
        // The fourth components hold 9 in the inputs and 5 in the accumulator, while 0 is expected
        // at the end, so a w carried over from either would show. Only two inputs exist, so a row
        // can have at most two weights.
        const ValueArray* inputs[2] = {&values.Make(float3(1, 2, 3, 9), q, float3(1, 1, 1, 1), 2.0f, 7),
                                       &values.Make(float3(3, 2, 1, 9), float4(-q.x, -q.y, -q.z, -q.w), float3(1, 1, 1, 1), 5.0f, 8)};
        const ValueArray& defaults = values.Make(float3(10, 20, 30, 9), d, float3(1, 1, 1, 1), 4.0f, 0);
        ValueArray& accumulator = values.Make(float3(0, 0, 0, 5), QuatIdentity(), float3(1, 1, 1, 1), 0.0f, 0);
        ValueArrayMask& mask = values.All();
        ValueArrayMask& written = values.sets.Mask();
        ValueArrayWeight& weights = values.sets.Weights();
        ValueArrayMaskClear(written);
        for (size_t k = 0; k < row.weights.size(); ++k)
            ValueArrayBlendAdd(*inputs[k], mask, accumulator, written, weights, row.weights[k]);
        ValueArrayBlendEnd(row.defaults ? &defaults : nullptr, written, weights, accumulator);
        EXPECT_FLOAT_EQ(accumulator.m_FloatValues[0], row.expectedFloat);
        EXPECT_FLOAT_EQ(accumulator.m_PositionValues[0].x, row.expectedPosition.x);
        EXPECT_FLOAT_EQ(accumulator.m_PositionValues[0].y, row.expectedPosition.y);
        EXPECT_FLOAT_EQ(accumulator.m_PositionValues[0].z, row.expectedPosition.z);
        // The first touch zeroes all four components; xyz sums keep that 0.
        EXPECT_EQ(accumulator.m_PositionValues[0].w, 0.0f);
        // Normalising removes the length of the sum: 1.2 * q and 0.25 * q both come back as q.
        ExpectQuat(accumulator.m_QuaternionValues[0], row.expectedQuaternion, 3e-7f);
        // 0.6 is not above 0.6: the earlier input keeps the int.
        EXPECT_EQ(accumulator.m_IntValues[0], 7);
        // The stored weight is the plain sum of the inputs' weights: it is not capped at 1 (1.2 in
        // row two), and the share of the defaults is not added to it (0.25 stays 0.25 in row one).
        float total = 0.0f;
        for (float w : row.weights)
            total += w;
        EXPECT_FLOAT_EQ(weights.m_FloatValues[0], total);
    }
}

TEST(ValueArrayOperations, AWeightZeroInputStillSetsTheIntsItTouchesFirst)
{
    SingleValues values;
    // At weight 0 the float 3 and the position 4 add nothing, but the int 11 cannot be scaled and
    // is copied whole on the first touch.
    const ValueArray& zero = values.Make(float3(4, 4, 4, 4), float4(0, 0, 1, 0), float3(2, 2, 2, 2), 3.0f, 11);
    const ValueArray& later = values.Make(float3(1, 1, 1, 1), float4(0, 0, 1, 0), float3(2, 2, 2, 2), 1.0f, 12);
    ValueArray& accumulator = values.sets.Values();
    ValueArrayMask& mask = values.All();
    ValueArrayMask& written = values.sets.Mask();
    ValueArrayWeight& weights = values.sets.Weights();
    ValueArrayMaskClear(written);
    ValueArrayBlendAdd(zero, mask, accumulator, written, weights, 0.0f);
    EXPECT_EQ(accumulator.m_IntValues[0], 11);
    // The int keeps the weight of the input that supplied it, here 0, so a later input with a
    // greater weight can replace it.
    EXPECT_EQ(weights.m_IntValues[0], 0.0f);
    EXPECT_EQ(accumulator.m_FloatValues[0], 0.0f);
    EXPECT_EQ(accumulator.m_PositionValues[0].x, 0.0f);
    EXPECT_TRUE(written.m_IntValues[0]);
    // A later input of a higher weight takes the int over.
    ValueArrayBlendAdd(later, mask, accumulator, written, weights, 0.5f);
    EXPECT_EQ(accumulator.m_IntValues[0], 12);
    // Without defaults the end normalises the quaternion and leaves the rest accumulated.
    ValueArrayBlendEnd(nullptr, written, weights, accumulator);
    ExpectQuat(accumulator.m_QuaternionValues[0], float4(0, 0, 1, 0), 3e-7f);
    // 0 * 3 + 0.5 * 1 = 0.5 for the float, and 0 * 2 + 0.5 * 2 = 1 for the scale below. With no
    // defaults, neither is brought up to full weight.
    EXPECT_EQ(accumulator.m_FloatValues[0], 0.5f);
    EXPECT_EQ(accumulator.m_ScaleValues[0].x, 1.0f);
}

TEST(ValueArrayOperations, LayersCopyIntsAboveHalfWeightAndOverrideWithTheStoredQuaternion)
{
    // The int's written entry reports on this layer alone: in row one it goes in as true and comes
    // out false, because the weight of 0.5 does not pass one half and the int stays at 2. Row two
    // was not written before, so it takes the base's 1.
    struct Row
    {
        float weight;
        bool previouslyWritten;
        int32_t expectedInt;
        bool expectedWritten;
    };
    // Base int 1, output int 2 (used when already written), source int 3.
    const Row rows[] = {{0.5f, true, 2, false}, {0.5f, false, 1, false}, {0.51f, false, 3, true}, {1.0f, true, 3, true}};
    for (const Row& row : rows)
    {
        SingleValues values;
        const ValueArray& base = values.Make(float3(0, 0, 0, 0), QuatIdentity(), float3(1, 1, 1, 1), 0.0f, 1);
        // The quaternion has length 2, so normalising would turn its w into 1 and the full-weight
        // check below would notice.
        const ValueArray& source = values.Make(float3(2, 4, 6, 8), float4(0, 0, 0, 2), float3(3, 3, 3, 3), 10.0f, 3);
        ValueArray& output = values.Make(float3(0, 0, 0, 0), QuatIdentity(), float3(1, 1, 1, 1), 0.0f, 2);
        ValueArrayMask& written = values.sets.Mask();
        // The mask is input as well as output: on entry it says whether to start from the output
        // or from the base, so it has to be filled before the call.
        ValueArrayMaskFill(written, row.previouslyWritten);
        ValueArrayBlendLayer(base, source, values.All(), false, output, written, row.weight);
        EXPECT_EQ(output.m_IntValues[0], row.expectedInt) << row.weight;
        EXPECT_EQ(written.m_IntValues[0], row.expectedWritten) << row.weight;
        EXPECT_TRUE(written.m_FloatValues[0]);
        // Below full weight the float blends from 0 towards 10, for example to 5.1 at 0.51. Base
        // and output both hold 0, so that number does not depend on which of them was the start.
        if (row.weight >= 1.0f)
        {
            // Overridden as stored: not normalised, all four components of the vectors.
            ExpectQuat(output.m_QuaternionValues[0], float4(0, 0, 0, 2), 0.0f);
            EXPECT_EQ(output.m_PositionValues[0].w, 8.0f);
        }
        else
            EXPECT_FLOAT_EQ(output.m_FloatValues[0], 10.0f * row.weight);
    }
}

TEST(ValueArrayOperations, AddDeltaOfAPoseOverItsReferenceGivesThePoseAndSubUndoesIt)
{
    std::mt19937 random(31);
    ValueSets sets(ValueSetShape{8, 8, 8, 8, 2, 0});
    ValueArray& pose = sets.Values();
    ValueArray& reference = sets.Values();
    FillRandom(pose, random);
    FillRandom(reference, random);
    ValueArrayMask& all = sets.Mask();
    ValueArrayMaskFill(all, true);
    ValueArray& target = sets.Values();
    // AddDelta adds onto what the target already holds, so the target must first equal the
    // reference for the sum to come out as the pose.
    ValueArrayCopy(reference, target);
    ValueArrayAddDelta(pose, reference, all, target, 1.0f);
    // The difference a pose keeps from its reference, added back by an additive layer.
    ValueArray& difference = sets.Values();
    // Sub works in place: it starts from the pose and leaves the pose's difference from the
    // reference.
    ValueArrayCopy(pose, difference);
    ValueArraySub(reference, all, difference);
    ValueArray& layered = sets.Values();
    ValueArrayMask& written = sets.Mask();
    // With nothing marked as written the layer starts from the base, the reference, and the
    // contents of layered do not matter.
    ValueArrayMaskClear(written);
    // Additive at weight 1 adds the whole difference and does not override, so the result is the
    // pose and not the difference itself.
    ValueArrayBlendLayer(reference, difference, all, true, layered, written, 1.0f);
    for (uint32_t i = 0; i < 8; ++i)
    {
        for (const ValueArray* result : {&target, &layered})
        {
            EXPECT_NEAR(result->m_PositionValues[i].x, pose.m_PositionValues[i].x, 1e-6f);
            EXPECT_NEAR(result->m_ScaleValues[i].z, pose.m_ScaleValues[i].z, 1e-6f);
            EXPECT_NEAR(result->m_FloatValues[i], pose.m_FloatValues[i], 1e-6f);
            const float4& q = result->m_QuaternionValues[i];
            const float4& p = pose.m_QuaternionValues[i];
            // Composing rotations may end at -q instead of q, which is the same rotation. A
            // negative dot product shows this, and the sign is turned before comparing components.
            const float sign = q.x * p.x + q.y * p.y + q.z * p.z + q.w * p.w < 0 ? -1.0f : 1.0f;
            ExpectQuat(float4(sign * q.x, sign * q.y, sign * q.z, sign * q.w), p, 1e-6f);
        }
        // xyz operations keep the target's fourth component.
        EXPECT_EQ(target.m_PositionValues[i].w, reference.m_PositionValues[i].w);
        // The difference began as a copy of the pose and so keeps the pose's w, just as target
        // above keeps the reference's.
        EXPECT_EQ(difference.m_ScaleValues[i].w, pose.m_ScaleValues[i].w);
    }
    // Ints are never differenced or added.
    EXPECT_EQ(target.m_IntValues[1], reference.m_IntValues[1]);
    EXPECT_EQ(difference.m_IntValues[1], pose.m_IntValues[1]);
}

TEST(ValueArrayOperations, FloatFormsTouchOnlyTheFloats)
{
    std::mt19937 random(32);
    ValueSets sets(ValueSetShape{3, 3, 3, 9, 3, 2});
    ValueArray& a = sets.Values();
    ValueArray& b = sets.Values();
    ValueArrayMask& mask = sets.Mask();
    FillRandom(a, random);
    FillRandom(b, random);
    FillRandom(mask, random, 0.6);
    using Whole = void (*)(ValueArray&, ValueArray&, ValueArrayMask&, ValueArrayWeight&);
    // Both functions of a pair share one signature, so the loop below can call them alike;
    // operations that need no base, mask or weights leave those parameters unnamed.
    struct Pair
    {
        const char* name;
        Whole whole;
        Whole floats;
    };
    // Each pair runs on equal copies; the float form must give the whole form's floats (and
    // their mask entries and weights) and leave every other value as it was.
    static const ValueArray* s_A;
    static const ValueArrayMask* s_Mask;
    // The lambdas must convert to plain function pointers and so cannot capture locals; they reach
    // a and mask through these statics. Assigning here and not in the declarations refreshes the
    // pointers each time the test body runs, since a static initialiser runs only once.
    s_A = &a;
    s_Mask = &mask;
    const Pair pairs[] = {
        {"blend",
         [](ValueArray& t, ValueArray&, ValueArrayMask& w, ValueArrayWeight& k) {
             // The clear is part of the pair because the masks come in fully set; the input a also
             // serves as the defaults.
             ValueArrayMaskClear(w);
             ValueArrayBlendAdd(*s_A, *s_Mask, t, w, k, 0.4f);
             ValueArrayBlendEnd(s_A, w, k, t);
         },
         [](ValueArray& t, ValueArray&, ValueArrayMask& w, ValueArrayWeight& k) {
             // Clears only the float entries, so the int entries must still be true when the loop
             // below checks them.
             ValueArrayMaskClearFloats(w);
             ValueArrayBlendAddFloats(*s_A, *s_Mask, t, w, k, 0.4f);
             ValueArrayBlendEndFloats(s_A, w, k, t);
         }},
        {"layer",
         [](ValueArray& t, ValueArray& base, ValueArrayMask& w, ValueArrayWeight&) {
             ValueArrayBlendLayer(base, *s_A, *s_Mask, true, t, w, 0.3f);
         },
         [](ValueArray& t, ValueArray& base, ValueArrayMask& w, ValueArrayWeight&) {
             ValueArrayBlendLayerFloats(base, *s_A, *s_Mask, true, t, w, 0.3f);
         }},
        {"sub", [](ValueArray& t, ValueArray&, ValueArrayMask&, ValueArrayWeight&) { ValueArraySub(*s_A, *s_Mask, t); },
         [](ValueArray& t, ValueArray&, ValueArrayMask&, ValueArrayWeight&) { ValueArraySubFloats(*s_A, *s_Mask, t); }},
        {"add delta",
         [](ValueArray& t, ValueArray& base, ValueArrayMask&, ValueArrayWeight&) { ValueArrayAddDelta(*s_A, base, *s_Mask, t, 0.7f); },
         [](ValueArray& t, ValueArray& base, ValueArrayMask&, ValueArrayWeight&) {
             ValueArrayAddDeltaFloats(*s_A, base, *s_Mask, t, 0.7f);
         }},
        {"copy masked", [](ValueArray& t, ValueArray&, ValueArrayMask&, ValueArrayWeight&) { ValueArrayCopyMasked(*s_A, t, *s_Mask); },
         [](ValueArray& t, ValueArray&, ValueArrayMask&, ValueArrayWeight&) { ValueArrayCopyFloatsMasked(*s_A, t, *s_Mask); }},
        {"copy", [](ValueArray& t, ValueArray&, ValueArrayMask&, ValueArrayWeight&) { ValueArrayCopy(*s_A, t); },
         [](ValueArray& t, ValueArray&, ValueArrayMask&, ValueArrayWeight&) { ValueArrayCopyFloats(*s_A, t); }},
    };
    for (const Pair& pair : pairs)
    {
        ValueArray& whole = sets.Values();
        ValueArray& floats = sets.Values();
        // Both targets start as equal copies of b, and b is also passed as the base, so any
        // difference afterwards comes from the operation.
        ValueArrayCopy(b, whole);
        ValueArrayCopy(b, floats);
        ValueArrayMask& wholeWritten = sets.Mask();
        ValueArrayMask& floatsWritten = sets.Mask();
        // Set throughout, so that a float form that wrongly clears another kind's entries is seen,
        // and so that the layer pair starts from its target.
        ValueArrayMaskFill(wholeWritten, true);
        ValueArrayMaskFill(floatsWritten, true);
        ValueArrayWeight& wholeWeights = sets.Weights();
        ValueArrayWeight& floatsWeights = sets.Weights();
        pair.whole(whole, b, wholeWritten, wholeWeights);
        pair.floats(floats, b, floatsWritten, floatsWeights);
        for (uint32_t i = 0; i < 9; ++i)
        {
            // Exact equality, with no tolerance: the float form has to yield the same floats as
            // the whole form.
            EXPECT_EQ(floats.m_FloatValues[i], whole.m_FloatValues[i]) << pair.name;
            EXPECT_EQ(floatsWritten.m_FloatValues[i], wholeWritten.m_FloatValues[i]) << pair.name;
            // Only the blend pair uses the weights; for the other pairs this compares two arrays
            // just as they were handed out.
            EXPECT_EQ(floatsWeights.m_FloatValues[i], wholeWeights.m_FloatValues[i]) << pair.name;
        }
        for (uint32_t i = 0; i < 3; ++i)
        {
            // Compares the 16 bytes of four floats, so w is included and even a change from 0 to
            // -0 would count.
            EXPECT_EQ(std::memcmp(&floats.m_QuaternionValues[i], &b.m_QuaternionValues[i], 16), 0) << pair.name;
            EXPECT_EQ(std::memcmp(&floats.m_PositionValues[i], &b.m_PositionValues[i], 16), 0) << pair.name;
            EXPECT_EQ(floats.m_IntValues[i], b.m_IntValues[i]) << pair.name;
            EXPECT_TRUE(floatsWritten.m_IntValues[i]) << pair.name;
        }
    }
}

TEST(ValueArrayOperations, MaskAlgebraFollowsItsTruthTables)
{
    ValueSets sets(ValueSetShape{1, 1, 1, 4, 4, 0});
    ValueArrayMask& source = sets.Mask();
    // Read with d below, the four columns cover each pairing of source and destination: (0,0),
    // (1,0), (0,1), (1,1). One call per operation therefore tests its whole truth table.
    const bool s[4] = {false, true, false, true};
    const bool d[4] = {false, false, true, true};
    struct Row
    {
        const char* name;
        void (*operation)(const ValueArrayMask&, ValueArrayMask&);
        bool floatsOnly;
        bool expected[4];
    };
    // Column by column, copy gives the source, 0 1 0 1; or gives 0 1 1 1; and gives 0 0 0 1. The
    // float variants expect the same floats, while their ints must still equal d.
    const Row rows[] = {
        {"copy", ValueArrayMaskCopy, false, {false, true, false, true}},
        {"or", ValueArrayMaskOr, false, {false, true, true, true}},
        {"and", ValueArrayMaskAnd, false, {false, false, false, true}},
        {"copy floats", ValueArrayMaskCopyFloats, true, {false, true, false, true}},
        {"or floats", ValueArrayMaskOrFloats, true, {false, true, true, true}},
        {"and floats", ValueArrayMaskAndFloats, true, {false, false, false, true}},
    };
    for (int k = 0; k < 4; ++k)
    {
        source.m_FloatValues[k] = s[k];
        source.m_IntValues[k] = s[k];
    }
    for (const Row& row : rows)
    {
        // Each row gets its own destination, because the operation overwrites it.
        ValueArrayMask& destination = sets.Mask();
        for (int k = 0; k < 4; ++k)
        {
            destination.m_FloatValues[k] = d[k];
            destination.m_IntValues[k] = d[k];
        }
        row.operation(source, destination);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(destination.m_FloatValues[k], row.expected[k]) << row.name << " " << k;
            EXPECT_EQ(destination.m_IntValues[k], row.floatsOnly ? d[k] : row.expected[k]) << row.name << " " << k;
        }
    }
    // The mask starts out false. With float 2 set, inverting the floats makes it false and float 0
    // true while the ints stay false. Inverting everything then brings float 2 back to true and
    // turns the int and quaternion entries true for the first time.
    ValueArrayMask& mask = sets.Mask();
    mask.m_FloatValues[2] = true;
    ValueArrayMaskInvertFloats(mask);
    EXPECT_FALSE(mask.m_FloatValues[2]);
    EXPECT_TRUE(mask.m_FloatValues[0]);
    EXPECT_FALSE(mask.m_IntValues[0]);
    ValueArrayMaskInvert(mask);
    EXPECT_TRUE(mask.m_FloatValues[2]);
    EXPECT_TRUE(mask.m_IntValues[0]);
    EXPECT_TRUE(mask.m_QuaternionValues[0]);
}

TEST(ValueArrayOperations, TQSMaskAndCopyFormsTouchTheirEntriesOnly)
{
    ValueSets sets(ValueSetShape{3, 3, 3, 1, 1, 0});
    ValueArrayMask& mask = sets.Mask();
    // The indices are position, quaternion, scale: position 2 and scale 0 are set, and -1 leaves
    // the quaternions alone.
    ValueArrayMaskSetTQS(2, -1, 0, mask, true);
    EXPECT_TRUE(mask.m_PositionValues[2]);
    EXPECT_FALSE(mask.m_PositionValues[1]);
    EXPECT_FALSE(mask.m_QuaternionValues[0] || mask.m_QuaternionValues[1] || mask.m_QuaternionValues[2]);
    EXPECT_TRUE(mask.m_ScaleValues[0]);
    ValueArrayMask& copy = sets.Mask();
    // Quaternion 1 is copied too, but it is false in the source; the checks cover the two entries
    // that are true.
    ValueArrayMaskCopyTQS(2, 1, 0, mask, copy);
    EXPECT_TRUE(copy.m_PositionValues[2]);
    EXPECT_TRUE(copy.m_ScaleValues[0]);
    ValueArrayMaskClearTQS(2, 1, 0, mask);
    EXPECT_FALSE(mask.m_PositionValues[2] || mask.m_ScaleValues[0]);

    std::mt19937 random(33);
    ValueArray& source = sets.Values();
    FillRandom(source, random);
    ValueArray& destination = sets.Values();
    // Copies position 1 and quaternion 2 and skips the scale. The other entries keep what a new
    // array holds: position 0, scale 1 and the identity quaternion, which the checks here and
    // below rely on.
    ValueArrayCopyTQS(1, 2, -1, source, destination);
    EXPECT_EQ(destination.m_PositionValues[1].x, source.m_PositionValues[1].x);
    EXPECT_EQ(destination.m_QuaternionValues[2].y, source.m_QuaternionValues[2].y);
    EXPECT_EQ(destination.m_PositionValues[0].x, 0.0f);
    EXPECT_EQ(destination.m_ScaleValues[1].x, 1.0f);
    // All three skipped, or out of the record: nothing at all.
    ValueArray& untouched = sets.Values();
    ValueArrayCopyTQS(-1, -1, -1, source, untouched);
    // Each array has three entries, so 3 is the first index past the end and 7 and 99 lie further
    // out.
    ValueArrayCopyTQS(3, 7, 99, source, untouched);
    ValueArrayAddDeltaTQS(-1, -1, -1, XformIdentity(), XformIdentity(), untouched, 1.0f);
    EXPECT_EQ(untouched.m_PositionValues[2].x, 0.0f);
    EXPECT_EQ(untouched.m_QuaternionValues[2].w, 1.0f);
}

TEST(ValueArrayOperations, GatherAndScatterCopyEntriesOfOneKindThroughTheMap)
{
    BlockBlobAllocator allocator(kMemTempAlloc);
    // Source: float, position, int, trigger, quaternion, scale, an unknown code; the
    // destination holds the same kinds in another order, one of them of another kind.
    const uint32_t sourceTypes[] = {kFloatType, kPositionType, kIntType, kTriggerType, kQuaternionType, kScaleType, 2};
    // There are two floats here: entry 5 uses float slot 0 and entry 6 uses float slot 1, which is
    // how the checks tell the two apart.
    const uint32_t destinationTypes[] = {kScaleType, kQuaternionType, kBoolType, kIntType, kPositionType, kFloatType, kFloatType, 2};
    // The counts 7 and 8 must match the lengths of the type lists above.
    ValueArrayConstant* sourceConstant = ValueArrayConstantAllocFromTypes(sourceTypes, 7, allocator);
    ValueArrayConstant* destinationConstant = ValueArrayConstantAllocFromTypes(destinationTypes, 8, allocator);
    ValueArray* source = ValueArrayAlloc(*sourceConstant, allocator);
    source->m_FloatValues[0] = 1.5f;
    source->m_PositionValues[0] = float3(1, 2, 3, 4);
    source->m_IntValues[0] = 42;
    // The trigger's value is kept in the bool array; the source has no entry of the bool kind.
    source->m_BoolValues[0] = true;
    source->m_QuaternionValues[0] = float4(0, 1, 0, 0);
    source->m_ScaleValues[0] = float3(5, 6, 7, 8);
    // Destination entry d takes source entry map[d]: the trigger goes to a bool (another kind:
    // nothing), the position to the float at 6 (another kind: nothing), the unknown codes match
    // but name no kind.
    const int32_t gatherMap[] = {5, 4, 3, 2, 1, 0, 1, 6};
    ValueArray* destination = ValueArrayAlloc(*destinationConstant, allocator);
    // The map needs one number per destination entry, eight here. Entry 0, a scale, takes source
    // entry 5; entry 3, the int, takes 2 and becomes 42; entry 5, the first float, takes 0 and
    // becomes 1.5. Entry 6 is a float pointed at the position, so it stays 0.
    ValueArrayGather(*sourceConstant, *source, *destinationConstant, *destination, gatherMap);
    EXPECT_EQ(destination->m_ScaleValues[0].w, 8.0f);
    EXPECT_EQ(destination->m_QuaternionValues[0].y, 1.0f);
    EXPECT_FALSE(destination->m_BoolValues[0]);
    EXPECT_EQ(destination->m_IntValues[0], 42);
    EXPECT_EQ(destination->m_PositionValues[0].w, 4.0f);
    EXPECT_EQ(destination->m_FloatValues[0], 1.5f);
    EXPECT_EQ(destination->m_FloatValues[1], 0.0f);

    // Scatter walks the source: entry d goes to destination entry map[d].
    const int32_t scatterMap[] = {6, 4, -1, 2, 1, 0, 7};
    ValueArray* scattered = ValueArrayAlloc(*destinationConstant, allocator);
    // Here the map has one number per source entry, seven. The float at 0 goes to destination
    // entry 6, which is float slot 1, so slot 0 stays 0. The int maps to -1 and is dropped, and
    // the trigger meets a bool and is not copied.
    ValueArrayScatter(*sourceConstant, *source, *destinationConstant, *scattered, scatterMap);
    EXPECT_EQ(scattered->m_FloatValues[1], 1.5f);
    EXPECT_EQ(scattered->m_FloatValues[0], 0.0f);
    EXPECT_EQ(scattered->m_PositionValues[0].z, 3.0f);
    EXPECT_EQ(scattered->m_IntValues[0], 0);
    EXPECT_FALSE(scattered->m_BoolValues[0]);
    EXPECT_EQ(scattered->m_ScaleValues[0].x, 5.0f);

    // Maps pointing outside the other constant, and entries whose slot lies outside their
    // value array (stored data may hold any index), are skipped.
    destinationConstant->m_ValueArray[5].m_Index = 100;
    const int32_t wild[] = {-7, 70, 3, 2, 1, 0, 1000, -1};
    ValueArray* guarded = ValueArrayAlloc(*destinationConstant, allocator);
    // -7, 70, 1000 and -1 fall outside the seven source entries, so scale entry 0 keeps its
    // initial 1. The good entries between them are still handled: entry 3 takes source 2 and
    // becomes 42.
    ValueArrayGather(*sourceConstant, *source, *destinationConstant, *guarded, wild);
    EXPECT_EQ(guarded->m_ScaleValues[0].x, 1.0f);
    EXPECT_EQ(guarded->m_IntValues[0], 42);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
