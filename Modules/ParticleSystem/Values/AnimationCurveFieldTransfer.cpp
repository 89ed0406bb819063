/*
 * Reads one named animation curve field from type-tree data into an existing curve, in stages:
 * find the field, convert it if its type differs, otherwise read keys and then the wrap and
 * rotation settings. Once a field is opened, every way out closes it with EndTransfer.
 */
#include "Modules/ParticleSystem/Values/AnimationCurveFieldTransfer.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/AnimationCurve.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

namespace morix
{
void TransferAnimationCurveField(TypeTreeReadTransfer& transfer, AnimationCurve& curve, const char* name)
{
    TypeTreeReadTransfer::ConversionFunction conversion = nullptr;
    const int stored = transfer.BeginTransfer(name, AnimationCurve::kTypeName, &conversion, false);
    // No field was opened, so there is none to end.
    if (stored == TypeTreeReadTransfer::kNotStored)
        return;
    if (stored == TypeTreeReadTransfer::kDifferentType)
    {
        if (conversion != nullptr)
            conversion(&curve, transfer);
        transfer.EndTransfer();
        return;
    }
    transfer.SetVersion(AnimationCurve::kVersion);

    // The keys go to a copy first, so that a count the bytes cannot hold changes nothing.
    AnimationCurve::KeyArray keys(curve.GetKeys(), curve.GetKeys().GetLabel());
    // The flag may already be up from an earlier read; only a change from clear to set is blamed
    // on this curve.
    const bool wasOutOfBounds = transfer.GetCacheReader().IsOutOfBounds();
    transfer.Transfer(keys, "m_Curve");
    if (!wasOutOfBounds && transfer.GetCacheReader().IsOutOfBounds())
    {
        MORIX_LOG_ERROR("The curve \"%s\" stores more keys than its data holds; it keeps the keys it had", name);
        transfer.EndTransfer();
        return;
    }
    curve.Assign(keys.begin(), keys.end());

    // Starting from the curve's own values keeps them where the transfer fills nothing in.
    int32_t preInfinity = curve.GetPreInfinity();
    int32_t postInfinity = curve.GetPostInfinity();
    int32_t rotationOrder = curve.GetRotationOrder();
    transfer.Transfer(preInfinity, "m_PreInfinity");
    transfer.Transfer(postInfinity, "m_PostInfinity");
    transfer.Transfer(rotationOrder, "m_RotationOrder");
    // Stored as read, as the curve's own transfer keeps them.
    curve.SetPreInfinity(static_cast<CurveWrapMode>(preInfinity));
    curve.SetPostInfinity(static_cast<CurveWrapMode>(postInfinity));
    curve.SetRotationOrder(rotationOrder);
    // Cached segments would still describe the old keys.
    curve.InvalidateCache();
    transfer.EndTransfer();
}
} // namespace morix
