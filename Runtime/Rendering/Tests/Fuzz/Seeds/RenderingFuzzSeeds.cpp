// Writes the seed corpora of the cameras', LOD groups', the baked occlusion data's, the occlusion culling data and settings', occlusion areas', lights', light probe sets', proxy volumes', mesh, line and trail renderers' fuzz targets with the engine's
// own write: a new object and one with its fields changed, in both byte orders; for the
// tolerant-read targets behind their type trees in the flat form. The blend-shape weight path
// target gets the paths the binder writes.
// Usage: morix_rendering_fuzz_seeds <corpus root>.

#include <cstdint>
#include <string>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Flares/Flare.h"
#include "Runtime/Rendering/Flares/LensFlare.h"
#include "Runtime/Rendering/GUI/GUITexture.h"
#include "Runtime/Rendering/OcclusionData/OcclusionArea.h"
#include "Runtime/Rendering/Projector/Projector.h"
#include "Runtime/Rendering/RenderingLayer.h"
#include "Runtime/Rendering/Sprites/SpriteRenderer.h"
#include "Runtime/Rendering/Tests/Fuzz/BillboardFuzzChecks.h"
#include "Runtime/Rendering/Tests/Fuzz/BlendShapeWeightPathFuzzChecks.h"
#include "Runtime/Rendering/Tests/Fuzz/CameraFuzzChecks.h"
#include "Runtime/Rendering/Tests/Fuzz/HaloFuzzChecks.h"
#include "Runtime/Rendering/Tests/Fuzz/LODGroupFuzzChecks.h"
#include "Runtime/Rendering/Tests/Fuzz/LightFuzzChecks.h"
#include "Runtime/Rendering/Tests/Fuzz/LightProbeProxyVolumeFuzzChecks.h"
#include "Runtime/Rendering/Tests/Fuzz/LightProbesFuzzChecks.h"
#include "Runtime/Rendering/Tests/Fuzz/LightmapSettingsFuzzChecks.h"
#include "Runtime/Rendering/Tests/Fuzz/LineRendererFuzzChecks.h"
#include "Runtime/Rendering/Tests/Fuzz/MeshRendererFuzzChecks.h"
#include "Runtime/Rendering/Tests/Fuzz/OcclusionCullingDataFuzzChecks.h"
#include "Runtime/Rendering/Tests/Fuzz/ReflectionProbeFuzzChecks.h"
#include "Runtime/Rendering/Tests/Fuzz/RenderingSettingsFuzzChecks.h"
#include "Runtime/Rendering/Tests/Fuzz/SceneMappingFuzzInput.h"
#include "Runtime/Rendering/Tests/Fuzz/SkinnedMeshRendererFuzzChecks.h"
#include "Runtime/Rendering/Tests/Fuzz/StoredComponentFuzzChecks.h"
#include "Tools/AssetFileWriter/TypeTreeByteWalker.h"
#include "Tools/OcclusionBaker/OcclusionBaker.h"
#include "Tools/TestSupport/StoredObjectReadFuzz.h"

