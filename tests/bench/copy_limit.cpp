// Yardstick of the benchmarks: the least that stamping a file can cost under Wine. A GUI program,
// started as zarn.exe is, that reads its input in pieces of 1 MiB, writes as many bytes as it is
// told (those it read, where fewer; again, where more) and flushes the output to the disk at the
// end, as zarn.exe does; nothing else.
//   copy_limit.exe INPUT OUTPUT [BYTES]   BYTES: the bytes to write (default: as many as read);
//                                         exit code 0, or 1 when a file call failed
#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <vector>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    if (__argc != 3 && __argc != 4) return 1;
    wchar_t** const arguments = __wargv;
    const bool told = __argc == 4;
    unsigned long long left = told ? std::wcstoull(arguments[3], nullptr, 10) : 0;
    const HANDLE input = CreateFileW(arguments[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    const HANDLE output = CreateFileW(arguments[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE) return 1;
    std::vector<char> piece(1 << 20);
    DWORD last = static_cast<DWORD>(piece.size());  // bytes of the piece that hold the input
    const auto write = [&](DWORD count) {
        if (told) count = static_cast<DWORD>(count < left ? count : left);
        DWORD written = 0;
        if (!WriteFile(output, piece.data(), count, &written, nullptr) || written != count) return false;
        left -= told ? count : 0;
        return true;
    };
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(input, piece.data(), static_cast<DWORD>(piece.size()), &got, nullptr)) return 1;
        if (got == 0) break;
        last = got;
        if (!write(got)) return 1;
    }
    while (told && left > 0) {
        if (!write(last)) return 1;
    }
    if (!FlushFileBuffers(output)) return 1;
    CloseHandle(input);
    CloseHandle(output);
    return 0;
}
