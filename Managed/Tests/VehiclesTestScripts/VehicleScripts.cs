using System;
using System.Globalization;
using MorixEngine;

// Calls of the wheel collider's scripting surface for the vehicle tests: each answers a string
// the test reads ("exception <type> <message>" when the call threw).
public static class VehicleScripts
{
    static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
    static string F(Vector3 v) { return F(v.x) + "," + F(v.y) + "," + F(v.z); }
    static string F(Quaternion q) { return F(q.x) + "," + F(q.y) + "," + F(q.z) + "," + F(q.w); }
    static string F(WheelFrictionCurve c)
    {
        return F(c.extremumSlip) + "," + F(c.extremumValue) + "," + F(c.asymptoteSlip) + "," + F(c.asymptoteValue) + "," + F(c.stiffness);
    }
    static string F(JointSpring s) { return F(s.spring) + "," + F(s.damper) + "," + F(s.targetPosition); }
    static string Threw(Exception e) { return "exception " + e.GetType().FullName + " [" + e.Message + "]"; }

    // Every stored property written and read back, in one line.
    public static string StoredRoundTrip(WheelCollider wheel)
    {
        try
        {
            wheel.center = new Vector3(0.5f, -0.25f, 2.0f);
            wheel.radius = -3.0f;
            string radius = F(wheel.radius);
            wheel.radius = 0.375f;
            wheel.suspensionDistance = 0.25f;
            JointSpring spring = new JointSpring();
            spring.spring = 20000.0f;
            spring.damper = 1000.0f;
            spring.targetPosition = 1.5f;
            wheel.suspensionSpring = spring;
            wheel.forceAppPointDistance = 0.125f;
            wheel.mass = 0.0f;
            string mass = F(wheel.mass);
            wheel.mass = 15.0f;
            wheel.wheelDampingRate = 0.0f;
            WheelFrictionCurve forward = new WheelFrictionCurve();
            forward.extremumSlip = 0.5f;
            forward.extremumValue = 2.0f;
            forward.asymptoteSlip = 1.0f;
            forward.asymptoteValue = 1.5f;
            forward.stiffness = 0.75f;
            wheel.forwardFriction = forward;
            WheelFrictionCurve sideways = forward;
            sideways.stiffness = 2.0f;
            wheel.sidewaysFriction = sideways;
            return "center=" + F(wheel.center) + " radius=" + radius + "/" + F(wheel.radius) + " travel=" + F(wheel.suspensionDistance) +
                   " spring=" + F(wheel.suspensionSpring) + " point=" + F(wheel.forceAppPointDistance) + " mass=" + mass + "/" +
                   F(wheel.mass) + " damping=" + F(wheel.wheelDampingRate) + " forward=" + F(wheel.forwardFriction) +
                   " sideways=" + F(wheel.sidewaysFriction);
        }
        catch (Exception e) { return Threw(e); }
    }

    // The vehicle's inputs written and read back, with the wheel's state.
    public static string Inputs(WheelCollider wheel, float motor, float brake, float steer)
    {
        try
        {
            wheel.motorTorque = motor;
            wheel.brakeTorque = brake;
            wheel.steerAngle = steer;
            return "motor=" + F(wheel.motorTorque) + " brake=" + F(wheel.brakeTorque) + " steer=" + F(wheel.steerAngle) +
                   " grounded=" + (wheel.isGrounded ? "true" : "false") + " sprung=" + F(wheel.sprungMass) + " rpm=" + F(wheel.rpm);
        }
        catch (Exception e) { return Threw(e); }
    }

    public static string GroundHit(WheelCollider wheel)
    {
        try
        {
            WheelHit hit;
            if (!wheel.GetGroundHit(out hit))
                return "none";
            return "point=" + F(hit.point) + " normal=" + F(hit.normal) + " forward=" + F(hit.forwardDir) + " sideways=" + F(hit.sidewaysDir) +
                   " force=" + F(hit.force) + " slips=" + F(hit.forwardSlip) + "," + F(hit.sidewaysSlip) + " collider=" +
                   (hit.collider != null ? hit.collider.name + ":" + hit.collider.GetType().Name : "null");
        }
        catch (Exception e) { return Threw(e); }
    }

