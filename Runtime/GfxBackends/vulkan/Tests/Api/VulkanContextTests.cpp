/*
 * Checks how the engine finds a Vulkan driver and builds its shared context: which extensions,
 * layers, features and queue family it settles on, and what it answers when a step fails. The
 * fixture tests read the context already made for the process, or call CreateVulkanInstance with
 * the enumeration and create entries of g_Vulkan swapped for functions that serve and record
 * s_Offered. Tests that need a context creation of their own run it in a child process, since
 * g_Vulkan, the context and the requested extension lists are global. A child reports its verdict
 * only through its exit code, so its conditions are gathered into one boolean.
 */
#include "Runtime/GfxBackends/vulkan/Api/VulkanContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Startup/CommandLine.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Tools/TestSupport/HeapTestSupport.h"
#include "Tools/TestSupport/Vulkan/VulkanTest.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using VKContextTest = test::VulkanTest;

// Turns the name pointers into a set of strings, so comparisons go by text and ignore order. A
// name listed twice would not show here; the tests that care about duplicates count entries or
// compare vectors.
std::set<std::string> NamesOf(const dynamic_array<const char*>& names)
{
    std::set<std::string> result;
    for (const char* name : names)
        result.insert(name);
    return result;
}

// Matches whole lines, so the expected text has to include the trailing newline that the console
// capture keeps.
int CountLines(const std::vector<std::string>& lines, const std::string& line) { return static_cast<int>(std::count(lines.begin(), lines.end(), line)); }

TEST_F(VKContextTest, LavapipeGetsTheWindowSurfaceExtensionsBothDeviceExtensionsAndFamilyZero)
{
    const VKContext& context = *Context();
    // The fixture hands out the global context itself, not a copy, which is why the tests below
    // that change its lists have to put them back.
    EXPECT_EQ(&context, &GetVKContext());
    EXPECT_NE(context.instance, VK_NULL_HANDLE);
    EXPECT_NE(context.physicalDevice, VK_NULL_HANDLE);
    EXPECT_NE(context.device, VK_NULL_HANDLE);
    EXPECT_NE(context.graphicsQueue, VK_NULL_HANDLE);
    // Presenting uses the very same queue handle as drawing, so work submitted for either goes
    // through one queue.
    EXPECT_EQ(context.presentQueue, context.graphicsQueue);
    EXPECT_EQ(context.queueFamilyIndex, 0u);
    // Lavapipe has no display extension; the validation layer comes from the environment, not
    // from the instance's own list.
    EXPECT_EQ(NamesOf(context.enabledInstanceExtensions), (std::set<std::string>{"VK_KHR_surface", "VK_KHR_xlib_surface", "VK_KHR_wayland_surface"}));
    EXPECT_TRUE(context.enabledLayers.empty());
    EXPECT_EQ(NamesOf(context.enabledDeviceExtensions),
              (std::set<std::string>{"VK_KHR_swapchain", "VK_KHR_sampler_mirror_clamp_to_edge", "VK_KHR_shader_draw_parameters"}));
    // The second name is a prefix of the first. Getting true for one and false for the other shows
    // that the lookup compares whole names rather than beginnings.
    EXPECT_TRUE(IsDeviceExtensionEnabled("VK_KHR_sampler_mirror_clamp_to_edge"));
    EXPECT_FALSE(IsDeviceExtensionEnabled("VK_KHR_sampler_mirror_clamp"));
}

