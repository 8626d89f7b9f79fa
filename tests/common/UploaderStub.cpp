// Stands in for ZumbraUpload.exe in tests: appends its argument vector to the
// file named by ZUMBRA_STUB_RECORD, one argument a line, "--" after the last.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const char* record = std::getenv("ZUMBRA_STUB_RECORD");
    if (!record)
        return 2;
    FILE* file = std::fopen(record, "a");
    if (!file)
        return 3;
    for (int i = 0; i < argc; ++i)
        std::fprintf(file, "%s\n", argv[i]);
    std::fprintf(file, "--\n");
    std::fclose(file);
    return 0;
}
