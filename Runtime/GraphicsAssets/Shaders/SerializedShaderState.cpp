/*
 * Serializes the render state of a pass as a tree of small records, where the leaf is a float with
 * its property name and the blend, stencil and fog colour records are built from that leaf. One
 * Transfer body serves both reading and writing, so its call order is the stored order. The state
 * declares its version first, moves the blending of all render targets, lets a version-1 type tree
 * fill the first target, and then goes on with the fields both paths share.
 */
#include "Runtime/GraphicsAssets/Shaders/SerializedShaderState.h"

#include "Runtime/GraphicsAssets/Shaders/ShaderTransferHelpers.h"

namespace morix
{
// Name 4, blending 8 * 56 = 448, padded flag 4, loose values 13 * 8 = 104, stencil 3 * 32 = 96,
// fog colour 36 and five closing items of 4 each make 712. A field added to Transfer needs its
// share in the constant, and then this number changes too.
static_assert(SerializedShaderState::kMinimumStoredBytes == 712);

template<class TransferFunction>
void SerializedShaderFloatValue::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(val, "val");
    TransferPropertyName(transfer, name, "name");
}

// The vector has a name of its own after those of its four components, so an unbound one takes 4 *
// 20 + 16 = 96 bytes.
template<class TransferFunction>
void SerializedShaderVectorValue::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(w, "w");
    TransferPropertyName(transfer, name, "name");
}

template<class TransferFunction>
void SerializedShaderRTBlendState::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(srcBlend, "srcBlend");
    transfer.Transfer(destBlend, "destBlend");
    transfer.Transfer(srcBlendAlpha, "srcBlendAlpha");
    transfer.Transfer(destBlendAlpha, "destBlendAlpha");
    transfer.Transfer(blendOp, "blendOp");
    transfer.Transfer(blendOpAlpha, "blendOpAlpha");
    transfer.Transfer(colMask, "colMask");
}

template<class TransferFunction>
void SerializedStencilOp::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(pass, "pass");
    transfer.Transfer(fail, "fail");
    transfer.Transfer(zFail, "zFail");
    transfer.Transfer(comp, "comp");
}

template<class TransferFunction>
void SerializedShaderState::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_Name, "m_Name");
    for (int target = 0; target < kRenderTargetCount; ++target)
    {
        // "rtBlend0" to "rtBlend7".
        char fieldName[] = "rtBlend0";
        // Index 7 is the digit at the end of the name, so target 3 gives "rtBlend3". Only one
        // character is replaced, which works for at most ten targets.
        fieldName[7] = static_cast<char>('0' + target);
        transfer.Transfer(rtBlend[target], fieldName);
    }
    transfer.Transfer(rtSeparateBlend, "rtSeparateBlend");
    transfer.Align();
    if constexpr (kIsTypeTreeReadKind<TransferFunction>)
    {
        // Version 1 kept one set of blend fields at the state's own level.
        if (transfer.IsStoredVersion(1))
        {
            // Called directly instead of as a named field, so "srcBlend" to "colMask" are looked
            // up among the state's own fields.
            rtBlend[0].Transfer(transfer);
            // With the flag false, rtBlend[0] applies to all targets, so the other seven need
            // nothing from the old data.
            rtSeparateBlend = false;
        }
    }
    transfer.Transfer(zClip, "zClip");
    transfer.Transfer(zTest, "zTest");
    transfer.Transfer(zWrite, "zWrite");
    transfer.Transfer(culling, "culling");
    transfer.Transfer(offsetFactor, "offsetFactor");
    transfer.Transfer(offsetUnits, "offsetUnits");
    transfer.Transfer(alphaToMask, "alphaToMask");
    transfer.Transfer(stencilOp, "stencilOp");
    transfer.Transfer(stencilOpFront, "stencilOpFront");
    transfer.Transfer(stencilOpBack, "stencilOpBack");
    transfer.Transfer(stencilReadMask, "stencilReadMask");
    transfer.Transfer(stencilWriteMask, "stencilWriteMask");
    transfer.Transfer(stencilRef, "stencilRef");
    transfer.Transfer(fogStart, "fogStart");
    transfer.Transfer(fogEnd, "fogEnd");
    transfer.Transfer(fogDensity, "fogDensity");
    transfer.Transfer(fogColor, "fogColor");
    transfer.Transfer(fogMode, "fogMode");
    transfer.Transfer(gpuProgramID, "gpuProgramID");
    transfer.Transfer(m_Tags, "m_Tags");
    transfer.Transfer(m_LOD, "m_LOD");
    transfer.Transfer(lighting, "lighting");
    transfer.Align();
}

MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(SerializedShaderFloatValue);
MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(SerializedShaderVectorValue);
MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(SerializedShaderRTBlendState);
MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(SerializedStencilOp);
MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(SerializedShaderState);
} // namespace morix
