using System;
using MorixEngine;
using Outcome = Morix.Tests.Outcome;

namespace Morix.ParticleSystemTests
{
    // Scripts reaching the list, slot and stream accessors of the particle modules, the speed
    // ranges and the modules' curve limits; results as text.
    public static class ParticleModuleListScripts
    {
        static string Curve(ParticleSystem.MinMaxCurve c) { return c.mode + ":" + c.constantMin + ":" + c.constantMax; }

        // Module values a script made itself: plain reads are neutral, slot and stream calls throw
        // without a message, the counts are 0 and the constant queries answer.
        public static string WithoutSystem()
        {
            ParticleSystem.CollisionModule collision = new ParticleSystem.CollisionModule();
            ParticleSystem.TriggerModule trigger = new ParticleSystem.TriggerModule();
            ParticleSystem.TextureSheetAnimationModule sheet = new ParticleSystem.TextureSheetAnimationModule();
            ParticleSystem.SubEmittersModule sub = new ParticleSystem.SubEmittersModule();
            ParticleSystem.CustomDataModule custom = new ParticleSystem.CustomDataModule();
            ParticleSystem.RotationBySpeedModule bySpeed = new ParticleSystem.RotationBySpeedModule();
            ParticleSystem.NoiseModule noise = new ParticleSystem.NoiseModule();
            return collision.enabled + " " + noise.frequency + " " + noise.octaveCount + " " + bySpeed.range.x + "," + bySpeed.range.y + " " +
                   collision.maxPlaneCount + " " + trigger.maxColliderCount + " " + sheet.spriteCount + " " + sub.subEmittersCount + "\n" +
                   Outcome.Of(() => collision.SetPlane(0, null)) + "\n" + Outcome.Value(() => collision.GetPlane(0)) + "\n" +
                   Outcome.Of(() => trigger.SetCollider(0, null)) + "\n" + Outcome.Value(() => sheet.GetSprite(0)) + "\n" +
                   Outcome.Of(() => sub.AddSubEmitter(null, ParticleSystemSubEmitterType.Birth, 0)) + "\n" +
                   Outcome.Of(() => sheet.AddSprite(null)) + "\n" + Outcome.Value(() => custom.GetMode(ParticleSystemCustomData.Custom1)) + "\n" +
                   Outcome.Value(() => custom.GetMode((ParticleSystemCustomData)(-1))) + "\n" + Outcome.Value(() => noise.strength) + "\n" +
                   Outcome.Of(() => noise.frequency = 1) + "\n" + Outcome.Value(() => sub.GetBirth(0));
        }

        // Plane and collider slots: indices past either end reach the end slots.
        public static string Slots(ParticleSystem system, Transform first, Transform last, Component collider)
        {
            ParticleSystem.CollisionModule collision = system.collision;
            collision.SetPlane(9, last);
            collision.SetPlane(-3, first);
            ParticleSystem.TriggerModule trigger = system.trigger;
            trigger.SetCollider(-4, collider);
            trigger.SetCollider(2, collider);
            trigger.SetCollider(2, null);
            return (collision.GetPlane(-2) == first) + " " + (collision.GetPlane(5) == last) + " " + (collision.GetPlane(77) == last) + " " +
                   (collision.GetPlane(1) == null) + " " + (trigger.GetCollider(0) == collider) + " " + (trigger.GetCollider(2) == null);
        }

        public static void SetCollider(ParticleSystem system, int index, Component collider)
        {
            ParticleSystem.TriggerModule trigger = system.trigger;
            trigger.SetCollider(index, collider);
        }

        static string Entries(ParticleSystem.SubEmittersModule sub)
        {
            string text = sub.subEmittersCount.ToString();
            for (int i = 0; i < sub.subEmittersCount; ++i)
            {
                ParticleSystem child = sub.GetSubEmitterSystem(i);
                text += " " + (child == null ? "null" : child.name) + "/" + (int)sub.GetSubEmitterType(i) + "/" + (int)sub.GetSubEmitterProperties(i);
            }
            return text;
        }