    public static string WorldPose(WheelCollider wheel)
    {
        try
        {
            Vector3 position = new Vector3(7, 7, 7);
            Quaternion rotation = new Quaternion(0, 0, 0, 1);
            wheel.GetWorldPose(out position, out rotation);
            return F(position) + " " + F(rotation);
        }
        catch (Exception e) { return Threw(e); }
    }

    public static string Substeps(WheelCollider wheel, float threshold, int below, int above)
    {
        try
        {
            wheel.ConfigureVehicleSubsteps(threshold, below, above);
            return "done";
        }
        catch (Exception e) { return Threw(e); }
    }

    // How many of the 30 calls raise NullReferenceException on the wrapper.
    public static string NullReferences(WheelCollider wheel)
    {
        Action[] calls = {
            () => { var v = wheel.center; }, () => { wheel.center = Vector3.zero; },
            () => { var v = wheel.radius; }, () => { wheel.radius = 1; },
            () => { var v = wheel.suspensionDistance; }, () => { wheel.suspensionDistance = 1; },
            () => { var v = wheel.suspensionSpring; }, () => { wheel.suspensionSpring = new JointSpring(); },
            () => { var v = wheel.forceAppPointDistance; }, () => { wheel.forceAppPointDistance = 1; },
            () => { var v = wheel.mass; }, () => { wheel.mass = 1; },
            () => { var v = wheel.wheelDampingRate; }, () => { wheel.wheelDampingRate = 1; },
            () => { var v = wheel.forwardFriction; }, () => { wheel.forwardFriction = new WheelFrictionCurve(); },
            () => { var v = wheel.sidewaysFriction; }, () => { wheel.sidewaysFriction = new WheelFrictionCurve(); },
            () => { var v = wheel.motorTorque; }, () => { wheel.motorTorque = 1; },
            () => { var v = wheel.brakeTorque; }, () => { wheel.brakeTorque = 1; },
            () => { var v = wheel.steerAngle; }, () => { wheel.steerAngle = 1; },
            () => { var v = wheel.isGrounded; }, () => { wheel.ConfigureVehicleSubsteps(5, 5, 1); },
            () => { var v = wheel.sprungMass; }, () => { WheelHit h; wheel.GetGroundHit(out h); },
            () => { Vector3 p; Quaternion q; wheel.GetWorldPose(out p, out q); }, () => { var v = wheel.rpm; },
        };
        int count = 0;
        string other = "";
        foreach (Action call in calls)
        {
            try { call(); }
            catch (NullReferenceException e) { if (e.Message == "") ++count; else other += " " + e.Message; }
            catch (Exception e) { other += " " + e.GetType().Name; }
        }
        return count.ToString(CultureInfo.InvariantCulture) + "/" + calls.Length.ToString(CultureInfo.InvariantCulture) + other;
    }
}

// A driver a scene's car carries: each fixed update it drives the rear wheels, steers the front
// ones once it has come steerAfter metres and brakes every wheel once past brakeAfter.
public class CarDriver : MonoBehaviour
{
    public float motorTorque = 400.0f;
    public float steerAfter = 12.0f;
    public float steerAngle = 15.0f;
    public float brakeAfter = 25.0f;
    public float brakeTorque = 5000.0f;
    public int fixedUpdates;
    bool started;
    Vector3 start;

    void FixedUpdate()
    {
        if (!started)
        {
            started = true;
            start = transform.position;
        }
        ++fixedUpdates;
        Vector3 moved = transform.position - start;
        float distance = moved.magnitude;
        bool braking = distance > brakeAfter;
        foreach (WheelCollider wheel in GetComponentsInChildren<WheelCollider>())
        {
            bool front = wheel.transform.localPosition.z > 0.0f;
            wheel.motorTorque = braking || front ? 0.0f : motorTorque;
            wheel.brakeTorque = braking ? brakeTorque : 0.0f;
            wheel.steerAngle = front && distance > steerAfter ? steerAngle : 0.0f;
        }
    }
}
