using System;
using System.Globalization;
using MorixEngine;

// The global managers' probe: in Start it logs what the scripting members of the project-wide
// managers answer, one line a manager as "managers probe <manager>: <values>" ("exception <type>"
// when a member throws), makes a 3D and a 2D body of its own far from the scene and an object it
// destroys after a delay. The game then runs at a capture frame rate of 50 (one fixed step a
// frame at the default step); at its 30th fixed update it logs how far the bodies have fallen and
// whether the object went, and quits the game.
public class SampleManagersProbe : MonoBehaviour
{
    const int kReportAtFixedUpdate = 30;
    int m_FixedUpdates;
    bool m_Reported;
    Rigidbody m_Body;
    Rigidbody2D m_Body2D;
    GameObject m_Doomed;

    static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
    static string F(Vector3 v) { return F(v.x) + "," + F(v.y) + "," + F(v.z); }
    static string F(Vector2 v) { return F(v.x) + "," + F(v.y); }
    static string B(bool value) { return value ? "true" : "false"; }

    static void Say(string what, Func<string> values)
    {
        string text;
        try
        {
            text = values();
        }
        catch (Exception exception)
        {
            text = "exception " + exception.GetType().Name;
        }
        Debug.Log("managers probe " + what + ": " + text);
    }

    void Start()
    {
        Time.captureFramerate = 50;
        Say("PhysicsManager", () => "gravity " + F(Physics.gravity) + " contact offset " + F(Physics.defaultContactOffset) + " bounce " +
                                    F(Physics.bounceThreshold) + " sleep " + F(Physics.sleepThreshold) + " iterations " +
                                    Physics.defaultSolverIterations + " velocity iterations " + Physics.defaultSolverVelocityIterations +
                                    " hit triggers " + B(Physics.queriesHitTriggers) + " hit backfaces " + B(Physics.queriesHitBackfaces) +
                                    " auto simulation " + B(Physics.autoSimulation) + " auto sync " + B(Physics.autoSyncTransforms));
        Say("Physics2DSettings", () => "gravity " + F(Physics2D.gravity) + " iterations " + Physics2D.velocityIterations + " " +
                                       Physics2D.positionIterations + " velocity threshold " + F(Physics2D.velocityThreshold) +
                                       " corrections " + F(Physics2D.maxLinearCorrection) + " " + F(Physics2D.maxAngularCorrection) +
                                       " speeds " + F(Physics2D.maxTranslationSpeed) + " " + F(Physics2D.maxRotationSpeed) +
                                       " baumgarte " + F(Physics2D.baumgarteScale) + " " + F(Physics2D.baumgarteTOIScale) + " sleep " +
                                       F(Physics2D.timeToSleep) + " " + F(Physics2D.linearSleepTolerance) + " " +
                                       F(Physics2D.angularSleepTolerance) + " contact offset " + F(Physics2D.defaultContactOffset) +
                                       " hit triggers " + B(Physics2D.queriesHitTriggers) + " start in colliders " +
                                       B(Physics2D.queriesStartInColliders) + " change stops callbacks " +
                                       B(Physics2D.changeStopsCallbacks) + " callbacks on disable " + B(Physics2D.callbacksOnDisable) +
                                       " auto simulation " + B(Physics2D.autoSimulation) + " auto sync " + B(Physics2D.autoSyncTransforms));
        Say("TimeManager", () => "fixed " + F(Time.fixedDeltaTime) + " maximum " + F(Time.maximumDeltaTime) + " particles " +
                                 F(Time.maximumParticleDeltaTime) + " scale " + F(Time.timeScale));
        Say("TagManager", () => "layers [" + LayerMask.LayerToName(0) + "|" + LayerMask.LayerToName(1) + "|" + LayerMask.LayerToName(2) +
                                "|" + LayerMask.LayerToName(3) + "|" + LayerMask.LayerToName(4) + "|" + LayerMask.LayerToName(5) +
                                "] UI at " + LayerMask.NameToLayer("UI") + " tag " + new GameObject("ManagersProbeTagged").tag);
        Say("AudioManager", () =>
        {
            AudioConfiguration configuration = AudioSettings.GetConfiguration();
            return "real voices " + configuration.numRealVoices + " virtual voices " + configuration.numVirtualVoices;
        });
        Say("ScriptMapper", () => "diffuse found " + B(Shader.Find("Legacy Shaders/Diffuse") != null));
        Say("ResourceManager", () => "loaded " + B(Resources.Load("ManagersProbe") != null));

        var body = new GameObject("ManagersProbeBody");
        body.transform.position = new Vector3(1000.0f, 100.0f, 0.0f);
        m_Body = body.AddComponent<Rigidbody>();
        var body2D = new GameObject("ManagersProbeBody2D");
        body2D.transform.position = new Vector3(2000.0f, 100.0f, 0.0f);
        m_Body2D = body2D.AddComponent<Rigidbody2D>();
        m_Doomed = new GameObject("ManagersProbeDoomed");
        Destroy(m_Doomed, 0.1f);
    }

    void FixedUpdate()
    {
        if (m_Reported || ++m_FixedUpdates < kReportAtFixedUpdate)
            return;
        m_Reported = true;
        Say("bodies", () => "3d y " + F(m_Body.position.y) + " velocity " + F(m_Body.velocity.y) + " 2d y " + F(m_Body2D.position.y) +
                            " velocity " + F(m_Body2D.velocity.y));
        Say("DelayedCallManager", () => "destroyed after its delay " + B(!m_Doomed));
        Application.Quit();
    }
}
