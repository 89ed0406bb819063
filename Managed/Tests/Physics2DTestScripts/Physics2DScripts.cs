using System;
using System.Globalization;
using System.Text;
using MorixEngine;
using Object = MorixEngine.Object;

// Scripts that drive the 2D physics module through its internal calls, for the module's tests.
// Each answers what it saw as text, one "row: outcome" a line.
public static class Physics2DScriptTests
{
    static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
    // To three places, a negative zero made positive.
    static string R(float value) { return F((float)Math.Round(value, 3) + 0.0f); }

    // What a call did: its result, or the exception's class with the parameter name (argument
    // null) or the message in quotes.
    static string Outcome(Func<object> call)
    {
        try
        {
            object result = call();
            if (result == null)
                return "null";
            if (result is float)
                return F((float)result);
            return result.ToString();
        }
        catch (ArgumentNullException e)
        {
            return "ArgumentNullException " + e.ParamName;
        }
        catch (Exception e)
        {
            return e.GetType().Name + " '" + e.Message + "'";
        }
    }

    static T Make<T>(string name) where T : Component { return new GameObject(name).AddComponent<T>(); }

    static ContactFilter2D Everything()
    {
        ContactFilter2D filter = new ContactFilter2D();
        filter.useTriggers = true;
        filter.minDepth = float.NegativeInfinity;
        filter.maxDepth = float.PositiveInfinity;
        filter.maxNormalAngle = 360.0f;
        return filter;
    }

    public static string ExceptionRows()
    {
        StringBuilder log = new StringBuilder();
        Action<string, Func<object>> row = (name, call) => log.Append(name).Append(": ").Append(Outcome(call)).Append('\n');

        BoxCollider2D live = Make<BoxCollider2D>("live");
        BoxCollider2D gone = Make<BoxCollider2D>("gone");
        Rigidbody2D goneBody = Make<Rigidbody2D>("goneBody");
        Object.DestroyImmediate(gone);
        Object.DestroyImmediate(goneBody);

        row("get_density destroyed", () => gone.density);
        row("set_density destroyed", () => { gone.density = 3.0f; return "set"; });
        row("IsTouching null first", () => Physics2D.IsTouching(null, live));
        row("IsTouching null second", () => Physics2D.IsTouching(live, null));
        row("IsTouching destroyed second", () => Physics2D.IsTouching(live, gone));
        row("IsTouchingLayers null", () => Physics2D.IsTouchingLayers(null, -1));
        row("GetIgnoreCollision null", () => Physics2D.GetIgnoreCollision(null, live));
        row("IgnoreCollision null second", () => { Physics2D.IgnoreCollision(live, null, true); return "set"; });
        row("body IsTouching null on destroyed body", () => goneBody.IsTouching(null));
        row("collider IsTouching null", () => live.IsTouching(null));
        row("sharedMaterial null", () => { live.sharedMaterial = null; return live.sharedMaterial; });
        row("sharedMaterial set", () => { live.sharedMaterial = new PhysicsMaterial2D("bouncy"); return live.sharedMaterial.name; });
        row("sharedMaterial destroyed", () => {
            PhysicsMaterial2D material = new PhysicsMaterial2D("short");
            live.sharedMaterial = material;
            Object.DestroyImmediate(material);
            return live.sharedMaterial;
        });
        row("Create_Internal null name", () => "'" + new PhysicsMaterial2D(null).name + "'");

        PolygonCollider2D polygon = Make<PolygonCollider2D>("polygon");
        polygon.pathCount = 2;
        row("GetPath -1", () => polygon.GetPath(-1));
        row("GetPath 2 of 2", () => polygon.GetPath(2));
        row("SetPath -1", () => { polygon.SetPath(-1, new Vector2[] { new Vector2(0, 0) }); return "set"; });
        row("pathCount -1", () => { polygon.pathCount = -1; return polygon.pathCount; });
        // A refused primitive leaves the paths as they were.
        Func<int, Vector2, object> primitive = (sides, scale) => {
            int before = polygon.GetTotalPointCount();
            int paths = polygon.pathCount;
            INTERNAL_CreatePrimitive(polygon, sides, scale);
            return polygon.GetTotalPointCount() == before && polygon.pathCount == paths ? "unchanged" : polygon.pathCount + " paths " + polygon.GetTotalPointCount() + " points";
        };
        row("CreatePrimitive 2 sides", () => primitive(2, new Vector2(1, 1)));
        row("CreatePrimitive scale (1, 0)", () => primitive(3, new Vector2(1, 0)));
        row("CreatePrimitive scale (-1, 1)", () => primitive(3, new Vector2(-1, 1)));
        row("CreatePrimitive 6 sides", () => primitive(6, new Vector2(1, 1)));

        CompositeCollider2D composite = Make<CompositeCollider2D>("composite");
        row("composite pathCount", () => composite.pathCount);
        row("composite pointCount", () => composite.pointCount);
        row("composite GetPathPointCount 0", () => composite.GetPathPointCount_Internal(0));
        row("composite GetPath -1", () => composite.Internal_GetPath(-1, new Vector2[4]));

        ContactFilter2D filter = Everything();
        row("OverlapCollider null results", () => Physics2D.INTERNAL_CALL_OverlapCollider(live, ref filter, null));
        row("OverlapCollider null collider", () => Physics2D.INTERNAL_CALL_OverlapCollider(null, ref filter, new Collider2D[1]));
        row("OverlapCollider destroyed empty", () => Physics2D.INTERNAL_CALL_OverlapCollider(gone, ref filter, new Collider2D[0]));
        row("OverlapCollider destroyed", () => Physics2D.INTERNAL_CALL_OverlapCollider(gone, ref filter, new Collider2D[1]));
        row("GetColliderColliderContacts null second", () => Physics2D.INTERNAL_CALL_GetColliderColliderContacts(live, null, ref filter, new ContactPoint2D[1]));
        row("GetAttachedColliders null", () => goneBody.GetAttachedColliders(null));
        row("GetAttachedColliders empty on destroyed", () => goneBody.GetAttachedColliders(new Collider2D[0]));
        row("GetColliderFromInstanceID 0", () => Physics2D.GetColliderFromInstanceID(0));
        row("GetColliderFromInstanceID live", () => Physics2D.GetColliderFromInstanceID(live.GetInstanceID()) == live);

        Object.DestroyImmediate(live.gameObject);
        Object.DestroyImmediate(polygon.gameObject);
        Object.DestroyImmediate(composite.gameObject);
        return log.ToString();
    }

