#pragma once
// The translation table g_TranslationTable, entry name to text, and the
// ".lan" language file it is loaded from and saved to. quarn fills it from
// translation sources and writes it; the compiler only asks whether names
// are entries, and holds the file in place for that (languagefile.h).
#include "hashmap.h"

class CObjectStream;

constexpr u32 kLanguageMagic = 0x004E414C;
constexpr u32 kLanguageVersion = 1;
// The language file beside the programs that read it.
constexpr const char kLanguageFileName[] = "language.lan";

// A language file's head: magic, version and entry count, little-endian.
constexpr u32 kLanguageHeadSize = 12;
// Whether a head's magic and version are a language file's; *count gets its
// entry count.
bool ReadLanguageFileHead(const u8* head, u32* count);
// The fewest bytes that count entries take after the head (each pair at
// least eight), 0xFFFFFFFF for a count that no file can hold: a file with
// fewer is damaged.
constexpr u32 LanguageEntriesMinSize(u32 count) {
    return count > 0x1FFFFFFFu ? 0xFFFFFFFFu : count * 8;
}

extern CStringMap g_TranslationTable;

int AddTranslation(const char* name, const char* text);
int IsTranslated(const char* name);
int Translate(CSharedString& out, const char* key);
int ReadLanguageFile(CObjectStream& archive);
int LoadLanguageFile();
// Path of a file beside the running program: its directory, in the
// system's own form, and name.
CSharedString GetModuleRelativePath(const char* name);
int SaveLanguageFile(CObjectStream& archive);
