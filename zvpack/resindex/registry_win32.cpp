// The registry reads of registry.h over the Win32 calls: the only file of the
// tool that includes the system's header, so that its names meet nothing
// else. A value is read size first, then data, and need not end with a NUL.
#include "registry.h"

#include <windows.h>

#include <vector>

namespace {
HKEY ToHkey(RegistryKey key) {
    return reinterpret_cast<HKEY>(key);
}
} // namespace

bool RegistryOpenKey(RegistryKey root, const char* subkey, RegistryKey* key) {
    HKEY opened;
    if (RegCreateKeyExA(ToHkey(root), subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &opened, nullptr) != ERROR_SUCCESS)
        return false;
    *key = reinterpret_cast<RegistryKey>(opened);
    return true;
}

bool RegistryReadString(RegistryKey key, const char* name, std::string* value) {
    // The size first, then the data.
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(ToHkey(key), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    std::vector<char> data(size + 1, 0); // the stored text need not end with a NUL
    if (RegQueryValueExA(ToHkey(key), name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                         &size) != ERROR_SUCCESS ||
        type != REG_SZ || size >= data.size())
        return false;
    value->assign(data.data());
    return true;
}

void RegistryCloseKey(RegistryKey key) {
    RegCloseKey(ToHkey(key));
}
