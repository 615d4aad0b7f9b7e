// A translation source and its index (the input's first two parts), read by
// quarn from files as it reads them.
#include "translation.h"
#include "fuzz_util.h"
#include "source.h"
#include "stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InPrivateDirectory here;
    std::vector<std::string> parts = fuzz::SplitInput(data, size);
    fuzz::WriteFile("source.txt", parts[0]);
    fuzz::WriteFile("source.idx", parts.size() > 1 ? parts[1] : std::string());
    AddTranslation("", "");
    {
        CFileStream source("source.txt", eStreamRead | eStreamText);
        CFileStream index("source.idx", eStreamRead | eStreamText);
        ReadTranslationSource(source, index, "source.txt", "source.idx");
    }
    g_TranslationTable.RemoveAll();
    return 0;
}
