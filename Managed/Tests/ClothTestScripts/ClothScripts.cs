using System;
using System.Collections.Generic;
using MorixEngine;

// Game scripts that reach a cloth through its internal calls; each answers what it read.
public static class ClothScripts
{
    static string F(float v) { return v.ToString("R", System.Globalization.CultureInfo.InvariantCulture); }
    static string V(Vector3 v) { return F(v.x) + "," + F(v.y) + "," + F(v.z); }

    public static string Accessors(Cloth c)
    {
        c.bendingStiffness = 2f;
        c.stretchingStiffness = -1f;
        c.damping = 0.5f;
        c.friction = 3f;
        c.collisionMassScale = -2f;
        c.clothSolverFrequency = 0.5f;
        c.stiffnessFrequency = 0f;
        c.sleepThreshold = -1f;
        c.selfCollisionDistance = -1f;
        c.selfCollisionStiffness = 2f;
        c.worldVelocityScale = 0.25f;
        c.worldAccelerationScale = 0.75f;
        c.useGravity = false;
        c.useTethers = false;
        c.useContinuousCollision = false;
        c.useVirtualParticles = true;
        c.selfCollision = true;
        c.externalAcceleration = new Vector3(1, 2, 3);
        c.randomAcceleration = new Vector3(4, 5, 6);
        return F(c.bendingStiffness) + " " + F(c.stretchingStiffness) + " " + F(c.damping) + " " + F(c.friction) + " " +
               F(c.collisionMassScale) + " " + F(c.clothSolverFrequency) + " " + F(c.stiffnessFrequency) + " " + F(c.sleepThreshold) + " " +
               F(c.selfCollisionDistance) + " " + F(c.selfCollisionStiffness) + " " + F(c.worldVelocityScale) + " " +
               F(c.worldAccelerationScale) + " " + c.useGravity + " " + c.useTethers + " " + c.enableContinuousCollision + " " +
               c.useVirtualParticles + " " + c.selfCollision + " " + V(c.externalAcceleration) + " " + V(c.randomAcceleration) + " " +
               c.enabled;
    }

    public static string Coefficients(Cloth c)
    {
        ClothSkinningCoefficient[] k = c.coefficients;
        string answer = k.Length + " " + (k.Length > 0 ? F(k[0].maxDistance) : "-");
        c.coefficients = new ClothSkinningCoefficient[k.Length + 1];
        for (int i = 0; i < k.Length; ++i)
        {
            k[i].maxDistance = 0.5f * i;
            k[i].collisionSphereDistance = 0.25f;
        }
        c.coefficients = k;
        ClothSkinningCoefficient[] back = c.coefficients;
        return answer + " " + back.Length + " " + F(back[back.Length - 1].maxDistance) + " " + F(back[0].collisionSphereDistance);
    }

    public static string Colliders(Cloth c, SphereCollider s, CapsuleCollider k)
    {
        c.sphereColliders = new ClothSphereColliderPair[] { new ClothSphereColliderPair(s, null) };
        c.capsuleColliders = new CapsuleCollider[] { k, null };
        string answer = c.sphereColliders.Length + " " + (c.sphereColliders[0].first == s) + " " + (c.sphereColliders[0].second == null) + " " +
                        c.capsuleColliders.Length + " " + (c.capsuleColliders[0] == k) + " " + (c.capsuleColliders[1] == null);
        try
        {
            c.capsuleColliders = null;
        }
        catch (NullReferenceException e)
        {
            answer += " " + e.Message;
        }
        try
        {
            c.sphereColliders = null;
        }
        catch (NullReferenceException e)
        {
            answer += " " + e.Message;
        }
        return answer;
    }

    public static string Lists(Cloth c)
    {
        List<uint> indices = new List<uint>();
        c.GetSelfAndInterCollisionIndices(indices);
        string answer = indices.Count.ToString();
        c.SetSelfAndInterCollisionIndices(new List<uint> { 0, 1, 2 });
        c.SetSelfAndInterCollisionIndices(new List<uint> { 3 });
        c.GetSelfAndInterCollisionIndices(indices);
        answer += " " + indices.Count + " " + indices[0] + indices[1] + indices[2];
        List<Vector3> weights = new List<Vector3>();
        c.GetVirtualParticleWeights(weights);
        answer += " " + weights.Count + " " + weights.Capacity;
        c.SetVirtualParticleIndices(new List<uint> { 0, 1, 2, 1, 2, 3 });
        List<uint> virtualIndices = new List<uint>();
        c.GetVirtualParticleIndices(virtualIndices);
        answer += " " + virtualIndices.Capacity;
        return answer;
    }

    public static string Vertices(Cloth c) { return c.vertices.Length + " " + c.normals.Length; }

    public static string Fading(Cloth c)
    {
        c.enabled = false;
        string answer = c.enabled.ToString();
        c.SetEnabledFading(true, 0.2f);
        c.ClearTransformMotion();
        return answer + " " + c.enabled;
    }

    public static string Destroyed(Cloth c)
    {
        try
        {
            float d = c.damping;
            return "read " + d;
        }
        catch (NullReferenceException e)
        {
            return "NullReferenceException[" + e.Message + "]";
        }
    }
}
