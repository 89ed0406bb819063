using System;
using System.Collections.Generic;
using System.Globalization;
using MorixEngine;

// The physics scene's probe: on its first frame it casts rays and shapes at the scene's static
// ground (top at y = 0, x and z in -10..10) and trigger zone (y 2..3, x and z in -2..2) beside the
// falling box, overlaps them, reads and writes the physics settings, and makes its own objects far
// from the scene (a sphere, a pushed body and a wall, jointed bodies, a material) and a character
// controller over the ground; it logs each answer as "physics probe <what>: <values>". Its fifth
// fixed step moves the controller down onto the ground, its tenth logs where the pushed body went.
public class SamplePhysicsProbe : MonoBehaviour
{
    static readonly Vector3 Beside = new Vector3(1.5f, 10.0f, 1.5f);
    int m_Steps;
    Rigidbody m_Pushed;
    CharacterController m_Walker;

    static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
    static string F(Vector3 v) { return F(v.x) + "," + F(v.y) + "," + F(v.z); }
    static string I(int value) { return value.ToString(CultureInfo.InvariantCulture); }
    static string B(bool value) { return value ? "true" : "false"; }
    static void Say(string what, string values) { Debug.Log("physics probe " + what + ": " + values); }
    static string Name(Component c) { return c != null ? c.name : "none"; }

    static string Hit(bool found, RaycastHit hit)
    {
        if (!found)
            return "miss " + Name(hit.collider);
        return Name(hit.collider) + " distance " + F(hit.distance) + " point " + F(hit.point) + " normal " + F(hit.normal);
    }

    // The hits nearest first, "<name>@<distance>" each, after their count.
    static string Hits(RaycastHit[] hits, int count)
    {
        var sorted = new List<RaycastHit>();
        for (int i = 0; i < count; ++i)
            sorted.Add(hits[i]);
        sorted.Sort((a, b) => a.distance.CompareTo(b.distance));
        string text = I(count);
        foreach (RaycastHit hit in sorted)
            text += " " + Name(hit.collider) + "@" + F(hit.distance);
        for (int i = count; i < hits.Length; ++i)
            text += hits[i].collider == null ? " -" : " stale";
        return text;
    }

    // The colliders' names in order of names after their count; "-" for each element left empty.
    static string Colliders(Collider[] colliders, int count)
    {
        var names = new List<string>();
        for (int i = 0; i < count; ++i)
            names.Add(Name(colliders[i]));
        names.Sort(StringComparer.Ordinal);
        string text = I(count) + " " + string.Join(" ", names.ToArray());
        for (int i = count; i < colliders.Length; ++i)
            text += colliders[i] == null ? " -" : " stale";
        return text;
    }

    static string Threw(Action call)
    {
        try
        {
            call();
            return "no exception";
        }
        catch (Exception e)
        {
            return e.GetType().Name + " [" + e.Message.Replace("\n", " ") + "]";
        }
    }

    static GameObject Made(string name, Vector3 position)
    {
        var made = new GameObject(name);
        made.transform.position = position;
        return made;
    }

    void Start()
    {
        Physics.SyncTransforms();
        Casts();
        Overlaps();
        Settings();
        Objects();
        Joints();
        m_Walker = Made("ProbeWalker", new Vector3(0.0f, 1.5f, -6.0f)).AddComponent<CharacterController>();
        Physics.SyncTransforms();
    }

