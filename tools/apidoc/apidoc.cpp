// apidoc: writes the reference of the built-in game API as Markdown pages,
// one per owner (the root scope and the 19 classes) and an index, from the
// environment that InitBuiltins builds. The pages are checked in under
// docs/api/ and a test compares them with a fresh run, so they always say
// what the compiler knows.
//
//     apidoc [--remove-others] <output directory>
//
// --remove-others deletes the other ".md" files of the directory: the pages
// of owners that no longer exist.
#include "builtins.h"
#include "platform.h"
#include "types.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

const char kProgram[] = "apidoc";
const char kRegenerate[] = "tools/apidoc.sh";

// One owner of built-in declarations: the root scope or a class.
struct Owner {
    const CType* type = nullptr;
    std::string name;  // as the model holds it; empty for the root scope
    std::string page;  // its file under docs/api/
    std::string label; // how the pages name it
    int firstNative = 0;
    bool listed = false; // scripts can name it
};

std::vector<Owner> s_Owners;

int Count(const CRefPtr<CDeclList>& list) {
    return list ? list->GetCount() : 0;
}

const Owner* OwnerOf(const CType* t) {
    for (const Owner& o : s_Owners)
        if (o.type == t) return &o;
    return nullptr;
}

// The owners in registration order: the order of their first native
// indexes, since every block constructs its functions consecutively.
bool CollectOwners() {
    std::vector<const CType*> found;
    for (int i = 0; i < g_BuiltinClasses.GetSize(); ++i)
        for (const CType* t = g_BuiltinClasses[i].Get(); t; t = t->base.Get())
            if (std::find(found.begin(), found.end(), t) == found.end()) found.push_back(t);
    for (const CType* t : found) {
        Owner o;
        o.type = t;
        o.name = t->name.GetLength() ? t->name.GetText() : "";
        if (o.name.empty()) {
            o.page = "root.md";
            o.label = "root scope";
        } else {
            o.page = (o.name[0] == '$' ? o.name.substr(1) : o.name) + ".md";
            o.label = o.name;
        }
        if (Count(t->functions) == 0) {
            fprintf(stderr, "%s: the owner '%s' has no functions to place it by\n", kProgram,
                    o.label.c_str());
            return false;
        }
        o.firstNative = t->functions->GetAt(Count(t->functions) - 1)->nativeIndex;
        for (int i = 0; i < g_BuiltinClasses.GetSize(); ++i)
            if (g_BuiltinClasses[i].Get() == t) o.listed = true;
        s_Owners.push_back(o);
    }
    std::sort(s_Owners.begin(), s_Owners.end(),
              [](const Owner& a, const Owner& b) { return a.firstNative < b.firstNative; });
    return true;
}

// Set when a declaration has a type that scripts have no name for: the
// pages would be wrong, so none are written.
bool s_UnnamedType = false;

// A type as a script writes it.
std::string TypeName(const CType* t) {
    if (!t) return "void";
    if (t->kind == eTypeClass && t->name.GetLength()) return t->name.GetText();
    if (const char* keyword = TypeKeyword(t->kind)) return keyword;
    s_UnnamedType = true;
    return "?";
}

std::string Params(const CFunctionDecl* d) {
    std::string s = "(";
    for (int i = 0; i < d->paramTypes.GetSize(); ++i)
        s.append(i ? ", " : "").append(TypeName(d->paramTypes[i].Get()));
    return s + ")";
}

// A name that a script can write: a letter first, then letters, digits and
// '_'. The compiler's own names begin with '$'.
bool Writable(const char* name) {
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!letter(name[0])) return false;
    for (const char* p = name; *p; ++p)
        if (!letter(*p) && !(*p >= '0' && *p <= '9') && *p != '_') return false;
    return true;
}

std::string Thousands(long n) {
    std::string digits = std::to_string(n < 0 ? -n : n), s;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) s += ',';
        s += digits[i];
    }
    return n < 0 ? "-" + s : s;
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The family of a named constant: its lower-case head, as in "building" of
// "buildingPowerPlant".
std::string Family(const std::string& name) {
    size_t n = 0;
    while (n < name.size() && name[n] >= 'a' && name[n] <= 'z')
        ++n;
    return n ? name.substr(0, n) : name;
}

