using System;
using System.Globalization;
using System.Reflection;
using MorixEngine;

// Calls of the physics module's scripting surface for the binding tests: each answers a string
// the test reads ("exception <type> <message>" when the call threw).
public static class PhysicsBindingScripts
{
    static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
    static string F(Vector3 v) { return F(v.x) + "," + F(v.y) + "," + F(v.z); }

    static string Threw(Exception e) { return "exception " + e.GetType().FullName + " [" + e.Message + "]"; }

    static object Parse(Type type, string text)
    {
        if (type == typeof(float))
            return float.Parse(text, CultureInfo.InvariantCulture);
        if (type == typeof(int))
            return int.Parse(text, CultureInfo.InvariantCulture);
        if (type == typeof(bool))
            return text == "true";
        if (type.IsEnum)
            return Enum.ToObject(type, int.Parse(text, CultureInfo.InvariantCulture));
        if (type == typeof(Vector3))
        {
            string[] p = text.Split(',');
            return new Vector3(float.Parse(p[0], CultureInfo.InvariantCulture), float.Parse(p[1], CultureInfo.InvariantCulture),
                               float.Parse(p[2], CultureInfo.InvariantCulture));
        }
        if (type == typeof(Quaternion))
        {
            string[] p = text.Split(',');
            return new Quaternion(float.Parse(p[0], CultureInfo.InvariantCulture), float.Parse(p[1], CultureInfo.InvariantCulture),
                                  float.Parse(p[2], CultureInfo.InvariantCulture), float.Parse(p[3], CultureInfo.InvariantCulture));
        }
        if (IsRecord(type))
        {
            // A value record of the module: its public members in declaration order, comma-separated.
            string[] p = text.Split(',');
            object record = Activator.CreateInstance(type);
            MemberInfo[] members = RecordMembers(type);
            for (int i = 0; i < members.Length; ++i)
            {
                PropertyInfo property = members[i] as PropertyInfo;
                Type memberType = property != null ? property.PropertyType : ((FieldInfo)members[i]).FieldType;
                object value = Parse(memberType, p[i]);
                if (property != null)
                    property.SetValue(record, value, null);
                else
                    ((FieldInfo)members[i]).SetValue(record, value);
            }
            return record;
        }
        throw new ArgumentException("no parser for " + type.Name);
    }

    static bool IsRecord(Type type) { return type.IsValueType && !type.IsEnum && !type.IsPrimitive && type.Assembly == typeof(Physics).Assembly; }

    // The record's public settable properties, or its public fields when it has none.
    static MemberInfo[] RecordMembers(Type type)
    {
        var members = new System.Collections.Generic.List<MemberInfo>();
        foreach (PropertyInfo property in type.GetProperties(BindingFlags.Public | BindingFlags.Instance))
            if (property.CanWrite)
                members.Add(property);
        if (members.Count == 0)
            foreach (FieldInfo field in type.GetFields(BindingFlags.Public | BindingFlags.Instance))
                members.Add(field);
        return members.ToArray();
    }

    static string Show(object value)
    {
        if (value is float)
            return F((float)value);
        if (value is bool)
            return (bool)value ? "true" : "false";
        if (value is Enum)
            return Convert.ToInt32(value).ToString(CultureInfo.InvariantCulture);
        if (value is int)
            return ((int)value).ToString(CultureInfo.InvariantCulture);
        if (value is Vector3)
            return F((Vector3)value);
        if (value is Quaternion)
        {
            Quaternion q = (Quaternion)value;
            return F(q.x) + "," + F(q.y) + "," + F(q.z) + "," + F(q.w);
        }
        if (value != null && IsRecord(value.GetType()))
        {
            string text = "";
            foreach (MemberInfo member in RecordMembers(value.GetType()))
            {
                PropertyInfo property = member as PropertyInfo;
                text += (text.Length > 0 ? "," : "") + Show(property != null ? property.GetValue(value, null) : ((FieldInfo)member).GetValue(value));
            }
            return text;
        }
        if (value is MorixEngine.Object)
            return ((MorixEngine.Object)value).name;
        return value == null ? "null" : value.ToString();
    }

