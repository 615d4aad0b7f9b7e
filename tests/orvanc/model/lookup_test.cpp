// Name lookups over lists long enough to be indexed: they must give what a
// scan in list order gives, the first match when names collide, with exact
// names everywhere except the class's own functions looked up by name.
#include "nameindex.h"
#include "pool.h"
#include "tree.h"
#include "types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace {

std::string Name(const char* stem, int i) {
    return stem + std::to_string(i);
}

// Short lists are scanned, long ones indexed: every case runs at both sizes.
const int kFillers[] = {2, 40};

CRefPtr<CFunctionDecl> Sig(const char* name, std::initializer_list<CType*> types) {
    return CRefPtr<CFunctionDecl>::Adopt(new CFunctionDecl(name, types));
}

CRefPtr<CType> Int() {
    return MakeRef<CType>(static_cast<i32>(eTypeInt));
}

// What a call of sig's name with sig's parameter types resolves to, asked
// without the signature.
CFunctionDecl* FindCall(const CType* scope, const CFunctionDecl* sig) {
    std::vector<CType*> args;
    for (int i = 0; i < sig->paramTypes.GetSize(); ++i)
        args.push_back(sig->paramTypes[i].Get());
    return scope->FindFunction(CNameKey(sig->name), args.data(), static_cast<int>(args.size()));
}

TEST(IndexedLookups, VariablesFirstOfTheirExactName) {
    for (int fillers : kFillers) {
        SCOPED_TRACE(fillers);
        CRefPtr<CType> t = Int();
        CRefPtr<CVariableList> list = MakeRef<CVariableList>();
        for (int i = 0; i < fillers; ++i)
            ASSERT_TRUE(list->Add(Name("v", i).c_str(), t.Get(), eStorageMember));
        // Append bypasses the duplicate check of Add: two of one name.
        CRefPtr<CVariable> first = MakeRef<CVariable>("dup", t.Get(), eStorageMember);
        CRefPtr<CVariable> second = MakeRef<CVariable>("dup", t.Get(), eStorageLocal);
        list->Append(first.Get());
        list->Append(second.Get());
        CVariable* upper = list->Add("Dup", t.Get(), eStorageParam);
        ASSERT_TRUE(upper);
        EXPECT_EQ(list->Find("dup"), first.Get());
        EXPECT_EQ(list->Find("Dup"), upper);
        EXPECT_EQ(list->Find("DUP"), nullptr);
        EXPECT_EQ(list->Find("du"), nullptr);
        EXPECT_EQ(list->Find(Name("v", fillers - 1).c_str())->storage, eStorageMember);
        EXPECT_EQ(list->Add("dup", t.Get(), eStorageLocal), nullptr);
        // A name added after a lookup is found, and a miss becomes a hit.
        EXPECT_EQ(list->Find("late"), nullptr);
        CVariable* late = list->Add("late", t.Get(), eStorageLocal);
        EXPECT_EQ(list->Find("late"), late);
        // A list emptied and refilled is looked up afresh.
        list->RemoveAll();
        EXPECT_EQ(list->Find("dup"), nullptr);
        for (int i = 0; i < fillers; ++i)
            list->Add(Name("w", i).c_str(), t.Get(), eStorageLocal);
        EXPECT_EQ(list->Find(Name("v", 0).c_str()), nullptr);
        EXPECT_NE(list->Find(Name("w", 0).c_str()), nullptr);
    }
}