// The copied features follow the device; the others stay off though lavapipe has several of them.
TEST_F(VKContextTest, TheDeviceGetsExactlyTheCopiedFeatures)
{
    // Asks the driver directly for its features, so the expectations follow the machine the test
    // runs on instead of a fixed table.
    VkPhysicalDeviceFeatures supported = {};
    g_Vulkan.vkGetPhysicalDeviceFeatures(Context()->physicalDevice, &supported);
    const VkPhysicalDeviceFeatures& enabled = Context()->enabledFeatures;
// The field name is also turned into a string, so that a failure says which feature was on. The
// macro supplies its own semicolon, hence none in the list below.
#define MORIX_CHECK_OFF(name) EXPECT_EQ(enabled.name, VK_FALSE) << #name;
    MORIX_CHECK_OFF(fullDrawIndexUint32)
    MORIX_CHECK_OFF(sampleRateShading)
    MORIX_CHECK_OFF(dualSrcBlend)
    MORIX_CHECK_OFF(multiDrawIndirect)
    MORIX_CHECK_OFF(depthBiasClamp)
    MORIX_CHECK_OFF(depthBounds)
    MORIX_CHECK_OFF(wideLines)
    MORIX_CHECK_OFF(largePoints)
    MORIX_CHECK_OFF(alphaToOne)
    MORIX_CHECK_OFF(multiViewport)
    MORIX_CHECK_OFF(occlusionQueryPrecise)
    MORIX_CHECK_OFF(pipelineStatisticsQuery)
    MORIX_CHECK_OFF(vertexPipelineStoresAndAtomics)
    MORIX_CHECK_OFF(shaderInt16)
    MORIX_CHECK_OFF(variableMultisampleRate)
    MORIX_CHECK_OFF(inheritedQueries)
#undef MORIX_CHECK_OFF
    EXPECT_TRUE(supported.multiDrawIndirect && supported.dualSrcBlend) << "lavapipe should offer these, or this test shows nothing";
    EXPECT_EQ(enabled.drawIndirectFirstInstance, supported.drawIndirectFirstInstance);
    // Every other field is the device's own answer.
    const VkBool32* enabledFields = &enabled.robustBufferAccess;
    // VkPhysicalDeviceFeatures is nothing but VkBool32 fields in a row with robustBufferAccess
    // first, so a pointer to that field can walk the whole struct by index.
    const VkBool32* supportedFields = &supported.robustBufferAccess;
    // Holds addresses inside the enabled struct, not values. The entries must match the list
    // checked above: a field missing here would be compared with the device's answer in the loop.
    const VkBool32* offFields[] = {&enabled.fullDrawIndexUint32, &enabled.sampleRateShading, &enabled.dualSrcBlend, &enabled.multiDrawIndirect,
                                   &enabled.depthBiasClamp, &enabled.depthBounds, &enabled.wideLines,
                                   &enabled.largePoints, &enabled.alphaToOne, &enabled.multiViewport, &enabled.occlusionQueryPrecise,
                                   &enabled.pipelineStatisticsQuery, &enabled.vertexPipelineStoresAndAtomics, &enabled.shaderInt16,
                                   &enabled.variableMultisampleRate, &enabled.inheritedQueries};
    int copied = 0;
    for (size_t i = 0; i < sizeof(VkPhysicalDeviceFeatures) / sizeof(VkBool32); ++i)
    {
        // Compares addresses, so a field is skipped for its position and not because its value
        // equals that of another field.
        if (std::find(std::begin(offFields), std::end(offFields), enabledFields + i) != std::end(offFields))
            continue;
        EXPECT_EQ(enabledFields[i], supportedFields[i]) << "feature field " << i;
        ++copied;
    }
    // The struct has 55 fields and 16 of them are in offFields, which leaves 39. The count shows
    // that each listed address was found exactly once in the walk and that no field escaped both
    // checks.
    EXPECT_EQ(copied, 39);
}

