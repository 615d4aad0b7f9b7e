// The stored forms of the object layer's persistent classes: the flags word,
// an array's header (count and step) and each kind of element.
#include "persistence.h"

#include "array.h"
#include "objectstream.h"

// The result is 1 whatever the read did; a failed read shows only in the stream's state.
int CPersistentFlags::Load(CObjectStream& s) {
    s.Read(&flags, 4);
    return 1;
}

int CPersistentFlags::Save(CObjectStream& s) {
    s.Write(&flags, 4);
    return 1;
}

// Count first, then step, four bytes each. LoadArrayHeader reads them back in the same order.
int SaveArrayHeader(CObjectStream& s, u32 count, u32 growBy) {
    s.Write(&count, 4);
    s.Write(&growBy, 4);
    return s.IsGood();
}

int LoadArrayHeader(CObjectStream& s, u32* count, u32* growBy) {
    s.Read(count, 4);
    s.Read(growBy, 4);
    return s.IsGood();
}

int SaveElement(CObjectStream& s, const CSharedString& v) {
    s << v;
    return s.IsGood();
}

int LoadElement(CObjectStream& s, CSharedString& v) {
    s >> v;
    return s.IsGood();
}

int SaveElement(CObjectStream& s, const u32& v) {
    s.Write(&v, 4);
    return s.IsGood();
}

// Zeroed first, so a failed read leaves 0 rather than the caller's old value.
int LoadElement(CObjectStream& s, u32& v) {
    v = 0;
    s.Read(&v, 4);
    return s.IsGood();
}

int SaveElement(CObjectStream& s, CPersistent* const& v) {
    s.WriteObjectRef(v);
    return s.IsGood();
}

int LoadElement(CObjectStream& s, CPersistent*& v) {
    s.ReadObjectRef(v);
    return s.IsGood();
}

// A failed Save marks the stream bad, so later IsGood checks also see the failure.
int SaveElement(CObjectStream& s, CPersistent& v) {
    if (!v.Save(s)) {
        s.SetState(eStreamBad);
        return 0;
    }
    return s.IsGood();
}

int LoadElement(CObjectStream& s, CPersistent& v) {
    return v.Load(s) && s.IsGood();
}