namespace morix
{
namespace
{
// Both targets of one object: the plain read and, behind the object's type tree, the tolerant one.
// classBits: what the targets' first byte carries above the byte-order bit.
bool WriteObjectSeeds(const String& root, Object& object, const char* readTarget, const char* tolerantTarget, const std::string& name,
                      uint8_t classBits = 0)
{
    // These are the bytes in native order. The tree below has to be generated from the same object
    // with the same option, because both the byte walker and the tolerant read learn the layout of
    // these bytes from it.
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(object, kTransferOptionNoComponentLinks);
    TypeTree tree;
    GenerateTypeTree(object, tree, kTransferOptionNoComponentLinks);
    bool ok = true;
    // One pass per byte order. A failed step clears ok but does not stop the loop, so the
    // remaining seeds are still written and the caller sees the failure in the result.
    for (bool swapped : {false, true})
    {
        // The walker works on the buffer in place, so each pass takes its own copy and leaves the
        // native bytes as they were.
        dynamic_array<uint8_t> body(bytes, kMemTempAlloc);
        if (swapped)
        {
            // Turning the order round needs the type tree: a two-byte field and a four-byte field
            // swap differently, and array lengths decide where the next field starts. Reversing
            // the whole buffer would not give a readable object.
            TypeTreeByteWalker walker(body.data(), body.size(), true, nullptr);
            // The call stands left of the && so that it runs even when ok is already false. Saving
            // below follows the same pattern.
            ok = walker.Walk(tree) && ok;
        }
        dynamic_array<uint8_t> withTree(kMemTempAlloc);
        // The flat tree gets the same byte order as the body, since the one order bit in the
        // target's first byte covers both. The tree goes in front because the tolerant target
        // takes the tree first and then the data.
        tree.WriteFlat(withTree, swapped);
        withTree.insert(withTree.end(), body.begin(), body.end());
        // Bit 0 is the byte order, so classBits must leave it clear. For the graphics settings
        // classBits is 2, which gives selector 2 for the native seed and 3 for the swapped one.
        const uint8_t selector = static_cast<uint8_t>(classBits | (swapped ? 1 : 0));
        // The plain target gets the body alone, the tolerant one the tree and the body. Both share
        // the seed name and the selector.
        ok = fuzz::SaveSelectedSeed(root, readTarget, name, selector, body) && ok;
        ok = fuzz::SaveSelectedSeed(root, tolerantTarget, name, selector, withTree) && ok;
    }
    return ok;
}

// Two scenes of two systems each, one with a 2 x 1 terrain, sharing nothing.
bool WriteSceneMappingSeeds(const String& root)
{
    // The links between the arrays below are plain indices, so the order of the push_back calls
    // matters: system i owns renderer record i, and the atlases and scene ranges count on that
    // numbering.
    EnlightenSceneMapping mapping(kMemTempAlloc);
    for (int i = 0; i < 4; ++i)
    {
        EnlightenRendererInformation renderer;
        // Records 0 and 1 carry the same renderer ID 7, the terrain split over two systems.
        // Records 2 and 3 get IDs 12 and 13, one system each.
        renderer.renderer = i < 2 ? 7 : 10 + i;
        renderer.systemId = i;
        renderer.instanceHash.hash1 = uint64_t(i + 1);
        mapping.GetRenderers().push_back(renderer);
        EnlightenSystemInformation system;
        // Each system covers a block of one renderer record starting at its own number. Validate
        // empties a mapping whose indices point outside its arrays, so a wrong start here would
        // leave the target with nothing to look up.
        system.rendererIndex = uint32_t(i);
        system.rendererSize = 1;
        // Systems 0 and 1 use atlas 0, systems 2 and 3 use atlas 1. No atlas is shared between the
        // two scenes, which scene removal relies on.
        system.atlasIndex = i / 2;
        system.inputSystemHash.hash1 = uint64_t(100 + i);
        mapping.GetSystems().push_back(system);
    }
    // The last value of each atlas equals the number of the first system that uses it: 0 for the
    // first atlas and 2 for the second.
    mapping.GetSystemAtlases().push_back({256, Hash128(), 0});
    mapping.GetSystemAtlases().push_back({256, Hash128(), 2});
    // Starting at system 0, two chunks by one make two systems, which are exactly the two records
    // with renderer ID 7.
    mapping.GetTerrainChunkRecords().push_back({0, 2, 1});
    SceneIndexRange first, second;
    // The two ranges split the four systems without overlap: two for scene 1, then two from index
    // 2 on for scene 2. The start of the first range keeps its default.
    first.sceneHandle = 1;
    first.count = 2;
    second.sceneHandle = 2;
    second.first = 2;
    second.count = 2;
    mapping.GetSceneRanges().push_back(first);
    mapping.GetSceneRanges().push_back(second);
    // The counts here are 4, 4, 2, 1 and 2. The decoder takes each count modulo 16, so an array of
    // 16 or more records would come back shorter and shift the records of the arrays after it. The
    // records are copied as they lie in memory, so this seed has no swapped form.
    const dynamic_array<uint8_t> bytes = fuzz::EncodeSceneMapping(mapping);
    return fuzz::SaveSeed(root, "SceneMappingFuzz", "two-scenes", bytes.data(), bytes.size());
}

// Ties a camera to its two targets. The camera stays the caller's, who writes it, changes it and
// passes it again under another name.
bool WriteCameraSeeds(const String& root, Camera& camera, const std::string& name)
{
    return WriteObjectSeeds(root, camera, "CameraReadFuzz", "CameraTolerantReadFuzz", name);
}

// Writes one renderer twice: as produced, then after a run of setters. The second seed therefore
// holds the changed fields on top of the new object's other values. The other object writers below
// work the same way, so the order of write and change decides what each seed contains.
bool WriteMeshRendererSeeds(const String& root)
{
    MeshRenderer* renderer = fuzz::ProduceMeshRenderer();
    bool ok = WriteObjectSeeds(root, *renderer, "MeshRendererReadFuzz", "MeshRendererTolerantReadFuzz", "new");
    // The count comes before the ID so that slot 2, the last of three, exists when it is set. The
    // 17 is just an instance ID; no material is created for it here.
    renderer->SetMaterialCount(3);
    renderer->SetMaterialID(2, 17);
    renderer->SetStaticBatchInfo(1, 2);
    renderer->SetShadowCastingMode(kShadowCastingShadowsOnly);
    renderer->SetLightProbeUsage(2);
    renderer->SetLightmapIndex(4, kLightmapDynamic);
    renderer->SetSortingOrder(-12);
    ok = WriteObjectSeeds(root, *renderer, "MeshRendererReadFuzz", "MeshRendererTolerantReadFuzz", "changed") && ok;
    // The object was produced and registered by this function, so it is deleted here once both
    // seeds are written.
    Object::Delete(renderer);
    return ok;
}

// Writes a new skinned renderer and a changed one, the latter with a bone list, a quality, its own
// bounds and motion vectors turned off.
bool WriteSkinnedMeshRendererSeeds(const String& root)
{
    SkinnedMeshRenderer* renderer = fuzz::ProduceSkinnedMeshRenderer();
    bool ok = WriteObjectSeeds(root, *renderer, "SkinnedMeshRendererReadFuzz", "SkinnedMeshRendererTolerantReadFuzz", "new");
    renderer->SetQuality(2);
    renderer->SetSkinnedMotionVectors(false);
    dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
    // Three default pointers give the stored bone array a length and elements without needing any
    // transform to exist.
    bones.resize_initialized(3, PPtr<Transform>());
    renderer->SetBones(bones);
    renderer->SetLocalAABB(AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(4.0f, 5.0f, 6.0f)));
    ok = WriteObjectSeeds(root, *renderer, "SkinnedMeshRendererReadFuzz", "SkinnedMeshRendererTolerantReadFuzz", "changed") && ok;
    Object::Delete(renderer);
    return ok;
}

// The version-1 layout: "LODStruct50" entries with their own fade modes, no "m_FadeMode".
struct OldLODRendererSeed
{
    static constexpr const char* kTypeName = "LODRenderer";
    PPtr<Renderer> renderer;

    // One Transfer serves for describing the layout and for writing the values. The names and the
    // order of the calls are the stored layout, so renaming or moving a call changes which old
    // layout the seed stands for.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(renderer, "renderer");
    }
};

// One level of the old group. The defaults are the values the seed stores unless the writer
// changes them.
struct OldLODSeed
{
    static constexpr const char* kTypeName = "LODStruct50";
    float screenRelativeHeight = 0.5f;
    int32_t fadeMode = 2;
    float fadeTransitionWidth = 0.25f;
    // WriteLODGroupSeeds leaves this list empty, so the stored tree describes the entry type while
    // the data holds an array of length zero.
    dynamic_array<OldLODRendererSeed> renderers{kMemTempAlloc};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
        transfer.Transfer(fadeMode, "fadeMode");
        transfer.Transfer(fadeTransitionWidth, "fadeTransitionWidth");
        transfer.Transfer(renderers, "renderers");
        transfer.Align();
    }
};

// The old group itself. It is not an engine object, only a layout that can be transferred, which
// is how a seed in a layout the current class no longer writes can be made.
struct OldLODGroupSeed
{
    Vector3f point = Vector3f(0.0f, 1.0f, 0.0f);
    float size = 2.0f;
    dynamic_array<OldLODSeed> lods{kMemTempAlloc};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version is set before the fields. It is what lets the tolerant read tell this layout
        // from the current one.
        transfer.SetVersion(1);
        transfer.Transfer(point, "m_LocalReferencePoint");
        transfer.Transfer(size, "m_Size");
        transfer.Transfer(lods, "m_LODs");
        transfer.Align();
    }
};

// Weight paths as the blend-shape binder writes them: channels inside and past the mesh's three.
bool WriteBlendShapeWeightPathSeeds(const String& root)
{
    bool ok = true;
    // Indices 0 and 2 are the first and last of the three channels, 3 is the first one past them,
    // 12 has two digits, and 2147483647 is the largest signed 32-bit value.
    for (uint32_t index : {0u, 2u, 3u, 12u, 2147483647u})
    {
        const String path = fuzz::WriteWeightPath(index);
        // The seed is the path's characters alone, with no selector byte in front, so it goes
        // through SaveSeed and not SaveSelectedSeed.
        ok = fuzz::SaveSeed(root, "BlendShapeWeightPathFuzz", ("index-" + std::to_string(index)).c_str(), path.c_str(), path.size()) && ok;
    }
    return ok;
}