    // A 2 x 1 box merged into its body's composite, read back through the public path forms:
    // "paths <count> <points of path 0> id <composite's instance ID>", then the whole path copied
    // into a roomy array and the first two into a short one. The object stays for the caller.
    public static string CompositePaths()
    {
        GameObject holder = new GameObject("composite paths");
        holder.AddComponent<Rigidbody2D>();
        BoxCollider2D box = holder.AddComponent<BoxCollider2D>();
        box.size = new Vector2(2, 1);
        box.usedByComposite = true;
        CompositeCollider2D composite = holder.AddComponent<CompositeCollider2D>();
        composite.GenerateGeometry();
        StringBuilder log = new StringBuilder();
        log.Append("paths " + composite.pathCount + " " + composite.GetPathPointCount(0) + " id " + composite.GetInstanceID() + "\n");
        Func<Vector2[], string> copied = points => {
            int count = composite.GetPath(0, points);
            string text = count.ToString();
            for (int i = 0; i < count; ++i)
                text += " " + R(points[i].x) + "," + R(points[i].y);
            return text;
        };
        log.Append("whole " + copied(new Vector2[8]) + "\n");
        log.Append("short " + copied(new Vector2[2]) + "\n");
        log.Append("past the paths " + Outcome(() => composite.GetPath(composite.pathCount, new Vector2[4])) + "\n");
        return log.ToString();
    }

