// Files for the Windows tests: a temporary folder of their own, and whole files written and read.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "win/handle.h"
#include "win/utf16.h"

namespace zarn::testing {

inline std::u16string ToU16(const std::wstring& text) { return std::u16string(U16(text.data(), text.size())); }

// A new empty folder under the temporary folder, removed with its files (and empty folders) at
// the end.
class TTempFolder {
public:
    TTempFolder() {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        static unsigned serial = 0;
        do {  // process ids come back: a folder of an earlier run may be there
            path_ = ToU16(base) + u"zarn-test-" + ToU16(std::to_wstring(GetCurrentProcessId())) + u"-" +
                    ToU16(std::to_wstring(++serial));
        } while (!CreateDirectoryW(Wide(path_), nullptr) && GetLastError() == ERROR_ALREADY_EXISTS);
    }
    ~TTempFolder() {
        for (const std::u16string& name : Files()) {
            SetFileAttributesW(Wide(path_ + u"\\" + name), FILE_ATTRIBUTE_NORMAL);
            if (!DeleteFileW(Wide(path_ + u"\\" + name))) RemoveDirectoryW(Wide(path_ + u"\\" + name));
        }
        RemoveDirectoryW(Wide(path_));
    }
    const std::u16string& Folder() const { return path_; }
    std::u16string Path(std::u16string_view name) const { return path_ + u"\\" + std::u16string(name); }
    std::vector<std::u16string> Files() const {
        std::vector<std::u16string> names;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(Wide(path_ + u"\\*"), &found);
        if (search == INVALID_HANDLE_VALUE) return names;
        do {
            const std::u16string name = ToU16(found.cFileName);
            if (name != u"." && name != u"..") names.push_back(name);
        } while (FindNextFileW(search, &found));
        FindClose(search);
        return names;
    }

private:
    std::u16string path_;
};

inline void WriteBytes(const std::u16string& path, const std::string& bytes) {
    TFileHandle file(CreateFileW(Wide(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file) << GetLastError();
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
}

inline std::string ReadBytes(const std::u16string& path) {
    TFileHandle file(CreateFileW(Wide(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return "<absent>";
    std::string bytes(1 << 16, '\0');
    DWORD got = 0;
    ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    bytes.resize(got);
    return bytes;
}

}  // namespace zarn::testing