// Skinned meshes as bytes: two bones with fitting indices, one index past the bind poses, four
// bones with two blend shapes, and no bind poses at all.
bool WriteSkinnedMeshSkinningSeeds(const String& root)
{
    struct Seed
    {
        const char* name;
        // Stored as the first four bytes of the seed in this order. The vertices value is not the
        // count itself; the count is worked out from it below.
        uint8_t vertices, bones, quality, shapes;
        // A value of zero or more replaces one bone index after the records are written; -1 leaves
        // the indices as they are.
        int8_t badIndex;
    };
    const Seed seeds[] = {{"two-bones", 5, 2, 1, 0, -1},
                          {"index-past", 5, 2, 2, 0, 7},
                          {"four-bones-shapes", 11, 4, 2, 2, -1},
                          {"no-bind-poses", 3, 0, 0, 0, -1}};
    bool ok = true;
    for (const Seed& seed : seeds)
    {
        std::vector<uint8_t> bytes = {seed.vertices, seed.bones, seed.quality, seed.shapes};
        // The result lies between 1 and 24, so there is always at least one vertex. The bytes 5,
        // 11 and 3 used above give 6, 12 and 4 vertices.
        const uint32_t count = 1u + seed.vertices % 24u;
        for (uint32_t v = 0; v < count; ++v)
        {
            // The values stay inside a byte: the largest seed has 12 vertices, so the highest is
            // 100 + 7 * 11 + 13 * 5 = 242.
            for (int k = 0; k < 6; ++k)
                bytes.push_back(uint8_t(100 + 7 * v + 13 * uint32_t(k)));
            // These four bytes add up to 255. With the six before them they put the bone indices
            // at offset 10 of a 14-byte vertex record.
            bytes.insert(bytes.end(), {200, 55, 0, 0});
            // The indices wrap round the bone count: with two bones vertex 0 gets 0, 1, 0, 1 and
            // vertex 1 gets 1, 0, 1, 0. Without bones zeros are written, which also avoids a
            // modulo by zero.
            for (int k = 0; k < 4; ++k)
                bytes.push_back(uint8_t(seed.bones > 0 ? (v + uint32_t(k)) % seed.bones : 0));
        }
        // Skips the 4 header bytes, the 10 bytes before the indices and one index, so this is the
        // second bone index of vertex 0. A value of 7 with two bones points past the end. The
        // offset has to follow any change to the vertex record above.
        if (seed.badIndex >= 0)
            bytes[4 + 10 + 1] = uint8_t(seed.badIndex);
        // Twelve bytes per bone, read as three rows of four: i of 0, 5 and 10 lies on the diagonal
        // and gets 160, the rest 128. A seed with no bones writes nothing here.
        for (int b = 0; b < seed.bones; ++b)
            for (int i = 0; i < 12; ++i)
                bytes.push_back(i % 5 == 0 ? 160 : 128);
        // Three bytes per vertex and shape, plus one per shape. Two shapes over 12 vertices make 2
        // * 12 * 3 + 2 = 74 bytes; without shapes the loop does not run. The values cycle from 128
        // to 136.
        for (uint32_t i = 0; i < seed.shapes * count * 3 + seed.shapes; ++i)
            bytes.push_back(uint8_t(128 + i % 9));
        ok = fuzz::SaveSeed(root, "SkinnedMeshSkinningFuzz", seed.name, bytes.data(), bytes.size()) && ok;
    }
    return ok;
}

// Writes a group with the default levels, a changed group, and a version-1 group for the tolerant
// target.
bool WriteLODGroupSeeds(const String& root)
{
    LODGroup* group = fuzz::ProduceLODGroup();
    // The default levels have to be there first: the changes below index levels 0 and 1 and so
    // need at least two.
    group->ResetDefaultLODs();
    bool ok = WriteObjectSeeds(root, *group, "LODGroupReadFuzz", "LODGroupTolerantReadFuzz", "new");
    // The levels are edited in a copy and handed back through SetLODs, so the group takes the new
    // set as a whole.
    dynamic_array<LOD> lods(group->GetLODs(), kMemTempAlloc);
    lods[0].fadeTransitionWidth = 0.5f;
    lods[1].renderers.push_back(LODRenderer{0});
    group->SetLODs(lods);
    group->SetFadeMode(kLODFadeModeCrossFade);
    group->SetAnimateCrossFading(true);
    group->SetSize(3.0f);
    ok = WriteObjectSeeds(root, *group, "LODGroupReadFuzz", "LODGroupTolerantReadFuzz", "changed") && ok;
    Object::Delete(group);

    OldLODGroupSeed old;
    old.lods.emplace_back();
    // emplace_back returns the new entry. The first level keeps the default height 0.5 and the
    // second gets 0.1, so the heights fall from level to level.
    old.lods.emplace_back().screenRelativeHeight = 0.1f;
    // Produces the type tree and the bytes of the old layout together, under the type name of the
    // current class.
    test::StoredLayoutImage<OldLODGroupSeed> image(old, "LODGroup");
    dynamic_array<uint8_t> withTree(kMemTempAlloc);
    image.tree.WriteFlat(withTree, false);
    withTree.insert(withTree.end(), image.bytes.begin(), image.bytes.end());
    // Only the tolerant target gets this seed: the plain read has no stored tree to learn the
    // older layout from. Selector 0 means native byte order, which matches the false passed to
    // WriteFlat.
    return fuzz::SaveSelectedSeed(root, "LODGroupTolerantReadFuzz", "version1", 0, withTree) && ok;
}

// A fresh manager, and one with two lightmaps and a one-system mapping.
bool WriteLightmapSettingsSeeds(const String& root)
{
    LightmapSettings* settings = fuzz::ProduceLightmapSettings();
    bool ok = WriteObjectSeeds(root, *settings, "LightmapSettingsReadFuzz", "LightmapSettingsTolerantReadFuzz", "new");
    // This is a reference into the settings, so the records pushed below land in the object
    // directly and no setter is needed.
    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    EnlightenRendererInformation renderer;
    renderer.renderer = 3;
    mapping.GetRenderers().push_back(renderer);
    EnlightenSystemInformation system;
    // One system covering the single renderer record pushed above. The fields not named here keep
    // their defaults.
    system.rendererSize = 1;
    mapping.GetSystems().push_back(system);
    mapping.GetProbesets().push_back(Hash128{5, 6});
    mapping.GetSystemAtlases().push_back(EnlightenSystemAtlasInformation());
    EnlightenTerrainChunksInformation chunks;
    chunks.numChunksInX = 1;
    chunks.numChunksInY = 1;
    mapping.GetTerrainChunkRecords().push_back(chunks);
    dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
    lightmaps.resize_initialized(2, LightmapData());
    // Only the second lightmap names a shadow mask, so the stored array holds one default entry
    // and one changed entry.
    lightmaps[1].m_ShadowMask = PPtr<Texture2D>::FromInstanceID(9);
    settings->SetLightmaps(lightmaps);
    settings->SetLightmapsMode(kLightmapsModeNonDirectional);
    settings->GetWritableGISettings().m_EnvironmentLightingMode = 1;
    settings->SetUseShadowmask(false);
    ok = WriteObjectSeeds(root, *settings, "LightmapSettingsReadFuzz", "LightmapSettingsTolerantReadFuzz", "changed") && ok;
    Object::Delete(settings);
    return ok;
}