TEST_F(VKContextTest, DetectionOnLavapipeAnswersTwoAndTheFixedNamesStandOnce)
{
    test::ConsoleLineCapture console;
    // The fixture already has a context by now, so this detection runs beside a live one. It must
    // still answer, and log its line exactly once.
    EXPECT_EQ(DetectVulkan(), VulkanDetection::Available);
    EXPECT_EQ(CountLines(console.Lines(), "Vulkan detection: 2\n"), 1);
    EXPECT_NE(g_Vulkan.library, nullptr);
    // Counted over the requested list, not the enabled one: VK_KHR_display is requested even
    // though this driver does not offer it. A count of 1 also shows that the detection above did
    // not append the fixed names a second time.
    for (const char* name : {"VK_KHR_surface", "VK_KHR_display", "VK_KHR_xlib_surface", "VK_KHR_wayland_surface"})
    {
        int count = 0;
        for (size_t i = 0; i < GetRequestedInstanceExtensionCount(); ++i)
            count += std::strcmp(GetRequestedInstanceExtension(i), name) == 0 ? 1 : 0;
        EXPECT_EQ(count, 1) << name;
    }
    // VK_KHR_swapchain is already enabled on the fixture's device, so it was requested before.
    // Adding it again must leave one entry.
    AddRequestedDeviceExtension("VK_KHR_swapchain");
    int swapchains = 0;
    for (size_t i = 0; i < GetRequestedDeviceExtensionCount(); ++i)
        swapchains += std::strcmp(GetRequestedDeviceExtension(i), "VK_KHR_swapchain") == 0 ? 1 : 0;
    EXPECT_EQ(swapchains, 1);
}

// Succeeds with a count of zero, so detection cannot rely on the result code alone.
VkResult VKAPI_CALL NoPhysicalDevices(VkInstance, uint32_t* count, VkPhysicalDevice*)
{
    *count = 0;
    return VK_SUCCESS;
}
// The reverse case: the count claims one device but the call fails, so detection cannot rely on
// the count alone.
VkResult VKAPI_CALL PhysicalDevicesFail(VkInstance, uint32_t* count, VkPhysicalDevice*)
{
    *count = 1;
    return VK_ERROR_INITIALIZATION_FAILED;
}

// An instance that reports no device, or whose count fails, is not a Vulkan machine.
TEST_F(VKContextTest, DetectionAnswersZeroWithoutAPhysicalDeviceOrWhenTheCountFails)
{
    for (PFN_vkEnumeratePhysicalDevices enumerate : {&NoPhysicalDevices, &PhysicalDevicesFail})
    {
        // Declared inside the loop so that each replacement is limited to its own case and the two
        // never stack.
        test::VulkanEntryPointOverride devices(g_Vulkan.vkEnumeratePhysicalDevices, enumerate);
        test::ConsoleLineCapture console;
        EXPECT_EQ(DetectVulkan(), VulkanDetection::Unavailable);
        EXPECT_EQ(CountLines(console.Lines(), "Vulkan detection: 0\n"), 1);
    }
}

// The instance's inputs through the table: the layers and extensions a test offers, and the
// create call, which records what it was given and refuses.
struct OfferedInstance
{
    // The first three lists are input set by a test; the remaining members are output, written
    // when the engine calls the create function.
    std::vector<std::string> layers;
    std::vector<std::string> loaderExtensions;
    std::vector<std::string> layerExtensions; // offered by every layer
    std::vector<std::string> createdLayers;
    std::vector<std::string> createdExtensions;
    // Stays 0 until the create call is reached, so a test expecting another value also proves that
    // the call happened.
    uint32_t apiVersion = 0;
    std::string applicationName;
    std::string engineName;
};
// Global because Vulkan entry points are plain function pointers with no room for a test's own
// data. The created lists are appended to, so a test resets the whole object before each run that
// it compares.
OfferedInstance s_Offered;

