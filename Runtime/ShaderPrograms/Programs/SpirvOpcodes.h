#pragma once
// The SPIR-V opcodes, storage classes and decorations the program passes read (values of the
// published SPIR-V standard).

#include <cstdint>

namespace morix::spirv
{
constexpr uint32_t kMagic = 0x07230203u;
constexpr uint32_t kHeaderWords = 5;
constexpr uint32_t kBoundWord = 3;

enum Op : uint32_t
{
    kOpName = 5,
    kOpExtension = 10,
    kOpEntryPoint = 15,
    kOpCapability = 17,
    kOpTypeInt = 21,
    kOpTypeFloat = 22,
    kOpTypeVector = 23,
    kOpTypeMatrix = 24,
    kOpTypeImage = 25,
    kOpTypeSampledImage = 27,
    kOpTypeArray = 28,
    kOpTypeRuntimeArray = 29,
    kOpTypeStruct = 30,
    kOpTypePointer = 32,
    kOpConstant = 43,
    kOpFunction = 54,
    kOpFunctionCall = 57,
    kOpVariable = 59,
    kOpLoad = 61,
    kOpStore = 62,
    kOpCopyMemory = 63,
    kOpAccessChain = 65,
    kOpInBoundsAccessChain = 66,
    kOpPtrAccessChain = 67,
    kOpDecorate = 71,
    kOpMemberDecorate = 72,
    kOpVectorShuffle = 79,
    kOpCopyObject = 83,
};

constexpr uint32_t kDim1D = 0;
// OpTypeImage's Sampled operand: 2 for images read and written without a sampler.
constexpr uint32_t kImageSampledStorage = 2;
constexpr uint32_t kStorageClassUniformConstant = 0;
constexpr uint32_t kStorageClassUniform = 2;
constexpr uint32_t kStorageClassPushConstant = 9;
constexpr uint32_t kDecorationBinding = 33;
constexpr uint32_t kDecorationDescriptorSet = 34;
constexpr uint32_t kDecorationOffset = 35;
constexpr uint32_t kDecorationBuiltIn = 11;
constexpr uint32_t kBuiltInBaseVertex = 4424;
constexpr uint32_t kBuiltInBaseInstance = 4425;
constexpr uint32_t kBuiltInDrawIndex = 4426;
constexpr uint32_t kCapabilityDrawParameters = 4427;
} // namespace morix::spirv
