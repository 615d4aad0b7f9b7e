#include "fuzz_util.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <unistd.h>

namespace fuzz {

namespace {
std::string g_Directory;

void RemovePrivateDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(g_Directory, ignored);
}
} // namespace

InPrivateDirectory::InPrivateDirectory() {
    if (g_Directory.empty()) {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvan_fuzz_XXXXXX";
        if (!mkdtemp(pattern.data())) Fail("no private directory");
        g_Directory = pattern;
        atexit(RemovePrivateDirectory);
    }
    previous = open(".", O_RDONLY | O_DIRECTORY);
    if (previous < 0 || chdir(g_Directory.c_str()) != 0) Fail("cannot enter the private directory");
}

InPrivateDirectory::~InPrivateDirectory() {
    if (fchdir(previous) != 0) Fail("cannot leave the private directory");
    close(previous);
}

void WriteFile(const char* name, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(name, "wb");
    if (!f) Fail("cannot write an input file");
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !ok) Fail("cannot write an input file");
}

void WriteFile(const char* name, const std::string& text) {
    WriteFile(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::vector<std::string> SplitInput(const uint8_t* data, size_t size) {
    constexpr std::string_view kSeparator = "\n--8<--\n";
    std::string_view in(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    for (;;) {
        size_t at = in.find(kSeparator);
        parts.emplace_back(in.substr(0, at));
        if (at == std::string_view::npos) return parts;
        in.remove_prefix(at + kSeparator.size());
    }
}

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz target: %s\n", what);
    std::fflush(stderr);
    abort();
}

} // namespace fuzz
