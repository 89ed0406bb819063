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

    // Every internal call of a cloth whose native object is gone, by its binding name; the
    // names of those that threw NullReferenceException, in table order, and "name=outcome" for
    // any that did not.
    public static string EveryCallUnbound(Cloth c)
    {
        Vector3 v = Vector3.zero;
        var calls = new KeyValuePair<string, Action>[] {
            new KeyValuePair<string, Action>("get_sleepThreshold", () => v.x = c.sleepThreshold),
            new KeyValuePair<string, Action>("set_sleepThreshold", () => c.sleepThreshold = 1f),
            new KeyValuePair<string, Action>("get_bendingStiffness", () => v.x = c.bendingStiffness),
            new KeyValuePair<string, Action>("set_bendingStiffness", () => c.bendingStiffness = 1f),
            new KeyValuePair<string, Action>("get_stretchingStiffness", () => v.x = c.stretchingStiffness),
            new KeyValuePair<string, Action>("set_stretchingStiffness", () => c.stretchingStiffness = 1f),
            new KeyValuePair<string, Action>("get_damping", () => v.x = c.damping),
            new KeyValuePair<string, Action>("set_damping", () => c.damping = 1f),
            new KeyValuePair<string, Action>("INTERNAL_get_externalAcceleration", () => v = c.externalAcceleration),
            new KeyValuePair<string, Action>("INTERNAL_set_externalAcceleration", () => c.externalAcceleration = v),
            new KeyValuePair<string, Action>("INTERNAL_get_randomAcceleration", () => v = c.randomAcceleration),
            new KeyValuePair<string, Action>("INTERNAL_set_randomAcceleration", () => c.randomAcceleration = v),
            new KeyValuePair<string, Action>("get_useGravity", () => v.x = c.useGravity ? 1 : 0),
            new KeyValuePair<string, Action>("set_useGravity", () => c.useGravity = true),
            new KeyValuePair<string, Action>("get_selfCollision", () => v.x = c.selfCollision ? 1 : 0),
            new KeyValuePair<string, Action>("set_selfCollision", () => c.selfCollision = true),
            new KeyValuePair<string, Action>("get_enabled", () => v.x = c.enabled ? 1 : 0),
            new KeyValuePair<string, Action>("set_enabled", () => c.enabled = true),
            new KeyValuePair<string, Action>("get_vertices", () => v.x = c.vertices.Length),
            new KeyValuePair<string, Action>("get_normals", () => v.x = c.normals.Length),
            new KeyValuePair<string, Action>("get_friction", () => v.x = c.friction),
            new KeyValuePair<string, Action>("set_friction", () => c.friction = 1f),
            new KeyValuePair<string, Action>("get_collisionMassScale", () => v.x = c.collisionMassScale),
            new KeyValuePair<string, Action>("set_collisionMassScale", () => c.collisionMassScale = 1f),
            new KeyValuePair<string, Action>("get_useContinuousCollision", () => v.x = c.useContinuousCollision ? 1 : 0),
            new KeyValuePair<string, Action>("set_useContinuousCollision", () => c.useContinuousCollision = true),
            new KeyValuePair<string, Action>("get_enableContinuousCollision", () => v.x = c.enableContinuousCollision ? 1 : 0),
            new KeyValuePair<string, Action>("set_enableContinuousCollision", () => c.enableContinuousCollision = true),
            new KeyValuePair<string, Action>("get_useVirtualParticles", () => v.x = c.useVirtualParticles ? 1 : 0),
            new KeyValuePair<string, Action>("set_useVirtualParticles", () => c.useVirtualParticles = true),
            new KeyValuePair<string, Action>("INTERNAL_CALL_ClearTransformMotion", () => c.ClearTransformMotion()),
            new KeyValuePair<string, Action>("get_coefficients", () => v.x = c.coefficients.Length),
            new KeyValuePair<string, Action>("set_coefficients", () => c.coefficients = new ClothSkinningCoefficient[0]),
            new KeyValuePair<string, Action>("get_worldVelocityScale", () => v.x = c.worldVelocityScale),
            new KeyValuePair<string, Action>("set_worldVelocityScale", () => c.worldVelocityScale = 1f),
            new KeyValuePair<string, Action>("get_worldAccelerationScale", () => v.x = c.worldAccelerationScale),
            new KeyValuePair<string, Action>("set_worldAccelerationScale", () => c.worldAccelerationScale = 1f),
            new KeyValuePair<string, Action>("SetEnabledFading", () => c.SetEnabledFading(true, 0.5f)),
            new KeyValuePair<string, Action>("get_clothSolverFrequency", () => v.x = c.clothSolverFrequency),
            new KeyValuePair<string, Action>("set_clothSolverFrequency", () => c.clothSolverFrequency = 120f),
            new KeyValuePair<string, Action>("get_capsuleColliders", () => v.x = c.capsuleColliders.Length),
            new KeyValuePair<string, Action>("set_capsuleColliders", () => c.capsuleColliders = new CapsuleCollider[0]),
            new KeyValuePair<string, Action>("get_sphereColliders", () => v.x = c.sphereColliders.Length),
            new KeyValuePair<string, Action>("set_sphereColliders", () => c.sphereColliders = new ClothSphereColliderPair[0]),
            new KeyValuePair<string, Action>("get_useTethers", () => v.x = c.useTethers ? 1 : 0),
            new KeyValuePair<string, Action>("set_useTethers", () => c.useTethers = true),
            new KeyValuePair<string, Action>("get_stiffnessFrequency", () => v.x = c.stiffnessFrequency),
            new KeyValuePair<string, Action>("set_stiffnessFrequency", () => c.stiffnessFrequency = 10f),
            new KeyValuePair<string, Action>("get_selfCollisionDistance", () => v.x = c.selfCollisionDistance),
            new KeyValuePair<string, Action>("set_selfCollisionDistance", () => c.selfCollisionDistance = 0f),
            new KeyValuePair<string, Action>("get_selfCollisionStiffness", () => v.x = c.selfCollisionStiffness),
            new KeyValuePair<string, Action>("set_selfCollisionStiffness", () => c.selfCollisionStiffness = 0.2f),
            new KeyValuePair<string, Action>("GetVirtualParticleIndicesMono", () => c.GetVirtualParticleIndices(new List<uint>())),
            new KeyValuePair<string, Action>("SetVirtualParticleIndicesMono", () => c.SetVirtualParticleIndices(new List<uint>())),
            new KeyValuePair<string, Action>("GetVirtualParticleWeightsMono", () => c.GetVirtualParticleWeights(new List<Vector3>())),
            new KeyValuePair<string, Action>("SetVirtualParticleWeightsMono", () => c.SetVirtualParticleWeights(new List<Vector3>())),
            new KeyValuePair<string, Action>("GetSelfAndInterCollisionIndicesMono", () => c.GetSelfAndInterCollisionIndices(new List<uint>())),
            new KeyValuePair<string, Action>("SetSelfAndInterCollisionIndicesMono", () => c.SetSelfAndInterCollisionIndices(new List<uint>())),
        };
        var answer = new System.Text.StringBuilder();
        foreach (KeyValuePair<string, Action> call in calls)
        {
            string outcome;
            try
            {
                call.Value();
                outcome = "returned";
            }
            catch (NullReferenceException e)
            {
                outcome = e.Message.Length == 0 ? null : "NullReferenceException[" + e.Message + "]";
            }
            catch (Exception e)
            {
                outcome = e.GetType().Name;
            }
            if (answer.Length > 0)
                answer.Append(' ');
            answer.Append(outcome == null ? call.Key : call.Key + "=" + outcome);
        }
        return answer.ToString();
    }
}
