/*
 * Gives each fuzz process one private working directory, made by the first InPrivateDirectory and
 * removed at exit, which each later guard enters and leaves again. It also writes input files,
 * cuts an input at separator lines and stops the run through Fail. g_Directory is the shared
 * state: empty until the first guard, then the path that every guard enters.
 */
#include "fuzz_util.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string_view>

namespace fuzz {

namespace fs = std::filesystem;

namespace {
// Once set it is never cleared, so the directory is made, and its removal registered, only once
// per process.
std::string g_Directory;

void RemovePrivateDirectory() {
    std::error_code ignored;
    fs::remove_all(g_Directory, ignored);
}

// A directory this process has made itself, readable by its owner only.
std::string MakePrivateDirectory() {
    std::error_code ec;
    // The readers sync what they write before they report success; in
    // memory a sync costs nothing, so that an input runs at the speed of the
    // code rather than of the disk.
    fs::path base = "/dev/shm";
    if (!fs::is_directory(base, ec)) base = fs::temp_directory_path(ec);
    if (ec) Fail("no temporary directory");
    std::random_device seed;
    // create_directory gives false without an error when the name is taken, so only that case
    // tries another name; a real error ends the loop.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path p = base / ("orvan_fuzz_" + std::to_string(seed()));
        if (fs::create_directory(p, ec)) {
            fs::permissions(p, fs::perms::owner_all, ec);
            if (ec) break;
            return p.string();
        }
        if (ec) break;
    }
    Fail("no private directory");
    return {};
}
} // namespace

InPrivateDirectory::InPrivateDirectory() {
    if (g_Directory.empty()) {
        g_Directory = MakePrivateDirectory();
        atexit(RemovePrivateDirectory);
    }
    std::error_code ec;
    previous = fs::current_path(ec).string();
    // The previous directory is recorded first, so the destructor can return to it.
    if (!ec) fs::current_path(g_Directory, ec);
    if (ec) Fail("cannot enter the private directory");
}

InPrivateDirectory::~InPrivateDirectory() {
    std::error_code ec;
    fs::current_path(previous, ec);
    if (ec) Fail("cannot leave the private directory");
}

void WriteFile(const char* name, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(name, "wb");
    if (!f) Fail("cannot write an input file");
    // An empty input still leaves an empty file.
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
        // With no separator the whole input is the single part, so parts[0] exists even for an
        // empty input; "a\n--8<--\n" gives "a" and "".
        parts.emplace_back(in.substr(0, at));
        if (at == std::string_view::npos) return parts;
        in.remove_prefix(at + kSeparator.size());
    }
}

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz target: %s\n", what);
    std::fflush(stderr);
    // abort skips the atexit handlers, so the private directory stays behind.
    abort();
}

} // namespace fuzz
