// The emitters against the NumPy model of the same rules: after 30 frames from the same seeds,
// rates, delta times and transforms, the particle array equals the model's record for record
// (positions and velocities within 1e-5 relative, with an absolute floor of 1e-5 near zero;
// counts, energies' order and colours exactly).

#include "Modules/ParticlesLegacy/Emitters/EllipsoidParticleEmitter.h"
#include "Modules/ParticlesLegacy/Emitters/MeshParticleEmitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Modules/ParticlesLegacy/Tests/LegacyParticleTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Runs emitters through the engine for 30 frames and compares the resulting particles with those
// computed by an external Python model from the same inputs. A ModelCase holds the settings of one
// run, and RunCase applies them to a real game object, records the position and delta time of each
// frame, and sends everything to the model as JSON. A setting therefore has to reach both the
// emitter and the JSON, or the two sides simulate different things. The tests at the end differ
// only in the ModelCase values they pass, and RunCase destroys its objects so that cases do not
// affect one another.
struct ModelMesh
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<uint16_t> indices;
    MeshTopology topology = kMeshTopologyTriangles;
};

// The defaults describe a world-space ellipsoid emitter without rotation or scaling, and a test
// overrides just the fields its case is about. minEmitterRange and semiAxes reach the emitter only
// for ellipsoids; systematic, interpolate and mesh only when ellipsoid is false.
struct ModelCase
{
    const char* name = "";
    bool ellipsoid = true;
    bool worldSpace = true;
    bool oneShot = false;
    float minEmission = 40.0f, maxEmission = 60.0f;
    float minEnergy = 1.0f, maxEnergy = 2.0f;
    Vector3f worldVelocity{0.5f, 1.0f, 0.0f};
    Vector3f localVelocity{0.0f, 0.0f, 2.0f};
    Vector3f rndVelocity{1.0f, 0.5f, 0.25f};
    Vector3f tangentVelocity{0.0f, 0.0f, 0.0f};
    float minEmitterRange = 0.0f;
    Vector3f semiAxes{1.0f, 2.0f, 0.5f};
    bool systematic = false, interpolate = false;
    ModelMesh mesh;
    Vector3f step{0.1f, 0.0f, -0.05f};
    Quaternionf rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vector3f scale{1.0f, 1.0f, 1.0f};
    // When false, the same rate is used for every frame; when true, RunCase cycles through four
    // rates so that delta times differ between frames.
    bool varyRate = false;
};

// Builds a rotation quaternion from an axis and an angle. Multiplying degrees by pi / 360 gives
// half the angle in radians, and dividing by the axis length lets callers pass an axis that is not
// normalised, but not a zero one. Turn(0, 1, 0, 90) gives half = 0.785 and the quaternion (0,
// 0.707, 0, 0.707).
Quaternionf Turn(float x, float y, float z, float degrees)
{
    const float half = degrees * 3.14159265f / 360.0f;
    const float length = std::sqrt(x * x + y * y + z * z);
    const float s = std::sin(half) / length;
    return Quaternionf(x * s, y * s, z * s, std::cos(half));
}

ModelMesh Quad(MeshTopology topology)
{
    ModelMesh mesh;
    // The third corner is raised to z = 0.5, so the two halves of the quad do not lie in one
    // plane. Two of the normals are tilted and longer than one unit, which makes differences in
    // normal handling visible.
    mesh.positions = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0.5f), Vector3f(-1, 1, 0)};
    mesh.normals = {Vector3f(0, 0, 1), Vector3f(0, 0.2f, 1), Vector3f(0.3f, 0, 1), Vector3f(0, 0, 1)};
    mesh.topology = topology;
    if (topology == kMeshTopologyTriangleStrip)
        mesh.indices = {0, 1, 3, 3, 3, 2, 1, 2, 0};
    else
        mesh.indices = {0, 1, 2, 0, 2, 3};
    return mesh;
}

// The comma goes before every element except the first, so an empty list gives a valid "[]".
std::string VectorListJson(const std::vector<Vector3f>& list)
{
    std::string text = "[";
    for (size_t i = 0; i < list.size(); ++i)
        text += (i ? "," : "") + test::VectorJson(list[i]);
    return text + "]";
}

