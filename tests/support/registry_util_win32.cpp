// The registry helpers of registry_util.h, over the Win32 calls.
#include "registry_util.h"

#include <windows.h>

#include <process.h>

// The process id in the name gives each test process its own key, so test processes running at
// once never share values.
std::string TestRegistrySubkey(const std::string& name) {
    return "Software\\OrvanToolsTests\\" + name + "-" + std::to_string(_getpid());
}

namespace {
// RegCreateKeyExA opens the key or creates it, with only set-value access; the handle is closed
// before the result is checked, and false means either call failed.
bool SetValue(const std::string& subkey, const std::string& name, DWORD type, const void* data,
              DWORD size) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, subkey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    LONG r = RegSetValueExA(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
    return r == ERROR_SUCCESS;
}
} // namespace

bool SetRegistryString(const std::string& subkey, const std::string& name,
                       const std::string& value) {
    // The size counts the terminating null, which REG_SZ data carries.
    return SetValue(subkey, name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
}

bool SetRegistryNumber(const std::string& subkey, const std::string& name, unsigned value) {
    // Copied into a DWORD so that the data pointer and the 4-byte size match REG_DWORD.
    DWORD v = value;
    return SetValue(subkey, name, REG_DWORD, &v, sizeof v);
}

bool RegistryKeyExists(const std::string& subkey) {
    HKEY key;
    // Any failure to open, not only a missing key, reads as false.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

void DeleteRegistryKey(const std::string& subkey) {
    // RegDeleteKeyA cannot remove a key that still has subkeys, so the tree goes first; both
    // results are ignored, so a missing key is silently accepted.
    RegDeleteTreeA(HKEY_CURRENT_USER, subkey.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, subkey.c_str());
}