// A light of the version-5 layout: no colour temperature, the old lightmapped flag, an
// intensity the read doubles.
struct OldLightSeed
{
    int32_t type = 2;
    ColorRGBA color = ColorRGBA(1.0f, 0.5f, 0.25f, 1.0f);
    float intensity = 1.5f;
    float range = 8.0f;
    float spotAngle = 50.0f;
    float cookieSize = 4.0f;
    bool actuallyLightmapped = true;
    float bounce = 0.5f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version and the names below are what the tolerant read matches against the current
        // light. A field of today's light that is missing here is also missing from the stored
        // tree.
        transfer.SetVersion(5);
        transfer.Transfer(type, "m_Type");
        transfer.Transfer(color, "m_Color");
        transfer.Transfer(intensity, "m_Intensity");
        transfer.Transfer(range, "m_Range");
        transfer.Transfer(spotAngle, "m_SpotAngle");
        transfer.Transfer(cookieSize, "m_CookieSize");
        transfer.Transfer(actuallyLightmapped, "m_ActuallyLightmapped");
        // The flag is a single byte. The fields before it take 36 bytes (one integer, a four-float
        // colour, four floats), so it ends at 37 and the alignment pads the stream before the next
        // float.
        transfer.Align();
        transfer.Transfer(bounce, "m_BounceIntensity");
    }
};

// Writes a reset light, a changed spot light, and a version-5 light that goes to the tolerant
// target alone.
bool WriteLightSeeds(const String& root)
{
    Light* light = fuzz::ProduceLight();
    light->Reset();
    bool ok = WriteObjectSeeds(root, *light, "LightReadFuzz", "LightTolerantReadFuzz", "new");
    // The changes go straight into the light's stored data through this reference, not through
    // setters, and must all be made before the second write.
    LightRenderData& data = light->GetWritableLightData();
    data.type = LightType::Spot;
    data.color = ColorRGBA(0.5f, 0.25f, 0.125f, 1.0f);
    data.intensity = 2.0f;
    data.range = 7.0f;
    data.spotAngle = 45.0f;
    data.shadows.m_Type = 2;
    data.shadows.m_Strength = 0.75f;
    data.lightmapping = kLightmapBakeMixed;
    data.areaSize = Vector2f(2.0f, 4.0f);
    data.bounceIntensity = 1.5f;
    data.useColorTemperature = true;
    ok = WriteObjectSeeds(root, *light, "LightReadFuzz", "LightTolerantReadFuzz", "changed") && ok;
    Object::Delete(light);

    OldLightSeed old;
    test::StoredLayoutImage<OldLightSeed> image(old, "Light");
    dynamic_array<uint8_t> withTree(kMemTempAlloc);
    image.tree.WriteFlat(withTree, false);
    withTree.insert(withTree.end(), image.bytes.begin(), image.bytes.end());
    return fuzz::SaveSelectedSeed(root, "LightTolerantReadFuzz", "version5", 0, withTree) && ok;
}

// A reset halo and one of another colour and size.
bool WriteHaloSeeds(const String& root)
{
    // Reset runs before the first write, so the "new" seed holds the halo's reset state.
    Halo* halo = fuzz::ProduceHalo();
    halo->Reset();
    bool ok = WriteObjectSeeds(root, *halo, "HaloReadFuzz", "HaloTolerantReadFuzz", "new");
    halo->SetColor(ColorRGBA32(255, 0, 0, 128));
    halo->SetSize(0.25f);
    ok = WriteObjectSeeds(root, *halo, "HaloReadFuzz", "HaloTolerantReadFuzz", "changed") && ok;
    Object::Delete(halo);
    return ok;
}

// An empty billboard asset and a quad of two triangles with two images; a new billboard
// renderer and one naming an asset.
bool WriteBillboardSeeds(const String& root)
{
    BillboardAsset* asset = fuzz::ProduceBillboardAsset();
    bool ok = WriteObjectSeeds(root, *asset, "BillboardAssetReadFuzz", "BillboardAssetTolerantReadFuzz", "empty");
    asset->SetName("quad");
    asset->SetWidth(2.0f);
    asset->SetHeight(3.0f);
    asset->SetBottom(-0.5f);
    // Two image rectangles of four values each. The second has negative last components, so the
    // seed also covers an image that runs backwards from its corner.
    const Vector4f images[] = {{0.0f, 0.0f, 0.5f, 1.0f}, {0.5f, 1.0f, -0.5f, -1.0f}};
    const Vector2f corners[] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    // The two triangles share the diagonal from corner 0 to corner 2, and all indices stay below
    // the four corners passed to SetVertices. The counts given to the setters must match these
    // arrays.
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    asset->SetImageTexCoords(images, 2);
    asset->SetVertices(corners, 4);
    asset->SetIndices(indices, 6);
    ok = WriteObjectSeeds(root, *asset, "BillboardAssetReadFuzz", "BillboardAssetTolerantReadFuzz", "quad") && ok;
    Object::Delete(asset);
    BillboardRenderer* renderer = fuzz::ProduceBillboardRenderer();
    ok = WriteObjectSeeds(root, *renderer, "BillboardRendererReadFuzz", "BillboardRendererTolerantReadFuzz", "new") && ok;
    // The 77 is only an instance ID. The asset made above is already deleted and no asset is
    // created under this number.
    renderer->SetBillboard(77);
    renderer->SetMaterialCount(2);
    ok = WriteObjectSeeds(root, *renderer, "BillboardRendererReadFuzz", "BillboardRendererTolerantReadFuzz", "changed") && ok;
    Object::Delete(renderer);
    return ok;
}

// The render settings, the graphics settings and a skybox: a reset object and one with its
// fields changed, the class in bits 1-2 of the selector.
bool WriteSettingsSeeds(const String& root)
{
    bool ok = true;
    // Stops at kind 2 because ProduceSettingsObject returns null for kind 3, and the object is
    // used below without a null check.
    for (uint8_t kind = 0; kind < 3; ++kind)
    {
        // Shifts the class above the byte-order bit: kinds 0, 1 and 2 give 0, 2 and 4. The same
        // value picks the class here and in the target's first byte, so the seed is read as the
        // class that wrote it.
        const uint8_t classBits = static_cast<uint8_t>(kind << 1);
        Object* object = fuzz::ProduceSettingsObject(classBits);
        object->Reset();
        ok = WriteObjectSeeds(root, *object, "RenderingSettingsReadFuzz", "RenderingSettingsTolerantReadFuzz", "new", classBits) && ok;
        if (object->IsDerivedFrom(RenderSettings::GetStaticTypeRecord()))
        {
            RenderSettings* render = static_cast<RenderSettings*>(object);
            render->SetUseFog(true);
            render->SetFogMode(kFogModeLinear);
            render->SetAmbientMode(kAmbientModeTrilight);
            render->SetDefaultReflectionResolution(512);
        }
        else if (object->IsDerivedFrom(GraphicsSettings::GetStaticTypeRecord()))
        {
            GraphicsSettings* graphics = static_cast<GraphicsSettings*>(object);
            dynamic_array<PlatformShaderDefines> defines(kMemTempAlloc);
            // One entry with three masks, each with a different single bit set: bits 0, 1 and 2.
            defines.push_back(PlatformShaderDefines{17, {0x1u, 0x2u, 0x4u}});
            graphics->SetShaderDefinesPerShaderCompiler(defines);
            graphics->SetLightsUseLinearIntensity(true);
            graphics->GetTierSettings(1).useHDR = true;
        }
        ok = WriteObjectSeeds(root, *object, "RenderingSettingsReadFuzz", "RenderingSettingsTolerantReadFuzz", "changed", classBits) && ok;
        Object::Delete(object);
    }
    return ok;
}

