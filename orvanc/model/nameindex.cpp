// The name index's chains and their table: the project's one hash and one
// open-addressing table, exact or with ASCII letters folded.
#include "nameindex.h"

#include "ascii.h"
#include "namehash.h"

#include <cstring>

u32 CNameIndex::HashOf(std::string_view name) const {
    const u8* p = reinterpret_cast<const u8*>(name.data());
    const u32 n = static_cast<u32>(name.size());
    return foldCase ? HashName<true>(p, n, p + n) : HashName<false>(p, n, p + n);
}

u32 CNameKey::HashExact(std::string_view name) {
    const u8* p = reinterpret_cast<const u8*>(name.data());
    const u32 n = static_cast<u32>(name.size());
    return HashName<false>(p, n, p + n);
}

bool CNameIndex::KeyEquals(size_t chain, std::string_view name) const {
    const u32 start = chains[chain].keyStart;
    const size_t end = chain + 1 < chains.size() ? chains[chain + 1].keyStart : keyBytes.size();
    if (end - start != name.size()) return false;
    const char* key = keyBytes.data() + start;
    if (!foldCase) return std::string_view(key, name.size()) == name;
    for (size_t i = 0; i < name.size(); ++i)
        if (FoldAscii(name[i]) != key[i]) return false;
    return true;
}

long long CNameIndex::Find(std::string_view name, u32 hash) const {
    return slots.Find(hash, [&](u32 chain) { return KeyEquals(chain, name); });
}

void CNameIndex::Reserve(int count) {
    const size_t n = static_cast<size_t>(count);
    // Doubling: a list that grows by one between lookups is indexed one
    // entry at a time, and an exact reserve would move it every time.
    if (next.capacity() < n) next.reserve(n > 2 * next.capacity() ? n : 2 * next.capacity());
    // Chains and their names grow with the entries: a first index of a long
    // list then moves neither while it is filled.
    if (chains.capacity() < n)
        chains.reserve(n > 2 * chains.capacity() ? n : 2 * chains.capacity());
    if (keyBytes.capacity() < n * 16)
        keyBytes.reserve(n * 16 > 2 * keyBytes.capacity() ? n * 16 : 2 * keyBytes.capacity());
    // No more chains than entries.
    slots.Reserve(static_cast<u32>(n));
}

size_t CNameIndex::Insert(std::string_view name) {
    const int position = indexed;
    const u32 hash = HashOf(name);
    const long long found = Find(name, hash);
    if (found >= 0) {
        Extend(static_cast<size_t>(found));
        return static_cast<size_t>(found);
    }
    Chain c{position, position, static_cast<u32>(keyBytes.size())};
    keyBytes.append(name.data(), name.size());
    if (foldCase)
        for (size_t i = c.keyStart; i < keyBytes.size(); ++i)
            keyBytes[i] = FoldAscii(keyBytes[i]);
    chains.push_back(c);
    if (!slots.Add(hash, static_cast<u32>(chains.size() - 1))) throw std::bad_alloc();
    return chains.size() - 1;
}

int CNameIndex::First(const char* name) const {
    std::string_view text(name ? name : "");
    const long long chain = Find(text, HashOf(text));
    return chain < 0 ? -1 : chains[static_cast<size_t>(chain)].first;
}

int CNameIndex::First(const CNameKey& key) const {
    // A folding index hashes the folded bytes: the key's hash is not its.
    const u32 hash = foldCase ? HashOf(key.Text()) : key.ExactHash();
    const long long chain = Find(key.Text(), hash);
    return chain < 0 ? -1 : chains[static_cast<size_t>(chain)].first;
}

void CNameIndex::Clear() {
    indexed = 0;
    next.clear();
    slots.Clear();
    chains.clear();
    keyBytes.clear();
}
