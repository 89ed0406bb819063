using System;
using MorixEngine;
using Outcome = Morix.Tests.Outcome;

namespace Morix.ParticleSystemTests
{
    // Scripts reading and writing module settings through the module value types; results as
    // text.
    public static class ParticleModuleScripts
    {
        static string Curve(ParticleSystem.MinMaxCurve c)
        {
            string text = c.mode + ":" + c.curveMultiplier + ":" + c.constantMin + ":" + c.constantMax;
            if (c.curveMin != null)
                text += ":min" + c.curveMin.keys.Length;
            if (c.curveMax != null)
                text += ":max" + c.curveMax.keys.Length + "@" + c.curveMax.keys[0].time + "=" + c.curveMax.keys[0].value;
            return text;
        }

        // A module value a script made itself reaches no system.
        public static string WithoutSystem()
        {
            ParticleSystem.MainModule main = new ParticleSystem.MainModule();
            ParticleSystem.EmissionModule emission = new ParticleSystem.EmissionModule();
            return main.enabled + " " + main.startLifetimeMultiplier + " " + main.maxParticles + " " + (main.customSimulationSpace == null) + "\n" +
                   Outcome.Of(() => main.enabled = true) + "\n" + Outcome.Value(() => main.startLifetime) + "\n" +
                   Outcome.Of(() => emission.SetBurst(0, new ParticleSystem.Burst(0, 5))) + " " + emission.burstCount;
        }

        // The main module's rows written past their limits and read back.
        public static string MainRows(ParticleSystem system)
        {
            ParticleSystem.MainModule main = system.main;
            main.duration = 0;
            main.simulationSpeed = 500;
            main.startLifetime = new ParticleSystem.MinMaxCurve(-1, 2);
            main.startLifetimeMultiplier = 0;
            main.startSizeXMultiplier = -3;
            main.maxParticles = -10;
            main.simulationSpace = (ParticleSystemSimulationSpace)7;
            main.scalingMode = (ParticleSystemScalingMode)(-4);
            main.stopAction = (ParticleSystemStopAction)9;
            main.randomizeRotationDirection = 2;
            main.startSpeedMultiplier = 300000;
            main.startDelay = new ParticleSystem.MinMaxCurve(-3, -1);
            main.loop = false;
            main.startSize3D = true;
            return main.duration + " " + main.simulationSpeed + " " + Curve(main.startLifetime) + " " + main.startSizeXMultiplier + " " + main.maxParticles +
                   " " + (int)main.simulationSpace + " " + (int)main.scalingMode + " " + (int)main.stopAction + " " + main.randomizeRotationDirection + " " +
                   main.startSpeedMultiplier + " " + Curve(main.startDelay) + " " + main.loop + " " + main.startSize3D;
        }

        // The curve and gradient forms: a curve without its curve object, a constant over a stored
        // minimum, two constants and back to one, a gradient without its gradient object, two reads.
        public static string Conversions(ParticleSystem system)
        {
            ParticleSystem.MainModule main = system.main;
            ParticleSystem.MinMaxCurve noCurve = new ParticleSystem.MinMaxCurve();
            noCurve.mode = ParticleSystemCurveMode.Curve;
            noCurve.curveMultiplier = 3;
            main.startSpeed = noCurve;
            string text = Curve(main.startSpeed) + " ";
            main.startRotationX = new ParticleSystem.MinMaxCurve(2, 5);
            text += Curve(main.startRotationX) + " ";
            main.startRotationX = new ParticleSystem.MinMaxCurve(7);
            text += Curve(main.startRotationX) + " ";
            ParticleSystem.MinMaxGradient noGradient = new ParticleSystem.MinMaxGradient();
            noGradient.mode = ParticleSystemGradientMode.Gradient;
            main.startColor = noGradient;
            ParticleSystem.MinMaxGradient read = main.startColor;
            Color key = read.gradient.colorKeys[0].color;
            text += read.mode + ":" + read.gradient.colorKeys.Length + ":" + key.r + "," + key.g + "," + key.b + ":" + read.gradient.alphaKeys[1].alpha + " ";
            AnimationCurve ramp = new AnimationCurve(new Keyframe(0, 0), new Keyframe(1, 4));
            main.startSize = new ParticleSystem.MinMaxCurve(2, ramp);
            ParticleSystem.MinMaxCurve first = main.startSize;
            ParticleSystem.MinMaxCurve second = main.startSize;
            text += System.Object.ReferenceEquals(first.curveMax, second.curveMax) + " " + (first.curveMax.keys[1].value == second.curveMax.keys[1].value) + " " +
                    System.Object.ReferenceEquals(first.curveMax, ramp);
            return text;
        }

