#pragma once
// The module interface record the world answers through (Physics2DModuleInterface of
// ModuleInterfaces.h): each slot forwards to the one world, and does nothing (or answers
// neutrally) while there is none. Published by CreatePhysics2DModuleWorld, which the class list
// gives it (SetPhysics2DWorldPublishedInterface).

namespace morix
{
struct Physics2DModuleInterface;

const Physics2DModuleInterface& GetPhysics2DWorldInterface();
} // namespace morix