    static PropertyInfo Property(Type type, string name)
    {
        PropertyInfo property = type.GetProperty(name, BindingFlags.Public | BindingFlags.Instance | BindingFlags.Static);
        if (property == null)
            throw new ArgumentException("no property " + type.Name + "." + name);
        return property;
    }

    // Writes the property through its setter (unless value is null) and reads it back.
    public static string SetAndGet(object target, string type, string name, string value)
    {
        try
        {
            Type owner = target != null ? target.GetType() : typeof(Physics).Assembly.GetType("MorixEngine." + type);
            PropertyInfo property = Property(owner, name);
            if (value != null)
                property.SetValue(target, Parse(property.PropertyType, value), null);
            return Show(property.GetValue(target, null));
        }
        catch (TargetInvocationException e)
        {
            return Threw(e.InnerException);
        }
        catch (Exception e)
        {
            return Threw(e);
        }
    }

    public static string SphereRadius(SphereCollider sphere)
    {
        try { return F(sphere.radius); }
        catch (Exception e) { return Threw(e); }
    }

    public static string ZeroSweep(Rigidbody body)
    {
        try
        {
            RaycastHit hit;
            bool found = body.SweepTest(Vector3.zero, out hit, 10.0f);
            return found ? "true" : "false";
        }
        catch (Exception e) { return Threw(e); }
    }

    public static string ZeroSweepAll(Rigidbody body)
    {
        try { return body.SweepTestAll(Vector3.zero, 10.0f).Length.ToString(CultureInfo.InvariantCulture); }
        catch (Exception e) { return Threw(e); }
    }

    public static string SweepOfDestroyed(Rigidbody body)
    {
        try
        {
            RaycastHit hit;
            return body.SweepTest(Vector3.up, out hit, 10.0f) ? "true" : "false";
        }
        catch (Exception e) { return Threw(e); }
    }

    public static RaycastHit[] RaycastAll(Vector3 origin, Vector3 direction) { return Physics.RaycastAll(origin, direction, 100.0f); }

    // "<count> <collider name or -> ..." of a ray's hits, as scripts read them.
    public static string RaycastAllNames(Vector3 origin, Vector3 direction)
    {
        RaycastHit[] hits = Physics.RaycastAll(origin, direction, 100.0f);
        string text = hits.Length.ToString(CultureInfo.InvariantCulture);
        foreach (RaycastHit hit in hits)
            text += " " + (hit.collider != null ? hit.collider.name + ":" + hit.collider.GetType().Name : "-");
        return text;
    }

    public static string Raycast(Vector3 origin, Vector3 direction)
    {
        RaycastHit hit;
        if (!Physics.Raycast(origin, direction, out hit, 100.0f))
            return "miss " + (hit.collider == null ? "null" : "stale");
        return "hit " + hit.collider.name + " p=" + F(hit.point) + " n=" + F(hit.normal) + " d=" + F(hit.distance);
    }

    // Each element's collider name, or "-" for one the call left as it was.
    public static string OverlapSphereNonAlloc(Vector3 centre, float radius, int capacity)
    {
        Collider[] results = new Collider[capacity];
        int count = Physics.OverlapSphereNonAlloc(centre, radius, results);
        string text = count.ToString(CultureInfo.InvariantCulture);
        foreach (Collider c in results)
            text += " " + (c != null ? c.name : "-");
        return text;
    }

    public static string NonAllocIntoWrongArrays(Vector3 centre, float radius)
    {
        string text = "";
        try { Physics.OverlapSphereNonAlloc(centre, radius, new BoxCollider[4]); text += "no exception;"; }
        catch (Exception e) { text += Threw(e) + ";"; }
        try { Physics.OverlapSphereNonAlloc(centre, radius, new Collider[2]); text += "collider array ok;"; }
        catch (Exception e) { text += Threw(e) + ";"; }
        return text;
    }

