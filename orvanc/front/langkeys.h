#pragma once
// The compiler's questions to the language file held in place
// (languagefile.h), asked many at a time: a whole batch of keys, or the
// strings of a source ahead of its parse, is answered by one walk of the
// file, where one lookup each would walk it or index it first.
#include "memory.h"

// The first of count keys that IsTranslated would know if the keys before
// it were added one by one (each an entry of its own name), or -1. One walk
// of the language file answers them all.
int FindFirstTranslated(const char* const* keys, int count);
// Keys that IsStringTranslated is about to be asked, count of them (lengths
// given, no NUL needed at their ends): the next walk of the file (a batch of
// FindFirstTranslated, the first IsStringTranslated of one of them, or the
// settling) answers them all, and IsStringTranslated answers a name that is
// one of them, byte for byte, without a walk of its own. Other names are
// looked up as before. 0 when nothing is kept (no file, or memory ran short).
int ExpectLookups(const char* const* keys, const u32* lengths, int count);
// IsTranslated, answering the keys that ExpectLookups kept from their walk.
int IsStringTranslated(const char* text);
// Walks the file for kept keys still unanswered and checks a file that no
// walk has checked yet: a damaged one is reported from here at the latest.
void SettleLanguageFileLookups();
