#pragma once
// Looking names up: a key that measures and hashes its name once for every
// list it visits, and an index that a list builds only once it is long
// enough to be worth it (short lists are searched in order).
#include "reflist.h"
#include "sharedstring.h"

#include <cstdint>
#include <memory>

#include <string>
#include <string_view>
#include <vector>

// A name to look up, measured once and hashed at most once: one lookup of
// an identifier visits several lists and indexes (the scopes, a class and
// its bases), which would otherwise each measure and hash it again.
class CNameKey {
  public:
    // A null name reads as "".
    explicit CNameKey(const char* name) : text(name ? name : "") {}
    explicit CNameKey(const CSharedString& name) : text(name.GetText(), name.GetLength()) {}

    std::string_view Text() const { return text; }
    // The hash of an exact (case-sensitive) index.
    u32 ExactHash() const {
        if (!hashed) {
            hash = HashExact(text);
            hashed = true;
        }
        return hash;
    }
    // Exactly that name: same length, same bytes.
    bool Matches(const CSharedString& name) const {
        if (name.GetLength() != text.size()) return false;
        const char* t = name.GetText();
        for (size_t i = 0; i < text.size(); ++i)
            if (t[i] != text[i]) return false;
        return true;
    }
    static u32 HashExact(std::string_view name);

  private:
    std::string_view text;
    mutable u32 hash = 0;
    mutable bool hashed = false;
};

// Where each name stands in a list that grows at its end: the first position
// of every name and, from each position, the next one of the same name, so
// that a lookup meets same-named entries in list order and the first match
// stays the first. Names compare exactly (same length, same bytes), or with
// ASCII letters folded when the index is made to ignore case.
//
// Short lists are cheaper to scan; owners index a list only beyond
// kNameIndexMinimum entries.
class CNameIndex {
  public:
    static constexpr int kNameIndexMinimum = 8;

    explicit CNameIndex(bool ignoreCase = false) : foldCase(ignoreCase) {}

    // Brings the index up to a list of count entries, nameOf(i) giving the
    // name of entry i (null for an empty slot). Entries already indexed are
    // taken to be unchanged; a list that became shorter is indexed anew.
    template <class F> void Update(int count, F nameOf) {
        if (count < indexed) Clear();
        if (count > indexed) Reserve(count);
        // The text of the last name indexed by this call, which its entry
        // keeps alive until the call ends: an entry that shares it (the
        // overloads and families of the built-in classes stand together)
        // joins that name's chain without a hash or a probe.
        const CStringRep* lastRep = nullptr;
        size_t lastChain = 0;
        for (; indexed < count; ++indexed) {
            next.push_back(-1);
            const CSharedString* name = nameOf(indexed);
            if (!name) continue;
            const CStringRep* rep = name->GetRep();
            if (rep && rep == lastRep) {
                Extend(lastChain);
                continue;
            }
            lastRep = rep;
            lastChain = Insert(std::string_view(name->GetText(), name->GetLength()));
        }
    }
    // The first position of the name, or -1 (a null name reads as "").
    int First(const char* name) const;
    int First(const CNameKey& key) const;
    // The next position after position with the same name, or -1.
    int Next(int position) const {
        return position >= 0 && position < indexed ? next[position] : -1;
    }
    void Clear();

  private:
    // The positions of one name, with the name itself (folded when the
    // index ignores case) kept in keyBytes, where the next chain's name
    // follows it.
    struct Chain {
        u32 hash;
        int first, last;
        u32 keyStart;
    };
    // Room for count entries, so that indexing a list at once grows nothing
    // step by step.
    void Reserve(int count);
    // Indexes the entry at position indexed; returns its name's chain.
    size_t Insert(std::string_view name);
    // Appends the entry at position indexed to that chain.
    void Extend(size_t chain) {
        Chain& c = chains[chain];
        next[static_cast<size_t>(c.last)] = indexed;
        c.last = indexed;
    }
    u32 HashOf(std::string_view name) const;
    bool KeyEquals(size_t chain, std::string_view name) const;
    // The slot of the name's chain in slots, or of the empty slot where it
    // belongs.
    size_t FindSlot(std::string_view name, u32 hash) const;
    // Spreads the chains over size slots (a power of two).
    void Rehash(size_t size);

    bool foldCase;
    int indexed = 0;
    std::vector<int> next;
    // Open addressing over the chains: each slot holds a chain's hash in its
    // high half and the chain's number + 1 in its low half, or 0 when empty,
    // so that a probe meets other names without reading their chains; never
    // more than half of the slots are used.
    std::vector<uint64_t> slots;
    std::vector<Chain> chains;
    std::string keyBytes;
};

// Positions of the elements of exactly that name in a reference list, in
// list order: FindPosition gives the first (-1 for none), NextPosition the
// next one named like the element at position (-1 after the last). The
// index is made when the list outgrows a scan.
template <class T>
CNameIndex* UpdateIndex(const CRefList<T>& list, std::unique_ptr<CNameIndex>& index) {
    const int count = list.GetCount();
    if (count <= CNameIndex::kNameIndexMinimum) return nullptr;
    if (!index) index = std::make_unique<CNameIndex>();
    index->Update(count, [&](int i) -> const CSharedString* {
        T* item = list.GetAt(i);
        return item ? &item->name : nullptr;
    });
    return index.get();
}

template <class T>
int FindPosition(const CRefList<T>& list, std::unique_ptr<CNameIndex>& index, const char* name) {
    if (CNameIndex* x = UpdateIndex(list, index)) return x->First(name);
    for (int i = 0; i < list.GetCount(); ++i)
        if (T* item = list.GetAt(i); item && IsSameName(item->name, name)) return i;
    return -1;
}

template <class T>
int FindPosition(const CRefList<T>& list, std::unique_ptr<CNameIndex>& index, const CNameKey& key) {
    if (CNameIndex* x = UpdateIndex(list, index)) return x->First(key);
    for (int i = 0; i < list.GetCount(); ++i)
        if (T* item = list.GetAt(i); item && key.Matches(item->name)) return i;
    return -1;
}

template <class T>
int NextPosition(const CRefList<T>& list, std::unique_ptr<CNameIndex>& index, int position) {
    if (CNameIndex* x = UpdateIndex(list, index)) return x->Next(position);
    const T* at = list.GetAt(position);
    if (!at) return -1;
    for (int i = position + 1; i < list.GetCount(); ++i)
        if (T* item = list.GetAt(i); item && IsSameName(item->name, at->name.GetText())) return i;
    return -1;
}