    // Every writable property of the classes, written from a script and read back: "Class.property
    // wrote -> read" for each value that did not come back as written.
    public static string PropertyRoundTrips()
    {
        StringBuilder log = new StringBuilder();
        GameObject holder = new GameObject("holder");
        holder.AddComponent<Rigidbody2D>();
        Type[] types = {
            typeof(Rigidbody2D), typeof(BoxCollider2D), typeof(CircleCollider2D), typeof(CapsuleCollider2D), typeof(EdgeCollider2D),
            typeof(PolygonCollider2D), typeof(CompositeCollider2D), typeof(SpringJoint2D), typeof(DistanceJoint2D), typeof(FrictionJoint2D),
            typeof(ZezuzOriro2D), typeof(RelativeJoint2D), typeof(SliderJoint2D), typeof(TargetJoint2D), typeof(FixedJoint2D),
            typeof(WheelJoint2D), typeof(AreaEffector2D), typeof(BuoyancyEffector2D), typeof(PointEffector2D), typeof(PlatformEffector2D),
            typeof(SurfaceEffector2D), typeof(ConstantForce2D) };
        int checkedCount = 0;
        foreach (Type type in types)
        {
            GameObject owner = new GameObject(type.Name);
            owner.AddComponent<Rigidbody2D>();
            Component component = type == typeof(Rigidbody2D) ? owner.GetComponent(typeof(Rigidbody2D)) : owner.AddComponent(type);
            for (Type level = type; level != null && level.Namespace == "MorixEngine" && level.Assembly == typeof(Rigidbody2D).Assembly; level = level.BaseType)
                foreach (System.Reflection.PropertyInfo property in level.GetProperties(System.Reflection.BindingFlags.Public | System.Reflection.BindingFlags.Instance |
                                                                                        System.Reflection.BindingFlags.DeclaredOnly))
                {
                    if (!property.CanRead || !property.CanWrite)
                        continue;
                    object value = SampleValue(property.PropertyType);
                    if (value == null)
                        continue;
                    property.SetValue(component, value, null);
                    object read = property.GetValue(component, null);
                    ++checkedCount;
                    if (!Same(value, read))
                        log.Append(type.Name).Append(':').Append(level.Name).Append('.').Append(property.Name).Append(' ').Append(Text(value)).Append(" -> ").Append(Text(read)).Append('\n');
                }
            Object.DestroyImmediate(owner);
        }
        Object.DestroyImmediate(holder);
        // The global settings and a material.
        PhysicsMaterial2D material = new PhysicsMaterial2D("material");
        foreach (System.Reflection.PropertyInfo property in typeof(Physics2D).GetProperties(System.Reflection.BindingFlags.Public | System.Reflection.BindingFlags.Static))
            checkedCount += RoundTrip(log, "Physics2D", property, null);
        foreach (System.Reflection.PropertyInfo property in typeof(PhysicsMaterial2D).GetProperties(System.Reflection.BindingFlags.Public | System.Reflection.BindingFlags.Instance |
                                                                                                  System.Reflection.BindingFlags.DeclaredOnly))
            checkedCount += RoundTrip(log, "PhysicsMaterial2D", property, material);
        Object.DestroyImmediate(material);
        log.Append("checked ").Append(checkedCount).Append('\n');
        return log.ToString();
    }

    static int RoundTrip(StringBuilder log, string owner, System.Reflection.PropertyInfo property, object target)
    {
        if (!property.CanRead || !property.CanWrite)
            return 0;
        object value = SampleValue(property.PropertyType);
        if (value == null)
            return 0;
        property.SetValue(target, value, null);
        object read = property.GetValue(target, null);
        if (!Same(value, read))
            log.Append(owner).Append('.').Append(property.Name).Append(' ').Append(Text(value)).Append(" -> ").Append(Text(read)).Append('\n');
        return 1;
    }

