// The Animator's stored form: Behaviour's fields, then the two references, the two modes and
// the four flags, aligned after the second and the fourth flag. Data of version 2 or older
// names the physics-step mode "m_AnimatePhysics"; the guided read turns it into the update mode.
#include "Modules/Animation/Animator/Animator.h"

#include <type_traits>

#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Animation/Assets/Avatar.h"
#include "Modules/Animation/Controllers/RuntimeAnimatorController.h"

namespace morix
{
namespace
{
// "m_Avatar" and "m_Controller": references whose two parts are kept out of animation.
template<class T>
struct AnimatorAssetReference
{
    static constexpr bool kIsObjectReference = true;
    static constexpr size_t kMinimumStoredBytes = 12;
    static const TypeRecord* GetReferencedTypeRecord() { return T::GetStaticTypeRecord(); }
    PPtr<T>& reference;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        InstanceID instanceID = reference.GetInstanceID();
        if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
            TransferObjectReference(transfer, instanceID, GetReferencedTypeRecord());
        else
            TransferObjectReferenceParts(transfer, instanceID, kMetaFlagNotAnimatable | kMetaFlagHiddenPart, GetReferencedTypeRecord());
        reference.SetInstanceID(instanceID);
    }
};
} // namespace

template<class TransferFunction>
void Animator::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(kClassVersion);
    AnimatorAssetReference<Avatar> avatar{m_Avatar};
    AnimatorAssetReference<RuntimeAnimatorController> controller{m_Controller};
    transfer.Transfer(avatar, "m_Avatar");
    transfer.Transfer(controller, "m_Controller");
    transfer.Transfer(m_CullingMode, "m_CullingMode");
    transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion", kMetaFlagNotAnimatable);
    transfer.Transfer(m_LinearVelocityBlending, "m_LinearVelocityBlending", kMetaFlagNotAnimatable);
    transfer.Align();
    if constexpr (kIsTypeTreeReadKind<TransferFunction>)
    {
        // Older Animators only told whether they ran in the physics step; that decides the
        // mode over whatever "m_UpdateMode" held, and a file without it gives Normal.
        if (transfer.IsStoredVersionAtMost(2))
        {
            bool animatePhysics = false;
            transfer.Transfer(animatePhysics, "m_AnimatePhysics");
            m_UpdateMode = animatePhysics ? static_cast<int32_t>(AnimatorUpdateMode::AnimatePhysics)
                                          : static_cast<int32_t>(AnimatorUpdateMode::Normal);
        }
    }
    transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy", kMetaFlagNotAnimatable);
    transfer.Transfer(m_AllowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization", kMetaFlagNotAnimatable);
    transfer.Align();
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(Animator);
} // namespace morix
