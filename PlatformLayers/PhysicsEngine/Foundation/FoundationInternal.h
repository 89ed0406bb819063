#pragma once

// What every floor of the layer builds on, behind PhysicsEngineFoundation.h: its allocations
// and error reports through the foundation's callbacks, and the conversions to Bullet's types.
// Only this layer's sources include this file.

#include "PlatformLayers/PhysicsEngine/Foundation/PhysicsEngineFoundation.h"

#include <LinearMath/btTransform.h>

#include <cstdarg>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

namespace physx
{
class PxPhysics;
} // namespace physx

namespace physx::engine
{

// ---- Memory and errors ----------------------------------------------------------------------

void* Allocate(size_t size, const char* typeName);
void Free(void* ptr);

template<typename T, typename... Args>
T* New(Args&&... args)
{
    void* memory = Allocate(sizeof(T), "PhysicsEngine");
    return memory ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}

template<typename T>
void Delete(T* object)
{
    if (object)
    {
        object->~T();
        Free(object);
    }
}

template<typename T>
struct Allocator
{
    using value_type = T;
    Allocator() = default;
    template<typename U>
    Allocator(const Allocator<U>&)
    {
    }
    T* allocate(size_t n) { return static_cast<T*>(Allocate(n * sizeof(T), "PhysicsEngine")); }
    void deallocate(T* p, size_t) { Free(p); }
    template<typename U>
    bool operator==(const Allocator<U>&) const
    {
        return true;
    }
    template<typename U>
    bool operator!=(const Allocator<U>&) const
    {
        return false;
    }
};

template<typename T>
using Vector = std::vector<T, Allocator<T>>;
template<typename K, typename V>
using HashMap = std::unordered_map<K, V, std::hash<K>, std::equal_to<K>, Allocator<std::pair<const K, V>>>;

void ReportError(PxErrorCode::Enum code, const char* file, int line, const char* format, ...) __attribute__((format(printf, 4, 5)));
#define PX_REPORT(code, ...) ::physx::engine::ReportError(code, __FILE__, __LINE__, __VA_ARGS__)
#define PX_INVALID_PARAMETER(...) PX_REPORT(::physx::PxErrorCode::eINVALID_PARAMETER, __VA_ARGS__)
#define PX_INVALID_OPERATION(...) PX_REPORT(::physx::PxErrorCode::eINVALID_OPERATION, __VA_ARGS__)

// ---- Conversions ----------------------------------------------------------------------------

inline btVector3 ToBt(const PxVec3& v) { return btVector3(v.x, v.y, v.z); }
inline btQuaternion ToBt(const PxQuat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline btTransform ToBt(const PxTransform& t) { return btTransform(ToBt(t.q), ToBt(t.p)); }
inline PxVec3 ToPx(const btVector3& v) { return PxVec3(v.x(), v.y(), v.z()); }
inline PxQuat ToPx(const btQuaternion& q) { return PxQuat(q.x(), q.y(), q.z(), q.w()); }
inline PxTransform ToPx(const btTransform& t) { return PxTransform(ToPx(t.getOrigin()), ToPx(t.getRotation())); }

// The foundation the layer runs on (null when none exists).
bool IsLayerFoundation(const PxFoundation& foundation);
// The SDK made on the foundation (Actors/ sets and clears it); the foundation is not released
// while one exists.
void SetLayerSdk(PxPhysics* sdk);
PxPhysics* LayerSdk();

} // namespace physx::engine
