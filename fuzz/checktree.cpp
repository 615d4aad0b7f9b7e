// quarn's cross-check as its check INI drives it: the input's first part
// (between separator lines) is the INI file, each further part a file of a
// generated tree: its first line the path (folded onto a few letters, "."
// and "/"), the rest its text. Values of the INI are kept inside the private
// directory (no drive, no leading separator, no ".."). Every string found
// must begin with translate and be placed at a line of a file that exists.
#include "check.h"
#include "fuzz_util.h"
#include "translation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

constexpr size_t kMaxFiles = 30;

// The INI text with every value made a path inside the current directory.
std::string Confined(std::string ini) {
    for (char& c : ini)
        if (c == ':' || c == '\0') c = '_';
    for (size_t at; (at = ini.find("..")) != std::string::npos;)
        ini[at] = '_';
    std::string out;
    size_t start = 0;
    while (start <= ini.size()) {
        size_t end = ini.find('\n', start);
        std::string line = ini.substr(start, end == std::string::npos ? end : end - start);
        size_t eq = line.find('=');
        if (eq != std::string::npos) {
            size_t v = eq + 1;
            while (v < line.size() && strchr(" \t\"'/\\", line[v]))
                ++v;
            line = line.substr(0, eq + 1) + line.substr(v);
        }
        out += line;
        if (end == std::string::npos) break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

std::string TreePath(const std::string& line) {
    static const char kLetters[] = "abc.";
    std::string path, part;
    for (size_t i = 0; i <= line.size(); ++i) {
        if (i < line.size() && line[i] != '/') {
            char c = line[i];
            if (c == 0 || !strchr(kLetters, c)) c = kLetters[static_cast<unsigned char>(c) % 4];
            if (part.size() < 8) part += c;
            continue;
        }
        if (part.empty() || part == "." || part == "..") return {};
        path += (path.empty() ? "" : "/") + part;
        part.clear();
        if (std::count(path.begin(), path.end(), '/') >= 4) break;
    }
    return path;
}
// Removes everything in the current directory: the tree, the INI file and
// the report, wherever the input's Output put it. Reports left by earlier
// inputs would pile up over a long run, slowing every listing, and would
// make an input behave otherwise than it does alone.
void RemoveEverythingHere() {
    std::error_code ec;
    std::vector<fs::path> entries;
    for (const auto& e : fs::directory_iterator(".", ec))
        entries.push_back(e.path());
    for (const auto& e : entries)
        fs::remove_all(e, ec);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InPrivateDirectory here;
    std::error_code ec;
    RemoveEverythingHere();
    std::vector<std::string> parts = fuzz::SplitInput(data, size);
    fuzz::WriteFile("check.ini", Confined(parts[0]));
    for (size_t i = 1; i < parts.size() && i <= kMaxFiles; ++i) {
        size_t eol = parts[i].find('\n');
        std::string path = TreePath(parts[i].substr(0, eol));
        if (path.empty()) continue;
        path = "tree/" + path;
        fs::create_directories(fs::path(path).parent_path(), ec);
        if (ec || fs::exists(path)) continue;
        fuzz::WriteFile(path.c_str(), eol == std::string::npos ? "" : parts[i].substr(eol + 1));
    }
    AddTranslation("", "");
    AddTranslation("translateKnown", "Known");
    CheckTranslateStrings("check.ini");
    ForEachFoundString(
        [](void*, const char* string, u32 length, const char* path, u32 line) {
            if (length < 9 || strncmp(string, "translate", 9) != 0)
                fuzz::Fail("a string not of translate");
            if (line < 1) fuzz::Fail("a string placed at no line");
            std::string file = path;
            std::replace(file.begin(), file.end(), '\\', '/');
            std::error_code ec;
            if (!fs::is_regular_file(file, ec))
                fuzz::Fail("a string placed in a file that is not there");
        },
        nullptr);
    g_FoundStrings.RemoveAll();
    g_ExcludeFiles.RemoveAll();
    g_TranslationTable.RemoveAll();
    RemoveEverythingHere();
    return 0;
}