        static string B(ParticleSystem.Burst b) { return b.time + "/" + Curve(b.count) + "/" + b.cycleCount + "/" + b.repeatInterval; }

        public static string Bursts(ParticleSystem system)
        {
            ParticleSystem.EmissionModule emission = system.emission;
            string text = Outcome.Of(() => system.emission.GetBurst(0)) + "\n";
            emission.burstCount = 20;
            text += emission.burstCount + " ";
            emission.burstCount = -1;
            text += emission.burstCount + " ";
            emission.burstCount = 2;
            emission.SetBurst(0, new ParticleSystem.Burst(-1, new ParticleSystem.MinMaxCurve(-5), 1, 0));
            emission.SetBurst(1, new ParticleSystem.Burst(0.5f, new ParticleSystem.MinMaxCurve(3, 6), -4, 2));
            text += B(emission.GetBurst(0)) + " " + B(emission.GetBurst(1)) + " " + B(emission.GetBurst(7)) + "\n";
            text += Outcome.Of(() => system.emission.SetBurst(8, new ParticleSystem.Burst(0, 1))) + "\n";
            text += Outcome.Of(() => system.emission.GetBurst(-1)) + "\n";
            emission.rateOverTimeMultiplier = -3;
            text += emission.rateOverTimeMultiplier;
            return text;
        }

        // The cycle counts the burst constructors store, then the particle counts of one burst of
        // 4 at time 0 over ten steps of 0.02 s: the short form as given, or an explicitly endless
        // copy of it (cycle count 0, every 0.01 s).
        public static string BurstCycles(ParticleSystem system, bool endless)
        {
            string text = new ParticleSystem.Burst(0, 4).cycleCount + " " + new ParticleSystem.Burst(0, 2, 6).cycleCount + " " +
                          new ParticleSystem.Burst(0, new ParticleSystem.MinMaxCurve(4)).cycleCount + " " +
                          new ParticleSystem.Burst(0, 2, 6, 3, 0.5f).cycleCount + " " +
                          new ParticleSystem.Burst(0, new ParticleSystem.MinMaxCurve(4), 0, 0.01f).cycleCount + " " +
                          new ParticleSystem.Burst().cycleCount + "\n";
            ParticleSystem.MainModule main = system.main;
            main.startLifetime = new ParticleSystem.MinMaxCurve(100);
            ParticleSystem.EmissionModule emission = system.emission;
            emission.rateOverTime = new ParticleSystem.MinMaxCurve(0);
            emission.burstCount = 1;
            ParticleSystem.Burst burst = new ParticleSystem.Burst(0, 4);
            if (endless)
                burst.cycleCount = 0;
            emission.SetBurst(0, burst);
            text += emission.GetBurst(0).cycleCount + ":";
            system.Play();
            for (int step = 0; step < 10; ++step)
            {
                system.Simulate(0.02f, true, false, false);
                text += " " + system.particleCount;
            }
            return text;
        }

        static string V(Vector3 v) { return "(" + v.x + "," + v.y + "," + v.z + ")"; }

        public static string ShapeAndLightsRows(ParticleSystem system, Mesh mesh)
        {
            ParticleSystem.ShapeModule shape = system.shape;
            shape.shapeType = (ParticleSystemShapeType)25;
            shape.arc = 400;
            shape.angle = -10;
            shape.radius = 0;
            shape.radiusMode = (ParticleSystemShapeMultiModeValue)9;
            shape.arcSpread = 2;
            shape.scale = new Vector3(-1, 2, -3);
            shape.boxThickness = new Vector3(2, -1, 0.5f);
            shape.position = new Vector3(-4, 5, 6);
            shape.normalOffset = -2;
            shape.meshMaterialIndex = -1;
            shape.mesh = mesh;
            string text = shape.shapeType + " " + shape.arc + " " + shape.angle + " " + shape.radius + " " + shape.radiusMode + " " + shape.arcSpread + " " +
                          V(shape.scale) + " " + V(shape.boxThickness) + " " + V(shape.position) + " " + shape.normalOffset + " " + shape.meshMaterialIndex + " " +
                          (shape.mesh == mesh) + " ";
            ParticleSystem.LightsModule lights = system.lights;
            lights.ratio = 2;
            lights.maxLights = -3;
            lights.rangeMultiplier = -1;
            lights.intensity = new ParticleSystem.MinMaxCurve(-2, 3);
            lights.useParticleColor = false;
            ParticleSystem.MinMaxCurve intensity = lights.intensity;
            text += lights.ratio + " " + lights.maxLights + " " + lights.rangeMultiplier + " " + intensity.constantMin + ":" + intensity.constantMax + " " +
                    lights.useParticleColor + " " + (lights.light == null) + " " + new ParticleSystem.ShapeModule().radius + " " +
                    V(new ParticleSystem.ShapeModule().scale);
            return text;
        }

