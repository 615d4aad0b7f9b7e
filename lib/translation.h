#pragma once
#include "hashmap.h"

class CObjectStream;

constexpr u32 kLanguageMagic = 0x004E414C;
constexpr u32 kLanguageVersion = 1;

extern CStringMap g_TranslationTable;

int AddTranslation(const char* name, const char* text);
int IsTranslated(const char* name);
// The first of count keys that IsTranslated would know if the keys before
// it were added one by one (each an entry of its own name), or -1. One walk
// of a language file answers them all.
int FindFirstTranslated(const char* const* keys, int count);
int Translate(CSharedString& out, const char* key);
int ReadLanguageFile(CObjectStream& archive);
int LoadLanguageFile();
// LoadLanguageFile for a program that only asks IsTranslated and Translate:
// the file is read in one piece and its entries are looked up over its own
// bytes (an index built at the first lookup), not copied into
// g_TranslationTable, which keeps only what AddTranslation adds. The same
// result as LoadLanguageFile; a file it cannot take (0) leaves nothing behind.
// With onDamage, the entries are checked at the first walk of the file
// instead of at once (a run walks it once): a damaged file is then dropped
// there, as if it had never been loaded, and onDamage called.
// A file of viewFrom bytes or more is viewed where the system can, so that
// its pages stay the file's own; a smaller one is read into one block, which
// costs less than the faults of a view's pages (a run walks every one).
constexpr u32 kLanguageFileViewFrom = u32{256} << 20;
int LoadLanguageFileInPlace(void (*onDamage)() = nullptr, u32 viewFrom = kLanguageFileViewFrom);
// Whether LoadLanguageFileInPlace holds a language file (with onDamage, one
// that may still turn out damaged).
int HasLanguageFileInPlace();
// Walks a language file in place that no walk has checked yet, answering the
// keys ExpectLookups kept on the way: a damaged one is reported from here at
// the latest.
void SettleLanguageFileInPlace();
// Keys that IsTranslated is about to be asked, count of them (lengths given,
// no NUL needed at their ends): the next walk of the language file in place
// (a batch of FindFirstTranslated, or the first IsTranslated of one of them)
// answers them all, and IsTranslated answers a name that is one of them,
// byte for byte, without a walk of its own or the index. Other names are
// looked up as before, so a key that is never asked costs only its share of
// the walk. 0 when nothing is kept (no file, or memory ran short).
int ExpectLookups(const char* const* keys, const u32* lengths, int count);
// Path of a file beside the running program: its directory, in the
// system's own form, and name.
CSharedString GetModuleRelativePath(const char* name);
int SaveLanguageFile(CObjectStream& archive);
