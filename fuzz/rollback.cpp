// A rollback record beside an archive, met by a run that opens the archive:
// the input is the archive's bytes and the record's, split by the separator
// line. A record is applied only when it fits the archive; whatever it holds,
// a file that is no archive is never changed, a record that is not applied
// leaves the archive as it was, and the open leaves no record of ours behind.
#include "rollback.h"
#include "archive.h"
#include "driver.h"
#include "fuzz_util.h"
#include "operations.h"

#include <fstream>
#include <iterator>
#include <string>
#include <zlib.h>

namespace {
constexpr const char* kArchive = "archive.zv";

std::string ReadAll(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Exists(const char* name) {
    PlatformFileId id;
    return PlatformGetFileId(name, &id);
}

void PutLE64(std::string& s, size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

// A record whose flags have bit 31 set gets the archive's identity and this
// user in place of its own (and its checksum made anew), so that records
// which fit are within the fuzzer's reach.
void Aim(std::string& record) {
    if (record.size() < 36 || record.compare(0, 4, "ZVR2") != 0 || !(record[7] & 0x80)) return;
    PlatformFileId id{};
    PlatformGetFileId(kArchive, &id);
    PutLE64(record, 8, id.device);
    PutLE64(record, 16, id.node);
    PutLE64(record, 24, PlatformCurrentUser());
    size_t n = record.size() - 4;
    u32 crc = static_cast<u32>(
        crc32(0, reinterpret_cast<const Bytef*>(record.data()), static_cast<uInt>(n)));
    for (int i = 0; i < 4; ++i)
        record[n + static_cast<size_t>(i)] = static_cast<char>(crc >> (8 * i));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InPrivateDirectory here;
    std::vector<std::string> parts = fuzz::SplitInput(data, size);
    const std::string archive = parts[0];
    std::string record = parts.size() > 1 ? parts[1] : std::string();
    fuzz::WriteFile(kArchive, archive);
    Aim(record);
    const std::string recordPath = RollbackRecordPath(kArchive).GetText();
    fuzz::WriteFile(recordPath.c_str(), record);

    CArchiveNow before = LookAtArchive(kArchive);
    CRollbackRecord r;
    RecordParse parse = ParseRollbackRecord(record, r);
    uint64_t user = PlatformCurrentUser();
    bool fits = parse == eRecordSound && RecordFitsArchive(r, before, user, user);
    if (fits && (!before.isArchive && before.size != 0))
        fuzz::Fail("a record fits a file that is no archive");
    if (fits && r.owner != user) fuzz::Fail("a record of another user fits");
    {
        CZVFile a(kArchive, eArchiveCompressed, GUID{});
        a.readOnly = true;
        if (OpenArchive(a)) ListArchive(a);
        bool gone = !Exists(kArchive);
        std::string now = gone ? std::string() : ReadAll(kArchive);
        if (!fits && (gone || now != archive)) fuzz::Fail("a record that does not fit was applied");
        if (fits && (r.flags & kRecordCreated) != !!gone)
            fuzz::Fail("a created archive's record was not applied as such");
        if (fits && !gone && now != archive.substr(0, r.oldSize - r.tail.size()) + r.tail)
            fuzz::Fail("an applied record did not bring the old archive back");
        bool left = Exists(recordPath.c_str());
        if (left != (parse == eRecordForeign)) fuzz::Fail("the open left a record of ours");
        CommitArchive(a);
    }
    ResetRun();
    return 0;
}
