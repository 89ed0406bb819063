#pragma once
// The blend-shape weight binder's reading of serialized property paths over any text. The binder
// is registered once through a stand-in animation module record, beside a skinned renderer whose
// mesh has three channels. What must hold for every text: the path is taken exactly when it reads
// "m_BlendShapeWeights.Array.data[", decimal digits of a value below 2^31, "]" and nothing more
// (decided here by a reading of its own), with that value as the index; the attribute is
// "blendShape." and the channel's name for an index below the channel count and empty otherwise;
// the path the binder writes for the index reads back to it. A failure aborts, so libFuzzer
// records the input.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Foundation/Hashing/CRC32.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/MeshRenderers/BlendShapeWeightBinding.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"

namespace morix::fuzz
{
inline void CheckWeightPath(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "blend-shape weight path fuzz check failed: %s\n", what);
        std::abort();
    }
}

inline constexpr const char* kWeightPathChannelNames[3] = {"Smile", "Frown", "L\303\244cheln"};

// The binder the skinned renderer's class registered and a renderer to ask it about; made on
// first use and kept for the process.
struct WeightPathRig
{
    PropertyBinder* binder = nullptr;
    SkinnedMeshRenderer* renderer = nullptr;
};

inline WeightPathRig& GetWeightPathRig()
{
    static PropertyBinder* s_Registered = nullptr;
    static const AnimationModuleInterface s_Record = [] {
        AnimationModuleInterface record;
        record.RegisterBindingInterface = [](const TypeRecord&, BoundPropertyKind kind, PropertyBinder& binder) {
            if (kind == kBoundPropertySkinnedMeshRenderer)
                s_Registered = &binder;
        };
        return record;
    }();
    static WeightPathRig rig = [] {
        WeightPathRig made;
        SetAnimationInterface(&s_Record);
        RegisterBlendShapeWeightBinding();
        SetAnimationInterface(nullptr);
        made.binder = s_Registered;
        auto* mesh =
            static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        BlendShapeData shapes;
        for (const char* name : kWeightPathChannelNames)
        {
            MeshBlendShapeChannel channel;
            channel.name.Assign(name, kMemDefault);
            channel.nameHash = ComputeCrc32(name, std::strlen(name));
            shapes.channels.push_back(channel);
        }
        mesh->SetBlendShapeData(shapes);
        GameObject* gameObject = CreateGameObject("Face", "Transform", "SkinnedMeshRenderer", nullptr);
        made.renderer = gameObject != nullptr ? gameObject->QueryComponent<SkinnedMeshRenderer>() : nullptr;
        if (made.renderer != nullptr)
            made.renderer->SetMesh(mesh);
        return made;
    }();
    CheckWeightPath(rig.binder != nullptr && rig.renderer != nullptr, "the binder and the renderer are made");
    return rig;
}

// The path as the binder writes it for a bound index.
inline String WriteWeightPath(uint32_t index)
{
    BoundProperty bound;
    bound.value = reinterpret_cast<void*>(uintptr_t(index));
    return GetWeightPathRig().binder->BoundPropertyToSerializedPath(bound);
}

inline void CheckWeightPathText(const char* bytes, size_t size)
{
    WeightPathRig& rig = GetWeightPathRig();
    const String path(bytes, size, kMemTempAlloc);

    static const char kPrefix[] = "m_BlendShapeWeights.Array.data[";
    const size_t prefix = sizeof(kPrefix) - 1;
    bool expectedTaken = size > prefix + 1 && std::memcmp(bytes, kPrefix, prefix) == 0 && bytes[size - 1] == ']';
    uint64_t expectedIndex = 0;
    for (size_t i = prefix; expectedTaken && i + 1 < size; ++i)
    {
        if (bytes[i] < '0' || bytes[i] > '9')
            expectedTaken = false;
        else
        {
            expectedIndex = expectedIndex * 10 + uint64_t(bytes[i] - '0');
            expectedTaken = expectedIndex <= 0x7FFFFFFFu;
        }
    }

    uint32_t index = 0xDEADBEEFu;
    const bool taken = ParseBlendShapeWeightPath(path, index);
    CheckWeightPath(taken == expectedTaken, "the path is taken exactly when it is well formed");
    const String attribute = rig.binder->SerializedPathToAttribute(*rig.renderer, path);
    if (!taken || index >= 3)
    {
        CheckWeightPath(!taken || index == expectedIndex, "the index is the path's number");
        CheckWeightPath(attribute.empty(), "no attribute for a path that names no channel");
        return;
    }
    CheckWeightPath(index == expectedIndex, "the index is the path's number");
    String wanted("blendShape.");
    wanted += kWeightPathChannelNames[index];
    CheckWeightPath(attribute == wanted, "the attribute names the indexed channel");
    uint32_t again = 0;
    CheckWeightPath(ParseBlendShapeWeightPath(WriteWeightPath(index), again) && again == index, "the written path reads back");
}
} // namespace morix::fuzz
