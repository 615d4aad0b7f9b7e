// A pattern over a generated tree, through the add walk and the selection
// that deletes use: the input's first line is the pattern's path part, each
// further line a file of the tree (its bytes folded onto a few letters, a dot
// and "/"). Every entry that the add stores must be selected by the same
// pattern; where the plain recursion is quick enough to ask (few ">"), the
// selection must agree with it, and over a pattern of the tree's own letters
// the add must store exactly the tree's files that it selects.
#include "../tests/support/pattern_reference.h"
#include "driver.h"
#include "fuzz_util.h"
#include "operations.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

constexpr size_t kMaxFiles = 40;
constexpr size_t kMaxDepth = 6;

// A line of the input as a file of the tree: components of the letters a,
// b, "." and "_" (other bytes folded onto them), at most kMaxDepth of them;
// empty when it names none.
std::string TreeFile(const std::string& line) {
    static const char kLetters[] = "ab._";
    std::string path, part;
    size_t depth = 0;
    for (size_t i = 0; i <= line.size() && depth < kMaxDepth; ++i) {
        if (i < line.size() && line[i] != '/') {
            char c = line[i];
            if (c == 0 || !strchr(kLetters, c)) c = kLetters[static_cast<unsigned char>(c) % 4];
            if (part.size() < 8) part += c;
            continue;
        }
        if (part.empty() || part == "." || part == "..") return {};
        path += (path.empty() ? "" : "/") + part;
        part.clear();
        ++depth;
    }
    return path;
}

// Whether the pattern is of the tree's own letters (no case to fold, no
// characters that fold onto others) with no empty, "." or ".." component,
// which a literal path would resolve on the disk.
bool OfTheTree(const std::string& path) {
    if (path.find_first_not_of("ab._*?>/\\") != std::string::npos) return false;
    std::string part;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/' && path[i] != '\\') {
            part += path[i];
            continue;
        }
        if (part.empty() || part == "." || part == "..") return false;
        part.clear();
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InPrivateDirectory here;
    std::string in(reinterpret_cast<const char*>(data), size);
    size_t eol = in.find('\n');
    std::string path = in.substr(0, eol);
    if (path.size() > 250 || path.find('\0') != std::string::npos) return 0;
    std::error_code ec;
    fs::remove_all("t", ec);
    std::set<std::string> files; // entry names: "\" between components
    for (size_t at = eol; at != std::string::npos && files.size() < kMaxFiles;) {
        size_t next = in.find('\n', at + 1);
        std::string file = TreeFile(
            in.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
        at = next;
        if (file.empty()) continue;
        fs::create_directories(fs::path("t/" + file).parent_path(), ec);
        if (ec || fs::is_directory("t/" + file)) continue;
        fuzz::WriteFile(("t/" + file).c_str(), file);
        if (!fs::is_regular_file("t/" + file)) continue;
        std::replace(file.begin(), file.end(), '/', '\\');
        files.insert(file);
    }
    // A file whose name became a directory later is no file of the tree.
    for (auto it = files.begin(); it != files.end();) {
        std::string f = *it;
        std::replace(f.begin(), f.end(), '\\', '/');
        it = fs::is_regular_file("t/" + f) ? std::next(it) : files.erase(it);
    }

    const std::string pattern = "t/" + path;
    CZVFile a("walk.zv", 0, GUID{});
    AddFiles(a, pattern.c_str(), 0);
    std::set<std::string> added;
    for (int i = 0; i < a.entries.GetSize(); ++i)
        if (!(a.entries[i].state & eEntryDeleted)) added.insert(a.entries[i].name.GetText());
    for (const std::string& e : added)
        if (SelectEntryName(e.c_str(), pattern.c_str()) != 0)
            fuzz::Fail("an entry that the add stored is not selected by its pattern");

    if (std::count(path.begin(), path.end(), '>') <= 4 && path.size() <= 40) {
        std::set<std::string> selected;
        for (const std::string& f : files) {
            int r = SelectEntryName(f.c_str(), pattern.c_str());
            if (r != reference::SelectEntryName(f, pattern))
                fuzz::Fail("the selection differs from the plain recursion");
            if (r == 0) selected.insert(f);
        }
        if (OfTheTree(path) && selected != added)
            fuzz::Fail("the add stores other files than the pattern selects");
    }
    ResetRun();
    return 0;
}
