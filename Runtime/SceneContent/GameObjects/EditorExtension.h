#pragma once
// EditorExtension: the common base of game objects, components and named assets. It adds no
// fields; it exists so that those classes share one type-index range under Object.

#include "Runtime/Objects/BaseObject/Object.h"

namespace morix
{
class EditorExtension : public Object
{
public:
    explicit EditorExtension(MemoryLabel label) : Object(label) {}
    ~EditorExtension() override;

    MORIX_DECLARE_TYPE_RECORD();
};

// Class 18, abstract, module "Core". Main thread, before type indices are assigned.
void RegisterClass_EditorExtension();
} // namespace morix