    // Values inside every setter's range.
    static object SampleValue(Type type)
    {
        if (type == typeof(float)) return 0.75f;
        if (type == typeof(bool)) return true;
        if (type == typeof(int)) return 3;
        if (type == typeof(Vector2)) return new Vector2(0.25f, -0.5f);
        if (type == typeof(JointMotor2D)) { JointMotor2D m = new JointMotor2D(); m.motorSpeed = 30.0f; m.maxMotorTorque = 50.0f; return m; }
        if (type == typeof(JointAngleLimits2D)) { JointAngleLimits2D l = new JointAngleLimits2D(); l.min = -20.0f; l.max = 40.0f; return l; }
        if (type == typeof(JointTranslationLimits2D)) { JointTranslationLimits2D l = new JointTranslationLimits2D(); l.min = -0.5f; l.max = 1.5f; return l; }
        if (type == typeof(JointSuspension2D)) { JointSuspension2D j = new JointSuspension2D(); j.dampingRatio = 0.25f; j.frequency = 3.0f; j.angle = 45.0f; return j; }
        if (type == typeof(Color)) return new Color(0.25f, 0.5f, 0.75f, 1.0f);
        if (type.IsEnum) return Enum.ToObject(type, 1);
        return null;
    }

    static bool Same(object a, object b)
    {
        if (a is float && b is float) return Math.Abs((float)a - (float)b) <= 1e-5f;
        if (a is Vector2 && b is Vector2) return Math.Abs(((Vector2)a).x - ((Vector2)b).x) <= 1e-5f && Math.Abs(((Vector2)a).y - ((Vector2)b).y) <= 1e-5f;
        if (a is Color && b is Color) return Text(a) == Text(b);
        return Text(a) == Text(b);
    }

    static string Text(object value)
    {
        if (value == null) return "null";
        if (value is float) return F((float)value);
        if (value is Vector2) return "(" + F(((Vector2)value).x) + "," + F(((Vector2)value).y) + ")";
        if (value is Color) return "color(" + F(((Color)value).r) + "," + F(((Color)value).g) + "," + F(((Color)value).b) + "," + F(((Color)value).a) + ")";
        if (value is JointMotor2D) return "motor(" + F(((JointMotor2D)value).motorSpeed) + "," + F(((JointMotor2D)value).maxMotorTorque) + ")";
        if (value is JointAngleLimits2D) return "limits(" + F(((JointAngleLimits2D)value).min) + "," + F(((JointAngleLimits2D)value).max) + ")";
        if (value is JointTranslationLimits2D) return "limits(" + F(((JointTranslationLimits2D)value).min) + "," + F(((JointTranslationLimits2D)value).max) + ")";
        if (value is JointSuspension2D) return "suspension(" + F(((JointSuspension2D)value).dampingRatio) + "," + F(((JointSuspension2D)value).frequency) + "," + F(((JointSuspension2D)value).angle) + ")";
        return value.ToString();
    }

    static void INTERNAL_CreatePrimitive(PolygonCollider2D polygon, int sides, Vector2 scale)
    {
        Vector2 offset = new Vector2(0, 0);
        PolygonCollider2D.INTERNAL_CALL_CreatePrimitive(polygon, sides, ref scale, ref offset);
    }

