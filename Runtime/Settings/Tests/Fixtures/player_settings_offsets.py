#!/usr/bin/env python3
"""Lays out the binary form of a default PlayerSettings from its field table alone, without
the engine: every field in stored order with its default value, the 4-byte padding after
strings, vectors and the rows marked "align", the splash-screen group inline, and the
read-only "mobileMTRenderingBaked" left out. Prints one line per field,
"<offset> <name> <hex bytes>", then "end <total size>".

Little-endian throughout; object references are {int32 file ID, int64 path ID}, null here."""

import struct
import sys

# (name, kind, default, align after). Kinds: bool, byte, int, uint, float, string, guid,
# pptr, vector2, color, rect, int_vector, pptr_vector, logo_vector, aspect, vr.
SPLASH = [
    ("m_SplashScreenBackgroundColor", "color", (35 / 255, 31 / 255, 32 / 255, 1.0), False),
    ("m_ShowMorixSplashScreen", "bool", True, False),
    ("m_ShowMorixSplashLogo", "bool", True, True),
    ("m_SplashScreenOverlayOpacity", "float", 1.0, False),
    ("m_SplashScreenAnimation", "int", 1, False),
    ("m_SplashScreenLogoStyle", "int", 1, False),
    ("m_SplashScreenDrawMode", "int", 0, True),
    ("m_SplashScreenBackgroundAnimationZoom", "float", 1.0, False),
    ("m_SplashScreenLogoAnimationZoom", "float", 1.0, False),
    ("m_SplashScreenBackgroundLandscapeAspect", "float", 1.0, False),
    ("m_SplashScreenBackgroundPortraitAspect", "float", 1.0, False),
    ("m_SplashScreenBackgroundLandscapeUvs", "rect", (0.0, 0.0, 1.0, 1.0), False),
    ("m_SplashScreenBackgroundPortraitUvs", "rect", (0.0, 0.0, 1.0, 1.0), False),
    ("m_SplashScreenLogos", "logo_vector", [], False),
    ("m_SplashScreenBackgroundLandscape", "pptr", None, False),
    ("m_SplashScreenBackgroundPortrait", "pptr", None, False),
    ("m_VirtualRealitySplashScreen", "pptr", None, False),
]

ROWS = [
    ("productGUID", "guid", None, False),
    ("AndroidProfiler", "bool", False, False),
    ("AndroidFilterTouchesWhenObscured", "bool", False, True),
    ("defaultScreenOrientation", "int", 4, False),
    ("targetDevice", "int", 2, False),
    ("useOnDemandResources", "bool", False, True),
    ("accelerometerFrequency", "int", 60, True),
    ("companyName", "string", "", False),
    ("productName", "string", "", False),
    ("defaultCursor", "pptr", None, False),
    ("cursorHotspot", "vector2", (0.0, 0.0), False),
] + SPLASH + [
    ("m_HolographicTrackingLossScreen", "pptr", None, False),
    ("defaultScreenWidth", "int", 1024, False),
    ("defaultScreenHeight", "int", 768, False),
    ("defaultScreenWidthWeb", "int", 960, False),
    ("defaultScreenHeightWeb", "int", 600, False),
    ("m_StereoRenderingPath", "int", 0, False),
    ("m_ActiveColorSpace", "int", 0, False),
    ("m_MTRendering", "bool", True, True),
    ("m_StackTraceTypes", "int_vector", [1, 1, 1, 1, 1, 1], False),
    ("iosShowActivityIndicatorOnLoading", "int", -1, False),
    ("androidShowActivityIndicatorOnLoading", "int", -1, False),
    ("tizenShowActivityIndicatorOnLoading", "int", -1, False),
    ("iosAppInBackgroundBehavior", "int", 0, False),
    ("displayResolutionDialog", "int", 1, False),
    ("iosAllowHTTPDownload", "bool", True, False),
    ("allowedAutorotateToPortrait", "bool", True, False),
    ("allowedAutorotateToPortraitUpsideDown", "bool", True, False),
    ("allowedAutorotateToLandscapeRight", "bool", True, False),
    ("allowedAutorotateToLandscapeLeft", "bool", True, False),
    ("useOSAutorotation", "bool", True, False),
    ("use32BitDisplayBuffer", "bool", True, False),
    ("preserveFramebufferAlpha", "bool", False, False),
    ("disableDepthAndStencilBuffers", "bool", False, True),
    ("androidBlitType", "int", 0, True),
    ("defaultIsFullScreen", "bool", True, False),
    ("defaultIsNativeResolution", "bool", True, False),
    ("macRetinaSupport", "bool", True, False),
    ("runInBackground", "bool", False, False),
    ("captureSingleScreen", "bool", False, False),
    ("muteOtherAudioSources", "bool", False, False),
    ("Prepare IOS For Recording", "bool", False, False),
    ("Force IOS Speakers When Recording", "bool", False, True),
    ("deferSystemGesturesMode", "int", 0, False),
    ("hideHomeButton", "bool", False, False),
    ("submitAnalytics", "bool", True, False),
    ("usePlayerLog", "bool", True, False),
    ("bakeCollisionMeshes", "bool", False, False),
    ("forceSingleInstance", "bool", False, False),
    ("resizableWindow", "bool", False, False),
    ("(one-byte field)", "byte", 0, True),
    ("macAppStoreCategory", "string", "public.app-category.games", False),
    ("gpuSkinning", "bool", False, False),
    ("graphicsJobs", "bool", False, False),
    ("xboxPIXTextureCapture", "bool", False, False),
    ("xboxEnableAvatar", "bool", False, False),
    ("xboxEnableKinect", "bool", False, False),
    ("xboxEnableKinectAutoTracking", "bool", False, False),
    ("xboxEnableFitness", "bool", False, False),
    ("visibleInBackground", "bool", True, False),
    ("allowFullscreenSwitch", "bool", True, True),
    ("graphicsJobMode", "int", 0, False),
    ("macFullscreenMode", "int", 2, False),
    ("d3d11FullscreenMode", "int", 1, True),
    ("xboxSpeechDB", "uint", 0, False),
    ("xboxEnableHeadOrientation", "bool", False, True),
    ("xboxEnableGuest", "bool", False, True),
    ("xboxEnablePIXSampling", "bool", False, True),
    ("metalFramebufferOnly", "bool", False, False),
    ("n3dsDisableStereoscopicView", "bool", False, False),
    ("n3dsEnableSharedListOpt", "bool", True, False),
    ("n3dsEnableVSync", "bool", False, False),
    ("xboxOneResolution", "int", 0, False),
    ("xboxOneSResolution", "int", 0, False),
    ("xboxOneXResolution", "int", 3, False),
    ("xboxOneMonoLoggingLevel", "int", 0, False),
    ("xboxOneLoggingLevel", "int", 1, False),
    ("xboxOneDisableEsram", "bool", False, True),
    ("xboxOnePresentImmediateThreshold", "uint", 0, False),
    ("videoMemoryForVertexBuffers", "int", 0, False),
    ("psp2PowerMode", "int", 0, False),
    ("psp2AcquireBGM", "bool", True, True),
    ("wiiUTVResolution", "int", 0, False),
    ("wiiUGamePadMSAA", "int", 1, False),
    ("wiiUSupportsNunchuk", "bool", False, False),
    ("wiiUSupportsClassicController", "bool", False, False),
    ("wiiUSupportsBalanceBoard", "bool", False, False),
    ("wiiUSupportsMotionPlus", "bool", False, False),
    ("wiiUSupportsProController", "bool", False, False),
    ("wiiUAllowScreenCapture", "bool", True, True),
    ("wiiUControllerCount", "int", 0, False),
    ("m_SupportedAspectRatios", "aspect", (True, True, True, True, True), False),
    ("bundleVersion", "string", "1.0", False),
    ("preloadedAssets", "pptr_vector", [], False),
    ("metroInputSource", "int", 0, False),
    ("wsaTransparentSwapchain", "bool", False, True),
    ("m_HolographicPauseOnTrackingLoss", "bool", True, False),
    ("xboxOneDisableKinectGpuReservation", "bool", False, False),
    ("xboxOneEnable7thCore", "bool", False, True),
    ("vrSettings", "vr", None, True),
    ("protectGraphicsMemory", "bool", False, True),
    ("useHDRDisplay", "bool", False, True),
    ("m_ColorGamuts", "int_vector", [0], False),
    ("targetPixelDensity", "int", 0, False),
    ("resolutionScalingMode", "int", 0, False),
    ("androidSupportedAspectRatio", "int", 1, False),
    ("androidMaxAspectRatio", "float", 2.1, True),
    ("cloudProjectId", "string", "", False),
    ("projectName", "string", "", False),
    ("organizationId", "string", "", False),
    ("cloudEnabled", "bool", False, False),
    ("enableNativePlatformBackendsForNewInputSystem", "bool", False, False),
    ("disableOldInputManagerSupport", "bool", False, False),
]


