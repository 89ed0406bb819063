// The kit's record and block checks over hostile GI data files (EnlightenDataFuzzInput.h): the
// files are read as the engine's loaders read them, and whatever passes the checks must go
// through the solver, the material buffers, the probes and the RGBX load without reading
// outside a block or a buffer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Foundation/Startup/FoundationLayer.h"
#include "PlatformLayers/Enlighten/EnlightenMaterials.h"
#include "PlatformLayers/Enlighten/GeoRGBXTexture.h"
#include "PlatformLayers/Enlighten/RadiositySolver.h"
#include "PlatformLayers/Enlighten/Tests/Fixtures/KitRecordReader.h"
#include "PlatformLayers/Enlighten/Tests/Fuzz/EnlightenDataFuzzInput.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::InitializeFoundationLayer(*argc, *argv);
    // Damaged files are the normal case here, so the errors the kit reports for them are swallowed
    // instead of flooding the fuzzer's log.
    Geo::SetErrorHandler([](Geo::Severity, const char*, void*) {}, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    // Split returns six entries even for empty input, so the fixed indices 0 to 5 below need no
    // check.
    std::vector<std::vector<uint8_t>> files = EnlightenDataFuzzInput::Split(data, size);
    KitRecordReader::Records r;

    // The texture depends on none of the other files, so it is tried first, before the early
    // returns that a bad workspace or visibility file causes.
    Geo::MemoryInputStream rgbStream(files[5].data(), files[5].size());
    Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::Create();
    if (texture->Load(rgbStream, -1))
    {
        size_t texels = size_t(texture->GetWidth()) * size_t(texture->GetHeight()) * 4;
        // Reading the final byte tests that an accepted texture really holds width x height x 4
        // bytes: for 2 x 1 that is index 7. The volatile keeps the compiler from dropping the
        // read.
        volatile uint8_t last = texture->GetTexels()[texels - 1];
        (void)last;
    }
    texture->Release();

    if (!r.ReadInputWorkspace(files[0]) || !r.ReadVisibility(files[1]))
        return 0;
    int32_t n = Enlighten::GetClusterCount(&r.workspace);
    // Visibility is checked against the workspace's cluster count, because the two files may each
    // be well formed and still belong to different systems.
    if (!Enlighten::CheckInputWorkspace(&r.workspace) || !Enlighten::CheckVisibility(r.visibility, n, r.visibilityBytes))
        return 0;
    // Caps the n x n work at 2048 clusters, since 2048 x 2048 is exactly 1 << 22. The product is
    // taken in 64 bits because 32 would overflow from n = 46341.
    if (int64_t(n) * n > (1 << 22))
        return 0;
    Enlighten::SystemSolver solver;
    solver.Bind(&r.workspace, r.visibility);
    Enlighten::Environment environment;
    // Sky and light are fixed, so differences between runs come from the input files alone.
    std::vector<float> sky(Enlighten::kEnvironmentFloats, 0.25f);
    environment.Set(Enlighten::kEnvironmentResolution, sky.data());
    Geo::GeoVector<Enlighten::SolverLight> lights(1);
    lights[0].colour[0] = 1.0f;
    solver.ComputeInput(lights, environment);
    solver.Bounce(0.9f);

    // A core can pass its own check and still describe another number of clusters than the bound
    // solver, so the counts are compared before its map is used with the solver.
    if (r.ReadCore(files[2]) && Enlighten::CheckRadSystemCore(&r.core) && r.core.m_Head.m_ClusterCount == n)
    {
        int32_t w = r.core.m_Head.m_OutputWidth, h = r.core.m_Head.m_OutputHeight;
        // Bounds the output to 1 << 20 texels, or 4 MiB at four bytes each, before anything is
        // allocated from sizes the file supplies.
        if (int64_t(w) * h <= (1 << 20))
        {
            std::vector<uint8_t> out(size_t(w) * size_t(h) * 4);
            const int32_t* map = static_cast<const int32_t*>(r.core.m_Blocks[0].m_Data);
            solver.WriteIrradiance(out.data(), w * 4, w, h, map, Enlighten::TextureFormatCode::Rgb9e5, 1.0f);
            // Directionality has the tighter limit of 256 clusters (256 x 256 = 1 << 16). It
            // writes over the irradiance in the same buffer, with the same row pitch.
            if (int64_t(n) * n <= (1 << 16))
                solver.WriteDirectionality(out.data(), w * 4, w, h, map);
            if (r.ReadMaterial(files[3]) && Enlighten::CheckMaterialData(&r.material, n))
            {
                std::vector<uint8_t> ws(Enlighten::CalcDynamicMaterialWorkspaceSize(&r.material) + 16);
                std::vector<uint8_t> ab(Enlighten::CalcAlbedoBufferSize(&r.workspace) + 16),
                    eb(Enlighten::CalcEmissiveBufferSize(&r.workspace) + 16);
                auto* workspace = Enlighten::CreateDynamicMaterialWorkspace(&r.material, ws.data());
                auto* albedo = Enlighten::CreateAlbedoBuffer(&r.workspace, ab.data());
                auto* emissive = Enlighten::CreateEmissiveBuffer(&r.workspace, eb.data());
                std::vector<uint8_t> albedoTexels(size_t(w) * size_t(h) * 4, 128), emissionTexels(size_t(w) * size_t(h) * 8, 0);
                // These inputs have passed the checks, so a null here means that check and
                // creation disagree. The abort makes the fuzzer record it as a crash.
                if (!workspace || !albedo || !emissive)
                    std::abort();
                Enlighten::InitialiseAlbedoBufferFromTexture(workspace, &r.material, {albedoTexels.data(), w, h, w * 4}, 1, albedo);
                Enlighten::InitialiseEmissiveBufferFromTexture(workspace, &r.material, {emissionTexels.data(), w, h, w * 8}, 1, emissive);
                std::vector<uint8_t> scratch(Enlighten::CalcMaterialGuidsLookupWorkspaceSize(&r.material));
                const Geo::GeoGuid* materials = static_cast<const Geo::GeoGuid*>(r.material.m_Blocks[0].m_Data);
                // The colour is set only on a material that could be made dynamic. The buffer
                // update comes after, so that it runs with the new colour in the workspace.
                if (Enlighten::InitialiseMaterialEmissiveAsDynamic(workspace, &r.material, materials[0], Geo::GeoGuid::Invalid,
                                                                   Geo::GeoGuid::Invalid, scratch.data()))
                    Enlighten::SetMaterialEmissiveColour(workspace, &r.material, materials[0], Geo::GeoGuid::Invalid, Geo::GeoGuid::Invalid,
                                                         {1, 2, 3, 1}, scratch.data());
                Enlighten::UpdateEmissiveBuffer(workspace, &r.material, emissive);
                solver.SetAlbedo(Enlighten::GetAlbedoColours(albedo));
                solver.SetEmission(Enlighten::GetEmissiveColours(emissive));
            }
        }
    }

    // Probes are tried even when the core or material file was refused; they need only the
    // solver's radiosity from the bounce above.
    if (r.ReadProbes(files[4]) && Enlighten::CheckRadProbeSetCore(&r.probes) &&
        int64_t(r.probes.m_Head.m_ProbeCount) * r.probes.m_Head.m_ClusterCount <= (1 << 20))
    {
        std::vector<float> output(size_t(r.probes.m_Head.m_ProbeCount) * 27);
        Enlighten::EvaluateProbes(&r.probes, environment, output.data(), [&](const Geo::GeoGuid&, int32_t count, const float** radiosity) {
            // The probe file names its own cluster count. Refusing a different one keeps the
            // evaluation from indexing the solver's n values per channel with another system's
            // count.
            if (count != n)
                return false;
            for (int c = 0; c < 3; ++c)
                radiosity[c] = solver.GetRadiosity(c);
            return true;
        });
    }
    return 0;
}