std::string Hex(i32 value) {
    char buf[16];
    snprintf(buf, sizeof buf, "0x%X", static_cast<u32>(value));
    return buf;
}

// The text of an anchor: lower case (links into a page may be compared
// without case), letters, digits and '_', which every renderer keeps.
std::string AnchorText(const std::string& name) {
    std::string s = Lower(name);
    for (char& c : s)
        if (!(c >= 'a' && c <= 'z') && !(c >= '0' && c <= '9')) c = '_';
    return s;
}

// The anchors of one page: one per kind and name, made distinct where two
// names differ in case or in the characters that AnchorText replaces.
class Anchors {
  public:
    const std::string& Of(char kind, const std::string& name) {
        const std::string key = std::string(1, kind) + name;
        auto it = byName.find(key);
        if (it != byName.end()) return it->second;
        const std::string base = std::string(1, kind) + "-" + AnchorText(name);
        std::string id = base;
        for (int n = 2; taken.count(id); ++n)
            id = base + "-" + std::to_string(n);
        taken.insert(id);
        return byName[key] = id;
    }

  private:
    std::map<std::string, std::string> byName;
    std::set<std::string> taken;
};

std::map<std::string, Anchors> s_Anchors; // by page

std::string Anchor(const std::string& id) {
    return "<a id=\"" + id + "\"></a>";
}

std::string Link(const Owner& o) {
    return "[" + (o.name.empty() ? o.label : "`" + o.label + "`") + "](" + o.page + ")";
}

// One entry of the alphabetical index.
struct IndexEntry {
    std::string name;
    std::string kind; // "function", "event", "command", "constant"
    const Owner* owner;
    std::string anchor;
    int count; // overloads
};
std::vector<IndexEntry> s_Index;

void AddToIndex(const std::string& name, const std::string& kind, const Owner& owner,
                const std::string& anchor) {
    for (IndexEntry& e : s_Index)
        if (e.owner == &owner && e.kind == kind && e.name == name) {
            ++e.count;
            return;
        }
    s_Index.push_back({name, kind, &owner, anchor, 1});
}

std::string Header() {
    return std::string("<!-- Generated by ") + kRegenerate +
           " from the compiler's built-in tables. Do not edit by hand: change the tables and "
           "run " +
           kRegenerate + " again. -->\n\n";
}

std::string Flags(const CFunctionDecl* d) {
    if (d->isStatic && d->isDotCallable) return "static, dot";
    if (d->isStatic) return "static";
    if (d->isDotCallable) return "dot";
    return "-";
}

// Functions by name (letter case aside), overloads by native index.
std::vector<const CFunctionDecl*> SortedFunctions(const CType* t) {
    std::vector<const CFunctionDecl*> all;
    for (int i = 0; i < Count(t->functions); ++i)
        all.push_back(t->functions->GetAt(i));
    std::sort(all.begin(), all.end(), [](const CFunctionDecl* a, const CFunctionDecl* b) {
        const std::string la = Lower(a->name.GetText()), lb = Lower(b->name.GetText());
        if (la != lb) return la < lb;
        const int byBytes = strcmp(a->name.GetText(), b->name.GetText());
        if (byBytes != 0) return byBytes < 0;
        return a->nativeIndex < b->nativeIndex;
    });
    return all;
}

// Events or commands in slot order: the list holds them from the lowest slot
// of the owner's own, after the rows of its base chain.
struct Slotted {
    u32 slot;
    const CFunctionDecl* decl;
};
std::vector<Slotted> SlotOrder(const CType* t, bool events) {
    const CRefPtr<CDeclList>& list = events ? t->events : t->commands;
    const u32 offset = !t->base ? 0
                       : events ? t->base->GetEventCount()
                                : t->base->GetCommandCount();
    std::vector<Slotted> all;
    for (int i = 0; i < Count(list); ++i)
        all.push_back({offset + static_cast<u32>(i), list->GetAt(i)});
    return all;
}