// Answers Vulkan's two-step enumeration for layers and extensions alike. With null records it only
// reports how many names there are; with an array it writes at most *count entries and stores back
// the number written. The last parameter picks which char array of the record receives the name,
// so one body serves both record types.
template<class T>
VkResult Fill(const std::vector<std::string>& names, uint32_t* count, T* records, char (T::*field)[VK_MAX_EXTENSION_NAME_SIZE])
{
    if (records == nullptr)
    {
        *count = static_cast<uint32_t>(names.size());
        return VK_SUCCESS;
    }
    *count = std::min<uint32_t>(*count, static_cast<uint32_t>(names.size()));
    for (uint32_t i = 0; i < *count; ++i)
    {
        // Zeroing the record first matters for the copy: strncpy writes at most size - 1
        // characters, so the last byte stays zero and even an overlong name ends properly.
        records[i] = T{};
        std::strncpy(records[i].*field, names[i].c_str(), VK_MAX_EXTENSION_NAME_SIZE - 1);
    }
    return VK_SUCCESS;
}
VkResult VKAPI_CALL OfferLayers(uint32_t* count, VkLayerProperties* layers) { return Fill(s_Offered.layers, count, layers, &VkLayerProperties::layerName); }
// A null layer name is how Vulkan asks for the extensions of the loader and drivers. A layer's
// name gets the shared layer list, whichever layer it is.
VkResult VKAPI_CALL OfferExtensions(const char* layer, uint32_t* count, VkExtensionProperties* extensions)
{
    return Fill(layer == nullptr ? s_Offered.loaderExtensions : s_Offered.layerExtensions, count, extensions, &VkExtensionProperties::extensionName);
}
// Copies the names into strings, so the record does not depend on how long the caller's arrays
// live. It reads pApplicationInfo without a null check, so the engine must supply one. Refusing
// means that there is never an instance for the test to destroy.
VkResult VKAPI_CALL RecordAndRefuseInstance(const VkInstanceCreateInfo* info, const VkAllocationCallbacks*, VkInstance* instance)
{
    for (uint32_t i = 0; i < info->enabledLayerCount; ++i)
        s_Offered.createdLayers.push_back(info->ppEnabledLayerNames[i]);
    for (uint32_t i = 0; i < info->enabledExtensionCount; ++i)
        s_Offered.createdExtensions.push_back(info->ppEnabledExtensionNames[i]);
    s_Offered.apiVersion = info->pApplicationInfo->apiVersion;
    s_Offered.applicationName = info->pApplicationInfo->pApplicationName;
    s_Offered.engineName = info->pApplicationInfo->pEngineName;
    *instance = VK_NULL_HANDLE;
    return VK_ERROR_INCOMPATIBLE_DRIVER;
}

// Runs CreateVulkanInstance against made-up layers and extensions. That function writes the
// enabled names into the global context, which the other tests share, so the fixture saves both
// lists beforehand and restores them along with the command line.
class OfferedInstanceTest : public VKContextTest
{
protected:
    void SetUp() override
    {
        // The base class comes first because Context() is read right after it. The names have to
        // be copied before a test body calls CreateWith, which overwrites them.
        VKContextTest::SetUp();
        s_Offered = OfferedInstance();
        for (const char* name : Context()->enabledLayers)
            m_SavedLayers.push_back(name);
        for (const char* name : Context()->enabledInstanceExtensions)
            m_SavedExtensions.push_back(name);
    }
    void TearDown() override
    {
        SetupCommandLine(m_SavedArgc, m_SavedArgv);
        // The program's context keeps the names it was made with.
        VKContext& context = GetVKContext();
        // Cleared before refilling, or the names left by the last CreateWith would stay in front
        // of the saved ones.
        context.enabledLayers.clear();
        for (const char* name : m_SavedLayers)
            context.enabledLayers.push_back(name);
        context.enabledInstanceExtensions.clear();
        for (const char* name : m_SavedExtensions)
            context.enabledInstanceExtensions.push_back(name);
    }
    // Runs CreateVulkanInstance over the offered names, with or without the option.
    std::vector<std::string> CreateWith(bool forceLayers)
    {
        // The option is spelled here with capitals and in the debug report tests without, so both
        // spellings have to be recognised.
        const char* arguments[] = {"player", "-Force-Vulkan-Layers"};
        // The array is the same either way; a count of 1 hides the option behind the program name.
        SetupCommandLine(forceLayers ? 2 : 1, arguments);
        // All three entries are replaced together: the first two decide what seems to be
        // installed, and the third keeps the request from reaching a real driver.
        test::VulkanEntryPointOverride layers(g_Vulkan.vkEnumerateInstanceLayerProperties, &OfferLayers);
        test::VulkanEntryPointOverride extensions(g_Vulkan.vkEnumerateInstanceExtensionProperties, &OfferExtensions);
        test::VulkanEntryPointOverride create(g_Vulkan.vkCreateInstance, &RecordAndRefuseInstance);
        test::ConsoleLineCapture console;
        // The recording function refuses every request, so a null instance is the expected outcome
        // in each case, whatever names were chosen.
        EXPECT_EQ(CreateVulkanInstance(), VK_NULL_HANDLE);
        return console.Lines();
    }