class Stream:
    def __init__(self):
        self.data = bytearray()

    def pack(self, form, *values):
        self.data += struct.pack("<" + form, *values)

    def align(self):
        while len(self.data) % 4:
            self.data.append(0)


def write_vr(out):
    # Each device record, then the padding after it; inside the records the marked fields pad.
    # "none" has no fields.
    out.align()
    out.pack("i", 0)  # cardboard depthFormat, then align
    out.align()
    out.pack("?", False)  # enableTransitionView
    out.align()
    out.pack("i???", 0, False, False, False)  # daydream, then align
    out.align()
    out.pack("ii", 0, 1)
    out.align()
    out.pack("i?", 1, False)  # hololens
    out.align()
    out.pack("??", False, True)  # oculus, then align
    out.align()
    out.align()


def write(out, kind, value):
    if kind == "bool":
        out.pack("?", value)
    elif kind == "byte":
        out.pack("B", value)
    elif kind == "int":
        out.pack("i", value)
    elif kind == "uint":
        out.pack("I", value)
    elif kind == "float":
        out.pack("f", value)
    elif kind == "string":
        encoded = value.encode("utf-8")
        out.pack("i", len(encoded))
        out.data += encoded
        out.align()
    elif kind == "guid":
        out.pack("IIII", 0, 0, 0, 0)
    elif kind == "pptr":
        out.pack("iq", 0, 0)
    elif kind == "vector2":
        out.pack("ff", *value)
    elif kind in ("color", "rect"):
        out.pack("ffff", *value)
    elif kind == "int_vector":
        out.pack("i", len(value))
        for entry in value:
            out.pack("i", entry)
        out.align()
    elif kind in ("pptr_vector", "logo_vector"):
        out.pack("i", len(value))
        out.align()
    elif kind == "aspect":
        out.pack("?????", *value)
        out.align()
    elif kind == "vr":
        write_vr(out)
    else:
        raise ValueError(kind)


def main():
    out = Stream()
    for name, kind, value, align in ROWS:
        start = len(out.data)
        write(out, kind, value)
        # The bytes of the field itself, without the padding an "align" row adds.
        field = bytes(out.data[start:])
        if align:
            out.align()
        sys.stdout.write("%d %s %s\n" % (start, name.replace(" ", "_"), field.hex()))
    sys.stdout.write("end %d\n" % len(out.data))


if __name__ == "__main__":
    main()
