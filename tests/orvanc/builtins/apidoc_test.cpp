// The reference pages of the built-in game API (docs/api/): the checked-in
// pages are what the generator writes, they show what the registration
// listing holds, and every link of the index reaches its entry. After a
// deliberate change to the tables, rewrite the pages and review the diff:
//
//     tools/apidoc.sh
#include "core_test_util.h"
#include "e2e_util.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kDocs = DOCS_API_DIR;
const char kRegenerate[] = "tools/apidoc.sh";

// The ".md" files of a directory, by name.
std::map<std::string, std::string> Pages(const std::string& dir) {
    std::map<std::string, std::string> pages;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.path().extension() == ".md")
            pages[entry.path().filename().string()] = ReadBytes(entry.path().string());
    return pages;
}

// A fresh run of the generator into a directory of the test's own.
std::map<std::string, std::string> Generate() {
    const std::string out = TestDir("apidoc") + "/api";
    RunResult r = RunProgram(APIDOC_EXE, {out}, TestDir("apidoc-run"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return Pages(out);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

// A page is never edited by hand: the test fails on any difference.
TEST(ApiReference, CheckedInPagesAreTheGeneratorsOutput) {
    const auto generated = Generate();
    const auto checkedIn = Pages(kDocs);
    ASSERT_FALSE(generated.empty());
    for (const auto& [name, text] : generated) {
        auto it = checkedIn.find(name);
        if (it == checkedIn.end()) {
            ADD_FAILURE() << "docs/api/" << name << " is missing; run " << kRegenerate;
            continue;
        }
        if (it->second == text) continue;
        const auto want = Lines(text), have = Lines(it->second);
        size_t line = 0;
        while (line < want.size() && line < have.size() && want[line] == have[line])
            ++line;
        ADD_FAILURE() << "docs/api/" << name << " differs from what the tables give (first at line "
                      << line + 1 << ": "
                      << (line < have.size() ? "\"" + have[line] + "\"" : "end of file")
                      << " where the generator writes "
                      << (line < want.size() ? "\"" + want[line] + "\"" : "the end") << "); run "
                      << kRegenerate;
    }
    for (const auto& [name, text] : checkedIn)
        if (!generated.count(name))
            ADD_FAILURE() << "docs/api/" << name << " is no generated page; run " << kRegenerate
                          << ", which removes it";
}

namespace {

// A table row of a page without its anchors.
std::string Row(std::string line) {
    static const std::regex anchor("<a id=\"[^\"]*\"></a>");
    return std::regex_replace(line, anchor, "");
}

std::string Page(const std::string& owner) {
    if (owner == "(root)") return "root.md";
    return (owner[0] == '$' ? owner.substr(1) : owner) + ".md";
}

// "int(int,unit)" as a script writes it, with the name: "int Name(int, unit)";
// events and commands without the return type.
std::string ScriptSignature(const std::string& name, const std::string& listed, bool withReturn) {
    const size_t open = listed.find('(');
    std::string params = listed.substr(open);
    for (size_t at = 0; (at = params.find(',', at)) != std::string::npos; at += 2)
        params.replace(at, 1, ", ");
    return (withReturn ? listed.substr(0, open) + " " : "") + name + params;
}

// The registration listing of the builtins tests.
std::string Listing() {
    return ReadBytes(std::string(TEST_SOURCE_DIR) + "/orvanc/builtins/builtins_registration.txt");
}

// How many lines of the listing are of that kind (F, E, C or K).
int ListedCount(const std::string& listing, char kind) {
    int n = 0;
    for (const std::string& line : Lines(listing))
        n += line.size() > 1 && line[0] == kind && line[1] == ' ' ? 1 : 0;
    return n;
}

// A count as the index writes it: 1,346.
std::string Grouped(int n) {
    std::string digits = std::to_string(n);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<size_t>(at), ",");
    return digits;
}

} // namespace

// The registration listing of the builtins tests, an independent record of
// the tables: every function, event, command and constant in it is a row of
// its owner's page with the same numbers, and the pages hold no other rows.
TEST(ApiReference, PagesShowTheRegistrationListing) {
    const auto pages = Generate();
    std::map<std::string, std::multiset<std::string>> rows; // by page
    for (const auto& [name, text] : pages) {
        if (name == "README.md") continue;
        // The rows of the tables under the headings; above them the page's summary.
        bool listed = false;
        for (const std::string& line : Lines(text)) {
            if (line.starts_with("## ")) listed = true;
            if (listed && line.starts_with("| ") && !line.starts_with("| Function |") &&
                !line.starts_with("| Slot |") && !line.starts_with("| Name |"))
                rows[name].insert(Row(line));
        }
    }
    const std::string listing = Listing();
    ASSERT_FALSE(listing.empty());
    int expected = 0;
    for (const std::string& line : Lines(listing)) {
        std::istringstream in(line);
        std::string kind, owner, want;
        in >> kind;
        if (kind == "F") {
            std::string index, name, sig, marks, entry;
            in >> index >> owner >> name >> sig >> marks >> entry;
            const std::string flags = marks == "SD"   ? "static, dot"
                                      : marks == "S-" ? "static"
                                      : marks == "-D" ? "dot"
                                                      : "-";
            want = "| `" + ScriptSignature(name, sig, true) + "` | " + index + " | " + flags + " |";
        } else if (kind == "E" || kind == "C") {
            std::string slot, name, sig;
            in >> owner >> slot >> name >> sig;
            want = "| " + slot + " | `" + ScriptSignature(name, sig, false) + "` |";
            if (kind == "E") want += " " + sig.substr(0, sig.find('(')) + " |";
        } else if (kind == "K") {
            std::string name;
            long long value = 0;
            in >> owner >> name >> value;
            char hex[16];
            snprintf(hex, sizeof hex, "0x%" PRIX32, static_cast<uint32_t>(value));
            want = "| `" + name + "` | " + std::to_string(value) + " | " + hex + " |";
        } else {
            continue;
        }
        ++expected;
        auto& pageRows = rows[Page(owner)];
        auto it = pageRows.find(want);
        if (it == pageRows.end()) {
            ADD_FAILURE() << Page(owner) << " has no row " << want << " (listing: " << line << ")";
            continue;
        }
        pageRows.erase(it);
    }
    EXPECT_GT(expected, 0);
    EXPECT_EQ(expected, ListedCount(listing, 'F') + ListedCount(listing, 'E') +
                            ListedCount(listing, 'C') + ListedCount(listing, 'K'));
    for (const auto& [page, left] : rows)
        for (const std::string& row : left)
            ADD_FAILURE() << page << " has a row that the listing does not: " << row;
}

// The index names every class, gives the totals, and each of its links
// reaches an anchor of its page; every anchor of a page is linked from it.
TEST(ApiReference, IndexLinksReachEveryEntry) {
    const auto pages = Generate();
    ASSERT_TRUE(pages.count("README.md"));
    const std::string& index = pages.at("README.md");
    const std::string listing = Listing();
    const std::string totals = "Totals: 19 classes (17 that scripts name), " +
                               Grouped(ListedCount(listing, 'F')) + " functions, " +
                               Grouped(ListedCount(listing, 'E')) + " events, " +
                               Grouped(ListedCount(listing, 'C')) + " commands, " +
                               Grouped(ListedCount(listing, 'K')) + " named constants.";
    EXPECT_NE(index.find(totals), std::string::npos) << totals;
    EXPECT_EQ(pages.size(), 21u); // the root scope, 19 classes, the index
    std::set<std::string> anchors, headings, linked;
    static const std::regex anchor("<a id=\"([^\"]*)\"></a>");
    static const std::regex link("\\]\\(([A-Za-z]+\\.md)(#[^)]*)?\\)");
    for (const auto& [name, text] : pages) {
        EXPECT_TRUE(text.starts_with("<!-- Generated by tools/apidoc.sh")) << name;
        for (std::sregex_iterator m(text.begin(), text.end(), anchor), end; m != end; ++m)
            EXPECT_TRUE(anchors.insert(name + "#" + (*m)[1].str()).second)
                << name << " has the anchor " << (*m)[1] << " twice";
        // A heading's own anchor, as renderers make it: lower case, blanks to
        // '-', other punctuation dropped.
        for (const std::string& line : Lines(text)) {
            if (!line.starts_with("## ") && !line.starts_with("### ")) continue;
            std::string slug;
            for (char c : line.substr(line.find(' ') + 1))
                if (isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')
                    slug += static_cast<char>(tolower(static_cast<unsigned char>(c)));
                else if (c == ' ')
                    slug += '-';
            headings.insert(name + "#" + slug);
        }
    }
    for (const auto& [name, text] : pages)
        for (std::sregex_iterator m(text.begin(), text.end(), link), end; m != end; ++m) {
            const std::string target = (*m)[1].str();
            EXPECT_TRUE(pages.count(target)) << name << " links to the missing page " << target;
            if ((*m)[2].matched) {
                const std::string to = target + (*m)[2].str();
                EXPECT_TRUE(anchors.count(to) || headings.count(to))
                    << name << " links to the missing entry " << to;
                if (name == "README.md") linked.insert(to);
            }
        }
    for (const std::string& a : anchors)
        EXPECT_TRUE(linked.count(a)) << "the index does not link to " << a;
}

// Wrong use and an output that cannot be written fail with a message and
// leave no page behind.
TEST(ApiReference, RefusesWhatItCannotDo) {
    const std::string dir = TestDir("apidoc-bad");
    WriteBytes(dir + "/file", "x");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {{}, 2, "usage: apidoc [--remove-others] <output directory>"},
        {{"-x", "out"}, 2, "usage: apidoc"},
        {{"out", "again"}, 2, "usage: apidoc"},
        {{"file/api"}, 1, "apidoc: cannot write file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(no arguments)" : c.args[0]);
        RunResult r = RunProgram(APIDOC_EXE, c.args, dir);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"file"});
}

// --remove-others takes away the pages of owners that are gone, and only
// the ".md" files.
TEST(ApiReference, RemovesOnlyStalePages) {
    const std::string out = TestDir("apidoc-stale");
    WriteBytes(out + "/gone.md", "old page");
    WriteBytes(out + "/notes.txt", "kept");
    RunResult keep = RunProgram(APIDOC_EXE, {out}, out);
    ASSERT_EQ(keep.status, 0) << keep.err;
    EXPECT_TRUE(std::filesystem::exists(out + "/gone.md"));
    RunResult prune = RunProgram(APIDOC_EXE, {"--remove-others", out}, out);
    ASSERT_EQ(prune.status, 0) << prune.err;
    EXPECT_FALSE(std::filesystem::exists(out + "/gone.md"));
    EXPECT_NE(prune.out.find("gone.md"), std::string::npos) << prune.out;
    EXPECT_EQ(ReadBytes(out + "/notes.txt"), "kept");
    EXPECT_EQ(Pages(out).size(), 21u);
}