    public static string Subdivisions(int subdivisions)
    {
        try
        {
            Physics.RebuildBroadphaseRegions(new Bounds(Vector3.zero, new Vector3(100, 100, 100)), subdivisions);
            return "ok";
        }
        catch (Exception e) { return Threw(e); }
    }

    public static string Simulate(float step)
    {
        Physics.Simulate(step);
        return "done";
    }

    // The material read twice, and the shared material after each read.
    public static string MaterialTwice(Collider collider)
    {
        PhysicMaterial first = collider.material;
        PhysicMaterial shared = collider.sharedMaterial;
        PhysicMaterial second = collider.material;
        return first.name + "|" + (ReferenceEquals(first, second) ? "same" : "different") + "|" + (ReferenceEquals(shared, first) ? "shared=instance" : "shared=other");
    }

    // The material set through the instance property becomes the shared one; the instance
    // property then reads a new instance of it.
    public static string SetMaterial(Collider collider, PhysicMaterial material)
    {
        collider.material = material;
        return collider.sharedMaterial.name + "|" + collider.material.name;
    }

    public static string NewMaterial(string name)
    {
        PhysicMaterial material = name == null ? new PhysicMaterial() : new PhysicMaterial(name);
        return "[" + material.name + "] " + F(material.dynamicFriction) + " " + material.GetInstanceID().ToString(CultureInfo.InvariantCulture);
    }

    public static string ArgumentChecks(Collider present)
    {
        string text = "";
        Vector3 direction;
        float distance;
        try { Physics.ComputePenetration(null, Vector3.zero, Quaternion.identity, present, Vector3.zero, Quaternion.identity, out direction, out distance); }
        catch (Exception e) { text += Threw(e) + ";"; }
        try { Physics.ComputePenetration(present, Vector3.zero, Quaternion.identity, null, Vector3.zero, Quaternion.identity, out direction, out distance); }
        catch (Exception e) { text += Threw(e) + ";"; }
        try { Physics.ClosestPoint(Vector3.zero, null, Vector3.zero, Quaternion.identity); }
        catch (Exception e) { text += Threw(e) + ";"; }
        try { Physics.IgnoreCollision(present, null); }
        catch (Exception e) { text += Threw(e) + ";"; }
        try { Physics.IgnoreCollision(null, present); }
        catch (Exception e) { text += Threw(e) + ";"; }
        RaycastHit hit = new RaycastHit();
        text += "uv=" + hit.textureCoord.x.ToString(CultureInfo.InvariantCulture) + "," + hit.textureCoord.y.ToString(CultureInfo.InvariantCulture) + ";";
        text += "contact=" + (new ContactPoint().otherCollider == null ? "null" : "set");
        return text;
    }

    public static void Push(Rigidbody body, Vector3 force, int mode) { body.AddForce(force, (ForceMode)mode); }