class LegacyEmitterModel : public test::LegacyParticleTest
{
protected:
    void RunCase(const ModelCase& row)
    {
        SCOPED_TRACE(row.name);
        // Restarts the random generators for each case, so the numbers drawn do not depend on
        // which cases ran before it.
        test::ReseedLegacyGenerators();
        GameObject& gameObject = MakeObject(row.name, row.ellipsoid ? "EllipsoidParticleEmitter" : "MeshParticleEmitter");
        ParticleEmitter& emitter = *gameObject.QueryComponent<ParticleEmitter>();
        Transform& transform = *gameObject.QueryTransform();
        // Has to be read before the loop moves the object. The model receives it apart from the
        // per-frame positions, as the place the emitter was at before frame 0.
        const Vector3f awakePosition = transform.GetPosition();
        transform.SetRotation(row.rotation);
        transform.SetLocalScale(row.scale);
        emitter.SetUseWorldSpace(row.worldSpace);
        emitter.SetOneShot(row.oneShot);
        emitter.SetMinEmission(row.minEmission);
        emitter.SetMaxEmission(row.maxEmission);
        emitter.SetMinEnergy(row.minEnergy);
        emitter.SetMaxEnergy(row.maxEnergy);
        // The values written as plain numbers in this function, here the sizes, the velocity
        // scale, the rotation settings and the normal velocities, appear again as literals in the
        // JSON below. Change both places together.
        emitter.SetMinSize(0.2f);
        emitter.SetMaxSize(0.7f);
        emitter.SetWorldVelocity(row.worldVelocity);
        emitter.SetLocalVelocity(row.localVelocity);
        emitter.SetRndVelocity(row.rndVelocity);
        emitter.SetTangentVelocity(row.tangentVelocity);
        emitter.SetEmitterVelocityScale(0.5f);
        emitter.SetRndRotation(true);
        emitter.SetAngularVelocity(45.0f);
        emitter.SetRndAngularVelocity(90.0f);

        Mesh* mesh = nullptr;
        if (!row.ellipsoid)
        {
            // The cast relies on MakeObject having been given the component name chosen by the
            // same row.ellipsoid flag.
            MeshParticleEmitter& shape = static_cast<MeshParticleEmitter&>(emitter);
            mesh = static_cast<Mesh*>(ProduceObject(Mesh::GetStaticTypeRecord(), Mesh::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
            mesh->SetVertices(row.mesh.positions.data(), uint32_t(row.mesh.positions.size()));
            mesh->SetNormals(row.mesh.normals.data(), uint32_t(row.mesh.normals.size()));
            mesh->SetIndices(row.mesh.indices.data(), uint32_t(row.mesh.indices.size()), 0, row.mesh.topology, false, 0);
            // The emitter is given the mesh's instance ID, not the pointer, so the mesh has to
            // stay alive until the frames have run; it is destroyed at the end of the function.
            shape.SetMeshID(mesh->GetInstanceID());
            shape.SetSystematic(row.systematic);
            shape.SetInterpolateTriangles(row.interpolate);
            shape.SetMinNormalVelocity(0.5f);
            shape.SetMaxNormalVelocity(1.5f);
        }
        else
        {
            EllipsoidParticleEmitter& shape = static_cast<EllipsoidParticleEmitter&>(emitter);
            shape.SetEllipsoid(row.semiAxes);
            shape.SetMinEmitterRange(row.minEmitterRange);
        }

        std::vector<float> deltas;
        std::vector<Vector3f> positions;
        for (int frame = 0; frame < 30; ++frame)
        {
            // Computed from the frame number instead of adding the step each time, so rounding
            // errors do not build up. With the default step, frame 0 is at (1, 2, 3) and frame 29
            // at about (3.9, 2, 1.55).
            const Vector3f position = Vector3f(1.0f, 2.0f, 3.0f) + row.step * float(frame);
            transform.SetPosition(position);
            const int rates[] = {20, 30, 60, 25};
            // Position and delta time are set before the emitters update, so the update sees this
            // frame's values. Both lists store what the engine reports back, not what was
            // requested, and so the model works from the same numbers as the emitter.
            deltas.push_back(AdvanceFrame(row.varyRate ? rates[frame % 4] : 20));
            positions.push_back(transform.GetPosition());
            UpdateAllParticleEmitters();
        }

        std::ostringstream json;
        // The keys and their nesting are what the Python script reads, so renaming one here means
        // changing the script too.
        json << "{\"shape\":\"" << (row.ellipsoid ? "ellipsoid" : "mesh") << "\",";
        json << "\"emitter\":{\"minSize\":0.2,\"maxSize\":0.7,\"minEnergy\":" << test::FloatText(row.minEnergy)
             << ",\"maxEnergy\":" << test::FloatText(row.maxEnergy) << ",\"minEmission\":" << test::FloatText(row.minEmission)
             << ",\"maxEmission\":" << test::FloatText(row.maxEmission) << ",\"emitterVelocityScale\":0.5"
             << ",\"worldVelocity\":" << test::VectorJson(row.worldVelocity) << ",\"localVelocity\":" << test::VectorJson(row.localVelocity)
             << ",\"rndVelocity\":" << test::VectorJson(row.rndVelocity) << ",\"tangentVelocity\":" << test::VectorJson(row.tangentVelocity)
             << ",\"useWorldSpace\":" << (row.worldSpace ? "true" : "false") << ",\"rndRotation\":true,\"rndAngularVelocity\":90"
             << ",\"angularVelocity\":45,\"oneShot\":" << (row.oneShot ? "true" : "false") << "},";
        // Written for mesh emitters as well, just as the meshEmitter block is written for
        // ellipsoids, so these keys are present in every case. Only the mesh entry changes form,
        // being null for an ellipsoid.
        json << "\"ellipsoid\":" << test::VectorJson(row.semiAxes) << ",\"minEmitterRange\":" << test::FloatText(row.minEmitterRange) << ",";
        if (row.ellipsoid)
            json << "\"mesh\":null,";
        else
        {
            json << "\"mesh\":{\"positions\":" << VectorListJson(row.mesh.positions) << ",\"normals\":" << VectorListJson(row.mesh.normals)
                 << ",\"indices\":[";
            for (size_t i = 0; i < row.mesh.indices.size(); ++i)
                json << (i ? "," : "") << row.mesh.indices[i];
            json << "],\"topology\":\"" << (row.mesh.topology == kMeshTopologyTriangleStrip ? "strip" : "triangles") << "\"},";
        }
        json << "\"meshEmitter\":{\"systematic\":" << (row.systematic ? "true" : "false")
             << ",\"interpolate\":" << (row.interpolate ? "true" : "false") << ",\"minNormalVelocity\":0.5,\"maxNormalVelocity\":1.5},";
        // The rotation is listed as x, y, z, w. The positions array has one entry per frame and
        // must stay as long as the dt array, since entry i of both describes frame i.
        json << "\"transform\":{\"awake_position\":" << test::VectorJson(awakePosition) << ",\"rotation\":[" << test::FloatText(row.rotation.x) << ","
             << test::FloatText(row.rotation.y) << "," << test::FloatText(row.rotation.z) << "," << test::FloatText(row.rotation.w)
             << "],\"scale\":" << test::VectorJson(row.scale) << ",\"positions\":" << VectorListJson(positions) << "},";
        json << "\"dt\":[";
        for (size_t i = 0; i < deltas.size(); ++i)
            json << (i ? "," : "") << test::FloatText(deltas[i]);
        json << "]}";

        const std::vector<std::string> lines = test::RunLegacyModel("LegacyEmitterReference.py", "emit", json.str());
        test::ExpectParticlesMatchModel(emitter.GetParticles(), lines);
        // Guards against a case that emits next to nothing, where agreement with the model would
        // prove little.
        EXPECT_GT(emitter.GetParticleCount(), 10u);
        if (mesh != nullptr)
            DestroyObjectImmediate(mesh);
        // The next case's frames step its own emitter alone.
        DestroyObjectImmediate(&gameObject);
    }
};

// Covers the ellipsoid in three ways: the default emitter range of 0 under a rotation about a
// slanted axis, the range at 1 in local space with changing frame rates, and a one-shot emission.
TEST_F(LegacyEmitterModel, EllipsoidsMatchTheModel)
{
    ModelCase filled;
    filled.name = "filled world ellipsoid";
    filled.rotation = Turn(1, 2, 0.5f, 40);
    filled.tangentVelocity = Vector3f(1.0f, -2.0f, 0.5f);
    RunCase(filled);

    ModelCase shell;
    shell.name = "shell in local space";
    shell.worldSpace = false;
    shell.minEmitterRange = 1.0f;
    shell.rotation = Turn(0, 1, 0, 90);
    shell.tangentVelocity = Vector3f(0.0f, 0.0f, 2.0f);
    shell.varyRate = true;
    RunCase(shell);

    ModelCase burst;
    burst.name = "one-shot";
    burst.oneShot = true;
    burst.minEmission = 10.0f;
    burst.maxEmission = 30.0f;
    // Equal limits give every particle the same energy, so in this case the emission range is what
    // varies.
    burst.minEnergy = 5.0f;
    burst.maxEnergy = 5.0f;
    RunCase(burst);
}

// Covers the mesh emitter's modes: systematic, neither flag set, and interpolated triangles on
// both a list and a strip. The two flags are never set together here.
TEST_F(LegacyEmitterModel, MeshEmittersMatchTheModel)
{
    ModelCase systematic;
    systematic.name = "systematic vertices";
    systematic.ellipsoid = false;
    systematic.systematic = true;
    systematic.mesh = Quad(kMeshTopologyTriangles);
    // The axes are scaled by different amounts, so an engine and model that applied scale
    // differently would give different particles.
    systematic.scale = Vector3f(2.0f, 1.0f, 0.5f);
    RunCase(systematic);

    ModelCase random;
    random.name = "random vertices, local space";
    random.ellipsoid = false;
    random.worldSpace = false;
    random.mesh = Quad(kMeshTopologyTriangles);
    random.rotation = Turn(0, 0, 1, 30);
    random.varyRate = true;
    RunCase(random);

    ModelCase triangles;
    triangles.name = "triangles";
    triangles.ellipsoid = false;
    triangles.interpolate = true;
    triangles.mesh = Quad(kMeshTopologyTriangles);
    triangles.rotation = Turn(1, 0, 0, 25);
    triangles.scale = Vector3f(1.5f, 1.5f, 1.5f);
    RunCase(triangles);

    ModelCase strip;
    strip.name = "strip with a degenerate joint";
    strip.ellipsoid = false;
    strip.interpolate = true;
    // Uses the strip indices with their zero-area triples, so emitter and model must agree on how
    // those are treated for the particles to match.
    strip.mesh = Quad(kMeshTopologyTriangleStrip);
    strip.scale = Vector3f(1.0f, 3.0f, 1.0f);
    RunCase(strip);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
