#pragma once
// The one open-addressing table of the project's lookups by name: slots of
// a 32-bit hash and an entry number, linear probing over a power-of-two
// count of slots, never more than half of them in use. The table holds no
// keys: its owner keeps the entries (names in a file, keys in a list) and
// tells which entry under a hash is the one asked for, so that a probe that
// meets another name costs a comparison of hashes, not of names. Entries
// are never removed one by one; Clear empties the whole table.
#include "memory.h"

#include <cstring>

class COpenTable {
  public:
    constexpr COpenTable() = default;
    COpenTable(const COpenTable&) = delete;
    COpenTable& operator=(const COpenTable&) = delete;
    ~COpenTable() { FreeMemory(slots_); }

    u32 GetCount() const { return count_; }

    // Room for count entries in all, so that adding them grows nothing on
    // the way; false without memory (the table then stays as it was).
    bool Reserve(u32 count) {
        u32 size = slotCount_ ? slotCount_ : kFirstSlots;
        while (size / 2 < count) {
            if (size > (1u << 30)) return false;
            size *= 2;
        }
        return size == slotCount_ || Rehash(size);
    }

    void Clear() {
        FreeMemory(slots_);
        slots_ = nullptr;
        slotCount_ = count_ = 0;
    }

    // The entries stored under hash, in probe order, offered to isIt(entry)
    // until it accepts one: that entry, or -1 when none is accepted.
    template <class F> long long Find(u32 hash, F&& isIt) const {
        if (!slots_) return -1;
        const u32 mask = slotCount_ - 1;
        for (u32 i = hash & mask; slots_[i].entry != 0; i = (i + 1) & mask)
            if (slots_[i].hash == hash && isIt(slots_[i].entry - 1)) return slots_[i].entry - 1;
        return -1;
    }

    // Adds entry (below 0xFFFFFFFF) under hash, growing the table when it
    // is half full; false without memory.
    bool Add(u32 hash, u32 entry) {
        if ((count_ + 1) * 2 > slotCount_ && !Reserve(count_ + 1)) return false;
        Place(hash, entry);
        ++count_;
        return true;
    }

    // The entry under hash that isIt accepts becomes entry; without one,
    // entry is added. False without memory.
    template <class F> bool Put(u32 hash, u32 entry, F&& isIt) {
        if (slots_) {
            const u32 mask = slotCount_ - 1;
            for (u32 i = hash & mask; slots_[i].entry != 0; i = (i + 1) & mask)
                if (slots_[i].hash == hash && isIt(slots_[i].entry - 1)) {
                    slots_[i].entry = entry + 1;
                    return true;
                }
        }
        return Add(hash, entry);
    }

  private:
    static constexpr u32 kFirstSlots = 16;

    // An entry's number + 1 (0 for a free slot) and its hash.
    struct Slot {
        u32 entry;
        u32 hash;
    };

    void Place(u32 hash, u32 entry) {
        const u32 mask = slotCount_ - 1;
        u32 i = hash & mask;
        while (slots_[i].entry != 0)
            i = (i + 1) & mask;
        slots_[i] = Slot{entry + 1, hash};
    }

    bool Rehash(u32 size) {
        Slot* fresh = static_cast<Slot*>(AllocZeroed(size_t{size} * sizeof(Slot)));
        if (!fresh) return false;
        Slot* old = slots_;
        const u32 oldCount = slotCount_;
        slots_ = fresh;
        slotCount_ = size;
        for (u32 i = 0; i < oldCount; ++i)
            if (old[i].entry != 0) Place(old[i].hash, old[i].entry - 1);
        FreeMemory(old);
        return true;
    }

    Slot* slots_ = nullptr;
    u32 slotCount_ = 0;
    u32 count_ = 0;
};
