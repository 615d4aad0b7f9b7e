// A ".lan" language file, read as the compiler reads it at start; a table that
// loads must load the same again from its save.
#include "fuzz_util.h"
#include "objectstream.h"
#include "translation.h"

#include <cstring>
#include <map>
#include <string>

namespace {
int ReadLanguage(CBufferedStream* inner) {
    CObjectStream archive(inner); // owns the inner stream
    int ok = ReadLanguageFile(archive);
    archive.Close();
    return ok;
}

// The table as its users see it: names and texts end at their first NUL (a
// save, too, stores them so).
std::map<std::string, std::string> Table() {
    std::map<std::string, std::string> table;
    for (auto* n = g_TranslationTable.First(); n; n = g_TranslationTable.Next(n))
        table[n->key.GetText()] = n->value.GetText();
    return table;
}

// Saves the table into memory and loads it back.
bool SaveAndLoad() {
    char* buffer = nullptr;
    u32 size = 0;
    CMemoryStream* out = new CMemoryStream();
    out->Open(&buffer, &size, eStreamWrite);
    {
        CObjectStream archive(out);
        SaveLanguageFile(archive);
        if (!archive.Close()) fuzz::Fail("the table cannot be saved");
    }
    g_TranslationTable.RemoveAll();
    CMemoryStream* in = new CMemoryStream();
    in->Open(&buffer, &size, eStreamRead);
    bool ok = ReadLanguage(in) != 0;
    FreeMemory(buffer);
    return ok;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InPrivateDirectory here;
    fuzz::WriteFile("language.lan", data, size);
    g_TranslationTable.RemoveAll();
    CFileStream* file = new CFileStream();
    file->Open("language.lan", eStreamRead, 0, -1);
    if (ReadLanguage(file)) {
        auto loaded = Table();
        if (!SaveAndLoad()) fuzz::Fail("a saved table does not load");
        if (Table() != loaded) fuzz::Fail("a saved table loads different");
    }
    g_TranslationTable.RemoveAll();
    return 0;
}
