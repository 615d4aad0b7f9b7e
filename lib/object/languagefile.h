#pragma once
// The language file read in place, for a program that only asks whether
// names are entries (the compiler): its entries are looked up over the
// file's own bytes instead of being copied into g_TranslationTable, because
// a compile asks a few hundred names of a file that may hold tens of
// thousands, and copying them all would cost more than the compile. The
// answers are the stream reader's: a file that reader would not load in
// full is not taken.
//
// A damaged file (an entry that runs past its end) is dropped as if it had
// never been loaded; with a damage handler the entries are checked by the
// first walk over them rather than at once, since a run walks the file once
// anyway. A large file is viewed rather than read, and the bytes of a view
// can change under it while another program writes the file: every walk of
// a view is bounds-checked, and a file found cut short is dropped too.
#include "memory.h"

// A file of viewFrom bytes or more is viewed where the system can, its pages
// mapped all at once: no copy of its bytes and no heap for them, which a
// small compile would pay for more than for its own work. A smaller one is
// read into one block.
constexpr u32 kLanguageFileViewFrom = u32{64} << 10;

// LoadLanguageFile for such a program: "language.lan" beside it, held in
// place; g_TranslationTable keeps only what AddTranslation adds, and
// IsTranslated and Translate look here after the table. The same result as
// LoadLanguageFile; a file it cannot take (0) leaves nothing behind. With
// onDamage, a damaged file is dropped at the first walk and onDamage called.
int LoadLanguageFileInPlace(void (*onDamage)() = nullptr, u32 viewFrom = kLanguageFileViewFrom);
// Whether a language file is held in place (with onDamage, one that may
// still turn out damaged).
int HasLanguageFileInPlace();
// A number that tells one holding of a file from the next: it changes with
// every load and every drop, and is 0 while no file is held. Answers kept
// for one holding are void under another.
u32 LanguageFileInPlaceId();
// Checks the entries of a file that no walk has checked yet: a damaged one
// is dropped and reported from here at the latest.
void SettleLanguageFileInPlace();
// The text of the entry named key (the file's last of that name, compared
// without regard to case); false when there is none or no file is held.
bool FindInLanguageFileInPlace(const char* key, const u8** text, u32* length);

// A walk over the names of the held file that answers many keys at once.
class CLanguageFileWalk {
  public:
    // Offers the names of the count entries that follow the 12 bytes of the
    // file's head (size bytes at bytes). With check, stops at the first
    // entry that runs past the end, with false; an entry's length words are
    // to be read only once they are known to lie inside the file.
    virtual bool OfferEntries(const u8* bytes, uint64_t size, u32 count, bool check) = 0;

  protected:
    ~CLanguageFileWalk() = default;
};
// Runs the walk over the held file, checking as it goes where the file's
// bytes are not known sound. False when no file is held, or when the walk
// found it damaged or it changed under its view (it is then dropped and
// reported): what the walk gathered is then void.
bool WalkLanguageFileInPlace(CLanguageFileWalk& walk);