TEST(IndexedLookups, DeclarationsFirstByNameAndBySignature) {
    for (int fillers : kFillers) {
        SCOPED_TRACE(fillers);
        CRefPtr<CType> i = Int(), s = MakeRef<CType>(static_cast<i32>(eTypeString));
        CRefPtr<CType> root = MakeRef<CType>(static_cast<i32>(eTypeClass));
        CRefPtr<CType> unit = MakeRef<CType>("unit", static_cast<i32>(eTypeClass));
        unit->base = root;
        auto add = [&](CType* owner, const char* name, CType* param) {
            CFunctionDecl* d = new CFunctionDecl(name, {i.Get(), param});
            owner->AttachFunction(d);
            return d;
        };
        CFunctionDecl* inBase = add(root.Get(), "Pick", i.Get());
        for (int k = 0; k < fillers; ++k)
            add(unit.Get(), Name("f", k).c_str(), i.Get());
        CFunctionDecl* pickString = add(unit.Get(), "Pick", s.Get());
        CFunctionDecl* pickInt = add(unit.Get(), "Pick", i.Get());
        CFunctionDecl* pickIntAgain = add(unit.Get(), "Pick", i.Get());
        add(unit.Get(), "pick", i.Get());

        EXPECT_EQ(unit->FindFunctionByName("Pick"), pickString);
        EXPECT_EQ(unit->FindFunctionByName("PICK"), nullptr);
        CRefPtr<CFunctionDecl> byInt = Sig("Pick", {i.Get(), i.Get()});
        EXPECT_EQ(unit->FindFunction(byInt.Get()), pickInt);
        EXPECT_NE(unit->FindFunction(byInt.Get()), pickIntAgain);
        // A null argument fits every parameter: the first of the name wins.
        CRefPtr<CType> nullType = Int();
        nullType->isNull = 1;
        CRefPtr<CFunctionDecl> byNull = Sig("Pick", {i.Get(), nullType.Get()});
        EXPECT_EQ(unit->FindFunction(byNull.Get()), pickString);
        // No fit on the class's own level: the base's.
        CRefPtr<CType> other = MakeRef<CType>("other", static_cast<i32>(eTypeClass));
        CRefPtr<CFunctionDecl> byClass = Sig("Pick", {i.Get(), other.Get()});
        EXPECT_EQ(unit->FindFunction(byClass.Get()), nullptr);
        EXPECT_EQ(root->FindFunction(byInt.Get()), inBase);
        CRefPtr<CFunctionDecl> lower = Sig("pick", {i.Get(), i.Get()});
        EXPECT_EQ(unit->FindFunction(lower.Get())->name.GetText(), std::string("pick"));
        // A call's argument types find what its signature finds.
        CRefPtr<CFunctionDecl> none = Sig("Pick", {i.Get()});
        CRefPtr<CFunctionDecl> upper = Sig("PICK", {i.Get(), i.Get()});
        for (const CFunctionDecl* sig :
             {byInt.Get(), byNull.Get(), byClass.Get(), lower.Get(), none.Get(), upper.Get()}) {
            SCOPED_TRACE(sig->name.GetText());
            EXPECT_EQ(FindCall(unit.Get(), sig), unit->FindFunction(sig));
            EXPECT_EQ(FindCall(root.Get(), sig), root->FindFunction(sig));
        }
        unit->BreakLinks();
        root->BreakLinks();
    }
}

