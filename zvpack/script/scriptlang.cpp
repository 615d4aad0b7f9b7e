// The command pass's actions. What applies to the next name is one word
// (command, add flags, a declaration's bits) with a stack for blocks, so that
// a keyword before a block applies to the whole block and ends with it.
// Reports name the token's line through the preprocessor's origins.
#include "scriptlang.h"

#include "guidtext.h"
#include "operations.h"
#include "opqueue.h"
#include "preprocess.h"
#include "report.h"
#include "zvfile.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {
int OnCommandRule(CScanner* s, int rule);

CScanBuffers s_Buffers;
} // namespace

constinit CScanner g_CommandScanner = MakeScanner(s_Buffers, &g_CommandTables, OnCommandRule);

namespace {
// What the command pass keeps while it reads one script, handed to the
// scanner's actions through its user pointer.
struct CCommandPass {
    CCommandPass(CRun& r, CScriptState& state, CBufferedStream& text)
        : run(r), script(state), in(text) {
        flagStack.Add(eCommandCompress);
    }
    CRun& run;                    // where the declarations and names go
    CScriptState& script;         // what the preprocessor kept of the script
    CBufferedStream& in;          // the preprocessed text
    u32 flags = eCommandCompress; // what applies to the next name
    CArray<u32> flagStack;        // the flags outside each open block
    GUID declarationGuid = {};    // the last GUID that a declaration gave
    int64_t read = 0;             // bytes of the text read so far
};

CCommandPass& PassOf(CScanner* s) {
    return *static_cast<CCommandPass*>(s->user);
}

// Where the current token stands in the script (past comments and
// includes); false when that is not known.
bool TokenOrigin(CScanner* s, const char** file, int* line) {
    int64_t at = PassOf(s).read - s->unputCount - s->textLength;
    return at >= 0 && ScriptTextOrigin(PassOf(s).script, static_cast<u32>(at), file, line);
}

// Reports code at the current token's line in the script, or as the
// command-line form plain when that line is not known.
void ReportAtToken(CScanner* s, u32 atLine, u32 plain, const char* text = nullptr) {
    const char* file = "";
    int line = 0;
    if (TokenOrigin(s, &file, &line))
        ReportError(atLine, file, line, text);
    else
        ReportError(plain, text);
}

void ApplyKeyword(u32& f, ECommandKeyword keyword) {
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
    return static_cast<ECommandKeyword>(rule - family.first);
}

// The matched name, without the quotes of a quoted name.
CSharedString NameOf(CScanner* s, bool quoted) {
    if (quoted && s->textLength >= 2)
        return CSharedString(s->text + 1, static_cast<u32>(s->textLength - 2));
    return CSharedString(s->text, static_cast<u32>(s->textLength));
}

// A queued name's operation word: the command and its add flags (bits 0-23).
u32 OperationWord(const CCommandPass& pass) {
    return pass.flags & 0xFFFFFF;
}

// A declaration's archive flags (bits 24-31).
u8 DeclaredArchiveFlags(const CCommandPass& pass) {
    return static_cast<u8>(pass.flags >> 24);
}

// Queues the matched name; false when the scan must stop.
bool QueueName(CScanner* s, bool quoted) {
    CSharedString name = NameOf(s, quoted);
    // The script line that the name stands on, past comments and includes.
    const char* file = "";
    int line = 0;
    if (!TokenOrigin(s, &file, &line)) file = "";
    // Names go into path buffers of the system's path length.
    if (name.GetLength() > kMaxPath) {
        if (*file)
            ReportError(eErrPatternTooLongAt, file, line, name);
        else
            ReportError(eErrPatternTooLong, name);
        return true;
    }
    CCommandPass& pass = PassOf(s);
    if (QueueOperation(pass.run, OperationWord(pass), name, file, line) != 0) {
        s->returnFlag = 1;
        return false;
    }
    return true;
}

u32 FlagTop(const CCommandPass& pass) {
    int n = pass.flagStack.GetSize();
    return n ? pass.flagStack[n - 1] : eCommandCompress;
}

// The rules of names and blocks: false when the rule is none of them; *stop
// when the scan must stop.
bool OnNameOrBlockRule(CScanner* s, int rule, bool* stop) {
    CCommandPass& pass = PassOf(s);
    switch (static_cast<ECommandRule>(rule)) {
    case eCmdRuleNextQuoted:
    case eCmdRuleNextName:
        // The name ends what the keyword before it applied to.
        if (!QueueName(s, rule == eCmdRuleNextQuoted)) return *stop = true;
        pass.flags = FlagTop(pass);
        PopStartCondition(PassOf(s).script.conditions, s);
        return true;
    case eCmdRuleName:
    case eCmdRuleQuoted:
        if (!QueueName(s, rule == eCmdRuleQuoted)) *stop = true;
        return true;
    case eCmdRuleBlockOpen:
        pass.flagStack.Add(pass.flags);
        PushStartCondition(PassOf(s).script.conditions, s, eCmdBlock);
        return true;
    case eCmdRuleBlockClose: {
        int n = pass.flagStack.GetSize();
        if (n > 1) pass.flagStack.SetSize(n - 1);
        pass.flags = FlagTop(pass);
        PopStartCondition(PassOf(s).script.conditions, s);
        // A block that a keyword opened ends what the keyword applied to.
        if (s->startCondition == eCmdKeyword) PopStartCondition(PassOf(s).script.conditions, s);
        return true;
    }
    case eCmdRuleStrayBlockClose:
        ReportAtToken(s, eErrUnexpectedBraceAt, eErrUnexpectedBrace);
        return true;
    default:
        return false;
    }
}

// The rules of a <zvFile declaration: its storage keywords, its GUID and
// the archive's name. False when the rule is none of them.
bool OnDeclarationRule(CScanner* s, int rule) {
    CCommandPass& pass = PassOf(s);
    switch (static_cast<ECommandRule>(rule)) {
    case eCmdRuleZvFile:
        PushStartCondition(PassOf(s).script.conditions, s, eCmdDeclaration);
        pass.flags |= eDeclareCompressed;
        pass.flags &= ~eDeclareGuid;
        return true;
    case eCmdRuleDeclarationStore:
        pass.flags &= ~eDeclareCompressed;
        return true;
    case eCmdRuleDeclarationPack:
        pass.flags |= eDeclareCompressed;
        return true;
    case eCmdRuleDeclarationGuid:
        PushStartCondition(PassOf(s).script.conditions, s, eCmdGuid);
        return true;
    case eCmdRuleGuidValue:
        PopStartCondition(PassOf(s).script.conditions, s);
        pass.flags |= eDeclareGuid;
        pass.declarationGuid = TextToGuid(s->text + 1);
        return true;
    case eCmdRuleGuidWithoutBraces: {
        // Refused, but the declaration goes on as if it had its GUID, so
        // that the name after it ends it and this is the one error.
        PopStartCondition(PassOf(s).script.conditions, s);
        std::string digits(s->text);
        if (!digits.empty() && digits.front() == '{') digits.erase(0, 1);
        if (!digits.empty() && digits.back() == '}') digits.pop_back();
        std::string shown = s->text + std::string(" (write {") + digits + "})";
        ReportAtToken(s, eErrGuidWithoutBracesAt, eErrGuidWithoutBraces, shown.c_str());
        return true;
    }
    case eCmdRuleArchiveName:
    case eCmdRuleArchiveQuoted: {
        PopStartCondition(PassOf(s).script.conditions, s);
        CSharedString name = NameOf(s, rule == eCmdRuleArchiveQuoted);
        SelectArchive(pass.run, name, DeclaredArchiveFlags(pass), pass.declarationGuid);
        return true;
    }
    default:
        return false;
    }
}

int OnCommandRule(CScanner* s, int rule) {
    if (kCmdKeywordRules.Holds(rule)) {
        ApplyKeyword(PassOf(s).flags, KeywordOf(kCmdKeywordRules, rule));
        PushStartCondition(PassOf(s).script.conditions, s, eCmdKeyword);
        return 0;
    }
    if (kCmdNextKeywordRules.Holds(rule)) {
        ApplyKeyword(PassOf(s).flags, KeywordOf(kCmdNextKeywordRules, rule));
        return 0;
    }
    if (kCmdDeclarationRefusedRules.Holds(rule) || kCmdGuidRefusedRules.Holds(rule)) {
        ReportAtToken(s, eErrUnexpectedCommandAt, eErrUnexpectedCommand, s->text);
        return 0;
    }
    bool stop = false;
    if (OnNameOrBlockRule(s, rule, &stop)) return stop ? 1 : 0;
    if (OnDeclarationRule(s, rule)) return 0;
    if (rule == eCmdRuleUnknown)
        ReportAtToken(s, eErrUnknownCommandAt, eErrUnknownCommand, s->text);
    return 0;
}

int ReadCommandChar(CScanner* s) {
    CCommandPass& pass = PassOf(s);
    int c = pass.in.GetByte();
    if (c >= 0) ++pass.read;
    return c;
}

void DiscardChar(CScanner*, int) {}

// At the token being read, as the script's other errors are.
void PrintOverflowAtToken(CScanner* s, bool unput) {
    const char* file = "";
    int line = 0;
    if (!TokenOrigin(s, &file, &line)) file = "";
    PrintScanOverflow(s, unput, file, line);
}

void OnTextOverflow(CScanner* s) {
    PrintOverflowAtToken(s, false);
}

void OnUnputOverflow(CScanner* s) {
    PrintOverflowAtToken(s, true);
}

int OnCommandsEnd(CScanner* s) {
    if (s->startCondition != eCmdTop || PassOf(s).script.conditions.GetSize() != 0 ||
        PassOf(s).flagStack.GetSize() != 1) {
        // At the end of the script itself, whatever it included last.
        const char* file = "";
        int line = 0;
        if (ScriptEndOrigin(PassOf(s).script, &file, &line))
            ReportError(eErrScriptEof, file, line);
        else
            ReportError(eErrCommandsEof);
    }
    return 1;
}
} // namespace

int ParseCommands(CRun& run, CScriptState& script, CBufferedStream& in) {
    CScanner* s = &g_CommandScanner;
    CCommandPass pass(run, script, in);
    s->rawInput = ReadCommandChar;
    s->output = DiscardChar;
    s->wrap = OnCommandsEnd;
    s->textOverflow = OnTextOverflow;
    s->unputOverflow = OnUnputOverflow;
    s->user = &pass;
    int ended = Scan(s) == 0 ? 1 : 0;
    s->user = nullptr;
    return ended;
}

void ResetCommandParser() {
    ScanReset(&g_CommandScanner);
}