// An empty set, and four probes at the corner of the unit cube in one inner cell whose
// slanted face is the hull triangle of an outer cell, with coefficients and occlusion.
// The plain read only: a new volume and one with a custom box and resolution.
bool WriteProxyVolumeSeeds(const String& root)
{
    LightProbeProxyVolume* volume = fuzz::ProduceLightProbeProxyVolume();
    volume->Reset();
    bool ok = true;
    // The order of the names matters: both seeds come from the same volume, and the "custom" pass
    // changes it for good.
    for (const char* name : {"new", "custom"})
    {
        if (std::string(name) == "custom")
        {
            volume->SetBoundingBoxMode(kProxyBoxCustom);
            volume->SetResolutionMode(kProxyResolutionCustom);
            volume->SetCustomResolution(3, 40, 0);
            volume->SetBoundingBoxSize(Vector3f(10, 3, 5));
            volume->SetRefreshMode(kProxyRefreshViaScripting);
        }
        // Written out by hand because this volume has a plain read target and no tolerant one;
        // WriteObjectSeeds would save to both.
        const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*volume, kTransferOptionNoComponentLinks);
        // The loop value serves twice, as the byte-order choice and as the selector byte saved in
        // front of the seed.
        for (uint8_t swapped : {0, 1})
        {
            dynamic_array<uint8_t> body(bytes, kMemTempAlloc);
            if (swapped != 0)
            {
                // The tree is needed here just to swap the fields at their right widths and is not
                // saved with the seed.
                TypeTree tree;
                GenerateTypeTree(*volume, tree, kTransferOptionNoComponentLinks);
                TypeTreeByteWalker walker(body.data(), body.size(), true, nullptr);
                ok = walker.Walk(tree) && ok;
            }
            ok = fuzz::SaveSelectedSeed(root, "LightProbeProxyVolumeReadFuzz", name, swapped, body) && ok;
        }
    }
    Object::Delete(volume);
    return ok;
}