TEST(IndexedLookups, ConstantsOfOneTypeAndAlongTheChain) {
    for (int fillers : kFillers) {
        SCOPED_TRACE(fillers);
        CRefPtr<CType> base = MakeRef<CType>(static_cast<i32>(eTypeClass));
        CRefPtr<CType> cls = MakeRef<CType>("unit", static_cast<i32>(eTypeClass));
        cls->base = base;
        for (int k = 0; k < fillers; ++k) {
            ASSERT_EQ(base->AddConstant(Name("b", k).c_str(), k), 1);
            ASSERT_EQ(cls->AddConstant(Name("c", k).c_str(), 100 + k), 1);
        }
        EXPECT_EQ(base->AddConstant("k", 1), 1);
        EXPECT_EQ(cls->AddConstant("k", 2), 1); // a derived type may repeat a base's name
        EXPECT_EQ(cls->AddConstant("k", 3), 0);
        EXPECT_EQ(cls->AddConstant("K", 4), 1);
        i32 v = -1;
        EXPECT_EQ(cls->FindConstant("k", &v), 1);
        EXPECT_EQ(v, 2);
        EXPECT_EQ(cls->FindConstant("K", &v), 1);
        EXPECT_EQ(v, 4);
        EXPECT_EQ(cls->FindConstant(Name("b", fillers - 1).c_str(), &v), 1);
        EXPECT_EQ(v, fillers - 1);
        v = -1;
        EXPECT_EQ(cls->FindConstant("kk", &v), 0);
        EXPECT_EQ(v, -1);
        EXPECT_EQ(cls->SetConstant("k", 9), 1);
        EXPECT_EQ(cls->SetConstant("absent", 9), 1);
        EXPECT_EQ(cls->FindConstant("k", &v), 1);
        EXPECT_EQ(v, 9);
        EXPECT_EQ(base->FindConstant("k", &v), 1);
        EXPECT_EQ(v, 1);
        EXPECT_EQ(cls->constants.GetSize(), fillers + 2);
        // The constants array filled by hand is found as well.
        cls->constants.Add(CNamedConstant{CSharedString("byHand"), 77});
        EXPECT_EQ(cls->FindConstant("byHand", &v), 1);
        EXPECT_EQ(v, 77);
    }
}

TEST(IndexedLookups, ClassFunctionsByNameIgnoreCaseBySignatureExactly) {
    for (int fillers : kFillers) {
        SCOPED_TRACE(fillers);
        CRefPtr<CType> i = Int(), s = MakeRef<CType>(static_cast<i32>(eTypeString));
        CRefPtr<CType> root = MakeRef<CType>(static_cast<i32>(eTypeClass));
        CRefPtr<CClassNode> cls = MakeRef<CClassNode>("unit", root.Get());
        auto fn = [&](const std::string& name, CType* param) {
            CRefPtr<CFunctionNode> f = MakeRef<CFunctionNode>(name.c_str());
            f->GetVariables()->Add("p", param, eStorageParam);
            return f;
        };
        for (int k = 0; k < fillers; ++k)
            ASSERT_EQ(cls->AddFunctionNode(fn(Name("g", k), i.Get()).Get()), 1);
        CRefPtr<CFunctionNode> fire = fn("Fire", i.Get());
        CRefPtr<CFunctionNode> fireString = fn("fire", s.Get());
        CRefPtr<CFunctionNode> fireUpper = fn("FIRE", i.Get());
        EXPECT_EQ(cls->AddFunctionNode(fire.Get()), 1);
        EXPECT_EQ(cls->AddFunctionNode(fireString.Get()), 1);
        EXPECT_EQ(cls->AddFunctionNode(fireUpper.Get()), 1); // names differ exactly
        EXPECT_EQ(cls->AddFunctionNode(fn("Fire", i.Get()).Get()), 0);
        EXPECT_EQ(cls->AddFunctionNode(fn("fire", s.Get()).Get()), 0);
        EXPECT_EQ(cls->functionNodes.GetSize(), fillers + 3);

        EXPECT_EQ(cls->FindFunctionNode("fIRE"), fire.Get());
        EXPECT_EQ(cls->FindFunctionNode("fire"), fire.Get());
        EXPECT_EQ(cls->FindFunctionNode("G0"), cls->functionNodes[0].Get());
        EXPECT_EQ(cls->FindFunctionNode("Fir"), nullptr);

        CRefPtr<CFunctionDecl> byString = Sig("fire", {i.Get(), s.Get()});
        EXPECT_EQ(cls->FindFunctionSignature(byString.Get()), fireString->GetSignature());
        CRefPtr<CFunctionDecl> byInt = Sig("fire", {i.Get(), i.Get()});
        EXPECT_EQ(cls->FindFunctionSignature(byInt.Get()), nullptr);
        CRefPtr<CFunctionDecl> upperByInt = Sig("FIRE", {i.Get(), i.Get()});
        EXPECT_EQ(cls->FindFunctionSignature(upperByInt.Get()), fireUpper->GetSignature());
    }
}