    // These initialisers run when the fixture is constructed, before SetUp and the test body, so
    // they still see the program's real command line.
    int m_SavedArgc = GetArgc();
    const char* const* m_SavedArgv = GetArgv();
    // Keeps pointers, not text: the strings belong to whoever put them in the context and must
    // outlive the test. The same holds for the extensions.
    std::vector<const char*> m_SavedLayers;
    std::vector<const char*> m_SavedExtensions;
};

TEST_F(OfferedInstanceTest, ValidationLayersOnlyWithTheOptionTheCombinedOneAloneElseTheInstalledOnesInTheirOrder)
{
    struct Case
    {
        bool option;
        std::vector<std::string> installed;
        std::vector<std::string> enabled;
    };
    // In the second case the combined layer is installed between two others and is still enabled
    // alone. In the third the result follows a fixed order and not the installed one:
    // unique_objects is installed first but enabled last, and the Khronos layer is left out.
    const Case cases[] = {
        {false, {"VK_LAYER_LUNARG_standard_validation", "VK_LAYER_GOOGLE_threading"}, {}},
        {true, {"VK_LAYER_LUNARG_object_tracker", "VK_LAYER_LUNARG_standard_validation", "VK_LAYER_GOOGLE_threading"}, {"VK_LAYER_LUNARG_standard_validation"}},
        {true,
         {"VK_LAYER_GOOGLE_unique_objects", "VK_LAYER_LUNARG_swapchain", "VK_LAYER_KHRONOS_validation", "VK_LAYER_GOOGLE_threading", "VK_LAYER_LUNARG_core_validation"},
         {"VK_LAYER_GOOGLE_threading", "VK_LAYER_LUNARG_core_validation", "VK_LAYER_LUNARG_swapchain", "VK_LAYER_GOOGLE_unique_objects"}},
        // Lavapipe's machine: only the Khronos layer, which is not among the names.
        {true, {"VK_LAYER_KHRONOS_validation"}, {}},
    };
    for (const Case& c : cases)
    {
        // Starts each case empty, otherwise createdLayers would still hold the names of the case
        // before.
        s_Offered = OfferedInstance();
        s_Offered.layers = c.installed;
        const std::vector<std::string> lines = CreateWith(c.option);
        EXPECT_EQ(s_Offered.createdLayers, c.enabled);
        std::vector<std::string> layerLines;
        for (const std::string& line : lines)
        {
            // rfind with position 0 only tries the start of the line, which makes it a prefix
            // test.
            if (line.rfind("[Vulkan init] layer enabled: ", 0) == 0)
                layerLines.push_back(line);
        }
        std::vector<std::string> expectedLines;
        for (const std::string& name : c.enabled)
            expectedLines.push_back("[Vulkan init] layer enabled: " + name + "\n");
        // Compares the lines in order, so the log must name the same layers in the same sequence
        // as the create call. With no layer enabled there must be no such line at all.
        EXPECT_EQ(layerLines, expectedLines);
    }
}

