#pragma once
// Animation clips for the binding tests: a real AnimationClip with a muscle clip in its own
// blocks, of S streamed and D dense curves and the given constant curves, its generic bindings
// in curve order and the objects its reference curves index. The caller deletes the clip
// (Object::Delete).

#include <cstring>
#include <utility>
#include <vector>

#include "Runtime/Objects/Managers/PropertyBinder.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Evaluation/Clip.h"
#include "Modules/Animation/Evaluation/ClipMuscleConstant.h"
#include "Modules/Animation/Evaluation/ClipMuscleConstantBuilder.h"

namespace morix::test
{
constexpr int32_t kBindingTransformClassID = 4;

inline GenericBinding Bind(uint32_t path, uint32_t attribute, int32_t typeID, InstanceID script = 0, uint8_t customType = 0,
                           uint8_t pptr = 0, uint8_t enumField = 0)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = attribute;
    binding.script = script;
    binding.typeID = typeID;
    binding.customType = customType;
    binding.isPPtrCurve = pptr;
    binding.isEnumField = enumField;
    return binding;
}
inline GenericBinding TransformBind(uint32_t path, uint32_t property, uint8_t order = 0)
{
    return Bind(path, property, kBindingTransformClassID, 0, order);
}

struct ClipRecipe
{
    uint32_t streamed = 0;
    uint32_t dense = 0;
    std::vector<float> constants;
    // {channel, curve} entries of the muscle clip's index array; the rest -1.
    std::vector<std::pair<int, int>> index;
    std::vector<GenericBinding> bindings;
    std::vector<InstanceID> references;
};

inline AnimationClip* MakeBindingClip(const ClipRecipe& recipe)
{
    AnimationClip* clip = ProduceForTest<AnimationClip>();
    BlockBlobAllocator& blocks = clip->GetBlockAllocator();
    Clip* curves = CreateClip(blocks);
    curves->m_StreamedClip.curveCount = recipe.streamed;
    curves->m_DenseClip.m_CurveCount = recipe.dense;
    if (!recipe.constants.empty())
    {
        auto* data = static_cast<float*>(blocks.Allocate(4 * recipe.constants.size(), 4));
        std::memcpy(data, recipe.constants.data(), 4 * recipe.constants.size());
        curves->m_ConstantClip.data.Assign(data, uint32_t(recipe.constants.size()));
    }
    ClipMuscleConstant* muscle = CreateClipMuscleConstant(curves, blocks);
    for (int32_t& entry : muscle->m_IndexArray)
        entry = -1;
    for (auto [channel, curve] : recipe.index)
        muscle->m_IndexArray[channel] = curve;
    clip->SetMuscleClip(muscle, 4096);
    for (const GenericBinding& binding : recipe.bindings)
        clip->GetBindingConstant().genericBindings.push_back(binding);
    for (InstanceID reference : recipe.references)
        clip->GetBindingConstant().pptrCurveMapping.push_back(reference);
    return clip;
}
} // namespace morix::test