// The index itself, against a scan of the same names: many names, names
// that repeat, differ only in case, are empty or prefixes of each other;
// indexed at once (sized up front) and as a list that grows between lookups
// (the table grows several times on its way).
TEST(IndexedLookups, IndexAgreesWithAScanAtAnySize) {
    std::vector<CSharedString> names;
    for (int i = 0; i < 5000; ++i) {
        switch (i % 5) {
        case 0:
            names.emplace_back(Name("Name", i).c_str());
            break;
        case 1:
            names.emplace_back(Name("name", i - 1).c_str());
            break;
        case 2:
            names.emplace_back(Name("Dup", i % 7).c_str());
            break;
        case 3:
            names.emplace_back(i % 2 ? "" : "N");
            break;
        default:
            names.emplace_back(Name("NAME", i / 10).c_str());
            break;
        }
    }
    // Longer names, of every length up to 40 and alike but for one early
    // byte or their case: the hash reads them a word at a time.
    for (int i = 0; i < 1500; ++i)
        names.emplace_back((std::string(static_cast<size_t>(i % 33), i % 2 ? 'x' : 'X') +
                            Name("Long", i % 50) + std::string(static_cast<size_t>(i % 3), 'y'))
                               .c_str());
    auto fold = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    };
    const int total = static_cast<int>(names.size());
    for (auto [ignoreCase, step] :
         {std::pair{false, total}, {true, total}, {false, 1}, {true, 1}, {false, 37}, {true, 37}}) {
        CNameIndex index(ignoreCase);
        for (int count = 0; count < total;) {
            count = std::min(total, count + step);
            index.Update(count, [&](int i) -> const CSharedString* { return &names[i]; });
        }
        auto key = [&](const char* n) { return ignoreCase ? fold(n) : std::string(n); };
        for (const char* probe :
             {"Name0", "name0", "NAME0", "Dup3", "dup3", "", "N", "n", "Name4995", "NAME499",
              "Missing", "Name", "xxxxxxxxxLong9", "XXXXXXXXXLong9", "xxxxxxxxxxxxxxLong49yy",
              "XXXXXXXXXXXXXXLong49yy", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxLong15yy", "xLong1y",
              "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXLong32yy"}) {
            std::vector<int> want;
            for (int i = 0; i < static_cast<int>(names.size()); ++i)
                if (key(names[i].GetText()) == key(probe)) want.push_back(i);
            std::vector<int> got;
            for (int p = index.First(probe); p >= 0 && got.size() <= want.size(); p = index.Next(p))
                got.push_back(p);
            EXPECT_EQ(got, want) << probe << (ignoreCase ? " ignoring case" : "")
                                 << ", indexed in steps of " << step;
            // A key, hashed for exact indexes, finds the same in either kind.
            EXPECT_EQ(index.First(CNameKey(probe)), index.First(probe)) << probe;
        }
    }
}

// Constants appended as a block and filled in afterwards are found like
// the others, whether or not the class was looked up before (its index made).
TEST(IndexedLookups, ConstantsAppendedAtOnceAreFound) {
    for (int fillers : kFillers) {
        for (bool lookedUp : {false, true}) {
            SCOPED_TRACE(std::to_string(fillers) + (lookedUp ? " looked up" : ""));
            CRefPtr<CType> cls = MakeRef<CType>("unit", static_cast<i32>(eTypeClass));
            for (int k = 0; k < fillers; ++k)
                ASSERT_EQ(cls->AddConstant(Name("c", k).c_str(), k), 1);
            i32 v = -1;
            if (lookedUp) {
                EXPECT_EQ(cls->FindConstant("a1", &v), 0);
            }
            EXPECT_EQ(cls->AppendConstants(0), nullptr);
            CNamedConstant* block = cls->AppendConstants(3);
            ASSERT_NE(block, nullptr);
            ASSERT_EQ(cls->constants.GetSize(), fillers + 3);
            EXPECT_EQ(block, &cls->constants[fillers]);
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(block[k].name.GetLength(), 0u);
                block[k].name = Name("a", k).c_str();
                block[k].value = 50 + k;
            }
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(cls->FindConstant(Name("a", k).c_str(), &v), 1);
                EXPECT_EQ(v, 50 + k);
            }
            EXPECT_EQ(cls->FindConstant(Name("c", fillers - 1).c_str(), &v), 1);
            EXPECT_EQ(v, fillers - 1);
            EXPECT_EQ(cls->AddConstant("a2", 9), 0);
        }
    }
}

