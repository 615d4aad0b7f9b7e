#pragma once
#include "builtintables.h"
#include "decl.h"

// Builds the built-in environment: the basic types, the root scope, the 19
// built-in classes with their functions, events, commands and named
// constants, and g_BuiltinClasses. Called once, before anything uses a type
// global; ReleaseAllTypes tears it down.
void InitBuiltins();

// The placeholder routine that stands for a native entry (null for
// eEntryNone), and the entry that a routine of the native table stands for.
NativeRoutine GetNativePlaceholder(ENativeEntry entry);
ENativeEntry GetNativeEntry(NativeRoutine routine);
