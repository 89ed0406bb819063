#include "Runtime/GfxDevice/Programs/GpuProgramTypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr const char* kUnrecognisedTypeMessage =
    "GpuProgram creation error: shader program type is unrecognised. You might have a precompiled shader asset from an old Morix version.";

// Programs the test back end makes, marked in their stage kind with the kind of program.
constexpr int32_t kGLSLTestMark = 101;
constexpr int32_t kSPIRVTestMark = 102;
class MarkedTestProgram final : public GpuProgram
{
public:
    explicit MarkedTestProgram(int32_t mark) { SetStageKind(static_cast<GpuProgramStageKind>(mark)); }
};

// A back end that makes a marked program for every type the rules leave to it, or none.
class ProgramMakingDevice : public NullGfxDevice
{
public:
    ProgramMakingDevice(GfxDeviceRenderer kind, bool makesPrograms) : NullGfxDevice(kind), m_MakesPrograms(makesPrograms) {}
    GpuProgram* CreateBackendGpuProgram(GpuProgramType type, const uint8_t*, size_t, GpuProgramCreateInfo&) override
    {
        if (!m_MakesPrograms)
            return nullptr;
        return MORIX_NEW(MarkedTestProgram, kMemGfxDevice, type == kGpuProgramTypeSPIRV ? kSPIRVTestMark : kGLSLTestMark);
    }

private:
    bool m_MakesPrograms;
};

// A device of the kind, current on this thread and the back-end device, with the listed program
// types in the capabilities, while it lives.
class ScopedKindDevice
{
public:
    ScopedKindDevice(GfxDeviceRenderer kind, std::vector<int32_t> supportedTypes, bool makesPrograms = true)
        : m_Device(kind, makesPrograms), m_SavedCaps(GraphicsCapabilitiesInstance())
    {
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        caps.supportedGpuProgramTypeCount = static_cast<int32_t>(supportedTypes.size());
        for (size_t i = 0; i < supportedTypes.size(); ++i)
            caps.supportedGpuProgramTypes[i] = supportedTypes[i];
        SetMainGfxDevice(&m_Device);
        SetBackendGfxDevice(&m_Device);
    }
    ~ScopedKindDevice()
    {
        SetBackendGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        caps.supportedGpuProgramTypeCount = m_SavedCaps.supportedGpuProgramTypeCount;
        std::memcpy(caps.supportedGpuProgramTypes, m_SavedCaps.supportedGpuProgramTypes, sizeof(caps.supportedGpuProgramTypes));
    }
    NullGfxDevice& Device() { return m_Device; }

private:
    ProgramMakingDevice m_Device;
    struct SavedTypes
    {
        explicit SavedTypes(const GraphicsCapabilities& caps) : supportedGpuProgramTypeCount(caps.supportedGpuProgramTypeCount)
        {
            std::memcpy(supportedGpuProgramTypes, caps.supportedGpuProgramTypes, sizeof(supportedGpuProgramTypes));
        }
        int32_t supportedGpuProgramTypeCount;
        int32_t supportedGpuProgramTypes[GraphicsCapabilities::kMaxSupportedGpuProgramTypes];
    } m_SavedCaps;
};

enum class Made
{
    None,
    GLSL,
    SPIRV,
    Dummy,
};

Made WhatWasMade(GpuProgram* program)
{
    if (program == nullptr)
        return Made::None;
    const int32_t mark = program->GetStageKind();
    const Made made = mark == kGLSLTestMark ? Made::GLSL : (mark == kSPIRVTestMark ? Made::SPIRV : Made::Dummy);
    EXPECT_TRUE(program->IsSupported());
    MORIX_DELETE(program, kMemGfxDevice);
    return made;
}

TEST(GpuProgram, BaseFieldsAtConstruction)
{
    const DummyGpuProgram program;
    EXPECT_EQ(program.GetStageKind(), -1);
    EXPECT_TRUE(program.IsSupported());
    for (int i = 0; i < kGpuProgramChannelCount; ++i)
        EXPECT_EQ(program.GetChannelMap()[i], -1) << i;
    DummyGpuProgram unsupported;
    unsupported.SetNotSupported(true);
    EXPECT_FALSE(unsupported.IsSupported());
}

struct TypeCase
{
    GfxDeviceRenderer kind;
    std::vector<int32_t> supported;
    int32_t type;
    size_t codeSize;
    GpuProgramUsability usability;
    Made made;
    bool logged;
};

