// The core containers: growth steps of arrays, sorted arrays against
// std::sort, the counted reference list, and the hash map against a model
// of its own, with colliding keys and chain order.
#include "array.h"
#include "ascii.h"
#include "hashmap.h"
#include "namehash.h"
#include "objectstream.h"
#include "opentable.h"
#include "reflist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

TEST(Array, GrowthSteps) {
    struct Case {
        int count, wantCapacity;
    } cases[] = {{100, 112}, {8, 12}, {10000, 11024}, {40, 45}};
    for (const Case& c : cases) {
        CArray<u32> a;
        a.SetSize(c.count);
        EXPECT_EQ(a.GetCapacity(), c.count);
        a.Add(7);
        EXPECT_EQ(a.GetCapacity(), c.wantCapacity) << c.count;
        EXPECT_EQ(a.GetSize(), c.count + 1);
        EXPECT_EQ(a[c.count], 7u);
    }
    CArray<u32> b;
    b.SetSize(20);
    EXPECT_EQ(b.GetCapacity(), 20);
    b.SetSize(21);
    EXPECT_EQ(b.GetCapacity(), 24);
    CArray<u32> fixed(4096);
    fixed.Add(1);
    fixed.Add(2);
    EXPECT_EQ(fixed.GetCapacity(), 4097);
}

// ExtendUncleared grows the array exactly as SetSize does, keeps what was
// there and hands out the n elements after it; an empty extension of an
// empty array keeps no storage.
TEST(Array, ExtendUnclearedGrowsAsSetSize) {
    for (int step : {0, 3, 4096}) {
        CArray<u32> a(step), twin(step);
        u32 next = 1;
        for (int n : {1, 5, 0, 2, 40, 1, 1, 700, 3, 9000, 1}) {
            const int at = a.GetSize();
            u32* p = a.ExtendUncleared(n);
            twin.SetSize(twin.GetSize() + n);
            ASSERT_EQ(a.GetSize(), at + n);
            ASSERT_EQ(a.GetCapacity(), twin.GetCapacity()) << step << " " << n;
            ASSERT_EQ(p, a.GetData() + at);
            for (int i = 0; i < n; ++i)
                p[i] = next++;
        }
        for (int i = 0; i < a.GetSize(); ++i)
            ASSERT_EQ(a[i], static_cast<u32>(i + 1));
    }
    CArray<u32> empty;
    EXPECT_EQ(empty.ExtendUncleared(0), nullptr);
    EXPECT_EQ(empty.GetCapacity(), 0);
}

TEST(Array, ShrinkAndRegrowZeroesNumbersAndReleasesStrings) {
    CArray<u32> n;
    n.SetSize(4);
    n[3] = 99;
    n.SetSize(2, -1, 0);
    n.SetSize(4);
    EXPECT_EQ(n[3], 0u);

    CArray<CSharedString> s;
    CSharedString keep("text");
    s.Add(keep);
    s.Add(keep);
    EXPECT_EQ(keep.GetRep()->refCount, 3u);
    s.SetSize(1);
    EXPECT_EQ(keep.GetRep()->refCount, 2u);
    s.SetSize(3);
    EXPECT_STREQ(s[2].GetText(), "");
}

TEST(Array, AppendOwnElementWhileGrowing) {
    CArray<CSharedString> s;
    s.Add(CSharedString("first"));
    for (int i = 0; i < 50; ++i)
        s.Add(s[0]);
    EXPECT_EQ(s.GetSize(), 51);
    EXPECT_STREQ(s[50].GetText(), "first");
    s.InsertAt(0, s[50]);
    EXPECT_STREQ(s[0].GetText(), "first");
    EXPECT_EQ(s.GetSize(), 52);
}

int ByteLess(const CSharedString* a, const CSharedString* b) {
    return strcmp(a->GetText(), b->GetText()) < 0;
}
int IntLess(const u32* a, const u32* b) {
    return *a < *b;
}

