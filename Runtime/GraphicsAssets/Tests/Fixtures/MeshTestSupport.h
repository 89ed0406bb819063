/*
 * Gathers what meshes report by two routes, messages handled for a component and virtual calls on
 * a listener, as entries of one log in arrival order. Both recorders carry a node built on
 * themselves, and nothing here links that node to a mesh, so a test does that. Objects come from
 * ProduceObject and go through Object::Delete by way of the owning pointers. The log outlives a
 * single test, which is why the fixture empties it.
 */
#pragma once
// Meshes for tests, made and deleted as the engine makes them, and the parties that record
// what a mesh tells them: a user component that handles the three mesh messages and a
// listener, both writing into one shared log so that the order across them shows.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix::test
{
struct MeshDeleter
{
    void operator()(Mesh* mesh) const
    {
        if (mesh != nullptr)
            Object::Delete(mesh);
    }
};
using MeshPointer = std::unique_ptr<Mesh, MeshDeleter>;

inline MeshPointer MakeMesh()
{
    return MeshPointer(static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister)));
}

struct MeshNotice
{
    std::string what;
    // Serves as an identity to compare with. After a delete notice the mesh is soon gone, so don't
    // dereference it; the count beside it was copied for that reason.
    const Mesh* mesh;
    // Whether the mesh still had its vertices when it told.
    uint32_t vertexCount;
};

inline std::vector<MeshNotice>& MeshNoticeLog()
{
    // Being a local of an inline function, this is one vector for the whole program, built on
    // first use.
    static std::vector<MeshNotice> log;
    return log;
}

inline std::vector<std::string> MeshNoticeNames()
{
    std::vector<std::string> names;
    for (const MeshNotice& notice : MeshNoticeLog())
        names.push_back(notice.what);
    return names;
}

// A component that uses a mesh, as a renderer does.
class MeshUserRecorder : public Component
{
public:
    explicit MeshUserRecorder(MemoryLabel label) : Component(label), node(this) {}

    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    MeshUserNode node;
};

inline void RecordMeshMessage(Object*, int messageIndex, const MessageData& data)
{
    const MessageId* message = GetMessageByIndex(messageIndex);
    const Mesh* mesh = reinterpret_cast<const Mesh*>(data.value);
    // Reads the count while the message is being handled. A data value of 0 gives a null mesh and
    // a count of 0, and an index without a message is logged as "?".
    MeshNoticeLog().push_back(MeshNotice{message != nullptr ? message->messageName : "?", mesh, mesh != nullptr ? mesh->GetVertexCount() : 0});
}

inline void RegisterMeshUserRecorder()
{
    TypeRegistrationDesc desc = MakeClassDesc(&MeshUserRecorder::s_TypeRecord, &Component::s_TypeRecord, "MeshUserRecorder", 912466,
                                              &ProduceObjectOfClass<MeshUserRecorder>, sizeof(MeshUserRecorder), false);
    desc.initializeClass = [] {
        MessageHandlerTable& table = GetMessageHandlerTable();
        table.RegisterHandler(&MeshUserRecorder::s_TypeRecord, kOnDidModifyMeshMessage, &RecordMeshMessage, nullptr);
        table.RegisterHandler(&MeshUserRecorder::s_TypeRecord, kOnDidModifyMeshBoundsMessage, &RecordMeshMessage, nullptr);
        // The delete message is the one registered with a parameter type; the other two pass null,
        // though the handler reads their value as a mesh pointer all the same.
        table.RegisterHandler(&MeshUserRecorder::s_TypeRecord, kOnDidModifyMeshDeleteMessage, &RecordMeshMessage, &Mesh::s_TypeRecord);
    };
    GetTypeRegistry().RegisterType(desc);
}
// Inline, so several sources including this header share one registration.
inline TestClassRegistration s_MeshUserRecorderClass(&RegisterMeshUserRecorder);

struct MeshUserDeleter
{
    void operator()(MeshUserRecorder* user) const { Object::Delete(user); }
};
using MeshUserPointer = std::unique_ptr<MeshUserRecorder, MeshUserDeleter>;

inline MeshUserPointer MakeMeshUser()
{
    return MeshUserPointer(static_cast<MeshUserRecorder*>(
        ProduceObject(&MeshUserRecorder::s_TypeRecord, &MeshUserRecorder::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister)));
}

class RecordingMeshListener final : public MeshListener
{
public:
    RecordingMeshListener() : node(this) {}
    // The "listener" prefix tells these entries from those of the component, which carry the
    // message's own name.
    void OnMeshDeleted(Mesh& mesh) override { MeshNoticeLog().push_back(MeshNotice{"listener deleted", &mesh, mesh.GetVertexCount()}); }
    void OnMeshBoundsChanged(Mesh& mesh) override
    {
        MeshNoticeLog().push_back(MeshNotice{"listener bounds", &mesh, mesh.GetVertexCount()});
    }

    MeshListenerNode node;
};

// Clears the shared log before and after each test.
class MeshTest : public testing::Test
{
protected:
    // A derived fixture that overrides this must call it, or entries of an earlier test remain.
    void SetUp() override { MeshNoticeLog().clear(); }
    void TearDown() override { MeshNoticeLog().clear(); }
};

inline std::vector<Vector3f> GridPositions(uint32_t count)
{
    std::vector<Vector3f> positions;
    // Rows of seven by integer division: i = 9 gives (2, 1, 4.5). The rising z keeps the points
    // distinct.
    for (uint32_t i = 0; i < count; ++i)
        positions.emplace_back(float(i % 7), float(i / 7), float(i) * 0.5f);
    return positions;
}
} // namespace morix::test