    void Casts()
    {
        RaycastHit hit;
        Say("ray", Hit(Physics.Raycast(Beside, Vector3.down, out hit, 100.0f), hit));
        Say("ray past triggers", Hit(Physics.Raycast(Beside, Vector3.down, out hit, 100.0f, Physics.DefaultRaycastLayers, QueryTriggerInteraction.Ignore), hit));
        Say("ray up", Hit(Physics.Raycast(Beside, Vector3.up, out hit, 100.0f), hit));
        Say("ray short", B(Physics.Raycast(Beside, Vector3.down, 5.0f)));
        Say("zero ray", B(Physics.Raycast(Beside, Vector3.zero, out hit, 100.0f)) + " all " + I(Physics.RaycastAll(Beside, Vector3.zero, 100.0f).Length));
        RaycastHit[] all = Physics.RaycastAll(Beside, Vector3.down * 3.0f, 100.0f);
        Say("ray all", Hits(all, all.Length));
        var four = new RaycastHit[4];
        Say("ray into four", Hits(four, Physics.RaycastNonAlloc(Beside, Vector3.down, four, 100.0f)));
        var one = new RaycastHit[1];
        Say("ray into one", Hits(one, Physics.RaycastNonAlloc(Beside, Vector3.down, one, 100.0f)));
        Say("line to 5", B(Physics.Linecast(Beside, new Vector3(1.5f, 5.0f, 1.5f), out hit)) + " to -5 " +
                         Hit(Physics.Linecast(Beside, new Vector3(1.5f, -5.0f, 1.5f), out hit), hit));
        Say("ray over the box", Hit(Physics.Raycast(new Vector3(0.0f, 10.0f, 0.0f), Vector3.down, out hit, 100.0f), hit) + " box y " +
                                F(GameObject.Find("PhysicsBox").transform.position.y));

        const QueryTriggerInteraction ignore = QueryTriggerInteraction.Ignore;
        Say("sphere", Hit(Physics.SphereCast(Beside, 0.25f, Vector3.down, out hit, 100.0f, Physics.DefaultRaycastLayers, ignore), hit));
        all = Physics.SphereCastAll(Beside, 0.25f, Vector3.down, 100.0f);
        Say("sphere all", Hits(all, all.Length));
        Vector3 half = new Vector3(0.25f, 0.5f, 0.25f);
        Say("box", Hit(Physics.BoxCast(Beside, half, Vector3.down, out hit, Quaternion.identity, 100.0f, Physics.DefaultRaycastLayers, ignore), hit));
        all = Physics.BoxCastAll(Beside, half, Vector3.down, Quaternion.identity, 100.0f);
        Say("box all", Hits(all, all.Length));
        Say("box into four", Hits(four, Physics.BoxCastNonAlloc(Beside, half, Vector3.down, four, Quaternion.identity, 100.0f)));
        Vector3 end0 = Beside + new Vector3(0.0f, 0.0f, -0.25f), end1 = Beside + new Vector3(0.0f, 0.0f, 0.25f);
        Say("capsule", Hit(Physics.CapsuleCast(end0, end1, 0.25f, Vector3.down, out hit, 100.0f, Physics.DefaultRaycastLayers, ignore), hit));
        all = Physics.CapsuleCastAll(end0, end1, 0.25f, Vector3.down, 100.0f);
        Say("capsule all", Hits(all, all.Length));
        Say("capsule into one", Hits(one, Physics.CapsuleCastNonAlloc(end0, end1, 0.25f, Vector3.down, one, 100.0f)));
    }

    void Overlaps()
    {
        Vector3 low = new Vector3(1.5f, 1.0f, 1.5f);
        Collider[] found = Physics.OverlapSphere(new Vector3(1.5f, 3.5f, 1.5f), 0.75f);
        Say("overlap sphere", Colliders(found, found.Length) + " past triggers " +
                              I(Physics.OverlapSphere(new Vector3(1.5f, 3.5f, 1.5f), 0.75f, Physics.AllLayers, QueryTriggerInteraction.Ignore).Length));
        var three = new Collider[3];
        Say("overlap sphere into three", Colliders(three, Physics.OverlapSphereNonAlloc(new Vector3(1.5f, 1.0f, 1.5f), 1.5f, three)));
        var one = new Collider[1];
        Say("overlap sphere into one", I(Physics.OverlapSphereNonAlloc(low, 1.5f, one)) + " " + B(one[0] != null));
        Vector3 half = new Vector3(0.5f, 1.5f, 0.5f);
        found = Physics.OverlapBox(low, half, Quaternion.identity);
        Say("overlap box", Colliders(found, found.Length));
        three = new Collider[3];
        Say("overlap box into three", Colliders(three, Physics.OverlapBoxNonAlloc(low, half, three, Quaternion.identity)));
        Vector3 bottom = new Vector3(1.5f, -1.0f, 1.5f), top = new Vector3(1.5f, 4.0f, 1.5f);
        found = Physics.OverlapCapsule(bottom, top, 0.25f);
        Say("overlap capsule", Colliders(found, found.Length));
        three = new Collider[3];
        Say("overlap capsule into three", Colliders(three, Physics.OverlapCapsuleNonAlloc(bottom, top, 0.25f, three)));
        Say("wrong array", Threw(() => Physics.OverlapSphereNonAlloc(low, 1.5f, new BoxCollider[2])));
        Say("checks", B(Physics.CheckSphere(new Vector3(1.5f, 2.5f, 1.5f), 0.1f)) + " " +
                      B(Physics.CheckSphere(new Vector3(1.5f, 2.5f, 1.5f), 0.1f, Physics.DefaultRaycastLayers, QueryTriggerInteraction.Ignore)) + " " +
                      B(Physics.CheckBox(low, new Vector3(0.25f, 0.25f, 0.25f), Quaternion.identity)) + " " +
                      B(Physics.CheckCapsule(bottom, top, 0.25f)));
    }