// Copies of one name share its text, as the built-in classes' overloads and
// families do, and stand in runs: between them other names, an equal text
// of its own, the same name in another case and empty slots. Each name's
// positions still come in list order, however the list is indexed.
TEST(IndexedLookups, RunsOfOneSharedTextAgreeWithAScan) {
    const CSharedString get("Get"), set("Set"), ownGet("Get"), lowerGet("get");
    const CSharedString* list[] = {&get, &get,    &set,      &get, nullptr, &get,     &ownGet,
                                   &get, &get,    &lowerGet, &set, &set,    nullptr,  &get,
                                   &get, &ownGet, &set,      &get, &get,    &lowerGet};
    const int total = static_cast<int>(sizeof(list) / sizeof(list[0]));
    for (bool ignoreCase : {false, true}) {
        for (int step : {total, 1, 3}) {
            CNameIndex index(ignoreCase);
            for (int count = 0; count < total;) {
                count = std::min(total, count + step);
                index.Update(count, [&](int i) { return list[i]; });
            }
            auto key = [&](std::string n) {
                for (char& c : n)
                    if (ignoreCase) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
                return n;
            };
            for (const char* probe : {"Get", "get", "Set"}) {
                std::vector<int> want;
                for (int i = 0; i < total; ++i)
                    if (list[i] && key(list[i]->GetText()) == key(probe)) want.push_back(i);
                std::vector<int> got;
                for (int p = index.First(probe); p >= 0 && got.size() <= want.size();
                     p = index.Next(p))
                    got.push_back(p);
                EXPECT_EQ(got, want) << probe << (ignoreCase ? " ignoring case" : "")
                                     << ", indexed in steps of " << step;
            }
        }
    }
}

TEST(IndexedLookups, PooledObjectsAreAllReturned) {
    // The pool's blocks are reachable to the leak sanitizer, so the pool
    // counts its objects itself: a tree and its types, built and dropped,
    // leave the count where it was.
    const size_t before = PoolLiveObjects();
    {
        CRefPtr<CTokenNode> root = MakeRef<CTokenNode>(eRoot);
        for (int k = 0; k < 100; ++k) {
            CRefPtr<CTokenNode> plus = MakeRef<CTokenNode>(ePlus);
            plus->SetChild(MakeRef<CConstantNode>(k).Get(), -1);
            plus->SetChild(MakeRef<CConstantNode>("text").Get(), -1);
            root->SetChild(plus.Get(), -1);
        }
        // Declarations and their parameter lists come from the pool uncleared.
        CRefPtr<CType> i = Int();
        std::vector<CRefPtr<CFunctionDecl>> decls;
        for (int k = 0; k < 50; ++k)
            decls.push_back(Sig(Name("f", k).c_str(), {i.Get(), i.Get(), i.Get()}));
        EXPECT_GT(PoolLiveObjects(), before + 600);
        EXPECT_EQ(decls[49]->paramTypes.GetSize(), 2);
        EXPECT_EQ(decls[49]->nativeIndex, 0);
        EXPECT_EQ(decls[49]->GetLabel<CRefCounted>(), nullptr);
        EXPECT_EQ(root->GetChildCount(), 100);
        EXPECT_EQ(static_cast<CConstantNode*>(root->GetChild(99)->GetChild(0))->constant->value,
                  99);
    }
    EXPECT_EQ(PoolLiveObjects(), before);
}

} // namespace
