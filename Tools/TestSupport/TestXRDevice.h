#pragma once
// An XR device of the tests' own: it answers the stereo members of the XR device interface
// from fields the test sets (eye view and projection matrices, the combined culling matrices,
// the eye aspect and viewport, the separation, single-pass, eye 0's texture scale-offset) and logs the notifications it is given ("begin
// camera single", "begin eye 0", "end eye 0 rendered", ...). Installed for its life as the one
// XR device; one at a time. Main thread only.

#include <string>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"

namespace morix::test
{
class TestXRDevice
{
public:
    TestXRDevice()
    {
        s_Current = this;
        for (Matrix4x4f& m : view)
            m = Matrix4x4f::identity;
        for (Matrix4x4f& m : projection)
            m = Matrix4x4f::identity;
        m_Interface.IsActive = [] { return s_Current->active; };
        m_Interface.RendersThisFrame = [] { return s_Current->rendersThisFrame; };
        m_Interface.GetEyeSeparation = [](float& out) {
            if (s_Current->separation < 0.0f)
                return false;
            out = s_Current->separation;
            return true;
        };
        m_Interface.GetEyeViewMatrix = [](Component&, StereoscopicEye eye, Matrix4x4f& out) { out = s_Current->view[eye]; };
        m_Interface.GetEyeProjectionMatrix = [](Component&, StereoscopicEye eye, Matrix4x4f& out) { out = s_Current->projection[eye]; };
        m_Interface.GetCullingMatrices = [](Component&, Matrix4x4f& outView, Matrix4x4f& outProjection) {
            outView = s_Current->cullingView;
            outProjection = s_Current->cullingProjection;
        };
        m_Interface.GetEyeAspect = [](const Rectf&, StereoscopicEye) { return s_Current->eyeAspect; };
        m_Interface.GetEyeViewport = [] { return s_Current->eyeViewport; };
        m_Interface.GetSinglePassStereo = [](Component&) { return s_Current->singlePass; };
        m_Interface.GetStereoRenderingMode = [] { return s_Current->singlePass ? 5 : 2; };
        m_Interface.GetEyeTextureScaleOffset = [](Vector4f& out) { out = s_Current->eyeTextureScaleOffset; };
        m_Interface.BeginCamera = [](Component&, bool single) { s_Current->log.push_back(single ? "begin camera single" : "begin camera"); };
        m_Interface.BeginEye = [](Component&, StereoscopicEye eye) { s_Current->log.push_back("begin eye " + std::to_string(int(eye))); };
        m_Interface.EndEye = [](Component&, StereoscopicEye eye, bool rendered) {
            s_Current->log.push_back("end eye " + std::to_string(int(eye)) + (rendered ? " rendered" : ""));
        };
        m_Previous = GetVRDeviceInterface();
        SetVRDeviceInterface(&m_Interface);
    }
    ~TestXRDevice()
    {
        SetVRDeviceInterface(m_Previous);
        s_Current = nullptr;
    }
    TestXRDevice(const TestXRDevice&) = delete;
    TestXRDevice& operator=(const TestXRDevice&) = delete;

    bool active = true;
    bool rendersThisFrame = true;
    bool singlePass = false;
    // Below zero: the device reports none.
    float separation = 0.064f;
    float eyeAspect = 0.9f;
    Rectf eyeViewport = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    // Left, right, centre.
    Matrix4x4f view[3];
    Matrix4x4f projection[3];
    Matrix4x4f cullingView = Matrix4x4f::identity;
    Matrix4x4f cullingProjection = Matrix4x4f::identity;
    // Eye 0's part of the eye textures.
    Vector4f eyeTextureScaleOffset{1.0f, 1.0f, 0.0f, 0.0f};
    std::vector<std::string> log;

private:
    static inline TestXRDevice* s_Current = nullptr;
    VRDeviceModuleInterface m_Interface;
    const VRDeviceModuleInterface* m_Previous = nullptr;
};
} // namespace morix::test
