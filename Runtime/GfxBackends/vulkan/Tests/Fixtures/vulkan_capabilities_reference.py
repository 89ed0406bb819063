#!/usr/bin/env python3
"""The capability record the Vulkan back end should fill for the machine's first device,
computed from `vulkaninfo --json` alone: the device's properties, features, extensions and
format properties, read through the engine's format tables as tabled (the CSV files beside
this script). Prints one "field=value" line per field; multi-valued fields as "field.index".
Sample masks follow the framebuffer sample-count limits, which a device's 2D optimal image
formats report."""
import csv
import glob
import json
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
HEADER = "/usr/include/vulkan/vulkan_core.h"


def enum_values(prefix):
    text = open(HEADER).read()
    return {m.group(1): int(m.group(2), 0) for m in re.finditer(r"\b(" + prefix + r"\w+) = (0x[0-9A-Fa-f]+|\d+),", text)}


FORMATS = {name: value for name, value in enum_values("VK_FORMAT_").items() if value <= 184}
FEATURE_BITS = enum_values("VK_FORMAT_FEATURE_")


def csv_rows(name):
    with open(os.path.join(HERE, name)) as f:
        return list(csv.DictReader(f))


def run_vulkaninfo():
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ)
        env.pop("VK_INSTANCE_LAYERS", None)
        subprocess.run(["vulkaninfo", "--json"], cwd=folder, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        files = glob.glob(os.path.join(folder, "*.json"))
        with open(files[0]) as f:
            return json.load(f)["capabilities"]["device"]


def main():
    device = run_vulkaninfo()
    properties = device["properties"]["VkPhysicalDeviceProperties"]
    limits = properties["limits"]
    features = device["features"]["VkPhysicalDeviceFeatures"]
    extensions = device["extensions"]

    def tiling(format_value, which):
        for name, value in FORMATS.items():
            if value == format_value and name in device["formats"]:
                bits = 0
                for feature in device["formats"][name]["VkFormatProperties"][which]:
                    bits |= FEATURE_BITS[feature]
                return bits
        return 0

    def features_of(v):
        return tiling(v, "linearTilingFeatures") | tiling(v, "optimalTilingFeatures")

    def optimal(v):
        return tiling(v, "optimalTilingFeatures")

    SAMPLED, STORAGE, COLOR, BLEND, DEPTH, FILTER, VERTEX = 0x1, 0x2, 0x80, 0x100, 0x200, 0x1000, 0x40
    out = {}
    vendor_names = {0x0000: "REFERENCE", 0x3D3D: "3dLabs", 0x102B: "Matrox", 0x5333: "S3", 0x1039: "SIS", 0x18CA: "XGI", 0x8086: "Intel",
                    0x1002: "ATI", 0x10DE: "NVIDIA", 0x1023: "Trident", 0x104A: "Imagination Technologies", 0x1106: "VIA/S3", 0x121A: "3dfx",
                    0x1AB8: "Parallels", 0x1414: "Microsoft", 0x15AD: "VMWare", 0x5143: "Qualcomm", 0x4144564E: "NVIDIA", 0x13B5: "ARM",
                    0x1010: "Imagination Technologies"}
    vendor = properties["vendorID"]
    api = properties["apiVersion"]
    driver = "0x%08x" % properties["driverVersion"]
    out["vendorString"] = vendor_names.get(vendor, "Unknown (ID=%x)" % vendor)
    out["rendererString"] = properties["deviceName"]
    out["driverVersionString"] = driver
    out["fixedVersionString"] = "Vulkan %d.%d.%d [%s]" % (api >> 22, (api >> 12) & 0x3FF, api & 0xFFF, driver)
    out["vendorID"] = vendor
    out["rendererID"] = properties["deviceID"]
    out["maxTextureSize"] = limits["maxImageDimension2D"]
    out["maxRenderTextureSize"] = limits["maxImageDimension2D"]
    out["maxCubemapSize"] = limits["maxImageDimensionCube"]
    out["maxTexUnits"] = min(64, limits["maxPerStageDescriptorSampledImages"])
    out["maxConstantBufferSize"] = limits["maxUniformBufferRange"]
    out["maxTextureArraySlices"] = limits["maxImageArrayLayers"]
    out["maxMRTs"] = min(8, limits["maxColorAttachments"])
    out["maxRandomWriteTargets"] = min(8, limits["maxPerStageDescriptorStorageBuffers"])
    aniso = bool(features["samplerAnisotropy"])
    out["hasAnisoFilter"] = int(aniso)
    out["maxAnisoLevel"] = max(1, int(limits["maxSamplerAnisotropy"])) if aniso else 1
    out["hasIndependentBlend"] = int(bool(features["independentBlend"]))
    out["hasBlendLogicOps"] = int(bool(features["logicOp"]))
    out["vkShaderClipDistance"] = int(bool(features["shaderClipDistance"]))
    out["vkFillModeNonSolid"] = int(bool(features["fillModeNonSolid"]))
    out["vkTimestampPeriod"] = "%g" % limits["timestampPeriod"]
    caps = 0x20CFF7 if limits["maxColorAttachments"] > 7 else 0xCFF7
    if features["geometryShader"]:
        caps |= 0x1000
    if features["tessellationShader"]:
        caps |= 0x30000
    if limits["maxVertexOutputComponents"] > 127 and limits["maxFragmentInputComponents"] > 127:
        caps |= 0x8
    if features["imageCubeArray"]:
        caps |= 0x2000
    out["shaderCaps"] = caps

    def mask(counts):
        bits = {"VK_SAMPLE_COUNT_1_BIT": 1, "VK_SAMPLE_COUNT_2_BIT": 2, "VK_SAMPLE_COUNT_4_BIT": 4, "VK_SAMPLE_COUNT_8_BIT": 8, "VK_SAMPLE_COUNT_16_BIT": 16}
        result = 0
        for count in counts:
            if count in bits:
                result |= 1 << bits[count]
        return result

    color_mask = mask(limits["framebufferColorSampleCounts"])
    depth_mask = mask(limits["framebufferDepthSampleCounts"])
    depth_stencil_mask = mask(set(limits["framebufferDepthSampleCounts"]) & set(limits["framebufferStencilSampleCounts"]))

    D16, D24S8, D32S8 = 124, 129, 130
    depth = [0xFFFFFFFF, depth_mask if optimal(D16) & DEPTH else 0, 0]
    depth_stencil = 0
    for candidate in (D24S8, D32S8):
        if optimal(candidate) & DEPTH:
            depth[2] = depth_stencil_mask
        if features_of(candidate) & DEPTH:
            depth_stencil = candidate
            break
    for i, value in enumerate(depth):
        out["msaaSampleCountMaskDepth.%d" % i] = value
    out["vkDepthStencilFormat"] = depth_stencil

    for row in csv_rows("texture_formats.csv"):
        linear = int(row["linear"])
        out["supportsTextureFormat.%s" % row["texture_format"]] = int(linear != 0 and bool(features_of(linear) & SAMPLED))

    rt = {}
    for row in csv_rows("render_texture_formats.csv"):
        f = int(row["render_texture_format"])
        if row["linear"] == "depth":
            rt[f] = (depth_stencil, depth_stencil)
        else:
            rt[f] = (int(row["linear"]), int(row["srgb"]))
    # 10-10-10-2 moves to A2B10G10R10 where only that one samples and renders.
    if (optimal(58) & 0x81) != 0x81 and (optimal(64) & 0x81) == 0x81:
        rt[8] = (64, 64)
    support, random_write, masks, masks_srgb = {}, {}, {}, {}
    for f in range(28):
        if f in (7, 9):
            continue
        v = rt[f][0]
        is_depth = f in (1, 3)
        support[f] = int(v != 0 and (is_depth or bool(features_of(v) & COLOR)))
        random_write[f] = int(v != 0 and bool(features_of(v) & STORAGE))
        masks[f] = (depth_stencil_mask if f == 1 else depth_mask if f == 3 else color_mask) if support[f] else 0
        masks_srgb[f] = masks[f]
    hdr = None
    for candidate in (11, 2, 8):
        if (optimal(rt[candidate][0]) & (BLEND | FILTER)) == (BLEND | FILTER):
            hdr = candidate
            break
    if hdr is None:
        hdr = next((c for c in (11, 2, 8) if support[c]), 0)
    for default, source in ((7, 0), (9, hdr)):
        support[default], random_write[default] = support[source], random_write[source]
        masks[default], masks_srgb[default] = masks[source], masks_srgb[source]
    out["vkDefaultHDRFormat"] = hdr
    for f in range(28):
        out["supportsRenderTextureFormat.%d" % f] = support[f]
        out["supportsRandomWriteOnRenderTextureFormat.%d" % f] = random_write[f]
        out["msaaSampleCountMask.%d" % f] = masks[f]
        out["msaaSampleCountMaskSRGB.%d" % f] = masks_srgb[f]

    def usage(v):
        bits = features_of(v)
        return (2 if bits & SAMPLED else 0) | (4 if bits & STORAGE else 0) | (8 if bits & BLEND else 0) | (16 if bits & (COLOR | DEPTH) else 0)

    for row in csv_rows("graphics_formats.csv"):
        out["formatUsage.%s" % row["graphics_format"]] = usage(int(row["vk_format"]))
    out["formatUsage.56"] = usage(rt[8][0])

    out["hasNativeDepthTexture"] = support[1]
    out["hasNativeShadowMap"] = support[3]
    out["hasStencilInDepthTexture"] = int(bool(support[1]) and depth_stencil != 0 and bool(optimal(depth_stencil) & SAMPLED))
    out["hasMirrorOnce"] = int("VK_KHR_sampler_mirror_clamp_to_edge" in extensions)

    vertex = [(100, 103, 106, 109), (76, 83, 90, 97), (9, 16, 23, 37), (9, 16, 23, 37), (10, 17, 24, 38), (70, 77, 84, 91), (71, 78, 85, 92),
              (13, 20, 27, 41), (14, 21, 28, 42), (74, 81, 88, 95), (75, 82, 89, 96), (98, 101, 104, 107), (99, 102, 105, 108)]
    for i, row in enumerate(vertex):
        dims = 0
        for n, v in enumerate(row):
            if tiling(v, "bufferFeatures") & VERTEX:
                dims |= 1 << n
        out["vertexFormatDimensions.%d" % i] = dims

    for key, value in out.items():
        sys.stdout.write("%s=%s\n" % (key, value))


if __name__ == "__main__":
    main()