        // The list (death A, birth B, birth C): the birth walk, its append past the end, the index
        // checks, a type outside the three stored as given, and removal.
        public static string SubEmitterList(ParticleSystem system, ParticleSystem a, ParticleSystem b, ParticleSystem c, ParticleSystem d)
        {
            ParticleSystem.SubEmittersModule sub = system.subEmitters;
            sub.AddSubEmitter(a, ParticleSystemSubEmitterType.Death, ParticleSystemSubEmitterProperties.InheritColor);
            sub.AddSubEmitter(b, ParticleSystemSubEmitterType.Birth, ParticleSystemSubEmitterProperties.InheritSize);
            sub.AddSubEmitter(c, ParticleSystemSubEmitterType.Birth, 0);
            string text = Entries(sub) + "\n";
            ParticleSystem birth2 = sub.GetBirth(2);
            text += sub.GetBirth(0).name + " " + sub.GetBirth(1).name + " " + (birth2 == null) + " " + sub.death0.name + " " + (sub.GetBirth(-1) == null) + "\n";
            sub.SetBirth(2, d);
            sub.SetBirth(0, d);
            text += Entries(sub) + "\n";
            text += Outcome.Value(() => system.subEmitters.GetSubEmitterType(4)) + "\n" + Outcome.Of(() => system.subEmitters.RemoveSubEmitter(-1)) + "\n" +
                    Outcome.Of(() => system.subEmitters.SetSubEmitterProperties(4, 0)) + "\n";
            sub.SetSubEmitterType(0, (ParticleSystemSubEmitterType)7);
            sub.SetSubEmitterSystem(1, null);
            sub.RemoveSubEmitter(2);
            text += Entries(sub);
            return text;
        }

        public static void AddSubEmitter(ParticleSystem system, ParticleSystem child)
        {
            ParticleSystem.SubEmittersModule sub = system.subEmitters;
            sub.AddSubEmitter(child, ParticleSystemSubEmitterType.Death, 0);
        }

        // A list of one entry whose child is gone counts as empty; an add takes its place.
        public static string LoneDestroyedChild(ParticleSystem system, ParticleSystem e)
        {
            ParticleSystem.SubEmittersModule sub = system.subEmitters;
            string text = sub.subEmittersCount + " " + Outcome.Of(() => system.subEmitters.RemoveSubEmitter(0)) + " ";
            sub.AddSubEmitter(e, ParticleSystemSubEmitterType.Collision, 0);
            return text + Entries(sub);
        }

        // The sprite list: one empty entry is replaced, indices are checked, a null sprite is
        // refused by the add and stored as nothing by the set.
        public static string Sprites(ParticleSystem system, Sprite first, Sprite second, Sprite third)
        {
            ParticleSystem.TextureSheetAnimationModule sheet = system.textureSheetAnimation;
            string text = sheet.spriteCount + " ";
            sheet.AddSprite(first);
            text += sheet.spriteCount + " " + (sheet.GetSprite(0) == first) + " ";
            sheet.AddSprite(second);
            sheet.AddSprite(third);
            text += sheet.spriteCount + "\n" + Outcome.Of(() => system.textureSheetAnimation.RemoveSprite(3)) + "\n" +
                    Outcome.Value(() => system.textureSheetAnimation.GetSprite(-1)) + "\n" +
                    Outcome.Of(() => system.textureSheetAnimation.SetSprite(3, first)) + "\n" +
                    Outcome.Of(() => system.textureSheetAnimation.AddSprite(null)) + "\n";
            sheet.SetSprite(1, null);
            sheet.RemoveSprite(0);
            text += sheet.spriteCount + " " + (sheet.GetSprite(0) == null) + " " + (sheet.GetSprite(1) == third);
            return text;
        }

        // The two streams: the stream and component checks, the clamps, a curve and a colour.
        public static string CustomData(ParticleSystem system)
        {
            ParticleSystem.CustomDataModule custom = system.customData;
            custom.SetVectorComponentCount(ParticleSystemCustomData.Custom2, 9);
            custom.SetVectorComponentCount(ParticleSystemCustomData.Custom1, 0);
            custom.SetMode(ParticleSystemCustomData.Custom1, (ParticleSystemCustomDataMode)5);
            custom.SetMode(ParticleSystemCustomData.Custom2, (ParticleSystemCustomDataMode)(-2));
            custom.SetVector(ParticleSystemCustomData.Custom1, 2, new ParticleSystem.MinMaxCurve(-3, 7));
            custom.SetColor(ParticleSystemCustomData.Custom2, new ParticleSystem.MinMaxGradient(new Color(1, 0, 0, 1), new Color(0, 0, 1, 0.5f)));
            ParticleSystem.MinMaxGradient color = custom.GetColor(ParticleSystemCustomData.Custom2);
            return custom.GetVectorComponentCount(ParticleSystemCustomData.Custom2) + " " + custom.GetVectorComponentCount(ParticleSystemCustomData.Custom1) +
                   " " + custom.GetMode(ParticleSystemCustomData.Custom1) + " " + custom.GetMode(ParticleSystemCustomData.Custom2) + " " +
                   Curve(custom.GetVector(ParticleSystemCustomData.Custom1, 2)) + " " + color.mode + ":" + color.colorMin.r + "," + color.colorMax.b + "," +
                   color.colorMax.a + "\n" +
                   Outcome.Of(() => system.customData.SetVectorComponentCount((ParticleSystemCustomData)2, 1)) + "\n" +
                   Outcome.Value(() => system.customData.GetVector(ParticleSystemCustomData.Custom2, 4)) + "\n" +
                   Outcome.Of(() => system.customData.SetVector(ParticleSystemCustomData.Custom2, -1, new ParticleSystem.MinMaxCurve(1))) + "\n" +
                   Outcome.Value(() => system.customData.GetColor((ParticleSystemCustomData)(-7)));
        }

