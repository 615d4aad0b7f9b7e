#pragma once
// The translation table g_TranslationTable, entry name to text, and the
// ".lan" language file it is loaded from and saved to. quarn fills it from
// translation sources and writes it; the compiler only asks whether names
// are entries, and holds the file in place for that (languagefile.h).
#include "hashmap.h"

class CObjectStream;

constexpr u32 kLanguageMagic = 0x004E414C;
constexpr u32 kLanguageVersion = 1;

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