TEST(SortedArray, SortAgreesWithStdSort) {
    std::mt19937 rng(7);
    for (int n : {0, 1, 2, 3, 17, 200}) {
        CSortedArray<u32> a(IntLess);
        std::vector<u32> model;
        for (int i = 0; i < n; ++i) {
            u32 v = rng() % 50;
            a.Add(v);
            model.push_back(v);
        }
        a.Sort();
        std::sort(model.begin(), model.end());
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(a[i], model[i]) << n;
    }
    CSortedArray<CSharedString> lines(ByteLess);
    for (const char* t : {"b", "a", "c"})
        lines.Add(CSharedString(t));
    lines.Sort();
    EXPECT_STREQ(lines[0].GetText(), "a");
    EXPECT_STREQ(lines[2].GetText(), "c");
}

TEST(SortedArray, InsertAndFind) {
    CSortedArray<u32> a(IntLess);
    for (u32 v : {5u, 1u, 9u, 3u})
        a.InsertSorted(v);
    EXPECT_EQ(a[0], 1u);
    EXPECT_EQ(a[3], 9u);
    u32 k = 3, missing = 4;
    EXPECT_EQ(a.Find(k), 1);
    EXPECT_EQ(a.Find(missing), -1);
}

u32 ModelHash(const std::string& key) {
    uint32_t h = 0;
    for (unsigned char uc : key) {
        int c = uc >= 0x80 ? static_cast<int>(uc) - 256 : uc;
        if (c >= 'A' && c <= 'Z') c += 32;
        h = h * 33u + static_cast<uint32_t>(c);
    }
    return h;
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c += 32;
    return s;
}