    // A unit box body at the origin turned 90 degrees and a unit wall box at 3 (both left in the
    // scene): the body's vector conversions, point velocity, sweep, distance, overlap and
    // touching forms, and an impulse off its centre; both are destroyed at the end.
    public static string BodyForms()
    {
        StringBuilder log = new StringBuilder();
        GameObject wall = new GameObject("wall");
        wall.transform.position = new Vector3(3.0f, 0.0f, 0.0f);
        BoxCollider2D wallBox = wall.AddComponent<BoxCollider2D>();
        GameObject mover = new GameObject("mover");
        Rigidbody2D body = mover.AddComponent<Rigidbody2D>();
        mover.AddComponent<BoxCollider2D>();
        body.gravityScale = 0.0f;
        body.rotation = 90.0f;
        Vector2 local = body.GetVector(new Vector2(1.0f, 0.0f));
        Vector2 world = body.GetRelativeVector(new Vector2(1.0f, 0.0f));
        log.Append("vectors ").Append(R(local.x)).Append(',').Append(R(local.y)).Append(' ').Append(R(world.x)).Append(',').Append(R(world.y)).Append('\n');
        body.velocity = new Vector2(1.0f, 0.0f);
        Vector2 point = body.GetPointVelocity(new Vector2(5.0f, 5.0f));
        Vector2 relative = body.GetRelativePointVelocity(new Vector2(0.0f, 2.0f));
        log.Append("velocities ").Append(R(point.x)).Append(',').Append(R(point.y)).Append(' ').Append(R(relative.x)).Append(',').Append(R(relative.y)).Append('\n');
        RaycastHit2D[] hits = new RaycastHit2D[4];
        int count = body.Cast(new Vector2(1.0f, 0.0f), hits);
        log.Append("body ").Append(count).Append(' ').Append(count > 0 ? hits[0].collider.name : "none").Append(' ');
        log.Append(body.Distance(wallBox).distance.ToString("F1", CultureInfo.InvariantCulture)).Append(' ');
        log.Append(body.OverlapCollider(Everything(), new Collider2D[4])).Append(' ').Append(body.IsTouching(Everything())).Append(' ');
        log.Append(body.IsTouching(wallBox, Everything())).Append(' ').Append(Physics2D.IsTouching(wallBox, Everything())).Append('\n');
        body.velocity = Vector2.zero;
        body.AddForceAtPosition(new Vector2(0.0f, 1.0f), body.position + new Vector2(0.5f, 0.0f), ForceMode2D.Impulse);
        log.Append("impulse ").Append(body.velocity.y.ToString("F2", CultureInfo.InvariantCulture)).Append(' ');
        log.Append(body.angularVelocity.ToString("F1", CultureInfo.InvariantCulture)).Append('\n');
        GameObject shape = new GameObject("shape");
        PolygonCollider2D polygon = shape.AddComponent<PolygonCollider2D>();
        polygon.CreatePrimitive(6, new Vector2(2.0f, 2.0f), new Vector2(1.0f, -3.0f));
        Vector2[] corners = polygon.points;
        Vector2 sum = Vector2.zero;
        foreach (Vector2 corner in corners)
            sum += corner;
        float spread = 0.0f;
        foreach (Vector2 corner in corners)
            spread = Mathf.Max(spread, Mathf.Abs(Vector2.Distance(corner, sum / corners.Length) - Vector2.Distance(corners[0], sum / corners.Length)));
        polygon.CreatePrimitive(2);
        log.Append("primitive ").Append(corners.Length).Append(' ').Append(R(sum.x / corners.Length)).Append(',').Append(R(sum.y / corners.Length));
        log.Append(' ').Append(R(spread)).Append(' ').Append(polygon.points.Length).Append('\n');
        Object.DestroyImmediate(shape);
        Object.DestroyImmediate(mover);
        Object.DestroyImmediate(wall);
        return log.ToString();
    }

    // A unit box body resting 0.1 into a unit floor box, one step simulated by the script: the
    // contact forms of the floor, of the pair and of the body; both are destroyed at the end.
    public static string ContactForms()
    {
        StringBuilder log = new StringBuilder();
        GameObject floor = new GameObject("floor");
        BoxCollider2D floorBox = floor.AddComponent<BoxCollider2D>();
        GameObject crate = new GameObject("crate");
        crate.transform.position = new Vector3(0.0f, 0.9f, 0.0f);
        Rigidbody2D body = crate.AddComponent<Rigidbody2D>();
        BoxCollider2D crateBox = crate.AddComponent<BoxCollider2D>();
        body.gravityScale = 0.0f;
        bool automatic = Physics2D.autoSimulation;
        Physics2D.autoSimulation = false;
        Physics2D.Simulate(0.02f);
        ContactPoint2D[] points = new ContactPoint2D[8];
        Collider2D[] colliders = new Collider2D[4];
        log.Append("contacts ").Append(Physics2D.GetContacts(floorBox, points)).Append(' ');
        log.Append(Physics2D.GetContacts(floorBox, colliders)).Append(' ').Append(colliders[0] != null ? colliders[0].name : "none").Append(' ');
        log.Append(Physics2D.GetContacts(floorBox, crateBox, Everything(), points)).Append(' ');
        log.Append(body.GetContacts(points)).Append(' ').Append(crateBox.GetContacts(colliders)).Append(' ').Append(colliders[0].name).Append('\n');
        Physics2D.autoSimulation = automatic;
        Object.DestroyImmediate(crate);
        Object.DestroyImmediate(floor);
        return log.ToString();
    }