// Writes a new probe set and a hand-built one of two cells. The numbers in the cells are worked
// out from the four positions, so moving a probe means working out the matrices and the hull rays
// again.
bool WriteLightProbesSeeds(const String& root)
{
    LightProbes* probes = fuzz::ProduceLightProbes();
    bool ok = WriteObjectSeeds(root, *probes, "LightProbesReadFuzz", "LightProbesTolerantReadFuzz", "new");
    LightProbeData data;
    // Probes 0 to 2 sit one unit along each axis and probe 3 at the origin. The cells below refer
    // to them by these indices.
    const Vector3f positions[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    data.m_Positions.assign(positions, positions + 4);
    // The direction (1, 1, 1) scaled to length one: each component is 1 / sqrt(3). All four probes
    // get this same ray, so there is one ray per position.
    const Vector3f ray(0.57735026f, 0.57735026f, 0.57735026f);
    data.m_Tetrahedralization.m_HullRays.resize_initialized(4, ray);
    Tetrahedron inner;
    // The inner cell uses all four probes, and its neighbours all name cell 1, the one other cell.
    for (int i = 0; i < 4; ++i)
        inner.indices[i] = i, inner.neighbors[i] = 1;
    // Sets the diagonal, making the 3 x 3 part the identity. With probe 3 at the origin, a point's
    // coordinates are then its weights for probes 0 to 2: (0.2, 0.3, 0.1) leaves 0.4 for probe 3.
    inner.matrix[0] = inner.matrix[4] = inner.matrix[8] = 1.0f;
    Tetrahedron outer;
    // The slanted face as probes 0, 2 and 1. The fourth slot holds -2, which is not a probe index,
    // since those run from 0 to 3.
    outer.indices[0] = 0, outer.indices[1] = 2, outer.indices[2] = 1, outer.indices[3] = -2;
    // Three neighbours name cell 1, this cell itself. The fourth leads back across the face to the
    // inner cell 0.
    outer.neighbors[0] = outer.neighbors[1] = outer.neighbors[2] = 1;
    outer.neighbors[3] = 0;
    // t solves b t + c = 0 with b = -n.H and c = n.(p - v0) for the face normal n = (1, 1, 1).
    outer.matrix[3 * 3 + 1] = -3.0f * ray.x;
    // These terms give c = x + y + z - 1, as n.v0 is 1 for v0 = (1, 0, 0). For the point (1, 1, 1)
    // c is 2 and b is -1.732, so t is 1.155; going back that far along the ray gives (1/3, 1/3,
    // 1/3), which lies on the face.
    outer.matrix[3 * 0 + 2] = outer.matrix[3 * 1 + 2] = outer.matrix[3 * 2 + 2] = 1.0f;
    outer.matrix[3 * 3 + 2] = -1.0f;
    // The inner cell must be pushed first: the neighbour values above take it as cell 0 and the
    // outer one as cell 1.
    data.m_Tetrahedralization.m_Tetrahedra.push_back(inner);
    data.m_Tetrahedralization.m_Tetrahedra.push_back(outer);
    // One set that spans all four probes; its size has to agree with the number of positions.
    ProbeSetIndex set;
    set.m_Hash.hash1 = 7;
    set.m_Size = 4;
    data.m_ProbeSets.push_back(set);
    probes->SetData(data);
    // One entry per position in the data just set. The first coefficient rises from 0.25 to 1.0
    // over the four probes, and the others keep their defaults.
    SphericalHarmonicsL2 baked[4];
    for (int p = 0; p < 4; ++p)
        baked[p].sh[0] = 0.25f * float(p + 1);
    probes->SetBakedCoefficients(baked, 4);
    // Probe 1 alone gets an occlusion entry, in its first slot; the other probes and slots keep
    // their defaults.
    LightProbeOcclusion occlusion[4];
    occlusion[1].m_ProbeOcclusionLightIndex[0] = 0;
    occlusion[1].m_Occlusion[0] = 0.5f;
    occlusion[1].m_OcclusionMaskChannel[0] = 2;
    probes->SetBakedOcclusion(occlusion, 4);
    ok = WriteObjectSeeds(root, *probes, "LightProbesReadFuzz", "LightProbesTolerantReadFuzz", "cells") && ok;
    Object::Delete(probes);
    return ok;
}

// Baked occlusion data behind the 8 camera bytes: a wall before a cube, and two rooms with a
// gate, whole, cut short and with a flipped byte; one and six query jobs.
bool WriteOcclusionDataSeeds(const String& root)
{
    OcclusionBakeDescription wall;
    wall.cells.push_back(occlusion::Box{{-50, -50, -90}, {50, 50, 10}});
    wall.objects.push_back({occlusion::Box{{-1, -1, -21}, {1, 1, -19}}, 0});
    wall.objects.push_back({occlusion::Box{{9, -1, -21}, {11, 1, -19}}, 1});
    // The wall stands at z = -10 and reaches 5 units to each side. Seen from the origin it hides x
    // up to 9.5 at z = -19, so the first cube (x from -1 to 1) is covered, while the second
    // reaches x = 11 and sticks out.
    wall.AddQuad({-5, -5, -10}, {5, -5, -10}, {5, 5, -10}, {-5, 5, -10});
    wall.AddSolidBox(occlusion::Box{{-8, -2, -40}, {-4, 2, -36}});
    OcclusionBakeDescription rooms;
    // The two rooms meet at the plane z = -10. The object lies in the far room, and the camera
    // position stored in the seeds, the origin, lies in the near one.
    rooms.cells.push_back(occlusion::Box{{-10, -10, -10}, {10, 10, 10}});
    rooms.cells.push_back(occlusion::Box{{-10, -10, -30}, {10, 10, -10}});
    rooms.objects.push_back({occlusion::Box{{-1, -1, -21}, {1, 1, -19}}, 0});
    // The gate's four corners lie at z = -10, on the face both rooms share, as an opening 6 units
    // wide in a wall of 20.
    rooms.gates.push_back(occlusion::Gate{{{-3, -3, -10}, {3, -3, -10}, {3, 3, -10}, {-3, 3, -10}}, 1, 0, 1});
    bool ok = true;
    int index = 0;
    for (const OcclusionBakeDescription* scene : {&wall, &rooms})
    {
        const std::vector<uint8_t> baked = BakeOcclusionData(*scene);
        // Drops the last 7 bytes, so the baked data must be at least that long.
        const std::vector<uint8_t> cut(baked.begin(), baked.end() - 7);
        std::vector<uint8_t> flipped = baked;
        // Flips a single bit in the middle byte; the length stays the same.
        flipped[flipped.size() / 2] ^= 0x40;
        const std::vector<uint8_t>& damaged = flipped;
        for (const std::vector<uint8_t>* body : {&baked, &cut, &damaged})
        {
            for (uint8_t jobs : {0, 1})
            {
                // Six zero bytes put the camera at the origin. The seventh is the yaw, whose low
                // bit makes the target use six jobs instead of one. A last byte of 128 means no
                // pitch and, being even, leaves the baked checksum alone; 129 is odd, so the
                // target corrects the checksum of the damaged data, which then gets past that
                // test.
                std::vector<uint8_t> seed = {0, 0, 0, 0, 0, 0, jobs, static_cast<uint8_t>(body == &baked ? 128 : 129)};
                seed.insert(seed.end(), body->begin(), body->end());
                // The index runs on over both scenes: two scenes, three bodies and two job
                // settings give seed-0 to seed-11.
                ok = fuzz::SaveSeed(root, "OcclusionDataFuzz", ("seed-" + std::to_string(index++)).c_str(), seed.data(), seed.size()) && ok;
            }
        }
    }
    return ok;
}

// Baked data of a wall before a cube for two scenes, and settings naming it with two
// renderers and a portal; each also new.
bool WriteOcclusionCullingSeeds(const String& root)
{
    // Has to come before the objects are used, because the baked data is loaded through the
    // published interface.
    fuzz::PublishOcclusionInterface();
    OcclusionCullingData* data = fuzz::ProduceOcclusionObject<OcclusionCullingData>();
    bool ok = WriteObjectSeeds(root, *data, "OcclusionCullingDataReadFuzz", "OcclusionCullingDataTolerantReadFuzz", "new");
    OcclusionBakeDescription wall;
    wall.cells.push_back(occlusion::Box{{-50, -50, -90}, {50, 50, 10}});
    wall.objects.push_back({occlusion::Box{{-1, -1, -21}, {1, 1, -19}}, 0});
    wall.objects.push_back({occlusion::Box{{9, -1, -21}, {11, 1, -19}}, 1});
    wall.gates.push_back(occlusion::Gate{{{-3, -3, -10}, {3, -3, -10}, {3, 3, -10}, {-3, 3, -10}}, 2, 0, 0});
    wall.AddQuad({-5, -5, -10}, {5, -5, -10}, {5, 5, -10}, {-5, 5, -10});
    // The gate and the quad were added before this call; the bake takes the description as it
    // stands here.
    const std::vector<uint8_t> baked = BakeOcclusionData(wall);
    data->SetName("Baked");
    data->SetBakedBytes(baked.data(), static_cast<int32_t>(baked.size()));
    // The two entries split the bake without overlap: the two objects go one to each scene, and
    // the single gate goes to the first scene, leaving none for the second.
    data->GetScenes().push_back(OcclusionScene{0, 1, 0, 1, GUID(1, 2, 3, 4)});
    data->GetScenes().push_back(OcclusionScene{1, 1, 1, 0, GUID(5, 6, 7, 8)});
    ok = WriteObjectSeeds(root, *data, "OcclusionCullingDataReadFuzz", "OcclusionCullingDataTolerantReadFuzz", "baked") && ok;
    Object::Delete(data);

    OcclusionCullingSettings* settings = fuzz::ProduceOcclusionObject<OcclusionCullingSettings>();
    ok = WriteObjectSeeds(root, *settings, "OcclusionCullingSettingsReadFuzz", "OcclusionCullingSettingsTolerantReadFuzz", "new") && ok;
    // The same GUID as the first scene entry of the baked data above, which ties these settings to
    // that scene.
    settings->SetSceneGUID(GUID(1, 2, 3, 4));
    settings->GetStaticRenderers().push_back(PPtr<Renderer>::FromInstanceID(41));
    settings->GetStaticRenderers().push_back(PPtr<Renderer>::FromInstanceID(0));
    settings->GetPortals().push_back(PPtr<OcclusionPortal>::FromInstanceID(43));
    ok = WriteObjectSeeds(root, *settings, "OcclusionCullingSettingsReadFuzz", "OcclusionCullingSettingsTolerantReadFuzz", "changed") && ok;
    Object::Delete(settings);
    return ok;
}

// Writes a new projector and an orthographic one. The ignored layers 0x30 are bits 4 and 5, so the
// mask skips layers 4 and 5.
bool WriteProjectorSeeds(const String& root)
{
    Projector* projector = fuzz::ProduceStored<Projector>();
    bool ok = WriteObjectSeeds(root, *projector, "ProjectorReadFuzz", "ProjectorTolerantReadFuzz", "new");
    projector->SetOrthographic(true);
    projector->SetOrthographicSize(3.0f);
    projector->SetIgnoreLayers(0x30u);
    ok = WriteObjectSeeds(root, *projector, "ProjectorReadFuzz", "ProjectorTolerantReadFuzz", "orthographic") && ok;
    Object::Delete(projector);
    return ok;
}

// Writes the seeds of three small classes, each object being deleted before the next is produced.
// ok starts with the flare's result and gathers the others.
bool WriteOverlaySeeds(const String& root)
{
    Flare* flare = fuzz::ProduceStored<Flare>();
    // Adds one element to the list a new flare starts with.
    flare->GetElements().push_back(FlareElement());
    flare->SetTextureLayout(3);
    bool ok = WriteObjectSeeds(root, *flare, "FlareReadFuzz", "FlareTolerantReadFuzz", "two-elements");
    Object::Delete(flare);
    LensFlare* source = fuzz::ProduceStored<LensFlare>();
    ok = WriteObjectSeeds(root, *source, "LensFlareReadFuzz", "LensFlareTolerantReadFuzz", "new") && ok;
    Object::Delete(source);
    GUITexture* element = fuzz::ProduceStored<GUITexture>();
    element->SetBorders(1, 2, 3, 4);
    element->SetPixelInset(Rectf(1, 2, 3, 4));
    ok = WriteObjectSeeds(root, *element, "GUITextureReadFuzz", "GUITextureTolerantReadFuzz", "bordered") && ok;
    Object::Delete(element);
    return ok;
}

// A probe as version 1 stored it: the intensity still in linear terms.
struct OldReflectionProbeSeed
{
    int32_t mode = 1;
    int32_t resolution = 64;
    float intensity = 0.5f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The old layout names three fields only, so a tolerant read of this seed finds no stored
        // value for the probe's other settings.
        transfer.SetVersion(1);
        transfer.Transfer(mode, "m_Mode");
        transfer.Transfer(resolution, "m_Resolution");
        transfer.Transfer(intensity, "m_IntensityMultiplier");
    }
};

