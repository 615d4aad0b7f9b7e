#pragma once
// CObjectStream, the object archive: a buffered stream over another stream
// that writes and reads object graphs, each object in full at its first
// reference and by id after that, so that an object referenced twice is
// stored once; and the class registry that reading creates objects from.
#include "persistence.h"
#include "stream.h"

class CObjectEntry : public CPersistent {
  public:
    CObjectEntry() = default;
    CObjectEntry(u32 i, CPersistent* o) : id(i), object(o) {}
    u32 id = 0;
    CPersistent* object = nullptr;
};

struct CWrittenObject {
    CPersistent* object;
    u32 id;
};

// Class registry: creation routines by class id. No program registers one.
struct CClassRecord {
    CClassRecord* next;
    u32 classId;
    CPersistent* (*create)();
};
extern CClassRecord* g_ClassRegistry;

// A buffered stream over an owned inner stream, able to write and read object
// graphs: an object is stored in full at its first reference, by id afterwards.
class CObjectStream : public CBufferedStream {
  public:
    CObjectStream();
    explicit CObjectStream(CBufferedStream* inner);
    ~CObjectStream() override;

    int Attach(CBufferedStream* inner);
    int Close() override;
    int ReadBlock(void* buf, u32* size, i32 position) override;
    int WriteBlock(const void* buf, u32* size, i32 position) override;
    int Flush() override;

    int WriteObject(CPersistent* obj);
    CObjectStream& WriteObjectRef(CPersistent* obj);
    CObjectStream& ReadObjectRef(CPersistent*& out);
    CPersistent* ReadObject(u32 id, CPersistent*& out);
    int WriteClassId(CPersistent* obj);
    CPersistent* ReadClassAndCreate();
    static CPersistent* CreateByClassId(u32 id);

    CBufferedStream* GetInner() const { return inner; }
    // The inner stream's reason, kept when Close has deleted it.
    const char* GetFailureReason() const override {
        return inner ? inner->GetFailureReason() : innerFailure;
    }

  private:
    void CopyInnerState();
    CBufferedStream* inner = nullptr;
    char innerFailure[128] = {};
    CSortedArray<CWrittenObject> writtenObjects;
    CSortedArray<CObjectEntry> readObjects;
    u32 nextId = 1;
};