TEST_F(OfferedInstanceTest, ExtensionsEnabledAreTheRequestedAvailableOnesInTheImplementationsOrderEachOnce)
{
    // One enabled layer is enough to bring in the layer's extensions as a second source besides
    // the loader's.
    s_Offered.layers = {"VK_LAYER_GOOGLE_threading"};
    s_Offered.loaderExtensions = {"VK_KHR_wayland_surface", "VK_EXT_debug_utils", "VK_KHR_surface"};
    // VK_KHR_surface is offered here a second time, to show that it is passed to the create call
    // and logged only once.
    s_Offered.layerExtensions = {"VK_EXT_debug_report", "VK_KHR_surface"};
    const std::vector<std::string> lines = CreateWith(true);
    // The order is that of the offer, with wayland before surface, and the names that nobody
    // requested are gone.
    EXPECT_EQ(s_Offered.createdExtensions, (std::vector<std::string>{"VK_KHR_wayland_surface", "VK_KHR_surface"}));
    EXPECT_EQ(s_Offered.apiVersion, 0x400000u);
    EXPECT_EQ(s_Offered.applicationName, "Morix");
    EXPECT_EQ(s_Offered.engineName, "Morix");
    std::vector<std::string> extensionLines;
    for (const std::string& line : lines)
    {
        if (line.rfind("[Vulkan init] extensions:", 0) == 0)
            extensionLines.push_back(line);
    }
    // The count is taken before duplicates are dropped: three names from the loader and two from
    // the layer make 5, yet only four name lines follow because VK_KHR_surface occurs in both.
    EXPECT_EQ(extensionLines, (std::vector<std::string>{
                                  "[Vulkan init] extensions: count=5\n",
                                  "[Vulkan init] extensions: name=VK_KHR_wayland_surface, enabled=1\n",
                                  "[Vulkan init] extensions: name=VK_EXT_debug_utils, enabled=0\n",
                                  "[Vulkan init] extensions: name=VK_KHR_surface, enabled=1\n",
                                  "[Vulkan init] extensions: name=VK_EXT_debug_report, enabled=0\n",
                              }));
    // The refused instance is reported by name.
    bool reported = false;
    // The prefix stops just before the line number, so the check survives edits that move the
    // reporting code.
    for (const std::string& line : lines)
        reported = reported || line.rfind("Vulkan error VK_ERROR_INCOMPATIBLE_DRIVER (-9) file: Runtime/GfxDevice/vulkan/VKContext, line: ", 0) == 0;
    EXPECT_TRUE(reported);
}

// Device creation through the instance's lookups of a test's own: the queue families a device
// shows, and a create call that records the family it was asked for and refuses.
std::vector<VkQueueFlags> s_Families;
// A child process handles one case, so this starts at 0 there and needs no reset between cases.
int s_CreateDeviceCalls = 0;
uint32_t s_RequestedFamily = 0;
// Starts at a value the engine should never ask for, so that the expected 0.0 cannot be mistaken
// for a priority that was never recorded.
float s_RequestedPriority = -1.0f;
// Has to be stored before the seam is installed, since the seam forwards to it every name it does
// not replace.
PFN_vkGetInstanceProcAddr s_RealGetInstanceProcAddr = nullptr;
// Follows the same two-step protocol as Fill: a null array asks for the count, otherwise entries
// are written up to the smaller of the caller's capacity and the list.
void VKAPI_CALL ShowFamilies(VkPhysicalDevice, uint32_t* count, VkQueueFamilyProperties* families)
{
    if (families == nullptr)
    {
        *count = static_cast<uint32_t>(s_Families.size());
        return;
    }
    for (uint32_t i = 0; i < *count && i < s_Families.size(); ++i)
    {
        families[i] = VkQueueFamilyProperties{};
        families[i].queueFlags = s_Families[i];
        families[i].queueCount = 1;
    }
}
// Looks only at the first queue request and its first priority, so at least one of each must be
// present. The failure it returns is what the engine is expected to log.
VkResult VKAPI_CALL RecordAndRefuseDevice(VkPhysicalDevice, const VkDeviceCreateInfo* info, const VkAllocationCallbacks*, VkDevice* device)
{
    ++s_CreateDeviceCalls;
    s_RequestedFamily = info->pQueueCreateInfos[0].queueFamilyIndex;
    s_RequestedPriority = info->pQueueCreateInfos[0].pQueuePriorities[0];
    *device = VK_NULL_HANDLE;
    return VK_ERROR_INITIALIZATION_FAILED;
}
// Replaces device functions at the point where the engine looks them up. With s_Families empty the
// real family query is handed out, so the device shows its own families, while vkCreateDevice is
// replaced in every case.
PFN_vkVoidFunction VKAPI_CALL SeamGetInstanceProcAddr(VkInstance instance, const char* name)
{
    if (std::strcmp(name, "vkGetPhysicalDeviceQueueFamilyProperties") == 0 && !s_Families.empty())
        return reinterpret_cast<PFN_vkVoidFunction>(&ShowFamilies);
    if (std::strcmp(name, "vkCreateDevice") == 0)
        return reinterpret_cast<PFN_vkVoidFunction>(&RecordAndRefuseDevice);
    return s_RealGetInstanceProcAddr(instance, name);
}