    // The joints' value records written from C# and read back; the connected body by reference.
    public static string JointRecords(HingeJoint hinge, ConfigurableJoint configurable, Rigidbody other)
    {
        JointLimits limits = new JointLimits();
        limits.min = -30; limits.max = 45; limits.bounciness = 0.5f; limits.bounceMinVelocity = 0.25f; limits.contactDistance = 0.125f;
        hinge.limits = limits;
        JointMotor motor = new JointMotor();
        motor.targetVelocity = 90; motor.force = 10; motor.freeSpin = true;
        hinge.motor = motor;
        JointSpring spring = new JointSpring();
        spring.spring = 5; spring.damper = 1; spring.targetPosition = 20;
        hinge.spring = spring;
        JointDrive drive = new JointDrive();
        drive.positionSpring = 3; drive.positionDamper = 2; drive.maximumForce = 100;
        configurable.xDrive = drive;
        SoftJointLimit linear = new SoftJointLimit();
        linear.limit = 1.5f; linear.bounciness = 0.25f; linear.contactDistance = 0.0625f;
        configurable.linearLimit = linear;
        SoftJointLimitSpring limitSpring = new SoftJointLimitSpring();
        limitSpring.spring = 4; limitSpring.damper = 0.5f;
        configurable.angularXLimitSpring = limitSpring;
        hinge.connectedBody = other;
        JointLimits l = hinge.limits;
        JointMotor m = hinge.motor;
        JointSpring s = hinge.spring;
        JointDrive d = configurable.xDrive;
        SoftJointLimit sl = configurable.linearLimit;
        SoftJointLimitSpring ss = configurable.angularXLimitSpring;
        string text = "limits " + F(l.min) + " " + F(l.max) + " " + F(l.bounciness) + " " + F(l.bounceMinVelocity) + " " + F(l.contactDistance) +
                      "; motor " + F(m.targetVelocity) + " " + F(m.force) + " " + (m.freeSpin ? "free" : "driven") +
                      "; spring " + F(s.spring) + " " + F(s.damper) + " " + F(s.targetPosition) +
                      "; drive " + F(d.positionSpring) + " " + F(d.positionDamper) + " " + F(d.maximumForce) +
                      "; linear " + F(sl.limit) + " " + F(sl.bounciness) + " " + F(sl.contactDistance) +
                      "; limitSpring " + F(ss.spring) + " " + F(ss.damper) +
                      "; connected " + (hinge.connectedBody != null ? hinge.connectedBody.name : "none");
        hinge.connectedBody = null;
        return text + " then " + (hinge.connectedBody != null ? hinge.connectedBody.name : "none");
    }

    // The caller's hit array after a non-allocating ray: the count, then each element's collider
    // name ("-" for untouched) and distance.
    public static string RaycastNonAlloc(Vector3 origin, Vector3 direction, int capacity)
    {
        RaycastHit[] results = new RaycastHit[capacity];
        int count = Physics.RaycastNonAlloc(origin, direction, results, 100.0f);
        string text = count.ToString(CultureInfo.InvariantCulture);
        foreach (RaycastHit hit in results)
            text += " " + (hit.collider != null ? hit.collider.name + "@" + F(hit.distance) : "-");
        return text;
    }

    // The texture coordinate of the first hit straight down, with the hit triangle.
    public static string TexCoordDown(Vector3 origin)
    {
        RaycastHit hit;
        if (!Physics.Raycast(origin, Vector3.down, out hit, 100.0f))
            return "miss";
        Vector2 uv = hit.textureCoord;
        return hit.collider.name + " " + F(uv.x) + "," + F(uv.y) + " face " + hit.triangleIndex.ToString(CultureInfo.InvariantCulture);
    }

    // A controller's move from a script: its flags, grounded state and body sweeps of a body.
    public static string ControllerMove(CharacterController controller, Vector3 motion)
    {
        CollisionFlags flags = controller.Move(motion);
        return ((int)flags).ToString(CultureInfo.InvariantCulture) + " " + (controller.isGrounded ? "grounded" : "airborne") + " " +
               ((int)controller.collisionFlags).ToString(CultureInfo.InvariantCulture);
    }

    public static string SweepAll(Rigidbody body, Vector3 direction)
    {
        RaycastHit[] hits = body.SweepTestAll(direction, 50.0f);
        string text = hits.Length.ToString(CultureInfo.InvariantCulture);
        foreach (RaycastHit hit in hits)
            text += " " + (hit.collider != null ? hit.collider.name + "@" + F(hit.distance) : "-");
        return text;
    }

