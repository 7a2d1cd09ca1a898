// Test helper: saves a file again as another program (an editor, a spreadsheet) does, while zarn
// may hold it.
//   save_again.exe rename NEW TARGET   moves NEW over TARGET (MoveFileExW, MOVEFILE_REPLACE_EXISTING)
//   save_again.exe write TARGET TEXT   opens TARGET for writing, emptied, and writes TEXT (UTF-8)
// Prints "saved" or "refused=ERROR" (decimal) and returns 0 or 1.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 2;
    bool saved = false;
    if (std::wcscmp(argv[1], L"rename") == 0) {
        saved = MoveFileExW(argv[2], argv[3], MOVEFILE_REPLACE_EXISTING) != FALSE;
    } else {
        const HANDLE file = CreateFileW(argv[2], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            char text[4096];
            const int length = WideCharToMultiByte(CP_UTF8, 0, argv[3], -1, text, sizeof text, nullptr, nullptr) - 1;
            DWORD written = 0;
            saved = length >= 0 && WriteFile(file, text, static_cast<DWORD>(length), &written, nullptr);
            const DWORD error = GetLastError();
            CloseHandle(file);
            SetLastError(error);
        }
    }
    if (saved) std::printf("saved\n");
    else std::printf("refused=%lu\n", GetLastError());
    return saved ? 0 : 1;
}
