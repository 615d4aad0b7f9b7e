/*
 * Turns a preprocessed command script into queued operations through a table-driven scanner whose
 * rule actions all run in OnCommandRule. The state lives in globals. g_CommandFlags holds the
 * command and add flags in bits 0-23 and a declaration's archive flags in bits 24-31. g_FlagStack
 * saves the flags at each block's opening, and g_DeclarationGuid keeps the last GUID declared. A
 * keyword pushes a start condition, so its flags last for the next name or block only.
 * ParseCommands seeds the stack with one bottom entry, and ResetCommandParser empties it before
 * another parse.
 */
#include "commands.h"

#include "driver.h"
#include "preprocess.h"
#include "report.h"
#include "resindex.h"
#include "zvfile.h"

#include <cstring>

namespace {
int OnCommandRule(CScanner* s, int rule);

CScanBuffers s_Buffers;
} // namespace

constinit CScanner g_CommandScanner = MakeScanner(s_Buffers, &g_CommandTables, OnCommandRule);
constinit u32 g_CommandFlags = eCommandCompress;
constinit CArray<u32> g_FlagStack;
constinit GUID g_DeclarationGuid = {};

namespace {
void ApplyKeyword(ECommandKeyword keyword) {
    u32& f = g_CommandFlags;
    // A command keeps the add flags and ends a declaration's bits.
    auto command = [&](u32 op) { f = (f & 0xFF00u) | op; };
    switch (keyword) {
    case eKwAdd:
        command(eOpAdd);
        break;
    case eKwDelete:
        command(eOpDelete);
        break;
    case eKwUpdate:
        command(eOpUpdate);
        break;
    case eKwStore:
        f &= ~eCommandCompress;
        break;
    case eKwPack:
        f |= eCommandCompress;
        break;
    case eKwArchive:
        f |= eCommandArchive;
        break;
    case eKwSimple:
        f &= ~eCommandArchive;
        break;
    case eKwText:
        f |= eCommandText;
        break;
    case eKwBinary:
        f &= ~eCommandText;
        break;
    }
}

// The keyword of a rule of a keyword family.
ECommandKeyword KeywordOf(const CScanRuleRange& family, int rule) {
    // Relies on the keyword enum following the family's rule order, the family's first rule giving
    // keyword 0.
    return static_cast<ECommandKeyword>(rule - family.first);
}

// The matched name, without the quotes of a quoted name.
CSharedString NameOf(CScanner* s, bool quoted) {
    // A quoted match of at least two characters loses its first and last: "a b", length 5, gives a
    // b, length 3.
    if (quoted && s->textLength >= 2)
        return CSharedString(s->text + 1, static_cast<u32>(s->textLength - 2));
    return CSharedString(s->text, static_cast<u32>(s->textLength));
}

// A queued name's operation word: the command and its add flags (bits 0-23).
u32 OperationWord() {
    // Leaves out bits 24-31, so a queued word carries no archive flags.
    return g_CommandFlags & 0xFFFFFF;
}

// A declaration's archive flags (bits 24-31).
u8 DeclaredArchiveFlags() {
    return static_cast<u8>(g_CommandFlags >> 24);
}

// Queues the matched name; false when the scan must stop.
bool QueueName(CScanner* s, bool quoted) {
    CSharedString name = NameOf(s, quoted);
    // The script line that the name stands on, past comments and includes.
    const char* file = "";
    int line = 0;
    if (!ScriptLineOrigin(s->line, &file, &line)) file = "";
    // Names go into path buffers of the system's path length.
    if (name.GetLength() > kMaxPath) {
        if (*file)
            ReportError(eErrPatternTooLongAt, file, line, name);
        else
            ReportError(eErrPatternTooLong, name);
        // A name that is too long is reported and skipped, and the scan goes on.
        return true;
    }
    if (QueueOperation(OperationWord(), name, file, line) != 0) {
        // A failing queue ends the whole scan: OnCommandRule returns 1 for this rule.
        s->returnFlag = 1;
        return false;
    }
    return true;
}

u32 FlagTop() {
    int n = g_FlagStack.GetSize();
    // An empty stack falls back to the flags a parse starts with.
    return n ? g_FlagStack[n - 1] : eCommandCompress;
}

int OnCommandRule(CScanner* s, int rule) {
    if (kCmdKeywordRules.Holds(rule)) {
        ApplyKeyword(KeywordOf(kCmdKeywordRules, rule));
        PushStartCondition(s, eCmdKeyword);
        return 0;
    }
    if (kCmdNextKeywordRules.Holds(rule)) {
        ApplyKeyword(KeywordOf(kCmdNextKeywordRules, rule));
        return 0;
    }
    if (kCmdDeclarationRefusedRules.Holds(rule) || kCmdGuidRefusedRules.Holds(rule)) {
        ReportError(eErrUnexpectedCommand, s->text);
        return 0;
    }
    switch (static_cast<ECommandRule>(rule)) {
    case eCmdRuleNextQuoted:
    case eCmdRuleNextName:
        if (!QueueName(s, rule == eCmdRuleNextQuoted)) return 1;
        // The keyword's flags held for this one name; the flags saved by the enclosing block come
        // back and the keyword condition ends.
        g_CommandFlags = FlagTop();
        PopStartCondition(s);
        break;
    case eCmdRuleName:
    case eCmdRuleQuoted:
        if (!QueueName(s, rule == eCmdRuleQuoted)) return 1;
        break;
    case eCmdRuleBlockOpen:
        g_FlagStack.Add(g_CommandFlags);
        PushStartCondition(s, eCmdBlock);
        break;
    case eCmdRuleBlockClose: {
        int n = g_FlagStack.GetSize();
        // The bottom entry pushed by ParseCommands is never removed, so a later FlagTop still
        // finds it.
        if (n > 1) g_FlagStack.SetSize(n - 1);
        g_CommandFlags = FlagTop();
        PopStartCondition(s);
        // A block opened right after a keyword sits on that keyword's condition; both end with the
        // brace.
        if (s->startCondition == eCmdKeyword) PopStartCondition(s);
        break;
    }
    case eCmdRuleStrayBlockClose:
        ReportError(eErrUnexpectedBrace);
        break;
    case eCmdRuleZvFile:
        PushStartCondition(s, eCmdDeclaration);
        g_CommandFlags |= eDeclareCompressed;
        g_CommandFlags &= ~eDeclareGuid;
        break;
    case eCmdRuleDeclarationStore:
        g_CommandFlags &= ~eDeclareCompressed;
        break;
    case eCmdRuleDeclarationPack:
        g_CommandFlags |= eDeclareCompressed;
        break;
    case eCmdRuleDeclarationGuid:
        PushStartCondition(s, eCmdGuid);
        break;
    case eCmdRuleGuidValue:
        PopStartCondition(s);
        g_CommandFlags |= eDeclareGuid;
        // The first character of the match is skipped before the text is read as a GUID.
        g_DeclarationGuid = TextToGuid(s->text + 1);
        break;
    case eCmdRuleArchiveName:
    case eCmdRuleArchiveQuoted: {
        PopStartCondition(s);
        CSharedString name = NameOf(s, rule == eCmdRuleArchiveQuoted);
        // Only bits 24-31, the declaration's compressed and GUID-given bits, go to the archive.
        SelectArchive(name, DeclaredArchiveFlags(), g_DeclarationGuid);
        break;
    }
    case eCmdRuleUnknown:
        ReportError(eErrUnknownCommand, s->text);
        break;
    }
    return 0;
}

int ReadCommandChar(CScanner* s) {
    return static_cast<CBufferedStream*>(s->user)->GetByte();
}

void DiscardChar(CScanner*, int) {}

int OnCommandsEnd(CScanner* s) {
    // Input that ends inside a block, keyword, declaration or GUID, or with blocks open, is
    // reported.
    if (s->startCondition != eCmdTop || g_ConditionStack.GetSize() != 0 ||
        g_FlagStack.GetSize() != 1)
        ReportError(eErrCommandsEof);
    return 1;
}
} // namespace

int ParseCommands(CBufferedStream& in) {
    CScanner* s = &g_CommandScanner;
    g_CommandFlags = eCommandCompress;
    // The bottom entry that block closing and the end check expect; without ResetCommandParser a
    // second parse would leave two.
    g_FlagStack.Add(eCommandCompress);
    s->rawInput = ReadCommandChar;
    s->output = DiscardChar;
    s->wrap = OnCommandsEnd;
    s->user = &in;
    // Scan's 0 means it ran to the end; a rule action that returned 1 makes this 0.
    return Scan(s) == 0 ? 1 : 0;
}

void ResetCommandParser() {
    ScanReset(&g_CommandScanner);
    g_CommandFlags = eCommandCompress;
    g_FlagStack.RemoveAll();
    g_DeclarationGuid = GUID{};
}