    // Closest points of a collider where it stands and placed elsewhere, and the penetration of
    // two colliders placed over each other.
    public static string Geometry(Collider a, Collider b)
    {
        Vector3 here = a.ClosestPoint(new Vector3(3, 0, 0));
        Vector3 placed = Physics.ClosestPoint(new Vector3(3, 0, 0), a, new Vector3(0, 5, 0), Quaternion.identity);
        Vector3 direction;
        float distance;
        bool overlap = Physics.ComputePenetration(a, Vector3.zero, Quaternion.identity, b, new Vector3(1.5f, 0, 0), Quaternion.identity,
                                                  out direction, out distance);
        return F(here) + " " + F(placed) + " " + (overlap ? "overlap " + F(direction) + " " + F(distance) : "apart");
    }

    // The body methods that need no step, on a unit box's body at the origin: point velocities of
    // the set velocities, sleeping, density, and the mass properties reset from what was set.
    public static string BodyMethods(Rigidbody body)
    {
        body.velocity = new Vector3(1, 0, 0);
        body.angularVelocity = new Vector3(0, 0, 1);
        string text = "point " + F(body.GetPointVelocity(body.worldCenterOfMass + new Vector3(0, 1, 0))) + " relative " +
                      F(body.GetRelativePointVelocity(new Vector3(0, 2, 0)));
        body.Sleep();
        text += " asleep " + (body.IsSleeping() ? "yes" : "no");
        body.WakeUp();
        text += " then " + (body.IsSleeping() ? "yes" : "no");
        body.SetDensity(3);
        text += " mass " + F(body.mass);
        body.centerOfMass = new Vector3(0.25f, 0, 0);
        body.inertiaTensor = new Vector3(5, 5, 5);
        body.ResetCenterOfMass();
        body.ResetInertiaTensor();
        return text + " centre " + F(body.centerOfMass) + " inertia " + F(body.inertiaTensor);
    }

    // Impulses of the other forms: at a point off the centre, relative to a body turned about z,
    // torques world and relative, an explosion; a kinematic body's moves.
    public static void BodyPushes(Rigidbody atPoint, Rigidbody turned, Rigidbody exploded, Rigidbody kinematic)
    {
        atPoint.AddForceAtPosition(new Vector3(0, 0, 2), atPoint.worldCenterOfMass + new Vector3(1, 0, 0), ForceMode.Impulse);
        turned.AddRelativeForce(new Vector3(2, 0, 0), ForceMode.Impulse);
        turned.AddRelativeTorque(new Vector3(0.5f, 0, 0), ForceMode.Impulse);
        turned.AddTorque(new Vector3(0, 0, 0.5f), ForceMode.Impulse);
        exploded.AddExplosionForce(10, exploded.worldCenterOfMass + new Vector3(-3, 0, 0), 10, 0, ForceMode.Impulse);
        kinematic.MovePosition(kinematic.position + new Vector3(0, 1, 0));
        kinematic.MoveRotation(new Quaternion(0, 0, 0.6f, 0.8f));
    }

    public static string Velocities(Rigidbody body) { return F(body.velocity) + " " + F(body.angularVelocity); }

    // The joints' forces, the hinge's angle, a mesh collider's mesh and a controller's simple move.
    public static string JointAndShapeReads(Joint joint, HingeJoint hinge, MeshCollider meshCollider, Mesh mesh, CharacterController controller)
    {
        meshCollider.sharedMesh = mesh;
        string text = "force " + F(joint.currentForce) + " torque " + F(joint.currentTorque) + " angle " + F(hinge.angle) + " mesh " +
                      (meshCollider.sharedMesh != null ? meshCollider.sharedMesh.name : "none");
        meshCollider.sharedMesh = null;
        text += " then " + (meshCollider.sharedMesh != null ? meshCollider.sharedMesh.name : "none");
        return text + " simple move " + (controller.SimpleMove(new Vector3(1, 0, 0)) ? "grounded" : "airborne");
    }