        static string V(Vector2 v) { return v.x + "," + v.y; }

        // The speed ranges raise each component to 0 and do not order them; the curve rows apply
        // their modules' limits to both constants; a curve without a multiplier keeps its values.
        public static string RangesAndCurves(ParticleSystem system)
        {
            ParticleSystem.RotationBySpeedModule rotation = system.rotationBySpeed;
            rotation.range = new Vector2(-1, 5);
            ParticleSystem.ColorBySpeedModule color = system.colorBySpeed;
            color.range = new Vector2(3, -2);
            ParticleSystem.SizeBySpeedModule size = system.sizeBySpeed;
            size.range = new Vector2(-4, -6);
            ParticleSystem.CollisionModule collision = system.collision;
            collision.dampen = new ParticleSystem.MinMaxCurve(5);
            collision.bounce = new ParticleSystem.MinMaxCurve(-1, 3);
            ParticleSystem.LimitVelocityOverLifetimeModule limit = system.limitVelocityOverLifetime;
            limit.limitX = new ParticleSystem.MinMaxCurve(-3, -1);
            limit.drag = new ParticleSystem.MinMaxCurve(-2, 200000);
            ParticleSystem.VelocityOverLifetimeModule velocity = system.velocityOverLifetime;
            velocity.x = new ParticleSystem.MinMaxCurve(-3, -1);
            ParticleSystem.NoiseModule noise = system.noise;
            noise.positionAmount = new ParticleSystem.MinMaxCurve(-5, 500000);
            noise.strengthY = new ParticleSystem.MinMaxCurve(-200000, 7);
            ParticleSystem.TrailModule trails = system.trails;
            trails.lifetime = new ParticleSystem.MinMaxCurve(2);
            trails.widthOverTrail = new ParticleSystem.MinMaxCurve(-1, 4);
            ParticleSystem.TextureSheetAnimationModule sheet = system.textureSheetAnimation;
            sheet.startFrame = new ParticleSystem.MinMaxCurve(-1, 3);
            ParticleSystem.InheritVelocityModule inherit = system.inheritVelocity;
            inherit.curve = new ParticleSystem.MinMaxCurve(-300000, 300000);
            return V(rotation.range) + " " + V(color.range) + " " + V(size.range) + " " + Curve(collision.dampen) + " " + Curve(collision.bounce) + " " +
                   Curve(limit.limitX) + " " + Curve(limit.drag) + " " + Curve(velocity.x) + " " + Curve(noise.positionAmount) + " " +
                   Curve(noise.strengthY) + " " + Curve(trails.lifetime) + " " + Curve(trails.widthOverTrail) + " " + Curve(sheet.startFrame) + " " +
                   Curve(inherit.curve);
        }

        // The gradients of the colour modules and the trails round trip.
        public static string Gradients(ParticleSystem system)
        {
            ParticleSystem.ColorOverLifetimeModule overLifetime = system.colorOverLifetime;
            overLifetime.color = new ParticleSystem.MinMaxGradient(new Color(0.5f, 0, 0, 1), new Color(0, 0.25f, 0, 1));
            ParticleSystem.TrailModule trails = system.trails;
            trails.colorOverTrail = new ParticleSystem.MinMaxGradient(new Color(0, 0, 1, 0.5f));
            ParticleSystem.MinMaxGradient a = overLifetime.color;
            ParticleSystem.MinMaxGradient b = trails.colorOverTrail;
            return a.mode + ":" + a.colorMin.r + "," + a.colorMax.g + " " + b.mode + ":" + b.color.b + "," + b.color.a;
        }

        public static int CycleCount(ParticleSystem system) { return system.textureSheetAnimation.cycleCount; }

        // A script gives a playing system a constant velocity and a birth sub-emitter.
        public static void Drive(ParticleSystem system, ParticleSystem child, float speed)
        {
            ParticleSystem.VelocityOverLifetimeModule velocity = system.velocityOverLifetime;
            velocity.enabled = true;
            velocity.x = new ParticleSystem.MinMaxCurve(speed);
            velocity.y = new ParticleSystem.MinMaxCurve(0);
            velocity.z = new ParticleSystem.MinMaxCurve(0);
            ParticleSystem.SubEmittersModule sub = system.subEmitters;
            sub.enabled = true;
            sub.SetBirth(0, child);
        }
    }
}