// Writes a reset probe, one with extreme settings, and a version-1 probe for the tolerant target.
bool WriteReflectionProbeSeeds(const String& root)
{
    ReflectionProbe* probe = fuzz::ProduceReflectionProbe();
    probe->Reset();
    bool ok = WriteObjectSeeds(root, *probe, "ReflectionProbeReadFuzz", "ReflectionProbeTolerantReadFuzz", "new");
    probe->SetType(kReflectionProbeTypeCard);
    // The values handed over here are extreme or contradictory: a resolution of 2 to the power 30,
    // a negative box side, and a far clip of 1 behind a near clip of 2. After a read the probe
    // check demands a far clip no smaller than the near clip.
    probe->SetResolution(1 << 30);
    probe->SetBoxSize(Vector3f(-2.0f, 4.0f, 8.0f));
    probe->SetNearClip(2.0f);
    probe->SetFarClip(1.0f);
    probe->SetImportance(7);
    probe->SetBoxProjection(true);
    ok = WriteObjectSeeds(root, *probe, "ReflectionProbeReadFuzz", "ReflectionProbeTolerantReadFuzz", "changed") && ok;
    Object::Delete(probe);

    OldReflectionProbeSeed old;
    test::StoredLayoutImage<OldReflectionProbeSeed> image(old, "ReflectionProbe");
    dynamic_array<uint8_t> withTree(kMemTempAlloc);
    image.tree.WriteFlat(withTree, false);
    withTree.insert(withTree.end(), image.bytes.begin(), image.bytes.end());
    return fuzz::SaveSelectedSeed(root, "ReflectionProbeTolerantReadFuzz", "version1", 0, withTree) && ok;
}

// A line of three points with a width curve, a two-colour gradient and corners, and a trail with
// its settings changed: the stored parts besides the renderer's.
bool WriteLineRendererSeeds(const String& root)
{
    // The line is finished and deleted before the trail is made, but the gradient keys declared on
    // the way are used again for the trail.
    LineRenderer* line = fuzz::ProduceLineRenderer<LineRenderer>();
    bool ok = WriteObjectSeeds(root, *line, "LineRendererReadFuzz", "LineRendererTolerantReadFuzz", "new");
    const Vector3f points[3] = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 2.0f, 0.0f), Vector3f(-3.0f, 0.5f, 4.0f)};
    line->SetPositions(points, 3);
    line->SetUseWorldSpace(false);
    line->SetLoop(true);
    // A reference into the line's own parameters, so the changes below take effect without a
    // setter and have to come before the second write.
    LineParameters& parameters = line->GetWritableParameters();
    parameters.widthMultiplier = 0.25f;
    parameters.widthCurve.AddKeyAutoSmooth(0.0f, 1.0f);
    parameters.widthCurve.AddKeyAutoSmooth(1.0f, 0.5f);
    const GradientColorKey colors[2] = {{ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f), 0.0f}, {ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f), 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.25f, 1.0f}};
    parameters.colorGradient.SetKeys(colors, 2, alphas, 2);
    parameters.numCornerVertices = 3;
    parameters.numCapVertices = 2;
    parameters.alignment = kLineAlignmentTransformZ;
    parameters.textureMode = kLineTextureTile;
    parameters.generateLightingData = true;
    ok = WriteObjectSeeds(root, *line, "LineRendererReadFuzz", "LineRendererTolerantReadFuzz", "changed") && ok;
    Object::Delete(line);

    TrailRenderer* trail = fuzz::ProduceLineRenderer<TrailRenderer>();
    ok = WriteObjectSeeds(root, *trail, "TrailRendererReadFuzz", "TrailRendererTolerantReadFuzz", "new") && ok;
    trail->GetWritableParameters().widthMultiplier = 3.0f;
    trail->GetWritableParameters().colorGradient.SetKeys(colors, 2, alphas, 2);
    trail->SetSortingOrder(5);
    ok = WriteObjectSeeds(root, *trail, "TrailRendererReadFuzz", "TrailRendererTolerantReadFuzz", "changed") && ok;
    Object::Delete(trail);
    return ok;
}

// A stored layout (type tree and bytes) of one record, in both byte orders.
template<class Layout>
bool WriteRecordLayoutSeeds(const String& root, Layout& layout, const char* typeName, const std::string& name)
{
    // Line parameters are a plain record and not an engine object, so the tree and the bytes come
    // from a layout image instead of WriteObjectSeeds. The image stays unchanged, and both byte
    // orders are made from copies of its bytes.
    test::StoredLayoutImage image(layout, typeName);
    bool ok = true;
    for (bool swapped : {false, true})
    {
        dynamic_array<uint8_t> body(image.bytes, kMemTempAlloc);
        if (swapped)
        {
            // Swaps the copied body field by field, guided by the image's tree; the tree itself is
            // then written in the same order in front of it.
            TypeTreeByteWalker walker(body.data(), body.size(), true, nullptr);
            ok = walker.Walk(image.tree) && ok;
        }
        dynamic_array<uint8_t> withTree(kMemTempAlloc);
        image.tree.WriteFlat(withTree, swapped);
        withTree.insert(withTree.end(), body.begin(), body.end());
        // There is a tolerant target alone for this record, and the selector carries nothing but
        // the byte order.
        ok = fuzz::SaveSelectedSeed(root, "LineParametersTolerantReadFuzz", name, swapped ? 1 : 0, withTree) && ok;
    }
    return ok;
}

