#pragma once
// Registry values set and removed by the tests, apart from the library's
// headers (the system's headers clash with them). Windows only.
#include <string>

// A key of its own under HKEY_CURRENT_USER for the running test process.
std::string TestRegistrySubkey(const std::string& name);
bool SetRegistryString(const std::string& subkey, const std::string& name,
                       const std::string& value);
bool SetRegistryNumber(const std::string& subkey, const std::string& name, unsigned value);
bool RegistryKeyExists(const std::string& subkey);
// Removes the key with its values and subkeys.
void DeleteRegistryKey(const std::string& subkey);
