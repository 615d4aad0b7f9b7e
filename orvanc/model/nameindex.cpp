// The name indexes of the model: one open-addressing table of chain numbers
// per scope or class, hashed exactly or folding ASCII case, so that a lookup
// among thousands of built-in names costs a probe or two.
#include "nameindex.h"

#include <cstring>

namespace {

char FoldChar(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

u32 CNameIndex::HashOf(std::string_view name) const {
    if (foldCase) {
        // FNV-1a over the bytes as they compare.
        u32 h = 2166136261u;
        for (char c : name)
            h = (h ^ static_cast<unsigned char>(FoldChar(c))) * 16777619u;
        return h;
    }
    return CNameKey::HashExact(name);
}

u32 CNameKey::HashExact(std::string_view name) {
    // Exact names are mixed eight bytes at a time: the first lookup of a
    // built-in class hashes some seven hundred names, where a byte loop cost
    // more than the rest of the insertion.
    constexpr uint64_t kMix = 0x9E3779B97F4A7C15u;
    uint64_t h = kMix ^ name.size();
    const char* p = name.data();
    size_t n = name.size();
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t w;
        memcpy(&w, p, 8);
        h = (h ^ w) * kMix;
        h ^= h >> 29;
    }
    if (n > 0) {
        // The tail: the last eight bytes when the name has them (a fixed
        // load, where one of n bytes became a call), else byte by byte.
        uint64_t w = 0;
        if (name.size() >= 8)
            memcpy(&w, name.data() + name.size() - 8, 8);
        else
            for (size_t i = 0; i < n; ++i)
                w = w << 8 | static_cast<unsigned char>(p[i]);
        h = (h ^ w) * kMix;
    }
    // The slot is taken from the low bits: fold the well-mixed high ones in.
    h ^= h >> 32;
    return static_cast<u32>(h);
}

bool CNameIndex::KeyEquals(size_t chain, std::string_view name) const {
    const u32 start = chains[chain].keyStart;
    const size_t end = chain + 1 < chains.size() ? chains[chain + 1].keyStart : keyBytes.size();
    if (end - start != name.size()) return false;
    const char* key = keyBytes.data() + start;
    if (!foldCase) return std::string_view(key, name.size()) == name;
    for (size_t i = 0; i < name.size(); ++i)
        if (FoldChar(name[i]) != key[i]) return false;
    return true;
}

namespace {

uint64_t SlotOf(u32 hash, size_t chain) {
    return uint64_t(hash) << 32 | static_cast<uint64_t>(chain + 1);
}
u32 SlotHash(uint64_t slot) {
    return static_cast<u32>(slot >> 32);
}
// The chain's number + 1, 0 for an empty slot.
size_t SlotChain(uint64_t slot) {
    return static_cast<size_t>(slot & 0xFFFFFFFFu);
}

} // namespace

size_t CNameIndex::FindSlot(std::string_view name, u32 hash) const {
    const size_t mask = slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const uint64_t at = slots[i];
        if (at == 0) return i;
        if (SlotHash(at) == hash && KeyEquals(SlotChain(at) - 1, name)) return i;
    }
}

void CNameIndex::Rehash(size_t size) {
    std::vector<uint64_t> fresh(size, 0);
    const size_t mask = fresh.size() - 1;
    for (size_t n = 0; n < chains.size(); ++n) {
        size_t i = chains[n].hash & mask;
        while (fresh[i] != 0)
            i = (i + 1) & mask;
        fresh[i] = SlotOf(chains[n].hash, n);
    }
    slots.swap(fresh);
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
    // No more chains than entries, and never more than half the slots used.
    size_t size = slots.empty() ? 16 : slots.size();
    while (size < (n + 1) * 2)
        size *= 2;
    if (size != slots.size()) Rehash(size);
}

size_t CNameIndex::Insert(std::string_view name) {
    const int position = indexed;
    if ((chains.size() + 1) * 2 > slots.size()) Rehash(slots.empty() ? 16 : slots.size() * 2);
    const u32 hash = HashOf(name);
    const size_t slot = FindSlot(name, hash);
    if (uint64_t at = slots[slot]) {
        Extend(SlotChain(at) - 1);
        return SlotChain(at) - 1;
    }
    Chain c{hash, position, position, static_cast<u32>(keyBytes.size())};
    keyBytes.append(name.data(), name.size());
    if (foldCase)
        for (size_t i = c.keyStart; i < keyBytes.size(); ++i)
            keyBytes[i] = FoldChar(keyBytes[i]);
    chains.push_back(c);
    slots[slot] = SlotOf(hash, chains.size() - 1);
    return chains.size() - 1;
}

int CNameIndex::First(const char* name) const {
    if (slots.empty()) return -1;
    std::string_view text(name ? name : "");
    const uint64_t at = slots[FindSlot(text, HashOf(text))];
    return at == 0 ? -1 : chains[SlotChain(at) - 1].first;
}

int CNameIndex::First(const CNameKey& key) const {
    if (slots.empty()) return -1;
    // A folding index hashes the folded bytes: the key's hash is not its.
    const u32 hash = foldCase ? HashOf(key.Text()) : key.ExactHash();
    const uint64_t at = slots[FindSlot(key.Text(), hash)];
    return at == 0 ? -1 : chains[SlotChain(at) - 1].first;
}

void CNameIndex::Clear() {
    indexed = 0;
    next.clear();
    slots.clear();
    chains.clear();
    keyBytes.clear();
}
