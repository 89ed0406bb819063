#pragma once
// An engine object owned by a test: ObjectPointer<Shader> deletes its object through the object
// registry when it goes, as Object::Delete does.

#include <memory>

#include "Runtime/Objects/BaseObject/Object.h"

namespace morix::test
{
struct ObjectDeleter
{
    void operator()(Object* object) const { Object::Delete(object); }
};
template<class T>
using ObjectPointer = std::unique_ptr<T, ObjectDeleter>;
} // namespace morix::test