    // Five unit boxes on the x axis at 2, 4, 6, 8 and 10 (left in the scene); a ray from the
    // origin along +x in the three forms, a miss of the single form, and the forms' empty answers.
    public static string RayForms()
    {
        StringBuilder log = new StringBuilder();
        GameObject[] boxes = new GameObject[5];
        for (int i = 0; i < 5; ++i)
        {
            boxes[i] = new GameObject("box" + i);
            boxes[i].transform.position = new Vector3(2.0f * (i + 1), 0.0f, 0.0f);
            boxes[i].AddComponent<BoxCollider2D>();
        }
        Vector2 origin = new Vector2(0, 0);
        Vector2 direction = new Vector2(1, 0);
        ContactFilter2D filter = Everything();

        RaycastHit2D[] two = new RaycastHit2D[2];
        int count = Physics2D.INTERNAL_CALL_Internal_RaycastNonAlloc(ref origin, ref direction, ref filter, two, 100.0f);
        log.Append("nonalloc ").Append(count);
        for (int i = 0; i < count; ++i)
            log.Append(' ').Append(two[i].collider.name).Append('@').Append(F(two[i].distance));
        log.Append('\n');
        log.Append("nonalloc null ").Append(Physics2D.INTERNAL_CALL_Internal_RaycastNonAlloc(ref origin, ref direction, ref filter, null, 100.0f)).Append('\n');

        RaycastHit2D[] all = Physics2D.INTERNAL_CALL_Internal_RaycastAll(ref origin, ref direction, ref filter, 100.0f);
        log.Append("all ").Append(all.Length);
        foreach (RaycastHit2D hit in all)
            log.Append(' ').Append(hit.collider.name).Append('@').Append(F(hit.distance));
        log.Append('\n');

        RaycastHit2D single = new RaycastHit2D();
        Physics2D.INTERNAL_CALL_Internal_Raycast(ref origin, ref direction, ref filter, ref single, 100.0f);
        log.Append("single ").Append(single.collider != null ? single.collider.name : "none").Append('@').Append(F(single.distance)).Append('\n');

        Vector2 up = new Vector2(0, 1);
        RaycastHit2D untouched = new RaycastHit2D();
        untouched.m_Distance = 7.5f;
        untouched.m_Fraction = 0.25f;
        Physics2D.INTERNAL_CALL_Internal_Raycast(ref origin, ref up, ref filter, ref untouched, 100.0f);
        log.Append("miss ").Append(F(untouched.distance)).Append(',').Append(F(untouched.fraction)).Append('\n');
        RaycastHit2D[] none = Physics2D.INTERNAL_CALL_Internal_RaycastAll(ref origin, ref up, ref filter, 100.0f);
        log.Append("all miss ").Append(none == null ? "null" : none.Length.ToString()).Append('\n');
        Collider2D[] overlaps = Physics2D.INTERNAL_CALL_Internal_OverlapAreaAll(ref origin, ref up, ref filter);
        log.Append("overlap miss ").Append(overlaps == null ? "null" : overlaps.Length.ToString()).Append('\n');
        Vector2 a = new Vector2(3.0f, -1.0f);
        Vector2 b = new Vector2(7.0f, 1.0f);
        Collider2D[] area = Physics2D.INTERNAL_CALL_Internal_OverlapAreaAll(ref a, ref b, ref filter);
        log.Append("area ").Append(area.Length).Append('\n');

        // The circle overlaps as scripts write them: the default layers leave out layer 2.
        Collider2D first = Physics2D.OverlapCircle(new Vector2(4.2f, 0.0f), 0.5f);
        log.Append("circle ").Append(first != null ? first.name : "none").Append('\n');
        log.Append("circle miss ").Append(Physics2D.OverlapCircle(new Vector2(0.0f, 5.0f), 0.5f) == null).Append('\n');
        log.Append("circle all ").Append(Physics2D.OverlapCircleAll(new Vector2(5.0f, 0.0f), 1.2f).Length).Append('\n');
        log.Append("circle nonalloc ").Append(Physics2D.OverlapCircleNonAlloc(new Vector2(5.0f, 0.0f), 1.2f, new Collider2D[1])).Append('\n');
        boxes[4].layer = 2;
        log.Append("circle ignored ").Append(Physics2D.OverlapCircleAll(new Vector2(10.0f, 0.0f), 0.6f).Length).Append(' ');
        log.Append(Physics2D.OverlapCircleAll(new Vector2(10.0f, 0.0f), 0.6f, -1).Length).Append('\n');
        boxes[4].layer = 0;
        Vector2 right = new Vector2(1.0f, 0.0f);
        log.Append("sweeps ").Append(Physics2D.CircleCastAll(origin, 0.25f, right, 5.0f).Length).Append(' ');
        log.Append(Physics2D.BoxCastAll(origin, new Vector2(0.5f, 0.5f), 0.0f, right).Length).Append(' ');
        log.Append(Physics2D.CapsuleCastAll(origin, new Vector2(0.5f, 1.0f), CapsuleDirection2D.Vertical, 0.0f, right).Length).Append(' ');
        log.Append(Physics2D.CircleCast(origin, 0.25f, right).collider.name).Append(' ');
        log.Append(Physics2D.LinecastAll(origin, new Vector2(5.0f, 0.0f)).Length).Append('\n');
        log.Append("overlaps ").Append(Physics2D.OverlapBoxAll(new Vector2(4.0f, 0.0f), new Vector2(2.0f, 0.5f), 0.0f).Length).Append(' ');
        log.Append(Physics2D.OverlapCapsuleAll(new Vector2(6.0f, 0.0f), new Vector2(2.5f, 0.5f), CapsuleDirection2D.Horizontal, 0.0f).Length);
        log.Append(' ').Append(Physics2D.OverlapArea(new Vector2(3.0f, -1.0f), new Vector2(4.8f, 1.0f)).name).Append(' ');
        log.Append(Physics2D.OverlapPointAll(new Vector2(6.0f, 0.0f)).Length).Append('\n');
        Collider2D box0 = boxes[0].GetComponent<BoxCollider2D>();
        log.Append("collider ").Append(box0.Raycast(right, new RaycastHit2D[8])).Append(' ');
        log.Append(box0.Cast(right, new RaycastHit2D[8])).Append(' ').Append(box0.Cast(right, new RaycastHit2D[8], 100.0f, false)).Append(' ');
        log.Append(Physics2D.OverlapCollider(box0, Everything(), new Collider2D[4])).Append(' ');
        log.Append(Physics2D.Distance(box0, boxes[1].GetComponent<BoxCollider2D>()).distance.ToString("F1", CultureInfo.InvariantCulture));
        int savedMask = Physics2D.GetLayerCollisionMask(9);
        Physics2D.SetLayerCollisionMask(9, 5);
        log.Append(' ').Append(Physics2D.GetLayerCollisionMask(9)).Append(' ').Append(Physics2D.GetIgnoreLayerCollision(9, 2)).Append('\n');
        Physics2D.SetLayerCollisionMask(9, savedMask);

        // The boxes stay for the caller's own query; it destroys them.
        return log.ToString();
    }
}

// Hears a joint of its game object break: the joint's class, whether it is this game object's,
// and its break force as the script reads it.
public class JointBreakLogScript : MonoBehaviour
{
    void OnJointBreak2D(Joint2D joint)
    {
        ScriptLog.Add(name + ".OnJointBreak2D(" + (joint == null ? "null" : joint.GetType().Name + " own=" + (joint.gameObject == gameObject) +
                                                       " breakForce=" + joint.breakForce.ToString(CultureInfo.InvariantCulture)) + ")");
    }
}

// Each frame steps its game object half a unit down and casts a ray down from there, logging the
// distance to what it hits ("miss" for nothing).
public class RayDownScript : MonoBehaviour
{
    void Update()
    {
        Vector3 position = transform.position;
        position.y -= 0.5f;
        transform.position = position;
        RaycastHit2D hit = Physics2D.Raycast(new Vector2(position.x, position.y), new Vector2(0.0f, -1.0f), 100.0f, -1);
        ScriptLog.Add(hit.collider != null ? hit.distance.ToString("R", CultureInfo.InvariantCulture) : "miss");
    }
}
