// The compiler's index file of names ("OrvanCMPEx.idx"), read as at start.
#include "driver.h"
#include "fuzz_util.h"
#include "translation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InPrivateDirectory here;
    fuzz::WriteFile(kIndexFileName, data, size);
    CFileStream file(kIndexFileName, eStreamRead, 0, -1);
    if (file.IsGood()) ReadIndexFile(file, kIndexFileName);
    file.Close();
    g_TranslationTable.RemoveAll();
    return 0;
}
