// The translation table: the entries of the language file and the index
// file by name, their reader and writer in the ".lan" format, and the
// lookups. A program that holds the language file in place (languagefile.h)
// is answered from there after the table.
#include "translation.h"

#include "byteorder.h"
#include "languagefile.h"
#include "objectstream.h"
#include "platform.h"

#include <cstring>

constinit CStringMap g_TranslationTable(10);

int AddTranslation(const char* name, const char* text) {
    auto* node = g_TranslationTable.FindOrAdd(name);
    // A key that is its own text, as the index file's are, shares the key's
    // string when the two are the same bytes: one copy fewer per key.
    if (text && text == name && strcmp(node->key.GetText(), name) == 0)
        node->value = node->key;
    else
        node->value = text;
    return 1;
}

int IsTranslated(const char* name) {
    if (g_TranslationTable.Lookup(name)) return 1;
    const u8* text = nullptr;
    u32 length = 0;
    return FindInLanguageFileInPlace(name, &text, &length) ? 1 : 0;
}

int Translate(CSharedString& out, const char* key) {
    if (auto* n = g_TranslationTable.Lookup(key)) {
        out = n->value;
        return 1;
    }
    const u8* text = nullptr;
    u32 length = 0;
    if (FindInLanguageFileInPlace(key, &text, &length)) {
        out = CSharedString(reinterpret_cast<const char*>(text), length);
        return 1;
    }
    CSharedString k(key);
    g_TranslationTable[k] = k;
    out = k;
    return 0;
}

bool ReadLanguageFileHead(const u8* head, u32* count) {
    if (ReadLE32(head) != kLanguageMagic || ReadLE32(head + 4) != kLanguageVersion) return false;
    *count = ReadLE32(head + 8);
    return true;
}

int ReadLanguageFile(CObjectStream& ar) {
    u8 head[kLanguageHeadSize] = {};
    u32 count = 0;
    ar.Read(head, kLanguageHeadSize);
    if (!ar.IsGood() || !ReadLanguageFileHead(head, &count)) return 0;
    // A count the file cannot hold is damage.
    if (!ar.CanDeliver(LanguageEntriesMinSize(count))) return 0;
    for (u32 i = 0; i < count; ++i) {
        CSharedString name, text;
        ar >> name;
        ar >> text;
        if (!ar.IsGood()) return 0;
        g_TranslationTable[name] = text;
    }
    return 1;
}

CSharedString GetModuleRelativePath(const char* name) {
    char path[4096];
    if (!PlatformGetModuleFileName(path, sizeof path)) path[0] = 0;
    // Cut after the last separator: the program's directory keeps its own form.
    u32 cut = static_cast<u32>(strlen(path));
    while (cut > 0 && !PlatformIsPathSeparator(path[cut - 1]))
        --cut;
    return CSharedString(path, cut) + name;
}

int LoadLanguageFile() {
    SetTranslateHook(Translate);
    CSharedString path = GetModuleRelativePath(kLanguageFileName);
    CFileStream* file = new CFileStream();
    file->Open(path, eStreamRead, 0, -1);
    // The archive owns the file stream from here on and destroys it once.
    CObjectStream ar(file);
    int r = ReadLanguageFile(ar);
    ar.Close();
    return r;
}

int SaveLanguageFile(CObjectStream& ar) {
    u32 head[2] = {kLanguageMagic, kLanguageVersion};
    ar.Write(head, 8);
    u32 count = 0;
    for (auto* n = g_TranslationTable.First(); n; n = g_TranslationTable.Next(n))
        ++count;
    ar.Write(&count, 4);
    for (auto* n = g_TranslationTable.First(); n; n = g_TranslationTable.Next(n)) {
        ar << n->key;
        ar << n->value;
    }
    return 1;
}
