// A ZV archive: opened, listed, extracted into memory, pruned, added to and
// committed to a private file. An archive that a commit wrote must open
// again and hold the entry that it added.
#include "archive.h"
#include "driver.h"
#include "fuzz_util.h"
#include "operations.h"

#include <cstring>

namespace {
constexpr const char* kArchive = "archive.zv";
constexpr const char* kAdded = "added.txt";

void Reopen() {
    CZVFile a(kArchive, eArchiveCompressed, GUID{});
    if (!OpenArchive(a)) fuzz::Fail("a committed archive does not open");
    bool found = false;
    for (int i = 0; i < a.entries.GetSize(); ++i)
        found = found || strcmp(a.entries[i].name, kAdded) == 0;
    if (!found) fuzz::Fail("a committed archive lacks the added entry");
    ExtractFiles(a, "x/*.*");
    if (!CommitArchive(a)) fuzz::Fail("a committed archive cannot be committed again");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InPrivateDirectory here;
    fuzz::WriteFile(kAdded, "the entry that every commit adds\n");
    fuzz::WriteFile(kArchive, data, size);
    bool committed = false;
    {
        // The input's last byte picks the new entry's flags.
        u8 flags = size ? data[size - 1] & (eEntryCompressed | eEntryText) : 0;
        CZVFile a(kArchive, eArchiveCompressed, GUID{});
        if (OpenArchive(a)) {
            ListArchive(a);
            ExtractFiles(a, "x/*.*");
            DeleteFiles(a, "x/d*.*");
            AddFiles(a, kAdded, flags);
            committed = CommitArchive(a) != 0;
        }
    }
    if (committed) Reopen();
    ResetRun();
    return 0;
}