void FunctionTable(std::string& out, const Owner& o,
                   const std::vector<const CFunctionDecl*>& functions) {
    Anchors& anchors = s_Anchors[o.page];
    out += "| Function | Native index | Flags |\n|---|---:|---|\n";
    std::string previous;
    for (const CFunctionDecl* d : functions) {
        const std::string name = d->name.GetText();
        const std::string& id = anchors.Of('f', name);
        AddToIndex(name, "function", o, id);
        out += "| ";
        if (name != previous) out += Anchor(id);
        previous = name;
        out += "`" + TypeName(d->returnType.Get()) + " " + name + Params(d) + "` | " +
               std::to_string(d->nativeIndex) + " | " + Flags(d) + " |\n";
    }
}

void SlotTable(std::string& out, const Owner& o, const std::vector<Slotted>& rows, bool events) {
    Anchors& anchors = s_Anchors[o.page];
    const char kind = events ? 'e' : 'c';
    out += events ? "| Slot | Event | Returns |\n|---:|---|---|\n"
                  : "| Slot | Command |\n|---:|---|\n";
    for (const Slotted& r : rows) {
        const std::string name = r.decl->name.GetText();
        const std::string& id = anchors.Of(kind, name);
        AddToIndex(name, events ? "event" : "command", o, id);
        out += "| " + std::to_string(r.slot) + " | " + Anchor(id) + "`" + name + Params(r.decl) +
               "` |";
        if (events) out += " " + TypeName(r.decl->returnType.Get()) + " |";
        out += "\n";
    }
}

std::string Plural(long n, const char* one, const char* many) {
    return Thousands(n) + " " + (n == 1 ? one : many);
}

