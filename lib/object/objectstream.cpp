// The object archive's bookkeeping: the objects written so far (sorted by
// address) and read so far (sorted by id), through which a reference becomes
// an id and back, and the forwarding of blocks and failures to the inner
// stream.
#include "objectstream.h"

#include <cstdio>

// Head of a singly linked list of class records. While it is null, WriteClassId returns 0 and
// CreateByClassId returns null for every id.
CClassRecord* g_ClassRegistry = nullptr;

namespace {
// Orders written objects by address alone, so a key built from just the object pointer finds its
// entry and the key's id is ignored.
int PointerLess(const CWrittenObject* a, const CWrittenObject* b) {
    return reinterpret_cast<uintptr_t>(a->object) < reinterpret_cast<uintptr_t>(b->object);
}
int EntryIdLess(const CObjectEntry* a, const CObjectEntry* b) {
    return a->id < b->id;
}
} // namespace

// Each sorted array gets its comparator here. LowerBound calls less without a check, so neither
// array can work without one.
CObjectStream::CObjectStream() : writtenObjects(PointerLess), readObjects(EntryIdLess) {}

CObjectStream::CObjectStream(CBufferedStream* in) : CObjectStream() {
    Attach(in);
}

CObjectStream::~CObjectStream() {
    CObjectStream::Close();
}

// Only the first failure is kept. A state the archive already set is not overwritten by a later
// one from the inner stream.
void CObjectStream::CopyInnerState() {
    if (!inner) return;
    // The archive's own mode stays (its buffer follows it); only failures travel.
    if (inner->GetState() != 0 && state == 0) state = inner->GetState();
}

// The failure reason is cleared and inner replaced even when in is null. The archive's mode and
// buffer bounds are taken from the inner stream.
int CObjectStream::Attach(CBufferedStream* in) {
    inner = in;
    innerFailure[0] = 0;
    if (!in) return 0;
    if (!Init(in->GetMode(), in->GetStart(), in->GetLimit())) return 0;
    state = in->GetState();
    return 1;
}

// Without an inner stream nothing moves: *size becomes 0 and 4 is returned. Otherwise the inner
// result is passed through, after its failure state is copied.
int CObjectStream::ReadBlock(void* buf, u32* size, i32 position) {
    if (!inner) {
        *size = 0;
        return 4;
    }
    int r = inner->ReadBlock(buf, size, position);
    CopyInnerState();
    return r;
}

int CObjectStream::WriteBlock(const void* buf, u32* size, i32 position) {
    if (!inner) {
        *size = 0;
        return 4;
    }
    int r = inner->WriteBlock(buf, size, position);
    CopyInnerState();
    return r;
}

int CObjectStream::Flush() {
    if (!inner) return 4;
    int r = inner->Flush();
    CopyInnerState();
    return r;
}

// The base Close runs first, while inner is still attached. The reason is copied before the delete
// so GetFailureReason still answers afterwards. A second Close, as from the destructor, finds
// inner null and skips this block.
int CObjectStream::Close() {
    int r = CBufferedStream::Close();
    if (inner) {
        // The archive compressed already; the inner stream must not again.
        inner->DropCompression();
        int ir = inner->Close();
        if (!ir) r = 0;
        snprintf(innerFailure, sizeof innerFailure, "%s", inner->GetFailureReason());
        delete inner;
        inner = nullptr;
    }
    return r;
}

int CObjectStream::WriteClassId(CPersistent* obj) {
    u32 id = obj->ClassId();
    for (CClassRecord* r = g_ClassRegistry; r; r = r->next) {
        if (r->classId != id) continue;
        Write(&id, 4);
        return IsGood() ? 1 : 0;
    }
    return 0;
}

int CObjectStream::WriteObject(CPersistent* obj) {
    if (!WriteClassId(obj)) return 1;
    return obj->Save(*this);
}

// A null reference is stored as id 0. A new object gets the next id (from 1) and is entered before
// its Save runs, so a reference back to it during Save writes only the id. For example, A
// referring to B referring to A writes 1, A's class and fields, 2, B's class and fields, then 1.
CObjectStream& CObjectStream::WriteObjectRef(CPersistent* obj) {
    if (!obj) {
        u32 zero = 0;
        Write(&zero, 4);
        return *this;
    }
    CWrittenObject key{obj, 0};
    int at = writtenObjects.Find(key);
    if (at >= 0) {
        u32 id = writtenObjects[at].id;
        Write(&id, 4);
        return *this;
    }
    key.id = nextId++;
    writtenObjects.InsertSorted(key);
    Write(&key.id, 4);
    if (!WriteObject(obj)) state = eStreamBad;
    return *this;
}

// A failed read or id 0 yields null. An id already read returns the same object, so shared objects
// stay shared after reading.
CObjectStream& CObjectStream::ReadObjectRef(CPersistent*& out) {
    out = nullptr;
    u32 id = 0;
    Read(&id, 4);
    if (!IsGood() || id == 0) return *this;
    CObjectEntry key(id, nullptr);
    int at = readObjects.Find(key);
    if (at >= 0) {
        out = readObjects[at].object;
        return *this;
    }
    if (!ReadObject(id, out)) {
        state = eStreamBad;
        out = nullptr;
    }
    return *this;
}

// On a failed Load the entry is removed and the object deleted. Anything that was given the
// pointer while it was loading is then left holding a deleted object.
CPersistent* CObjectStream::ReadObject(u32 id, CPersistent*& out) {
    out = nullptr;
    CPersistent* obj = ReadClassAndCreate();
    if (!obj) return nullptr;
    // Entered before Load so that references to it met while loading resolve.
    CObjectEntry entry(id, obj);
    readObjects.InsertSorted(entry);
    if (!obj->Load(*this)) {
        int at = readObjects.Find(entry);
        if (at >= 0) readObjects.RemoveAt(at);
        delete obj;
        return nullptr;
    }
    out = obj;
    return obj;
}

CPersistent* CObjectStream::ReadClassAndCreate() {
    u32 id = 0;
    Read(&id, 4);
    if (!IsGood()) return nullptr;
    return CreateByClassId(id);
}

// Walks the registry in list order and uses the first record with the id. A record without a
// create routine yields null.
CPersistent* CObjectStream::CreateByClassId(u32 id) {
    for (CClassRecord* r = g_ClassRegistry; r; r = r->next)
        if (r->classId == id) return r->create ? r->create() : nullptr;
    return nullptr;
}