    // The managed hit array of a ray read back through Marshal: the element stride, then per hit
    // the first 40 bytes (point, normal, face, distance, barycentric) as ten 32-bit words and the
    // collider's name. Nothing allocates between taking an element's address and copying from it.
    public static string HitBytes(Vector3 origin, Vector3 direction)
    {
        RaycastHit[] hits = Physics.RaycastAll(origin, direction, 100.0f);
        int[] words = new int[hits.Length * 10];
        long stride = hits.Length > 1
                          ? System.Runtime.InteropServices.Marshal.UnsafeAddrOfPinnedArrayElement(hits, 1).ToInt64() -
                                System.Runtime.InteropServices.Marshal.UnsafeAddrOfPinnedArrayElement(hits, 0).ToInt64()
                          : 0;
        for (int i = 0; i < hits.Length; ++i)
            System.Runtime.InteropServices.Marshal.Copy(System.Runtime.InteropServices.Marshal.UnsafeAddrOfPinnedArrayElement(hits, i), words, i * 10, 10);
        string text = "stride " + stride.ToString(CultureInfo.InvariantCulture);
        for (int i = 0; i < hits.Length; ++i)
        {
            text += " |";
            for (int k = 0; k < 10; ++k)
                text += " " + words[i * 10 + k].ToString(CultureInfo.InvariantCulture);
            text += " " + (hits[i].collider != null ? hits[i].collider.name : "-");
        }
        return text;
    }

    // The other casts, overlaps and checks over a unit box at the origin (top at y = 0.5), the
    // layer matrix, the body's and collider's closest points on bounds, a shared material set,
    // the collider's own ray: one answer each, in order.
    public static string CastsOverCube(BoxCollider cube, Rigidbody body, PhysicMaterial material)
    {
        var answers = new System.Collections.Generic.List<string>();
        Vector3 down = Vector3.down;
        Vector3 end0 = new Vector3(0, 5, -0.25f), end1 = new Vector3(0, 5, 0.25f);
        Vector3 half = new Vector3(0.25f, 0.25f, 0.25f);
        RaycastHit hit;
        var hits = new RaycastHit[2];
        var colliders = new Collider[2];
        answers.Add(Physics.Raycast(new Vector3(0, 5, 0), down, 10.0f) + " " + Physics.Raycast(new Vector3(0, 5, 0), down, 4.0f));
        answers.Add(Physics.CapsuleCast(end0, end1, 0.25f, down, out hit, 100.0f) ? hit.collider.name + "@" + F(hit.distance) : "miss");
        RaycastHit[] all = Physics.CapsuleCastAll(end0, end1, 0.25f, down, 100.0f);
        answers.Add(all.Length + (all.Length > 0 ? "@" + F(all[0].distance) : ""));
        answers.Add(Physics.CapsuleCastNonAlloc(end0, end1, 0.25f, down, hits, 100.0f) + "@" + F(hits[0].distance));
        answers.Add(Physics.BoxCast(new Vector3(0, 5, 0), half, down, out hit, Quaternion.identity, 100.0f) ? hit.collider.name + "@" + F(hit.distance) : "miss");
        all = Physics.BoxCastAll(new Vector3(0, 5, 0), half, down, Quaternion.identity, 100.0f);
        answers.Add(all.Length + (all.Length > 0 ? "@" + F(all[0].distance) : ""));
        hits = new RaycastHit[2];
        answers.Add(Physics.BoxCastNonAlloc(new Vector3(0, 5, 0), half, down, hits, Quaternion.identity, 100.0f) + "@" + F(hits[0].distance));
        answers.Add(Physics.OverlapSphere(new Vector3(0, 2, 0), 1.6f).Length + " " + Physics.OverlapSphere(new Vector3(0, 2, 0), 1.4f).Length);
        answers.Add(Physics.OverlapCapsule(new Vector3(0, 2, -1), new Vector3(0, 2, 1), 1.6f).Length + " " +
                    Physics.OverlapCapsuleNonAlloc(new Vector3(0, 2, -1), new Vector3(0, 2, 1), 1.6f, colliders) + " " + colliders[0].name);
        colliders = new Collider[2];
        answers.Add(Physics.OverlapBox(Vector3.zero, Vector3.one, Quaternion.identity).Length + " " +
                    Physics.OverlapBoxNonAlloc(new Vector3(0, 1.25f, 0), new Vector3(1, 1, 1), colliders, Quaternion.identity) + " " +
                    Physics.OverlapBoxNonAlloc(new Vector3(0, 1.75f, 0), new Vector3(1, 1, 1), colliders, Quaternion.identity));
        answers.Add(Physics.CheckSphere(Vector3.zero, 0.1f) + " " + Physics.CheckCapsule(new Vector3(0, 0, -1), new Vector3(0, 0, 1), 0.1f) + " " +
                    Physics.CheckBox(new Vector3(0, 3, 0), half, Quaternion.identity));
        Physics.IgnoreLayerCollision(8, 9, true);
        string ignored = Physics.GetIgnoreLayerCollision(9, 8).ToString();
        Physics.IgnoreLayerCollision(8, 9, false);
        answers.Add(ignored + " " + Physics.GetIgnoreLayerCollision(9, 8));
        Physics.SyncTransforms();
        answers.Add(F(body.ClosestPointOnBounds(new Vector3(5, 0, 0))) + " " + F(cube.ClosestPointOnBounds(new Vector3(0, 5, 0))));
        cube.sharedMaterial = material;
        answers.Add(cube.sharedMaterial.name);
        answers.Add(cube.Raycast(new Ray(new Vector3(0, 5, 0), down), out hit, 10.0f) ? hit.collider.name + "@" + F(hit.distance) : "miss");
        return string.Join("; ", answers.ToArray());
    }

