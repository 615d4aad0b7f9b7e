#pragma once
// The command script language: <zvFile declarations, keywords that set the
// storage flags of the next name or block, and file patterns.
#include "array.h"
#include "scanner.h"
#include "stream.h"

// Command flags: bits 0-7 the command (0 add, 1 delete, 2 update), 0x100 C,
// 0x200 A, 0x400 T; in a declaration bit 24 a compressed archive and bit 29
// a GUID given.
enum : u32 {
    eCommandCompress = 0x100,
    eCommandArchive = 0x200,
    eCommandText = 0x400,
    eDeclareCompressed = 0x01000000,
    eDeclareGuid = 0x20000000,
};

// Start conditions of the command scanner.
enum : i32 {
    eCmdTop = 0,
    eCmdBlock = 2,
    eCmdKeyword = 4,
    eCmdDeclaration = 6,
    eCmdGuid = 8,
};

extern CScanner g_CommandScanner;
extern u32 g_CommandFlags;
extern CArray<u32> g_FlagStack;
extern GUID g_DeclarationGuid;

// Parses the preprocessed text: 1 when it ran to the end, 0 when an action
// stopped it.
int ParseCommands(CBufferedStream& in);
void ResetCommandParser();