    void Settings()
    {
        Say("gravity", F(Physics.gravity));
        Physics.IgnoreLayerCollision(30, 31, true);
        string ignored = B(Physics.GetIgnoreLayerCollision(31, 30));
        Physics.IgnoreLayerCollision(30, 31, false);
        Say("layers 30 31 ignored", ignored + " then " + B(Physics.GetIgnoreLayerCollision(30, 31)));
        Physics.maxAngularVelocity = 5.0f;
        Say("retired", F(Physics.maxAngularVelocity) + " " + F(Physics.minPenetrationForPenalty) + " " + F(Physics.penetrationPenaltyForce));
        Say("auto simulation", B(Physics.autoSimulation) + " auto sync " + B(Physics.autoSyncTransforms) + " iterations " +
                               I(Physics.defaultSolverIterations) + " hit triggers " + B(Physics.queriesHitTriggers));
        Say("regions", Threw(() => Physics.RebuildBroadphaseRegions(new Bounds(Vector3.zero, new Vector3(100, 100, 100)), 0)) + " " +
                       Threw(() => Physics.RebuildBroadphaseRegions(new Bounds(Vector3.zero, new Vector3(100, 100, 100)), 17)));
    }

    void Objects()
    {
        SphereCollider sphere = Made("ProbeSphere", new Vector3(100.0f, 0.0f, 0.0f)).AddComponent<SphereCollider>();
        sphere.radius = 2.0f;
        GameObject pushed = Made("ProbeBody", new Vector3(120.0f, 10.0f, 0.0f));
        BoxCollider box = pushed.AddComponent<BoxCollider>();
        m_Pushed = pushed.AddComponent<Rigidbody>();
        m_Pushed.useGravity = false;
        m_Pushed.mass = 2.0f;
        Made("ProbeWall", new Vector3(130.0f, 10.0f, 0.0f)).AddComponent<BoxCollider>();
        Physics.SyncTransforms();

        Say("sphere collider", "radius " + F(sphere.radius) + " extents " + F(sphere.bounds.extents) + " closest " +
                               F(sphere.ClosestPoint(new Vector3(105.0f, 0.0f, 0.0f))) + " on bounds " +
                               F(sphere.ClosestPointOnBounds(new Vector3(100.0f, 7.0f, 0.0f))) + " body " + Name(sphere.attachedRigidbody));
        RaycastHit hit;
        Say("collider ray", Hit(sphere.Raycast(new Ray(new Vector3(100.0f, 10.0f, 0.0f), Vector3.down), out hit, 100.0f), hit));
        Say("placed closest", F(Physics.ClosestPoint(new Vector3(105.0f, 0.0f, 0.0f), sphere, new Vector3(100.0f, 5.0f, 0.0f), Quaternion.identity)));
        Vector3 direction;
        float depth;
        bool overlap = Physics.ComputePenetration(sphere, new Vector3(0.0f, 50.0f, 0.0f), Quaternion.identity, box, new Vector3(2.25f, 50.0f, 0.0f),
                                                  Quaternion.identity, out direction, out depth);
        Say("penetration", B(overlap) + " direction " + F(direction) + " depth " + F(depth));
        Say("arguments", Threw(() => Physics.ComputePenetration(null, Vector3.zero, Quaternion.identity, box, Vector3.zero, Quaternion.identity,
                                                                out direction, out depth)) + " | " +
                         Threw(() => Physics.IgnoreCollision(null, box)));

        Say("sweep", Hit(m_Pushed.SweepTest(Vector3.right, out hit, 50.0f), hit) + " all " + I(m_Pushed.SweepTestAll(Vector3.right, 50.0f).Length) +
                     " zero " + B(m_Pushed.SweepTest(Vector3.zero, out hit, 50.0f)));
        Say("body", "mass " + F(m_Pushed.mass) + " gravity " + B(m_Pushed.useGravity) + " centre " + F(m_Pushed.worldCenterOfMass) + " on bounds " +
                    F(m_Pushed.ClosestPointOnBounds(new Vector3(125.0f, 10.0f, 0.0f))));
        m_Pushed.AddForce(new Vector3(4.0f, 0.0f, 0.0f), ForceMode.Impulse);

        var ice = new PhysicMaterial("ProbeIce");
        ice.bounciness = 0.75f;
        ice.dynamicFriction = 0.05f;
        ice.frictionCombine = PhysicMaterialCombine.Minimum;
        sphere.sharedMaterial = ice;
        PhysicMaterial first = sphere.material;
        PhysicMaterial second = sphere.material;
        Say("material", "[" + ice.name + "] bounciness " + F(ice.bounciness) + " friction " + F(ice.dynamicFriction) + " combine " +
                        I((int)ice.frictionCombine) + " instance [" + first.name + "] " + (ReferenceEquals(first, second) ? "once" : "twice") +
                        " shared is instance " + B(ReferenceEquals(sphere.sharedMaterial, first)));
    }