// Each case in a child process: a failed creation leaves the context half made.
TEST(VKContextCreation, AFailedOrRefusedDeviceGivesNoContext)
{
    // In this style the child starts the test program afresh and runs just this test, so it does
    // not inherit a context or a loaded library from the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        std::vector<VkQueueFlags> families; // empty: the device's own
        int createCalls;
        // Not looked at when createCalls is 0, because no request was made that could carry a
        // family.
        uint32_t family;
    };
    // In the second case family 0 only computes and transfers while family 1 has the graphics bit,
    // so index 1 must be requested. That rules out code that simply takes the first family.
    const Case cases[] = {
        {{}, 1, 0},
        {{VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT, VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT}, 1, 1},
        // No family draws: refused before the device is asked for.
        {{VK_QUEUE_COMPUTE_BIT, VK_QUEUE_TRANSFER_BIT}, 0, 0},
    };
    for (const Case& c : cases)
    {
        // The seam goes in after the library is loaded, which fills g_Vulkan, and before
        // CreateVKContext looks anything up. Exit code 4 means that the library did not load, 3
        // that a condition failed. The Vulkan error line must appear exactly when the create call
        // was made, so the case without a drawing family must not log it. _Exit ends the child
        // without running destructors on the half-made context.
        EXPECT_EXIT(
            {
                if (!LoadVulkanLibrary())
                    std::_Exit(4);
                s_Families = c.families;
                s_RealGetInstanceProcAddr = g_Vulkan.vkGetInstanceProcAddr;
                g_Vulkan.vkGetInstanceProcAddr = &SeamGetInstanceProcAddr;
                test::ConsoleLineCapture console;
                const bool none = CreateVKContext() == nullptr;
                bool reported = false;
                for (const std::string& line : console.Lines())
                    reported = reported || line.rfind("Vulkan error VK_ERROR_INITIALIZATION_FAILED (-3) file: Runtime/GfxDevice/vulkan/VKContext, line: ", 0) == 0;
                const bool asExpected = none && s_CreateDeviceCalls == c.createCalls && reported == (c.createCalls == 1) &&
                                        (c.createCalls == 0 || (s_RequestedFamily == c.family && s_RequestedPriority == 0.0f)) &&
                                        GetVKContext().device == VK_NULL_HANDLE;
                std::_Exit(asExpected ? 0 : 3);
            },
            testing::ExitedWithCode(0), "")
            << c.families.size() << " families";
    }
}

