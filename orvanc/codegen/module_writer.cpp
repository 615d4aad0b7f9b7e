// The compiled module file: the stream header as one zlib stream, the body
// as a second one.
#include "codemodule.h"
#include "platform.h"

#include <cerrno>
#include <cstdio>

namespace {
constexpr u32 kModuleMagic = 0x004F434F; // "OCO" and a NUL
constexpr u32 kModuleVersion = 2;

template <class T> void WriteCounted(CBufferedStream& s, const CArray<T>& a) {
    u32 n = static_cast<u32>(a.GetSize());
    s.Write(&n, 4);
    if (n) s.Write(a.GetData(), static_cast<int>(n * sizeof(T)));
}
} // namespace

static_assert(sizeof(NativeFixup) == 8, "native fix-ups are stored as two u32");
static_assert(sizeof(CommandEntry) == 20, "command rows are stored as five u32");

int CCodeModule::WriteModuleBody(CBufferedStream& s) {
    u32 head[3] = {kModuleMagic, kModuleVersion, classDataSize};
    s.Write(head, sizeof head);
    WriteCounted(s, dataArea);
    WriteCounted(s, dataFixups);
    WriteCounted(s, nativeFixups);
    WriteCounted(s, stateTable);
    WriteCounted(s, commandTable);
    WriteCounted(s, eventTable);
    WriteCounted(s, code);
    return 1;
}

// The module is written under a temporary name of this run's own and renamed
// only when every byte reached the file, so a failed write never leaves a
// file that passes for a module, and two runs writing one output at once
// leave one whole module or the other.
int CCodeModule::WriteModule(const char* outputName, const char* className, u32 classIndex,
                             const GUID* guid, CSharedString* reason) {
    CSharedString temp;
    int ok = 0;
    {
        CFileStream file;
        // Only the sync before the rename protects anything.
        file.SyncOnlyWhenClosed();
        if (file.OpenTemporary(outputName, 0x6002, temp)) {
            file.WriteHeader(guid, className, classIndex, 1);
            WriteModuleBody(file);
            ok = file.IsGood();
        }
        if (!file.Close()) ok = 0;
        if (!ok && reason) *reason = file.GetFailureReason();
    }
    if (ok) {
        errno = 0;
        if (!PlatformRenameFile(temp.GetText(), outputName)) {
            ok = 0;
            if (reason) {
                char why[128];
                PlatformLastErrorText(why, sizeof why);
                *reason = why;
            }
        }
    }
    if (!ok && !temp.IsEmpty()) PlatformDeleteFile(temp.GetText());
    return ok;
}