// The appearance record as version 1 stored it.
struct StoredLineParametersV1
{
    float startWidth = 4.0f;
    float endWidth = 0.5f;
    ColorRGBA32 startColor{255, 0, 0, 128};
    ColorRGBA32 endColor{0, 255, 0, 255};
    int32_t numCornerVertices = 3;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Version 1 held one width and one colour for each end of the line. The names mix styles
        // with and without a prefix, and must stay so, since the tolerant read finds fields by
        // name.
        transfer.SetVersion(1);
        transfer.Transfer(startWidth, "startWidth");
        transfer.Transfer(endWidth, "endWidth");
        transfer.Transfer(startColor, "m_StartColor");
        transfer.Transfer(endColor, "m_EndColor");
        transfer.Transfer(numCornerVertices, "numCornerVertices");
    }
};

// Writes the default parameters, a changed set, and the version-1 record, all under the same type
// name.
bool WriteLineParametersSeeds(const String& root)
{
    LineParameters* parameters = LineParameters::Create(kMemRenderer);
    bool ok = WriteRecordLayoutSeeds(root, *parameters, LineParameters::kTypeName, "default");
    parameters->widthMultiplier = 0.5f;
    parameters->widthCurve.AddKeyAutoSmooth(0.5f, 3.0f);
    parameters->widthCurve.AddKeyAutoSmooth(1.0f, 0.25f);
    parameters->numCornerVertices = 4;
    parameters->numCapVertices = 2;
    parameters->textureMode = kLineTextureTile;
    parameters->generateLightingData = true;
    ok = WriteRecordLayoutSeeds(root, *parameters, LineParameters::kTypeName, "changed") && ok;
    // The parameters came from Create and are given back with Release, not Object::Delete. They
    // must not be touched after this line.
    parameters->Release();
    StoredLineParametersV1 old;
    return WriteRecordLayoutSeeds(root, old, LineParameters::kTypeName, "version1") && ok;
}

bool WriteOcclusionAreaSeeds(const String& root)
{
    OcclusionArea* area = fuzz::ProduceStored<OcclusionArea>();
    bool ok = WriteObjectSeeds(root, *area, "OcclusionAreaReadFuzz", "OcclusionAreaTolerantReadFuzz", "new");
    area->SetCenter(Vector3f(1.0f, -2.0f, 3.5f));
    area->SetSize(Vector3f(10.0f, 0.5f, 4.0f));
    area->SetIsViewVolume(false);
    ok = WriteObjectSeeds(root, *area, "OcclusionAreaReadFuzz", "OcclusionAreaTolerantReadFuzz", "changed") && ok;
    Object::Delete(area);
    return ok;
}

// A new sprite renderer and one tiled, flipped, tinted and masked.
bool WriteSpriteRendererSeeds(const String& root)
{
    // This renderer goes through another pair of helpers, which take the object itself and one
    // read target, so no bytes or tree are prepared here.
    SpriteRenderer* renderer = fuzz::ProduceStoredObject<SpriteRenderer>();
    renderer->Reset();
    bool ok = fuzz::SaveStoredObjectSeeds(root, "SpriteRendererReadFuzz", "new", *renderer);
    renderer->SetColor(ColorRGBA(1.0f, 0.5f, 0.25f, 0.75f));
    renderer->SetFlipX(true);
    renderer->SetDrawMode(kSpriteDrawModeTiled);
    renderer->SetSize(Vector2f(3.0f, 2.5f));
    renderer->SetMaskInteraction(kSpriteMaskInteractionVisibleInsideMask);
    renderer->SetMaterialCount(2);
    ok = fuzz::SaveStoredObjectSeeds(root, "SpriteRendererReadFuzz", "changed", *renderer) && ok;
    Object::Delete(renderer);
    return ok;
}

// Runs all the writers and reports whether every one succeeded. Each call stands left of the && so
// that a failure in one does not skip the rest. The writers share no objects, so a new one can be
// added anywhere in the list with the same pattern.
bool WriteSeeds(const String& root)
{
    bool ok = WriteSpriteRendererSeeds(root);
    Camera* fresh = fuzz::ProduceCamera();
    fresh->Reset();
    ok = WriteCameraSeeds(root, *fresh, "new") && ok;
    fresh->SetOrthographic(true);
    fresh->SetNormalizedViewportRect(Rectf(0.25f, 0.0f, 0.5f, 1.0f));
    // Keeps the lower 16 of the 32 layers in the mask.
    fresh->SetCullingMask(0x0000FFFFu);
    fresh->SetRenderingPath(kCameraRenderingPathDeferredLighting);
    fresh->SetTargetDisplay(1);
    fresh->SetStereoTargetEye(0);
    fresh->SetUseOcclusionCulling(false);
    fresh->SetAllowDynamicResolution(true);
    ok = WriteCameraSeeds(root, *fresh, "changed") && ok;
    Object::Delete(fresh);
    ok = WriteSceneMappingSeeds(root) && ok;
    ok = WriteLODGroupSeeds(root) && ok;
    ok = WriteLightmapSettingsSeeds(root) && ok;
    ok = WriteLightSeeds(root) && ok;
    ok = WriteHaloSeeds(root) && ok;
    ok = WriteOcclusionCullingSeeds(root) && ok;
    ok = WriteReflectionProbeSeeds(root) && ok;
    ok = WriteBillboardSeeds(root) && ok;
    ok = WriteLightProbesSeeds(root) && ok;
    ok = WriteProxyVolumeSeeds(root) && ok;
    ok = WriteSettingsSeeds(root) && ok;
    ok = WriteSkinnedMeshRendererSeeds(root) && ok;
    ok = WriteBlendShapeWeightPathSeeds(root) && ok;
    ok = WriteSkinnedMeshSkinningSeeds(root) && ok;
    ok = WriteOcclusionDataSeeds(root) && ok;
    ok = WriteProjectorSeeds(root) && ok;
    ok = WriteOverlaySeeds(root) && ok;
    ok = WriteLineRendererSeeds(root) && ok;
    ok = WriteLineParametersSeeds(root) && ok;
    ok = WriteOcclusionAreaSeeds(root) && ok;
    return WriteMeshRendererSeeds(root) && ok;
}
} // namespace
} // namespace morix

// The writers create engine objects, so the rendering layer's start and clean-up functions are
// passed along with WriteSeeds, and the runner's result becomes the exit code.
int main(int argc, char** argv)
{
    return morix::fuzz::RunSeedWriter(argc, argv, &morix::InitializeRenderingLayer, &morix::CleanupRenderingLayer, &morix::WriteSeeds);
}