TEST(GpuProgram, UsabilityAndCreationByDeviceKindAndType)
{
    using enum GfxDeviceRenderer;
    constexpr GpuProgramUsability kCreate = kGpuProgramCreate;
    constexpr GpuProgramUsability kSkip = kGpuProgramSkip;
    const TypeCase cases[] = {
        // The null device builds every sub-program; creation through the type rules makes none.
        {Null, {}, 0, 64, kCreate, Made::None, true},
        {Null, {}, 1, 64, kCreate, Made::None, false},
        {Null, {}, 5, 64, kCreate, Made::None, false},
        {Null, {}, 13, 64, kCreate, Made::None, false},
        {Null, {}, 25, 64, kCreate, Made::None, false},
        {Null, {}, 26, 64, kCreate, Made::None, true},
        {OpenGLES3x, {5}, 0, 64, kCreate, Made::None, true},
        {OpenGLES3x, {5}, 1, 64, kSkip, Made::None, false},
        {OpenGLES3x, {5}, 5, 64, kCreate, Made::GLSL, false},
        {OpenGLES3x, {5}, 13, 64, kSkip, Made::None, false},
        {OpenGLES3x, {5}, 25, 64, kSkip, Made::None, false},
        {OpenGLES3x, {5}, 26, 64, kCreate, Made::None, true},
        // An OpenGL Core device that does not list type 5.
        {OpenGLCore, {2, 4}, 5, 64, kSkip, Made::None, false},
        {OpenGLCore, {2, 4}, 4, 64, kCreate, Made::GLSL, false},
        {OpenGLCore, {2, 4}, 13, 64, kSkip, Made::None, false},
        {OpenGLCore, {2, 4}, 25, 64, kSkip, Made::None, false},
        {OpenGLCore, {2, 4}, 26, 64, kCreate, Made::None, true},
        {Vulkan, {25}, 0, 64, kCreate, Made::None, true},
        {Vulkan, {25}, 1, 64, kSkip, Made::None, false},
        {Vulkan, {25}, 5, 64, kSkip, Made::None, false},
        {Vulkan, {25}, 13, 64, kSkip, Made::None, false},
        {Vulkan, {25}, 24, 64, kSkip, Made::None, false},
        {Vulkan, {25}, 25, 44, kCreate, Made::SPIRV, false},
        {Vulkan, {25}, 25, 43, kCreate, Made::Dummy, false},
        {Vulkan, {25}, 26, 64, kCreate, Made::None, true},
    };
    const std::vector<uint8_t> code(64, 0x5A);
    for (const TypeCase& c : cases)
    {
        ScopedKindDevice device(c.kind, c.supported);
        const std::string what = std::string(GetDeviceKindName(c.kind)) + " type " + std::to_string(c.type) + " code " + std::to_string(c.codeSize);
        EXPECT_EQ(IsGpuProgramTypeUsable(static_cast<GpuProgramType>(c.type)), c.usability) << what;
        test::LogCapture log;
        GpuProgramCreateInfo info;
        EXPECT_EQ(WhatWasMade(CreateGpuProgramForType(static_cast<GpuProgramType>(c.type), code.data(), c.codeSize, info)), c.made) << what;
        const std::vector<std::string> messages = log.Messages();
        EXPECT_EQ(messages, c.logged ? std::vector<std::string>{kUnrecognisedTypeMessage} : std::vector<std::string>{}) << what;
    }
}

TEST(GpuProgram, TheBaseDeviceOperationReachesTheTypeRules)
{
    ScopedKindDevice device(GfxDeviceRenderer::Vulkan, {25});
    const uint8_t code[8] = {};
    GpuProgramCreateInfo info;
    // The null device's own answer: a program of its class for every type, always supported.
    GpuProgram* own = device.Device().CreateGpuProgram(static_cast<GpuProgramType>(13), code, sizeof(code), info);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->IsSupported());
    device.Device().DestroyGpuProgram(own);
    // The base operation forwards to the type rules.
    EXPECT_EQ(WhatWasMade(device.Device().GfxDevice::CreateGpuProgram(kGpuProgramTypeSPIRV, code, sizeof(code), info)), Made::Dummy);
    EXPECT_EQ(WhatWasMade(device.Device().GfxDevice::CreateGpuProgram(static_cast<GpuProgramType>(13), code, sizeof(code), info)), Made::None);
}

TEST(GpuProgram, CreationWithoutABackendMakesNothing)
{
    ScopedKindDevice device(GfxDeviceRenderer::OpenGLCore, {5}, false);
    GpuProgramCreateInfo info;
    const uint8_t code[64] = {};
    EXPECT_EQ(CreateGpuProgramForType(static_cast<GpuProgramType>(5), code, sizeof(code), info), nullptr);
}

TEST(ShaderLevelFromCaps, LevelsOfCapabilityBits)
{
    struct Case
    {
        uint32_t caps;
        int32_t level;
    };
    const Case cases[] = {
        {0x0, 30},     {0x1, 20},     {0x21, 25},    {0xE3, 30},    {0x20001, 46}, {0x40000, 50},
        // The null device's bits.
        {227, 30},
        // The mask rules.
        {0xFF7, 35},   {0x1FF7, 40},  {0xCFF7, 45},  {0x31FF7, 46}, {0x3DFF7, 50}, {0x24000, 50}, {0x31FF7 | 0x4000, 50},
        {0x71FF7, 50},
        // The single bits, from where the masks left the level.
        {0x10, 30},    {0x11, 30},    {0x401, 35},   {0x800, 35},   {0x1001, 40},  {0x4001, 45},  {0x60001, 50},
        {0x1FF7 | 0x4000, 45},        {0xFF7 | 0x8000, 35},          {0xE3 | 0x1000, 40}, {0xE3 | 0x400, 35},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShaderLevelFromCaps(c.caps), c.level) << std::hex << c.caps;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
