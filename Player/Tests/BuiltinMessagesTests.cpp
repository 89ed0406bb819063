// The player's message descriptors against the one list of built-in messages: every
// descriptor the linked subsystems define is a row of the list with the same options,
// parameter type and script-side parameter type name, and every row of a subsystem this build
// holds is defined exactly once.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/Objects/Messages/MessageParameterTags.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The subsystems that define messages in this build.
const std::set<int> kBuiltOwners = {3, 6, 10, 13, 21, 22, 31, 32, 33, 36, 38, 46, 47, 48, 51};
// Messages of subsystems only partly built so far: the avatar asset's notice and the shared
// root-motion message (handled by bodies and controllers) come before the
// Animator's own messages, the terrain data's change notice before the terrain component, the
// legacy particles' collision message before the particle system's collision module, and the
// sprite renderer's tiling notice before the rest of the sprites, and the network manager's
// connection notices before the master server's.
const std::set<std::string> kBuiltSingleMessages = {
    "OnDidModifyAvatar",  "OnTerrainChanged",     "OnAnimatorMoveBuiltin", "OnParticleCollision",      "OnSpriteTilingPropertyChange",
    "OnFailedToConnect",  "OnPlayerDisconnected", "OnConnectedToServer",   "OnDisconnectedFromServer", "OnPlayerConnected",
    "OnServerInitialized"};
// The master server interface's events, beside the network manager's.
const std::set<std::string> kBuiltMasterServerMessages = {"OnMasterServerEvent", "OnFailedToConnectToMasterServer",
                                                          "OnDisconnectedFromMasterServer"};

bool IsBuilt(const char* name, int owner)
{
    return kBuiltOwners.count(owner) == 1 || kBuiltSingleMessages.count(name) == 1 || kBuiltMasterServerMessages.count(name) == 1;
}

// A parameter kind's record, or null for the kinds whose classes this build does not have.
bool ResolveParameter(const char* kind, const TypeRecord*& record)
{
    struct Known
    {
        const char* kind;
        const TypeRecord* record;
    };
    const Known known[] = {
        {"None", nullptr},
        {"Int", &pseudo_types::kInt},
        {"Bool", &pseudo_types::kBool},
        {"Float", &pseudo_types::kFloat},
        {"Collision", &pseudo_types::kCollision},
        {"Collision2D", &pseudo_types::kCollision2D},
        {"Vector3f", &pseudo_types::kVector3f},
        {"RootMotionData", &pseudo_types::kRootMotionData},
        {"Polygon2D", &pseudo_types::kPolygon2D},
        {"Component", Component::GetStaticTypeRecord()},
        {"GameObject", GameObject::GetStaticTypeRecord()},
        {"Mesh", &Mesh::s_TypeRecord},
        {"SpriteTilingProperty", &kSpriteTilingPropertyTag},
        {"ControllerColliderHit", &kControllerColliderHitTag},
        {"TilemapChangeFlags", &kTilemapChangeFlagsTag},
        {"TileChangeData", &kTileChangeDataTag},
    };
    for (const Known& entry : known)
    {
        if (std::strcmp(entry.kind, kind) == 0)
        {
            record = entry.record;
            return true;
        }
    }
    return false;
}

struct Row
{
    const char* name;
    uint32_t options;
    const char* parameter;
    const char* scriptType;
    int owner;
};
constexpr Row kRows[] = {
#define MORIX_BUILTIN_MESSAGE(name, options, parameter, scriptType, owner) {name, options, #parameter, scriptType, owner},
#include "Runtime/Objects/Messages/BuiltinMessages.inc"
#undef MORIX_BUILTIN_MESSAGE
};

bool SameText(const char* a, const char* b) { return a == b || (a != nullptr && b != nullptr && std::strcmp(a, b) == 0); }

TEST(BuiltinMessages, TheListHoldsSeventyOneMessagesElevenTracked)
{
    std::set<std::string> names;
    int tracked = 0;
    for (const Row& row : kRows)
    {
        names.insert(row.name);
        tracked += (row.options & kMessageTracked) != 0 ? 1 : 0;
        const TypeRecord* record = nullptr;
        EXPECT_TRUE(ResolveParameter(row.parameter, record) ||
                    std::strstr("Collider Collider2D Joint2D CompositeCollider2D", row.parameter))
            << row.parameter;
        // Only int messages may name a script-side type.
        if (row.scriptType != nullptr)
        {
            EXPECT_STREQ(row.parameter, "Int") << row.name;
        }
    }
    EXPECT_EQ(names.size(), 71u);
    EXPECT_EQ(tracked, 11);
    EXPECT_STREQ(kSpriteTilingPropertyTag.className, "[UNREGISTERED]");
    EXPECT_EQ(kTileChangeDataTag.classID, -1);
}

TEST(BuiltinMessages, RegisteredDescriptorsMatchTheirRows)
{
    std::set<std::string> registered;
    for (const MessageId* message : GetRegisteredMessages())
    {
        const Row* match = nullptr;
        for (const Row& row : kRows)
            match = std::strcmp(row.name, message->messageName) == 0 ? &row : match;
        ASSERT_NE(match, nullptr) << message->messageName << " is not a built-in message";
        EXPECT_TRUE(registered.insert(message->messageName).second) << message->messageName << " is defined twice";
        EXPECT_EQ(static_cast<uint32_t>(message->options), match->options) << message->messageName;
        EXPECT_TRUE(SameText(message->scriptParameterTypeName, match->scriptType)) << message->messageName;
        const TypeRecord* expected = nullptr;
        if (ResolveParameter(match->parameter, expected))
        {
            EXPECT_EQ(message->parameterType, expected) << message->messageName;
        }
        EXPECT_TRUE(IsBuilt(match->name, match->owner)) << message->messageName << " comes from subsystem " << match->owner;
    }
    for (const Row& row : kRows)
    {
        if (IsBuilt(row.name, row.owner))
        {
            EXPECT_EQ(registered.count(row.name), 1u) << row.name << " is not defined";
        }
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