std::string OwnerPage(const Owner& o) {
    const CType* t = o.type;
    std::string out = Header();
    out += o.name.empty() ? "# The root scope\n\n" : "# `" + o.name + "`\n\n";
    out += "[Index](README.md) of the built-in game API.\n\n";
    if (o.name.empty())
        out += "The top of every base chain: every script has its members, whatever class it "
               "extends. Scripts cannot name it.\n\n";
    else if (!o.listed)
        out += "Scripts cannot name this class: its members reach a script through the classes "
               "derived from it.\n\n";

    out += "| | |\n|---|---|\n";
    std::string chain = o.name.empty() ? "root scope" : "`" + o.name + "`";
    for (const CType* b = t->base.Get(); b; b = b->base.Get())
        if (const Owner* bo = OwnerOf(b)) chain += " → " + Link(*bo);
    out += "| Base chain | " + chain + " |\n";
    if (o.listed)
        out += "| In scripts | a script extends it as `" + o.name + "`; class index " +
               std::to_string(t->classIndex) + " |\n";
    std::string derived;
    for (const Owner& d : s_Owners)
        if (d.type->base.Get() == t) derived += (derived.empty() ? "" : ", ") + Link(d);
    if (!derived.empty()) out += "| Derived classes | " + derived + " |\n";
    out += "| Its own | " + Plural(Count(t->functions), "function", "functions") + ", " +
           Plural(Count(t->events), "event", "events") + ", " +
           Plural(Count(t->commands), "command", "commands") + ", " +
           Plural(t->constants.GetSize(), "named constant", "named constants") + " |\n";
    out += "| Module tables | " + Plural(t->GetEventCount(), "event row", "event rows") + ", " +
           Plural(t->GetCommandCount(), "command row", "command rows") + " |\n\n";
    if (t->base)
        out += "A script also has every member of the classes of the base chain; their pages "
               "list them.\n\n";

    std::vector<const CFunctionDecl*> open, internal;
    for (const CFunctionDecl* d : SortedFunctions(t))
        (Writable(d->name.GetText()) ? open : internal).push_back(d);
    std::vector<Slotted> commands, internalCommands;
    for (const Slotted& r : SlotOrder(t, false))
        (Writable(r.decl->name.GetText()) ? commands : internalCommands).push_back(r);
    const std::vector<Slotted> events = SlotOrder(t, true);

    if (!open.empty()) {
        out += "## Functions (" + Thousands(static_cast<long>(open.size())) + ")\n\n";
        out += "By name; overloads by native index. Flags: *dot*, may also be called on another "
               "object written before a dot; *static*, the call passes no object; see "
               "[Flags](README.md#flags).\n\n";
        FunctionTable(out, o, open);
        out += "\n";
    }
    if (!events.empty()) {
        out += "## Events (" + Thousands(static_cast<long>(events.size())) + ")\n\n";
        out += "A script handles one with `event Name(parameters) { ... }`, its parameter types "
               "as listed; see [Events](README.md#events).\n\n";
        SlotTable(out, o, events, true);
        out += "\n";
    }
    if (!commands.empty()) {
        out += "## Commands (" + Thousands(static_cast<long>(commands.size())) + ")\n\n";
        out += "A script defines one with `command Name(parameters) ... { ... }`, its parameter "
               "types as listed; see [Commands](README.md#commands).\n\n";
        SlotTable(out, o, commands, false);
        out += "\n";
    }
    if (t->constants.GetSize() > 0) {
        out += "## Named constants (" + Thousands(t->constants.GetSize()) + ")\n\n";
        out += "Known to scripts of this class and of the classes derived from it; by family, "
               "each in registration order. See [Named constants](README.md#named-constants).\n\n";
        std::vector<std::string> families;
        std::map<std::string, std::vector<const CNamedConstant*>> byFamily;
        for (int i = 0; i < t->constants.GetSize(); ++i) {
            const CNamedConstant& k = t->constants[i];
            const std::string family = Family(k.name.GetText());
            if (!byFamily.count(family)) families.push_back(family);
            byFamily[family].push_back(&k);
        }
        Anchors& anchors = s_Anchors[o.page];
        for (const std::string& family : families) {
            const auto& rows = byFamily[family];
            out += "### `" + family + "…` (" + Thousands(static_cast<long>(rows.size())) +
                   ")\n\n| Name | Value | Hex |\n|---|---:|---:|\n";
            for (const CNamedConstant* k : rows) {
                const std::string name = k->name.GetText();
                const std::string& id = anchors.Of('k', name);
                AddToIndex(name, "constant", o, id);
                out += "| " + Anchor(id) + "`" + name + "` | " + std::to_string(k->value) + " | " +
                       Hex(k->value) + " |\n";
            }
            out += "\n";
        }
    }
    if (!internal.empty() || !internalCommands.empty()) {
        out += "## Internal\n\n";
        out += "The compiler's own names: scripts cannot write them (a name in a script begins "
               "with a letter), so they are not callable by scripts. See "
               "[Internal names](README.md#internal-names).\n\n";
        if (!internal.empty()) {
            out += "### Internal functions\n\n";
            FunctionTable(out, o, internal);
            out += "\n";
        }
        if (!internalCommands.empty()) {
            out += "### Internal commands\n\n";
            SlotTable(out, o, internalCommands, false);
            out += "\n";
        }
    }
    // No blank line at the end of the file.
    while (out.size() >= 2 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n')
        out.pop_back();
    return out;
}

struct Totals {
    long classes = 0, listed = 0, functions = 0, events = 0, commands = 0, constants = 0;
};

Totals CountModel() {
    Totals n;
    for (const Owner& o : s_Owners) {
        if (!o.name.empty()) ++n.classes;
        if (o.listed) ++n.listed;
        n.functions += Count(o.type->functions);
        n.events += Count(o.type->events);
        n.commands += Count(o.type->commands);
        n.constants += o.type->constants.GetSize();
    }
    return n;
}

void CountRow(void* context, const BuiltinDecl& decl) {
    Totals& n = *static_cast<Totals*>(context);
    if (decl.kind == eRowFunction) ++n.functions;
    if (decl.kind == eRowEvent) ++n.events;
    if (decl.kind == eRowCommand) ++n.commands;
}

// The tables' own counts, walked without the model, against what the model
// holds: a page must not leave out what the tables declare.
bool TotalsAgree(const Totals& model) {
    Totals tables;
    for (const BuiltinBlock& b : g_BuiltinBlocks) {
        ForEachBuiltinDecl(b, CountRow, &tables);
        tables.constants += CountBuiltinConstants(b);
        if (b.owner[0]) ++tables.classes;
        if (b.listed >= 0) ++tables.listed;
    }
    bool agree = true;
    auto check = [&](const char* what, long fromModel, long fromTables) {
        if (fromModel == fromTables) return;
        fprintf(stderr, "%s: the environment holds %ld %s, the tables declare %ld\n", kProgram,
                fromModel, what, fromTables);
        agree = false;
    };
    check("classes", model.classes, tables.classes);
    check("classes that scripts name", model.listed, tables.listed);
    check("functions", model.functions, tables.functions);
    check("events", model.events, tables.events);
    check("commands", model.commands, tables.commands);
    check("named constants", model.constants, tables.constants);
    check("native table entries", g_NativeTable.GetSize(), tables.functions);
    // Every native index once.
    std::vector<int> seen(static_cast<size_t>(g_NativeTable.GetSize()), 0);
    for (const Owner& o : s_Owners)
        for (int i = 0; i < Count(o.type->functions); ++i) {
            const i32 index = o.type->functions->GetAt(i)->nativeIndex;
            if (index >= 0 && index < static_cast<i32>(seen.size()))
                ++seen[static_cast<size_t>(index)];
        }
    for (size_t i = 0; i < seen.size(); ++i)
        if (seen[i] != 1) {
            fprintf(stderr, "%s: native index %d belongs to %d functions\n", kProgram,
                    static_cast<int>(i), seen[i]);
            agree = false;
        }
    return agree;
}

const char kReading[] = R"(## Reading the pages

### Classes

A script extends one built-in class, named in its head (`mission "My mission" { ... }`), and
has every member of that class and of the classes of its base chain, up to the root scope.
Scripts name @LISTED@ of the classes; the others and the root scope stand only in base
chains. The class index is the number by which a compiled module tells the game which
class its script extends (the module's header leaves it out for index 0).

### Flags

A function is called by its name and arguments, `GetHP()`. The compiler looks the name up in
the script's class and its bases and takes the overload whose parameter types fit the
arguments.

- Without a dot, a function acts on the object that runs the script.
- *dot*: the function may also be called on another object, written before a dot:
  `u.GetHP()`, where `u` is a variable or parameter of a class that has the function. Written
  after a dot, a function without this flag is the error "using this function after dot is
  illegal".
- *static*: the call passes its arguments alone, no object: the function does the same
  whichever object runs the script. One function is both: `SendCustomEvent` may follow a dot,
  and the object before the dot is not passed.

A function marked `-` has neither flag. A function returning `void` gives no value; `int`,
`string` and the classes are the types of its result.

### Native indexes

A compiled module names each built-in function it calls by its native index, and the game
binds the call to its routine by that number. The indexes run from 0 in the order in which
the compiler registers the functions, owner by owner; overloads of one name each have their
own. The numbers are a contract with the game: a module calls the routines of the indexes it
was compiled with.

### Events

The game sends a script events; a script handles an event with
`event Name(parameters) { ... }`, giving the parameter types exactly as the page lists them
(the parameter names are its own), and handles each event once. The slot of an event is its
row in the module's event table: its position among its class's own events plus the number
of events of the base chain. A class's event rows are the size of the table of a module that
extends it.

### Commands

Commands are the orders that the game gives the object that runs a script (units and
platoons share those of `$CommandObject`). A script defines what one does with

    command Name(parameters) button "caption" description "text" priority 128 hotkey hidden { ... }

where the parameter types are those the page lists and every option may be left out or given
once, in any order: `button` with a quoted caption or a member of an enumeration of the
script, `description` with a quoted text, `priority` a number from 0 to 255 (128 when left
out), `hotkey` and `hidden` marks. The built-in tables hold only each command's name,
parameter types and slot; the options belong to the script's definition. The slot of a
command is its row in the module's command table, numbered like the events' slots. Rows 0
and 1 of every module hold the routines that the compiler generates for it (`$Destructor`
and `$Serialize`).

### Named constants

A script writes a named constant wherever an int is expected; the compiler puts its value in
its place. A constant is known in the class that holds it and in the classes derived from
it, so `unitHarvester` of `mission` is unknown to a `unit` script. The pages group the
constants by the family that begins their names (`building…`, `cannon…`), in the order of
the tables; several classes hold some families alike.

### Internal names

Names that begin with `$` are the compiler's own: the code that it generates calls the
functions (`$AddRef`, `$Release`, `$Serialize`, `$SerializeInt`, `$GetAt`, `$SetAt`,
`$Assert`), and it fills command rows 0 and 1 of every module with routines of its own (the
root scope's `$Destructor` and `$Serialize`). A name in a script begins with a letter, so a
script can neither call these functions nor define these commands, nor `__NULL__`; each page
lists them apart, under Internal.

)";

std::string IndexPage() {
    const Totals n = CountModel();
    std::string out = Header();
    out += "# The built-in game API\n\n";
    out += "Everything that `orvanc` knows before it reads a script: the classes that scripts "
           "extend, with their functions, events, commands and named constants. One page per "
           "class, and one for the root scope.\n\n";
    out += "Totals: " + Thousands(n.classes) + " classes (" + Thousands(n.listed) +
           " that scripts name), " + Plural(n.functions, "function", "functions") + ", " +
           Plural(n.events, "event", "events") + ", " + Plural(n.commands, "command", "commands") +
           ", " + Plural(n.constants, "named constant", "named constants") + ".\n\n";
    out += "## Classes\n\nIn registration order, which gives the native indexes. Functions, "
           "events, commands and constants count a class's own; event rows and command rows are "
           "the sizes of the tables of a module whose script extends it, which hold the base "
           "chain's too.\n\n";
    out += "| Class | Base | Class index | Native indexes | Functions | Events | Commands | "
           "Constants | Event rows | Command rows |\n"
           "|---|---|---:|---|---:|---:|---:|---:|---:|---:|\n";
    for (const Owner& o : s_Owners) {
        const CType* t = o.type;
        const Owner* base = t->base ? OwnerOf(t->base.Get()) : nullptr;
        const int functions = Count(t->functions);
        out += "| " + Link(o) + " | " + (base ? Link(*base) : "-") + " | " +
               (t->classIndex >= 0 ? std::to_string(t->classIndex) : "-") + " | " +
               std::to_string(o.firstNative) + "-" + std::to_string(o.firstNative + functions - 1) +
               " | " + std::to_string(functions) + " | " + std::to_string(Count(t->events)) +
               " | " + std::to_string(Count(t->commands)) + " | " +
               std::to_string(t->constants.GetSize()) + " | " + std::to_string(t->GetEventCount()) +
               " | " + std::to_string(t->GetCommandCount()) + " |\n";
    }
    out += "\n";
    std::string reading = kReading;
    reading.replace(reading.find("@LISTED@"), 8, Thousands(n.listed));
    out += reading;

    out += "## Alphabetical index\n\nEvery function, event, command and named constant that a "
           "script can write, with the pages that hold it.\n\n";
    std::vector<const IndexEntry*> entries, internal;
    for (const IndexEntry& e : s_Index)
        (Writable(e.name.c_str()) ? entries : internal).push_back(&e);
    auto order = [](const IndexEntry* a, const IndexEntry* b) {
        const std::string la = Lower(a->name), lb = Lower(b->name);
        if (la != lb) return la < lb;
        if (a->name != b->name) return a->name < b->name;
        if (a->kind != b->kind) return a->kind < b->kind;
        return a->owner->firstNative < b->owner->firstNative;
    };
    std::stable_sort(entries.begin(), entries.end(), order);
    std::stable_sort(internal.begin(), internal.end(), order);
    auto list = [&](const std::vector<const IndexEntry*>& all, bool letters) {
        char letter = 0;
        for (size_t i = 0; i < all.size();) {
            const IndexEntry* e = all[i];
            const char first = Lower(e->name.substr(0, 1))[0];
            if (letters && first != letter) {
                letter = first;
                out += std::string(i ? "\n" : "") + "### " + static_cast<char>(letter - 'a' + 'A') +
                       "\n\n";
            }
            // One line per name and kind, a link per owner.
            size_t j = i;
            std::string links;
            for (; j < all.size() && all[j]->name == e->name && all[j]->kind == e->kind; ++j) {
                const IndexEntry* x = all[j];
                links += (j == i ? "" : ", ") + std::string("[") +
                         (x->owner->name.empty() ? x->owner->label : "`" + x->owner->label + "`") +
                         "](" + x->owner->page + "#" + x->anchor + ")";
                if (x->count > 1) links += " (" + std::to_string(x->count) + " overloads)";
            }
            out += "- `" + e->name + "`, " + e->kind + ": " + links + "\n";
            i = j;
        }
    };
    list(entries, true);
    if (!internal.empty()) {
        out += "\n### Internal names\n\n";
        list(internal, false);
    }
    return out;
}

// Writes a file whole or not at all: under a temporary name, renamed over
// the page when complete, so that a failed run leaves no half page that
// passes for a generated one.
bool WritePage(const std::string& dir, const std::string& name, const std::string& text) {
    const std::string path = dir + PlatformPathSeparator() + name;
    char temp[4096];
    errno = 0;
    PlatformFile f = PlatformCreateTempFile(path.c_str(), temp, sizeof temp);
    bool ok = f != kInvalidFile;
    size_t at = 0;
    while (ok && at < text.size()) {
        const u32 n = static_cast<u32>(std::min<size_t>(text.size() - at, 1u << 20));
        u32 done = 0;
        ok = PlatformWriteFile(f, text.data() + at, n, &done) && done > 0;
        at += done;
    }
    if (f != kInvalidFile) {
        ok = PlatformFlushFile(f) && ok;
        ok = PlatformCloseFile(f) && ok;
    }
    if (ok) ok = PlatformRenameFile(temp, path.c_str());
    if (!ok) {
        char why[256];
        PlatformLastErrorText(why, sizeof why);
        fprintf(stderr, "%s: cannot write %s: %s\n", kProgram, path.c_str(), why);
        if (f != kInvalidFile) PlatformDeleteFile(temp);
    }
    return ok;
}

// Deletes the ".md" files of dir that this run did not write.
bool RemoveOthers(const std::string& dir, const std::set<std::string>& written) {
    const std::string pattern = dir + PlatformPathSeparator() + "*.md";
    PlatformFindData data;
    std::vector<std::string> stale;
    if (PlatformFind find = PlatformFindFirstFile(pattern.c_str(), &data)) {
        do {
            const std::string name = data.name;
            if (!data.isDirectory && name.size() > 3 && name.ends_with(".md") &&
                !written.count(name))
                stale.push_back(name);
        } while (PlatformFindNextFile(find, &data));
        PlatformFindClose(find);
    }
    bool ok = true;
    for (const std::string& name : stale) {
        const std::string path = dir + PlatformPathSeparator() + name;
        if (PlatformDeleteFile(path.c_str())) {
            printf("removed %s\n", path.c_str());
        } else {
            fprintf(stderr, "%s: cannot remove %s\n", kProgram, path.c_str());
            ok = false;
        }
    }
    return ok;
}

// Makes the directory and those above it that are missing; whether that
// worked, writing the first page tells.
void MakeDirectories(const std::string& dir) {
    for (size_t i = 1; i <= dir.size(); ++i)
        if (i == dir.size() || PlatformIsPathSeparator(dir[i]))
            if (!PlatformIsPathSeparator(dir[i - 1]))
                PlatformCreateDirectory(dir.substr(0, i).c_str());
}

int Usage() {
    fprintf(stderr,
            "usage: %s [--remove-others] <output directory>\n"
            "writes the reference of the built-in game API as Markdown pages\n",
            kProgram);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    bool removeOthers = false;
    const char* dir = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--remove-others") == 0)
            removeOthers = true;
        else if (argv[i][0] == '-' || dir)
            return Usage();
        else
            dir = argv[i];
    }
    if (!dir || !*dir) return Usage();

    InitBuiltins();
    if (!CollectOwners()) return 1;
    if (!TotalsAgree(CountModel())) return 1;

    // The pages first: the index links to the anchors that they make.
    std::vector<std::pair<std::string, std::string>> pages;
    for (const Owner& o : s_Owners)
        pages.push_back({o.page, OwnerPage(o)});
    pages.push_back({"README.md", IndexPage()});
    if (s_UnnamedType) {
        fprintf(stderr, "%s: a declaration has a type that scripts have no name for\n", kProgram);
        return 1;
    }

    MakeDirectories(dir);
    std::set<std::string> written;
    for (const auto& [name, text] : pages) {
        if (!WritePage(dir, name, text)) return 1;
        written.insert(name);
    }
    if (removeOthers && !RemoveOthers(dir, written)) return 1;
    printf("%s: wrote %d pages to %s\n", kProgram, static_cast<int>(pages.size()), dir);
    ReleaseAllTypes();
    return 0;
}
