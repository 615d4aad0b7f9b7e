#pragma once
// The registry reads of the resource index's set-up, apart from the rest so
// that the system's headers meet none of the library's; a key travels as a
// number for the same reason. Windows only.
#include <cstdint>
#include <string>

// A HKEY held as a number.
typedef intptr_t RegistryKey;
// The predefined root keys.
constexpr RegistryKey kRegistryCurrentUser = static_cast<int32_t>(0x80000001u);
constexpr RegistryKey kRegistryLocalMachine = static_cast<int32_t>(0x80000002u);

// Opens subkey under root, creating it when it is missing; false on failure.
bool RegistryOpenKey(RegistryKey root, const char* subkey, RegistryKey* key);
// A string value (REG_SZ); false when it is missing, of another type or
// cannot be read.
bool RegistryReadString(RegistryKey key, const char* name, std::string* value);
void RegistryCloseKey(RegistryKey key);
