#pragma once
// LightProbeGroup: the component that records where light probes were placed. In the player
// it holds no probe data (the baked probes live in the light probe set the lightmap settings
// reference); while enabled on an active game object it is listed in one global list, most
// recently enabled first, which the realtime GI walks.
//
// Threads: main thread (the list too).

#include "Foundation/Containers/IntrusiveList.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"

namespace morix
{
class LightProbeGroup;

struct LightProbeGroupNode : IntrusiveListLinks<LightProbeGroupNode>
{
    LightProbeGroup* group = nullptr;
};

using LightProbeGroupList = IntrusiveList<LightProbeGroupNode>;

class LightProbeGroup : public Behaviour
{
public:
    explicit LightProbeGroup(MemoryLabel label);
    ~LightProbeGroup() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Moves the group to the front of the list (listing it when it was not).
    void AddToManager() override;
    // Unlists the group; nothing when it is not listed.
    void RemoveFromManager() override;

    bool IsListed() const { return m_Node.IsInList(); }

private:
    LightProbeGroupNode m_Node;
};

// The enabled groups on active game objects, walked from First() to End().
LightProbeGroupList& GetLightProbeGroupList();

// Class 220. Main thread, before type indices are assigned.
void RegisterClass_LightProbeGroup();
} // namespace morix
