// INI files, read as quarn reads its two: the keys of both sections, and
// values cut to buffers of every small size. The file read once gives what a
// lookup that reads the whole file again gives.
#include "fuzz_util.h"
#include "platform.h"
#include "profile.h"

#include <cstring>
#include <string>

namespace {
constexpr const char* kIni = "fuzz.ini";

void ReadCut(PlatformIni ini, const char* section, const char* key) {
    char out[kIniValueSize], once[kIniValueSize];
    for (u32 size : {1u, 2u, 5u, 16u, kIniValueSize}) {
        memset(out, 'x', sizeof out);
        u32 n = PlatformGetProfileString(section, key, " default ", out, size, kIni);
        if (n >= size || out[n] != 0) fuzz::Fail("a value does not fit its buffer");
        n = PlatformGetProfileString(section, key, "", out, size, kIni);
        memset(once, 'x', sizeof once);
        u32 m = PlatformIniGetString(ini, section, key, once, size);
        if (m >= size || once[m] != 0) fuzz::Fail("a value read once does not fit its buffer");
#ifndef _WIN32 // the system's own reader differs where a key has no "="
        if (m != n || memcmp(out, once, n + 1) != 0)
            fuzz::Fail("the file read once gives another value");
#endif
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InPrivateDirectory here;
    fuzz::WriteFile(kIni, data, size);
    static const char* const kKeys[][2] = {{"Quarn", "output"},
                                           {"Quarn", "index"},
                                           {"Quarn", "Input0"},
                                           {"Quarn", "Input999"},
                                           {"CheckQuarn", "Output"},
                                           {"CheckQuarn", "Extension0"},
                                           {"CheckQuarn", "Path0"},
                                           {"CheckQuarn", "File0Quotas"},
                                           {"", ""}};
    CIniFile ini(kIni);
    PlatformIni once = PlatformReadIni(kIni);
    for (const auto& k : kKeys) {
        CSharedString value;
        ReadIniValue(ini, k[0], k[1], value);
        ReadCut(once, k[0], k[1]);
    }
    PlatformFreeIni(once);
    return 0;
}