    void Joints()
    {
        GameObject hinged = Made("ProbeHinge", new Vector3(140.0f, 10.0f, 0.0f));
        hinged.AddComponent<Rigidbody>().useGravity = false;
        HingeJoint hinge = hinged.AddComponent<HingeJoint>();
        hinge.axis = new Vector3(0.0f, 0.0f, 1.0f);
        JointSpring spring = new JointSpring();
        spring.spring = 10.0f;
        spring.damper = 1.0f;
        spring.targetPosition = 45.0f;
        hinge.spring = spring;
        hinge.useSpring = true;
        JointLimits limits = new JointLimits();
        limits.min = -30.0f;
        limits.max = 60.0f;
        hinge.limits = limits;
        hinge.connectedBody = m_Pushed;
        string connected = Name(hinge.connectedBody);
        hinge.connectedBody = null;
        Say("hinge", "axis " + F(hinge.axis) + " spring " + F(hinge.spring.spring) + " " + F(hinge.spring.targetPosition) + " limits " +
                     F(hinge.limits.min) + " " + F(hinge.limits.max) + " use spring " + B(hinge.useSpring) + " connected " + connected + " then " +
                     Name(hinge.connectedBody));

        GameObject sprung = Made("ProbeSpring", new Vector3(150.0f, 10.0f, 0.0f));
        sprung.AddComponent<Rigidbody>().useGravity = false;
        SpringJoint springJoint = sprung.AddComponent<SpringJoint>();
        springJoint.spring = 50.0f;
        springJoint.damper = 2.0f;
        springJoint.maxDistance = 1.5f;
        ConfigurableJoint configurable = sprung.AddComponent<ConfigurableJoint>();
        configurable.xMotion = ConfigurableJointMotion.Locked;
        configurable.angularZMotion = ConfigurableJointMotion.Limited;
        JointDrive drive = new JointDrive();
        drive.positionSpring = 3.0f;
        drive.maximumForce = 100.0f;
        configurable.angularXDrive = drive;
        CharacterJoint limb = sprung.AddComponent<CharacterJoint>();
        SoftJointLimit swing = new SoftJointLimit();
        swing.limit = 40.0f;
        limb.swing1Limit = swing;
        FixedJoint fixedJoint = sprung.AddComponent<FixedJoint>();
        ConstantForce push = sprung.AddComponent<ConstantForce>();
        push.force = new Vector3(0.0f, 1.0f, 0.0f);
        Say("joints", "spring " + F(springJoint.spring) + " " + F(springJoint.damper) + " " + F(springJoint.maxDistance) + " configurable " +
                      I((int)configurable.xMotion) + " " + I((int)configurable.angularZMotion) + " " + F(configurable.angularXDrive.positionSpring) +
                      " " + F(configurable.angularXDrive.maximumForce) + " character " + F(limb.swing1Limit.limit) + " fixed " +
                      B(fixedJoint != null) + " constant " + F(push.force));
    }

    void FixedUpdate()
    {
        ++m_Steps;
        if (m_Steps == 5 && m_Walker != null)
        {
            CollisionFlags flags = m_Walker.Move(new Vector3(0.0f, -2.0f, 0.0f));
            Say("controller", "flags " + I((int)flags) + " grounded " + B(m_Walker.isGrounded) + " y " + F(m_Walker.transform.position.y) +
                              " height " + F(m_Walker.height) + " skin " + F(m_Walker.skinWidth));
        }
        if (m_Steps == 10 && m_Pushed != null)
            Say("pushed", "x " + F(m_Pushed.position.x) + " velocity " + F(m_Pushed.velocity) + " after 10 steps of " + F(Time.fixedDeltaTime));
    }
}