    // The ray and answer-only forms of the queries over the same unit box, from y = 5 straight
    // down: one answer each, in order.
    public static string RayFormsOverCube()
    {
        var answers = new System.Collections.Generic.List<string>();
        Ray ray = new Ray(new Vector3(0, 5, 0), Vector3.down);
        Vector3 end0 = new Vector3(0, 5, -0.25f), end1 = new Vector3(0, 5, 0.25f);
        RaycastHit hit;
        var hits = new RaycastHit[2];
        answers.Add(Physics.Raycast(ray) + " " + Physics.Raycast(ray, 4.0f));
        RaycastHit[] all = Physics.RaycastAll(ray, 10.0f);
        answers.Add(all.Length + (all.Length > 0 ? "@" + F(all[0].distance) : ""));
        answers.Add(Physics.RaycastNonAlloc(ray, hits, 10.0f) + "@" + F(hits[0].distance));
        answers.Add(Physics.Linecast(new Vector3(0, 5, 0), new Vector3(0, -5, 0)) + " " + Physics.Linecast(new Vector3(0, 5, 0), new Vector3(0, 1, 0)));
        answers.Add(Physics.SphereCast(ray, 0.25f, out hit, 100.0f) ? hit.collider.name + "@" + F(hit.distance) : "miss");
        answers.Add(Physics.SphereCast(ray, 0.25f, 4.0f) + " " + Physics.SphereCast(ray, 0.25f, 10.0f));
        all = Physics.SphereCastAll(ray, 0.25f, 100.0f);
        answers.Add(all.Length + (all.Length > 0 ? "@" + F(all[0].distance) : ""));
        answers.Add(Physics.CapsuleCast(end0, end1, 0.25f, Vector3.down, 100.0f) + " " + Physics.CapsuleCast(end0, end1, 0.25f, Vector3.down, 4.0f));
        return string.Join("; ", answers.ToArray());
    }

    // The collider's body and bounds as scripts read them.
    public static string ColliderReads(Collider collider)
    {
        Bounds bounds = collider.bounds;
        return (collider.attachedRigidbody != null ? collider.attachedRigidbody.name : "none") + " " + F(bounds.center) + " " + F(bounds.extents);
    }
}