// An XR runtime is asked for the Vulkan kind before the instance exists, adds the extensions it
// needs (those on offer are enabled, the others dropped) and names a device that is not
// enumerated: the first one is used.
int32_t s_AskedKind = -1;
bool s_AskedBeforeInstance = false;
// Stands in for the runtime's callback. It records what it was asked and when, then requests its
// extensions from inside the call, which works only if the engine builds its extension lists
// afterwards. The handle it returns is a made-up number that matches no enumerated device.
void* XRGraphicsDevice(int32_t renderer)
{
    s_AskedKind = renderer;
    s_AskedBeforeInstance = GetVKContext().instance == VK_NULL_HANDLE;
    AddRequestedInstanceExtension("VK_KHR_get_physical_device_properties2");
    AddRequestedInstanceExtension("VK_XR_not_offered_anywhere");
    AddRequestedDeviceExtension("VK_KHR_maintenance1");
    return reinterpret_cast<void*>(uintptr_t(0x5EED));
}

// Compares text, since the context's pointers need not be the same as the literals in the test.
bool Holds(const dynamic_array<const char*>& names, const char* name)
{
    for (const char* held : names)
        if (std::strcmp(held, name) == 0)
            return true;
    return false;
}

TEST(VKContextCreation, AnXRRuntimeIsAskedFirstAndGetsTheExtensionsOnOffer)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The interface object is local to the child, so it is unregistered as soon as the context
    // exists. The device list is then enumerated again, to compare the chosen device with the
    // first entry. A failed expectation in the child would not reach the parent by itself, so
    // HasFailure is folded into the exit code after the validation log is checked.
    EXPECT_EXIT(
        {
            VRDeviceModuleInterface xr;
            xr.GetGraphicsDevice = &XRGraphicsDevice;
            SetVRDeviceInterface(&xr);
            const GfxDeviceCreationParams params = GetGfxDeviceCreationParams(GfxDeviceRenderer::Vulkan);
            VKContext* context = CreateVKContext(&params);
            SetVRDeviceInterface(nullptr);
            if (context == nullptr)
                std::_Exit(4);
            dynamic_array<VkPhysicalDevice> devices(kMemTempAlloc);
            uint32_t count = 0;
            g_Vulkan.vkEnumeratePhysicalDevices(context->instance, &count, nullptr);
            devices.resize_uninitialized(count);
            g_Vulkan.vkEnumeratePhysicalDevices(context->instance, &count, devices.data());
            const bool ok = s_AskedKind == 21 && s_AskedBeforeInstance && count > 0 && context->physicalDevice == devices[0] &&
                            Holds(context->enabledInstanceExtensions, "VK_KHR_get_physical_device_properties2") &&
                            !Holds(context->enabledInstanceExtensions, "VK_XR_not_offered_anywhere") &&
                            Holds(context->enabledDeviceExtensions, "VK_KHR_maintenance1") &&
                            Holds(context->enabledDeviceExtensions, "VK_KHR_swapchain");
            test::CheckVulkanValidationLog();
            std::_Exit(ok && !testing::Test::HasFailure() ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

// Without a driver the loader opens but no instance is made: detection answers 0, and so does
// the context.
TEST(VKContextCreation, WithoutADriverDetectionAnswersZeroAndThereIsNoContext)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The variable is set before the first Vulkan call of the fresh child, and overwrites an
    // inherited value, so the loader looks for its driver list in a file that does not exist. A
    // non-null library shows that the zero comes from the missing driver and not from a missing
    // loader. CreateVKContext stands last in the condition and runs only if the detection results
    // were right.
    EXPECT_EXIT(
        {
            setenv("VK_ICD_FILENAMES", "/nonexistent/icd.json", 1);
            test::ConsoleLineCapture console;
            const VulkanDetection detected = DetectVulkan();
            const bool line = CountLines(console.Lines(), "Vulkan detection: 0\n") == 1;
            const bool unavailable = detected == VulkanDetection::Unavailable;
            std::_Exit(unavailable && line && g_Vulkan.library != nullptr && CreateVKContext() == nullptr ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
