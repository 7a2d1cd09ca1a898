// Yardstick of a start of many files: the least that stamping each file of a selection can cost
// under Wine. A GUI program, started as zarn.exe is, that for each argument reads the file in
// pieces of 1 MiB into a new temporary file in its own folder, flushes it to the disk and renames
// it over the file of the input's name there, as zarn.exe does; nothing else.
//   copy_files.exe INPUT...      exit code 0, or 1 when a file call failed
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool CopyThroughTemporary(const std::wstring& input, const std::wstring& folder, std::vector<char>& piece) {
    const std::wstring name = input.substr(input.find_last_of(L"\\/:") + 1);
    const std::wstring temporary = folder + L"~copy.tmp", destination = folder + name;
    const HANDLE in = CreateFileW(input.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (in == INVALID_HANDLE_VALUE) return false;
    const HANDLE out = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    bool ok = out != INVALID_HANDLE_VALUE;
    while (ok) {
        DWORD got = 0, written = 0;
        ok = ReadFile(in, piece.data(), static_cast<DWORD>(piece.size()), &got, nullptr) != FALSE;
        if (!ok || got == 0) break;
        ok = WriteFile(out, piece.data(), got, &written, nullptr) && written == got;
    }
    ok = ok && FlushFileBuffers(out);
    CloseHandle(in);
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    return ok && MoveFileExW(temporary.c_str(), destination.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t program[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    if (length == 0 || length == MAX_PATH) return 1;
    std::wstring folder(program, length);
    folder.resize(folder.find_last_of(L'\\') + 1);
    std::vector<char> piece(1 << 20);
    for (int i = 1; i < __argc; ++i) {
        if (!CopyThroughTemporary(__wargv[i], folder, piece)) return 1;
    }
    return 0;
}
