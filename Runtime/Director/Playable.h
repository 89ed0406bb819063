#pragma once
// Playable: the base of every node of a PlayableGraph. It carries its type, its input ports
// (a weight and a source each), the restriction bits that tell scripts what they may not do
// with it, and the handle node through which scripts name it. Derived playables say whether
// they call script code and which engine managed class stands for them.
//
// The graph owns its playables: PlayableGraph::AddPlayable links one in, and the graph deletes
// it (label "Director") when the graph goes. Deleting a playable gives its handle node back.
//
// Threads: main thread, as the graph.

#include <cstdint>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Containers/IntrusiveList.h"
#include "Runtime/Director/PlayableHandles.h"

namespace morix
{
class PlayableGraph;
struct FrameData;

enum class PlayableType : int32_t
{
    Animation = 0,
    Audio = 1,
    Texture = 2,
    Script = 3,
};

// What scripts may not do with a playable; all clear when it is made.
enum PlayableRestriction : uint32_t
{
    kPlayableInputsLocked = 1u << 0,
    kPlayableWeightsLocked = 1u << 1,
    kPlayableDestroyLocked = 1u << 2,
};

// The engine managed classes that playables and outputs report; the scripting layer holds
// the classes themselves.
enum class PlayableManagedClass : int32_t
{
    Playable,
    MaterialEffectPlayable,
    TextureMixerPlayable,
    AnimationClipPlayable,
    PlayableOutput,
    TexturePlayableOutput,
    CameraPlayable,
};

class Playable;

// A playable's membership in its graph's playable list.
struct PlayableListNode : IntrusiveListLinks<PlayableListNode>
{
    Playable* playable = nullptr;
};

struct PlayableInputPort
{
    float weight = 0.0f;
    Playable* source = nullptr;
};

class Playable
{
public:
    explicit Playable(PlayableType type);
    virtual ~Playable();
    Playable(const Playable&) = delete;
    Playable& operator=(const Playable&) = delete;

    // The same node on every call, with its current version; the first call takes a node.
    PlayableHandle GetHandle();
    // The playable a valid handle names, else null.
    static Playable* FromHandle(const PlayableHandle& handle);

    // True for playables that never call script code (the graph then need not run scripts).
    virtual bool IsNativeOnly() const { return false; }
    virtual PlayableManagedClass GetScriptClass() const { return PlayableManagedClass::Playable; }
    // The frame work of the ProcessFrame pass. Native playables with a product override it; the
    // base has none of its own.
    virtual void ProcessFrame(int32_t callerIndex, const FrameData& frame, void* caller);
    // New ports are empty ({0, null}); ports beyond the count go.
    virtual void SetInputCount(int32_t count);
    int32_t GetInputCount() const { return static_cast<int32_t>(m_Inputs.size()); }
    const PlayableInputPort& GetInput(int32_t index) const { return m_Inputs[static_cast<size_t>(index)]; }
    // The port's source and weight; a port past the count is left alone.
    void SetInput(int32_t index, Playable* source, float weight);

    PlayableType GetType() const { return m_Type; }
    PlayableGraph* GetGraph() const { return m_Graph; }
    void SetGraph(PlayableGraph* graph) { m_Graph = graph; }
    PlayableListNode& GetGraphListNode() { return m_GraphListNode; }
    uint32_t GetRestrictions() const { return m_Restrictions; }
    void SetRestrictions(uint32_t restrictions) { m_Restrictions = restrictions; }

private:
    PlayableListNode m_GraphListNode;
    dynamic_array<PlayableInputPort> m_Inputs;
    PlayableHandleNode* m_Node = nullptr;
    PlayableGraph* m_Graph = nullptr;
    uint32_t m_Restrictions = 0;
    PlayableType m_Type;
};
} // namespace morix
