#pragma once
// The built-in environment as the compiler uses it: InitBuiltins turns the
// tables of builtintables.h into the type model once per run, and the native
// placeholders stand in for the game's routines, which the compiler never
// calls but must tell apart.
#include "builtintables.h"
#include "decl.h"

// Builds the built-in environment: the basic types, the root scope, the 19
// built-in classes with their functions, events, commands and named
// constants, and g_BuiltinClasses. Called once, before anything uses a type
// global; ReleaseAllTypes tears it down. With onDemand, each class's
// declarations and constants are made when the class is first looked into
// (CType::MakeMembers), with the same numbers and lists.
void InitBuiltins(bool onDemand = false);

// The placeholder routine that stands for a native entry (null for
// eEntryNone), and the entry that a routine of the native table stands for.
NativeRoutine GetNativePlaceholder(ENativeEntry entry);
ENativeEntry GetNativeEntry(NativeRoutine routine);