        static int At(System.Type type, string field) { return System.Runtime.InteropServices.Marshal.OffsetOf(type, field).ToInt32(); }

        // The offsets the engine reads the passed structures at.
        public static string Layouts()
        {
            return At(typeof(ParticleSystem.MinMaxCurve), "m_CurveMultiplier") + " " + At(typeof(ParticleSystem.MinMaxCurve), "m_CurveMin") + " " + At(typeof(ParticleSystem.MinMaxCurve), "m_CurveMax") + " " +
                   At(typeof(ParticleSystem.MinMaxCurve), "m_ConstantMin") + " " + At(typeof(ParticleSystem.MinMaxCurve), "m_ConstantMax") + " | " + At(typeof(ParticleSystem.MinMaxGradient), "m_GradientMin") +
                   " " + At(typeof(ParticleSystem.MinMaxGradient), "m_GradientMax") + " " + At(typeof(ParticleSystem.MinMaxGradient), "m_ColorMin") + " " +
                   At(typeof(ParticleSystem.MinMaxGradient), "m_ColorMax") + " | " + At(typeof(ParticleSystem.Burst), "m_Count") + " " +
                   At(typeof(ParticleSystem.Burst), "m_RepeatCount") + " " + At(typeof(ParticleSystem.Burst), "m_RepeatInterval") + " | " +
                   At(typeof(ParticleSystem.Particle), "m_StartColor") + " " + At(typeof(ParticleSystem.Particle), "m_Lifetime") + " " +
                   At(typeof(ParticleSystem.Particle), "m_EmitAccumulator1") + " " + At(typeof(ParticleSystem.EmitParams), "m_PositionSet") + " " +
                   At(typeof(ParticleSystem.EmitParams), "m_ApplyShapeToPosition") + " " + At(typeof(ParticleCollisionEvent), "m_ColliderInstanceID");
        }

        // Settings a script changes while the system's update job may be running.
        public static void Retune(ParticleSystem system, float speed, int maxParticles)
        {
            ParticleSystem.MainModule main = system.main;
            main.startSpeedMultiplier = speed;
            main.maxParticles = maxParticles;
            main.startColor = new ParticleSystem.MinMaxGradient(new Color(1, 0, 0, 1), new Color(0, 0, 1, 1));
            ParticleSystem.EmissionModule emission = system.emission;
            emission.rateOverTimeMultiplier = speed * 100;
        }

        // One number row: the module value's property (by name) written with the value and read
        // back; enums pass as their numbers, flags as 0 and 1.
        public static float Row(ParticleSystem system, string module, string property, float value)
        {
            object moduleValue = typeof(ParticleSystem).GetProperty(module).GetValue(system, null);
            System.Reflection.PropertyInfo info = moduleValue.GetType().GetProperty(property);
            System.Type type = info.PropertyType;
            object argument = type.IsEnum ? System.Enum.ToObject(type, (int)value)
                              : type == typeof(int) ? (object)(int)value
                              : type == typeof(bool) ? (object)(value != 0)
                              : type == typeof(ParticleSystemSimulationSpace) ? (object)(ParticleSystemSimulationSpace)(int)value
                              : (object)value;
            info.SetValue(moduleValue, argument, null);
            return System.Convert.ToSingle(info.GetValue(moduleValue, null));
        }

        public static void SetShapeMesh(ParticleSystem system, Mesh mesh)
        {
            ParticleSystem.ShapeModule shape = system.shape;
            shape.mesh = mesh;
        }

        public static void PlayOnAwake(ParticleSystem system, bool value)
        {
            ParticleSystem.MainModule main = system.main;
            main.playOnAwake = value;
        }
    }
}
