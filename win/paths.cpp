/*
 * Each function wraps one system path call and returns UTF-16 text. ProgramPath and FinalPath
 * retry with a larger buffer until the answer fits, while FullPath asks for the size first.
 * LongPath builds on FullPath and LongFormOf, and NamedPath calls FullPath again on the folder
 * when the system took the name for a device.
 */
#include "win/paths.h"

#include <windows.h>

#include "win/utf16.h"

namespace zarn {

std::u16string ProgramPath() {
    // A path that fills the whole buffer was cut: ask again with more room, up to the longest
    // path the system has (32767 units).
    std::u16string path(MAX_PATH + 1, u'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(path.size());
        const DWORD length = GetModuleFileNameW(nullptr, Wide(path.data()), size);
        // A cut path comes back with length equal to size. Sizes double from 261 to 522, 1044 and
        // so on up to 33408, and the cut path of that last try is returned as it is.
        if (length < size || size > 32767) {
            path.resize(length < size ? length : size);
            return path;
        }
        path.assign(2 * path.size(), u'\0');
    }
}

std::u16string FullPath(const std::u16string& path) {
    // With no buffer the call returns the size needed, terminator included, and zero on failure.
    const DWORD size = GetFullPathNameW(Wide(path), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::u16string buffer(size, u'\0');
    const DWORD length = GetFullPathNameW(Wide(path), size, Wide(buffer.data()), nullptr);
    // A length at or above size means the call failed or the path needed more room than the first
    // call said; the input is returned then.
    if (length == 0 || length >= size) return path;
    buffer.resize(length);
    return buffer;
}

std::u16string NamedPath(const std::u16string& path) {
    std::u16string full = FullPath(path);
    // Only a name the system turned into a device path is rebuilt; a path the user gave in device
    // form stays as it is.
    if (!full.starts_with(u"\\\\.\\") || path.starts_with(u"\\\\.\\")) return full;
    const std::size_t separator = path.find_last_of(u"\\/");
    // With no separator, as in "AUX.csv", the folder is the current directory.
    if (separator == std::u16string::npos) full = FullPath(u".");
    else full = FullPath(path.substr(0, separator + 1));
    if (!full.ends_with(u'\\')) full += u'\\';
    return full + path.substr(separator == std::u16string::npos ? 0 : separator + 1);
}

std::u16string LongFormOf(std::u16string_view fullPath) {
    if (fullPath.starts_with(u"\\\\?\\") || fullPath.starts_with(u"\\\\.\\")) return std::u16string(fullPath);
    if (fullPath.starts_with(u"\\\\")) return u"\\\\?\\UNC\\" + std::u16string(fullPath.substr(2));
    return u"\\\\?\\" + std::u16string(fullPath);
}

std::u16string LongPath(const std::u16string& path) {
    if (path.starts_with(u"\\\\?\\") || path.starts_with(u"\\\\.\\")) return path;
    const std::u16string full = FullPath(path);
    // The length test uses the full path, but below MAX_PATH the path as given is returned,
    // relative or not.
    return full.size() < MAX_PATH ? path : LongFormOf(full);
}

std::u16string FinalPath(HANDLE file) {
    std::u16string path(MAX_PATH + 1, u'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(file, Wide(path.data()), static_cast<DWORD>(path.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return {};
        // A length below the buffer size excludes the terminator and means the path fit.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.assign(length + 1, u'\0');  // too small: length is the size needed
    }
}

}  // namespace zarn
