// INI files, read as quarn reads its two: the keys of both sections, and
// values cut to buffers of every small size.
#include "fuzz_util.h"
#include "platform.h"
#include "profile.h"

#include <cstring>
#include <string>

namespace {
constexpr const char* kIni = "fuzz.ini";

void ReadCut(const char* section, const char* key) {
    char out[kIniValueSize];
    for (u32 size : {1u, 2u, 5u, 16u, kIniValueSize}) {
        memset(out, 'x', sizeof out);
        u32 n = PlatformGetProfileString(section, key, " default ", out, size, kIni);
        if (n >= size || out[n] != 0) fuzz::Fail("a value does not fit its buffer");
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
    for (const auto& k : kKeys) {
        CSharedString value;
        ReadIniValue(kIni, k[0], k[1], value);
        ReadCut(k[0], k[1]);
    }
    return 0;
}
