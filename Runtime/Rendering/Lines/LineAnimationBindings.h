#pragma once
// The animatable width of line and trail renderers: one property, "m_Parameters.widthMultiplier"
// (a float), in a table of each class's own that the class hands to the animation module under
// its binding kind (29 for lines, 30 for trails). The getter reads the renderer's record; the
// setter makes the record private first (a geometry job may still read the shared one) and
// stores the value as it comes: no clamping and no bounds update.
//
// Threads: the tables are made and freed by the classes' initialisation and clean-up on the main
// thread; the getter and setter run where the module writes animated values (the main thread).

#include "Runtime/Objects/Managers/AnimatablePropertyTable.h"

namespace morix
{
class LineParameters;
struct TypeRecord;

constexpr const char* kLineWidthMultiplierPath = "m_Parameters.widthMultiplier";

// The setter's work on a renderer's record: written in place when held once, otherwise the
// renderer moves to a private copy (one reference of the shared record dropped) first.
void SetWidthMultiplierCopyOnWrite(LineParameters*& parameters, float value);

// Makes the class's table with the one width property and registers it under the kind; nothing
// (the table stays null) without the animation module. A table already made is kept.
void RegisterLineWidthTable(AnimatablePropertyTable*& table, const TypeRecord& type, BoundPropertyKind kind,
                            AnimatablePropertyTable::Getter getter, AnimatablePropertyTable::Setter setter);
// Withdraws the table from the module (when the module offers that) before it is freed; the
// pointer becomes null. A null table is ignored.
void UnregisterLineWidthTable(AnimatablePropertyTable*& table, const TypeRecord& type, BoundPropertyKind kind);
} // namespace morix
