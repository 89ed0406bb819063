#pragma once
// A stand-in for the terrain module's Terrain component on the GI's terrain paths: a component
// class named "Terrain" (the name FindTerrain looks for), which a test program registers once
// (RegisterFakeTerrainClass through a TestClassRegistration), and the terrain module's interface
// answering each fake terrain's fields while a FakeTerrainModule lives.
//
// Threads: main thread.

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix::test
{
class FakeTerrain final : public Component
{
public:
    explicit FakeTerrain(MemoryLabel label) : Component(label) {}
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    Material* materialTemplate = nullptr;
    Mesh* quadMesh = nullptr;
    Vector4f chunkDynamicUVST{1.0f, 1.0f, 0.0f, 0.0f};
    AABB bounds;
    Vector4f lightmapScaleOffset{1.0f, 1.0f, 0.0f, 0.0f};
};

inline void RegisterFakeTerrainClass()
{
    GetTypeRegistry().RegisterType(MakeClassDesc(&FakeTerrain::s_TypeRecord, &Component::s_TypeRecord, "Terrain", 918001,
                                                 &ProduceObjectOfClass<FakeTerrain>, sizeof(FakeTerrain), false));
}

class FakeTerrainModule
{
public:
    FakeTerrainModule() : m_Previous(GetTerrainInterface())
    {
        m_Record.GetMaterialTemplate = [](Object& terrain) { return static_cast<FakeTerrain&>(terrain).materialTemplate; };
        m_Record.GetGIQuadMesh = [](Object& terrain) { return static_cast<FakeTerrain&>(terrain).quadMesh; };
        m_Record.GetPropertyBlock = [](Object&) -> const ShaderPropertyStore* { return nullptr; };
        m_Record.GetChunkDynamicUVST = [](Object& terrain) { return static_cast<FakeTerrain&>(terrain).chunkDynamicUVST; };
        m_Record.GetTerrainBounds = [](Object& terrain) { return static_cast<FakeTerrain&>(terrain).bounds; };
        m_Record.GetLightmapScaleOffset = [](Object& terrain, bool) { return static_cast<FakeTerrain&>(terrain).lightmapScaleOffset; };
        SetTerrainInterface(&m_Record);
    }
    ~FakeTerrainModule() { SetTerrainInterface(m_Previous); }
    FakeTerrainModule(const FakeTerrainModule&) = delete;
    FakeTerrainModule& operator=(const FakeTerrainModule&) = delete;

private:
    const TerrainModuleInterface* m_Previous;
    TerrainModuleInterface m_Record;
};
} // namespace morix::test
