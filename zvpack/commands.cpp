#include "commands.h"

#include "driver.h"
#include "preprocess.h"
#include "report.h"
#include "resindex.h"
#include "zvfile.h"

#include <cstring>

namespace {
int OnCommandRule(CScanner* s, int rule);

char s_Text[kScanInitialSize + 1];
i32 s_States[kScanInitialSize];
i32 s_Unput[kScanInitialSize];

// Keyword order of rules 1-9 and 10-18.
enum { eKwAdd, eKwDelete, eKwUpdate, eKwStore, eKwPack, eKwArchive, eKwSimple, eKwText, eKwBinary };
} // namespace

constinit CScanner g_CommandScanner =
    MakeScanner(s_Text, s_States, s_Unput, &g_CommandTables, OnCommandRule);
constinit u32 g_CommandFlags = eCommandCompress;
constinit CArray<u32> g_FlagStack;
constinit GUID g_DeclarationGuid = {};

namespace {
void ApplyKeyword(int keyword) {
    u32& f = g_CommandFlags;
    auto command = [&](u32 n) { f = (f & 0xFF00u) | n; };
    switch (keyword) {
    case eKwAdd:
        command(0);
        break;
    case eKwDelete:
        command(1);
        break;
    case eKwUpdate:
        command(2);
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

// The matched name, without the quotes of a quoted name.
CSharedString NameOf(CScanner* s, bool quoted) {
    if (quoted && s->textLength >= 2)
        return CSharedString(s->text + 1, static_cast<u32>(s->textLength - 2));
    return CSharedString(s->text, static_cast<u32>(s->textLength));
}

// Queues the matched name; false when the scan must stop.
bool QueueName(CScanner* s, bool quoted) {
    CSharedString name = NameOf(s, quoted);
    // Names go into path buffers of the system's path length.
    if (name.GetLength() > kMaxPath) {
        ReportError(0x40D, name);
        return true;
    }
    if (QueueOperation(g_CommandFlags & 0xFFFFFF, name) != 0) {
        s->returnFlag = 1;
        return false;
    }
    return true;
}

u32 FlagTop() {
    int n = g_FlagStack.GetSize();
    return n ? g_FlagStack[n - 1] : eCommandCompress;
}

int OnCommandRule(CScanner* s, int rule) {
    if (rule >= 1 && rule <= 9) {
        ApplyKeyword(rule - 1);
        PushStartCondition(s, eCmdKeyword);
        return 0;
    }
    if (rule >= 10 && rule <= 18) {
        ApplyKeyword(rule - 10);
        return 0;
    }
    if ((rule >= 27 && rule <= 33) || (rule >= 37 && rule <= 45)) {
        ReportError(0x40B, s->text);
        return 0;
    }
    switch (rule) {
    case 19:
    case 20:
        if (!QueueName(s, rule == 19)) return 1;
        g_CommandFlags = FlagTop();
        PopStartCondition(s);
        break;
    case 21:
    case 22:
        if (!QueueName(s, rule == 22)) return 1;
        break;
    case 23:
        g_FlagStack.Add(g_CommandFlags);
        PushStartCondition(s, eCmdBlock);
        break;
    case 24: {
        int n = g_FlagStack.GetSize();
        if (n > 1) g_FlagStack.SetSize(n - 1);
        g_CommandFlags = FlagTop();
        PopStartCondition(s);
        if (s->startCondition == eCmdKeyword) PopStartCondition(s);
        break;
    }
    case 25:
        ReportError(0x800A);
        break;
    case 26:
        PushStartCondition(s, eCmdDeclaration);
        g_CommandFlags |= eDeclareCompressed;
        g_CommandFlags &= ~eDeclareGuid;
        break;
    case 34:
        g_CommandFlags &= ~eDeclareCompressed;
        break;
    case 35:
        g_CommandFlags |= eDeclareCompressed;
        break;
    case 36:
        PushStartCondition(s, eCmdGuid);
        break;
    case 46:
        PopStartCondition(s);
        g_CommandFlags |= eDeclareGuid;
        g_DeclarationGuid = TextToGuid(s->text + 1);
        break;
    case 47:
    case 48: {
        PopStartCondition(s);
        CSharedString name = NameOf(s, rule == 48);
        SelectArchive(name, static_cast<u8>(g_CommandFlags >> 24), g_DeclarationGuid);
        break;
    }
    case 49:
        ReportError(0x40C, s->text);
        break;
    default:
        break;
    }
    return 0;
}

int ReadCommandChar(CScanner* s) {
    return static_cast<CBufferedStream*>(s->user)->GetByte();
}

void DiscardChar(CScanner*, int) {}

int OnCommandsEnd(CScanner* s) {
    if (s->startCondition != eCmdTop || g_ConditionStack.GetSize() != 0 ||
        g_FlagStack.GetSize() != 1)
        ReportError(0x8007);
    return 1;
}
} // namespace

int ParseCommands(CBufferedStream& in) {
    CScanner* s = &g_CommandScanner;
    g_CommandFlags = eCommandCompress;
    g_FlagStack.Add(eCommandCompress);
    s->rawInput = ReadCommandChar;
    s->output = DiscardChar;
    s->wrap = OnCommandsEnd;
    s->user = &in;
    return Scan(s) == 0 ? 1 : 0;
}

void ResetCommandParser() {
    ScanReset(&g_CommandScanner);
    g_CommandFlags = eCommandCompress;
    g_FlagStack.RemoveAll();
    g_DeclarationGuid = GUID{};
}