// Exact names: same length, same bytes, a null text read as "". A name
// that holds a NUL is none of the texts that end there.
TEST(RefList, SameNames) {
    struct Case {
        CSharedString name;
        const char* text;
        int same;
    } cases[] = {
        {CSharedString("count"), "count", 1},  {CSharedString("count"), "count0", 0},
        {CSharedString("count0"), "count", 0}, {CSharedString("count"), "Count", 0},
        {CSharedString("count"), "cout", 0},   {CSharedString(""), "", 1},
        {CSharedString(""), nullptr, 1},       {CSharedString("a"), nullptr, 0},
        {CSharedString(""), "a", 0},           {CSharedString("a\0b", 3), "a", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSameName(c.name, c.text), c.same)
            << c.name.GetText() << "/" << c.name.GetLength() << " " << (c.text ? c.text : "null");
}

TEST(HashMap, HashExamples) {
    EXPECT_EQ(HashKey("A") % 17, 12u);
    EXPECT_EQ(HashKey("ab"), 3299u);
    EXPECT_EQ(HashKey("ab") % 17, 1u);
    EXPECT_EQ(HashKey(""), 0u);
    // A null key is the empty key, never a crash.
    EXPECT_EQ(HashKey(nullptr), 0u);
    CStringMap m;
    m[nullptr] = "null";
    EXPECT_STREQ(m[""].GetText(), "null");
    EXPECT_EQ(m.GetCount(), 1);
    EXPECT_EQ(HashKey("\xe9t\xC9"), ModelHash("\xe9t\xC9"));
}

// std::unordered_map keyed by the folded key is the model.
TEST(HashMap, DifferentialAgainstModel) {
    std::mt19937 rng(12345);
    const char alphabet[] = "aAbBzZ\x80\xe9\xff_";
    CStringMap map;
    std::unordered_map<std::string, std::pair<std::string, std::string>>
        model; // folded -> (first spelling, value)
    for (int step = 0; step < 4000; ++step) {
        std::string key;
        int len = static_cast<int>(rng() % 4);
        for (int i = 0; i < len; ++i)
            key += alphabet[rng() % (sizeof alphabet - 1)];
        int op = static_cast<int>(rng() % 10);
        std::string folded = Lower(key);
        if (op < 5) {
            std::string v = std::to_string(step);
            map[key.c_str()] = v.c_str();
            auto it = model.find(folded);
            if (it == model.end())
                model[folded] = {key, v};
            else
                it->second.second = v;
        } else if (op < 7) {
            EXPECT_EQ(map.RemoveKey(key.c_str()), model.erase(folded) == 1);
        } else {
            auto* n = map.Lookup(key.c_str());
            auto it = model.find(folded);
            ASSERT_EQ(n != nullptr, it != model.end());
            if (n) {
                EXPECT_EQ(std::string(n->key.GetText()), it->second.first);
                EXPECT_EQ(std::string(n->value.GetText()), it->second.second);
            }
        }
        ASSERT_EQ(map.GetCount(), static_cast<int>(model.size()));
    }
    // Walking order: by bucket of an independent hash, newest first within a bucket.
    u32 lastBucket = 0;
    int walked = 0;
    for (auto* n = map.First(); n; n = map.Next(n), ++walked) {
        u32 b = ModelHash(n->key.GetText()) % 17;
        EXPECT_GE(b, lastBucket);
        lastBucket = b;
    }
    EXPECT_EQ(walked, map.GetCount());
}

TEST(HashMap, ChainOrderBlocksAndFreeing) {
    CStringMap map;
    // Keys of one bucket: "", and texts whose hash is a multiple of 17.
    std::vector<std::string> same;
    for (int c = 1; same.size() < 3 && c < 255; ++c) {
        std::string k(1, static_cast<char>(c));
        if (ModelHash(k) % 17 == 5) same.push_back(k);
    }
    ASSERT_EQ(same.size(), 3u);
    for (auto& k : same)
        map[k.c_str()] = "v";
    auto* n = map.First();
    EXPECT_EQ(std::string(n->key.GetText()), same[2]);
    EXPECT_EQ(std::string(map.Next(n)->key.GetText()), same[1]);

    CStringMap big;
    for (int i = 0; i < 10; ++i)
        big[std::to_string(i).c_str()] = "x";
    EXPECT_EQ(big.GetBlockCount(), 1);
    big["ten"] = "x";
    EXPECT_EQ(big.GetBlockCount(), 2);
    big.RemoveKey("3");
    big["again"] = "x";
    EXPECT_EQ(big.GetBlockCount(), 2);

    map["Alpha"] = "1";
    map["ALPHA"] = "2";
    EXPECT_STREQ(map.Lookup("alpha")->value.GetText(), "2");
    EXPECT_STREQ(map.Lookup("alpha")->key.GetText(), "Alpha");

    CStringMap one;
    one["k"] = "v";
    EXPECT_NE(one.GetBuckets(), nullptr);
    one.RemoveKey("K");
    EXPECT_EQ(one.GetBuckets(), nullptr);
    EXPECT_EQ(one.GetBlockCount(), 0);
    one["k2"] = "v";
    EXPECT_EQ(one.GetCount(), 1);

    CStringIntMap ints;
    ints["x"] = 5;
    ints.InitHashTable(503); // refused: not empty
    EXPECT_EQ(ints.GetBucketCount(), 17u);
    CStringIntMap wide;
    wide.InitHashTable(503);
    wide["x"] = 1;
    EXPECT_EQ(wide.GetBucketCount(), 503u);
    EXPECT_EQ(wide.Lookup("X")->value, 1);
}

// Thousands of keys, among them pairs of one whole hash ("b@" and "aa" both
// give 3298, and so does anything with equal text around them) and spellings
// that differ only in case: each lookup finds its own entry, a removal takes
// only its own key, and the walk stays the plain chain order (bucket by
// bucket, newest first).
TEST(HashMap, LookupsAmongManyCollidingKeys) {
    ASSERT_EQ(ModelHash("b@"), ModelHash("aa"));
    CStringIntMap map;
    std::vector<std::vector<std::string>> chains(17);                   // newest first
    std::unordered_map<std::string, std::pair<std::string, int>> model; // folded -> spelling, value
    auto insert = [&](const std::string& k, int v) {
        map[k.c_str()] = v;
        auto it = model.find(Lower(k));
        if (it != model.end()) {
            it->second.second = v;
            return;
        }
        model[Lower(k)] = {k, v};
        auto& chain = chains[ModelHash(k) % 17];
        chain.insert(chain.begin(), k);
    };
    auto remove = [&](const std::string& k) {
        bool had = model.erase(Lower(k)) == 1;
        if (had) {
            auto& chain = chains[ModelHash(k) % 17];
            chain.erase(std::find_if(chain.begin(), chain.end(),
                                     [&](const std::string& c) { return Lower(c) == Lower(k); }));
        }
        EXPECT_EQ(map.RemoveKey(k.c_str()), had) << k;
    };
    const int n = 3000;
    for (int i = 0; i < n; ++i) {
        std::string p = "Key" + std::to_string(i) + "_";
        insert(p + "b@x", i);
        insert(p + "aax", -i);
        insert(p + "ALPHA", i);
        insert(p + "alpha", 2 * i); // the text is replaced, the first spelling stays
    }
    for (int i = 0; i < n; i += 3) {
        remove("kEY" + std::to_string(i) + "_B@X");
        remove("Key" + std::to_string(i) + "_b@x"); // gone already; its twin stays
    }
    for (int i = 0; i < n; i += 6)
        insert("key" + std::to_string(i) + "_B@x", 7); // back, at the head of its chain

    ASSERT_EQ(map.GetCount(), static_cast<int>(model.size()));
    for (const auto& [folded, entry] : model) {
        auto* node = map.Lookup(folded.c_str());
        ASSERT_NE(node, nullptr) << folded;
        EXPECT_EQ(std::string(node->key.GetText()), entry.first);
        EXPECT_EQ(node->value, entry.second);
    }
    EXPECT_EQ(map.Lookup("Key1_b@"), nullptr);
    EXPECT_EQ(map.Lookup("Key3_b@x"), nullptr);
    std::vector<std::string> walked, want;
    for (auto* node = map.First(); node; node = map.Next(node))
        walked.push_back(node->key.GetText());
    for (const auto& chain : chains)
        want.insert(want.end(), chain.begin(), chain.end());
    EXPECT_EQ(walked, want);

    // Emptied by removals, the map starts again from nothing.
    for (const auto& w : want)
        map.RemoveKey(w.c_str());
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_EQ(map.GetBuckets(), nullptr);
    map["again"] = 1;
    EXPECT_EQ(map.Lookup("AGAIN")->value, 1);
    EXPECT_EQ(map.Lookup("Key0_aax"), nullptr);
}

// The open-addressing table against a model, with hashes so few that most
// entries share one with others: growth past what was reserved, every entry
// under a hash offered until one is taken, and Put replacing in place.
TEST(OpenTable, DifferentialAgainstModel) {
    for (u32 reserve : {0u, 5u, 1000u}) {
        COpenTable t;
        ASSERT_TRUE(t.Reserve(reserve));
        std::unordered_multimap<u32, u32> model; // hash -> entry
        std::mt19937 rng(reserve);
        for (u32 e = 0; e < 600; ++e) {
            const u32 hash = rng() % 37;
            if (e % 3 == 0) {
                // Put replaces the smallest entry under the hash that is odd.
                long long old = -1;
                for (auto [it, end] = model.equal_range(hash); it != end; ++it)
                    if (it->second % 2 && (old < 0 || it->second < old)) old = it->second;
                ASSERT_TRUE(t.Put(hash, e, [&](u32 x) { return x % 2 && x == old; }));
                for (auto [it, end] = model.equal_range(hash); it != end; ++it)
                    if (it->second == old) {
                        model.erase(it);
                        break;
                    }
            } else {
                ASSERT_TRUE(t.Add(hash, e));
            }
            model.emplace(hash, e);
        }
        EXPECT_EQ(t.GetCount(), model.size()) << reserve;
        for (u32 hash = 0; hash < 40; ++hash) {
            std::vector<u32> offered, want;
            EXPECT_EQ(t.Find(hash,
                             [&](u32 x) {
                                 offered.push_back(x);
                                 return false;
                             }),
                      -1);
            for (auto [it, end] = model.equal_range(hash); it != end; ++it)
                want.push_back(it->second);
            std::sort(offered.begin(), offered.end());
            std::sort(want.begin(), want.end());
            EXPECT_EQ(offered, want) << reserve << " hash " << hash;
            if (!want.empty()) {
                EXPECT_EQ(t.Find(hash, [&](u32 x) { return x == want.back(); }), want.back());
            }
        }
        t.Clear();
        EXPECT_EQ(t.Find(1, [](u32) { return true; }), -1);
    }
}

// A name hashes alike wherever it lies (inside a larger block or at the
// end of its storage) and in any case; exact hashing tells case apart.
TEST(NameHash, SameWordWhereverTheNameLies) {
    for (std::string name : {"", "a", "Ab", "seven77", "EightAB8", "nine-9999", "Sixteen bytes ok",
                             "a name of twenty-five B"}) {
        std::string block = name + std::string(16, 'z');
        const u8* p = reinterpret_cast<const u8*>(name.data());
        const u8* b = reinterpret_cast<const u8*>(block.data());
        const u32 n = static_cast<u32>(name.size());
        std::string lower = name;
        for (char& c : lower)
            c = FoldAscii(c);
        const u8* l = reinterpret_cast<const u8*>(lower.data());
        EXPECT_EQ(HashNameFolded(p, n, p + n), HashNameFolded(b, n, b + block.size())) << name;
        EXPECT_EQ(HashNameFolded(p, n, p + n), HashNameFolded(l, n, l + n)) << name;
        EXPECT_EQ(HashName<false>(p, n, p + n), HashName<false>(b, n, b + block.size())) << name;
        if (lower != name) {
            EXPECT_NE(HashName<false>(p, n, p + n), HashName<false>(l, n, l + n)) << name;
        }
        bool nul = true;
        EXPECT_EQ(HashNameFolded<true>(b, n, b + block.size(), &nul), HashNameFolded(p, n, p + n));
        EXPECT_FALSE(nul) << name;
        if (n > 0) {
            std::string holed = name;
            holed[n / 2] = 0;
            const u8* h = reinterpret_cast<const u8*>(holed.data());
            HashNameFolded<true>(h, n, h + n, &nul);
            EXPECT_TRUE(nul) << name;
        }
    }
}

// The two folding rules over every pair of bytes: names and keys fold the
// ASCII letters only; the archive name matcher's rule also joins each pair
// of bytes that differ in bit 5 alone, such as '@' and '`', and bytes from
// 0x80.
TEST(Ascii, LetterFoldingAndTheBitFiveRule) {
    auto asciiLetter = [](int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    int joinedOnlyByBitFive = 0;
    for (int a = 1; a < 256; ++a) {
        for (int b = 1; b < 256; ++b) {
            const char x[2] = {static_cast<char>(a), 0}, y[2] = {static_cast<char>(b), 0};
            const bool letters =
                a == b || (asciiLetter(a) && asciiLetter(b) && (a | 0x20) == (b | 0x20));
            const bool bitFive = a == b || (a ^ b) == 0x20;
            ASSERT_EQ(EqualNoCaseAscii(x, y), letters) << a << " " << b;
            ASSERT_EQ(EqualClearingBit5(x[0], y[0]), bitFive) << a << " " << b;
            if (bitFive && !letters) ++joinedOnlyByBitFive;
        }
    }
    EXPECT_TRUE(EqualClearingBit5('@', '`'));
    EXPECT_FALSE(EqualNoCaseAscii("@", "`"));
    // Every byte but the blank (whose partner is NUL) has one partner, in
    // order both ways: 254 pairs, of which the letters' 52 fold alike anyway.
    EXPECT_EQ(joinedOnlyByBitFive, 254 - 52);
}

TEST(PersistentArray, SaveLoadAndShortData) {
    char* buf = nullptr;
    u32 size = 0;
    {
        CMemoryStream* m = new CMemoryStream();
        m->Open(&buf, &size, eStreamWrite);
        CObjectStream ar(m);
        CPersistentArray<CSharedString> a;
        a.Add(CSharedString("one"));
        a.Add(CSharedString(""));
        a.Add(CSharedString("three"));
        EXPECT_EQ(a.Save(ar), 1);
        EXPECT_EQ(ar.Close(), 1);
    }
    ASSERT_EQ(size, 8u + 7u + 4u + 9u);
    auto load = [&](u32 len, int* result, int growBy) {
        CMemoryStream* m = new CMemoryStream();
        m->Open(&buf, &len, eStreamRead);
        CObjectStream ar(m);
        CPersistentArray<CSharedString> b;
        b.SetSize(0, growBy);
        *result = b.Load(ar);
        std::string all;
        for (int i = 0; i < b.GetSize(); ++i)
            all += std::string(b[i].GetText()) + ",";
        return all + "/" + std::to_string(b.GetGrowBy());
    };
    int r;
    EXPECT_EQ(load(size, &r, 9), "one,,three,/0");
    EXPECT_EQ(r, 1);
    EXPECT_EQ(load(size - 2, &r, 9), "one,,/0");
    EXPECT_EQ(r, 0);
    buf[4] = buf[5] = buf[6] = buf[7] = '\xff'; // step word 0xFFFFFFFF keeps growBy
    EXPECT_EQ(load(size, &r, 9), "one,,three,/9");
    FreeMemory(buf);
}

} // namespace
