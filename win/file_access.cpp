/*
 * Opens files through CreateFileW with the access, sharing and disposition each use needs, and
 * asks the system about an open handle: its identity, its count of names, its final path, its size
 * and its last write time. FactsOf gathers identity, final path and name count so that Sameness
 * can judge whether two handles reach one file. VersionOf and VersionAt record what a later
 * comparison uses to notice that another program saved the file. Marking and renaming work on a
 * handle with DELETE access, as CreateExclusive and OpenForDeletion give.
 */
#include "win/file_access.h"

#include <cstring>
#include <vector>

#include "win/paths.h"
#include "win/utf16.h"

namespace zarn {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

TFileHandle Open(const std::u16string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    return TFileHandle(CreateFileW(Wide(path), access, share, nullptr, disposition, flags, nullptr));
}

}  // namespace

TFileHandle OpenForQuery(const std::u16string& path) {
    return Open(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
}

TFileHandle OpenForReading(const std::u16string& path) {
    // Sharing only reading makes the open fail while another handle already has write access, and
    // keeps anyone from gaining write access while this handle is open.
    return Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
}

TFileHandle OpenWriteProbe(const std::u16string& path) {
    // A share mode of 0 makes the open fail with a sharing violation while any other handle is
    // open on the file.
    return Open(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
}

TFileHandle CreateExclusive(const std::u16string& path) {
    return Open(path, GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES, 0, CREATE_NEW,
                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
}

TFileHandle OpenForDeletion(const std::u16string& path) {
    return Open(path, DELETE | FILE_READ_ATTRIBUTES, 0, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
}

bool MarkForDeletion(HANDLE file, bool mark) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = mark;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

bool RenameByHandle(HANDLE file, const std::u16string& path) {
    // The structure ends in the name, which runs past its declared end.
    const std::size_t nameBytes = path.size() * sizeof(char16_t);
    // Room for the structure, the name's bytes and one more zero unit. The vector is zero-filled,
    // so the name is followed by a zero that FileNameLength does not count; a path of 10 units
    // takes 20 name bytes plus 2.
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes + sizeof(char16_t), 0);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(rename->FileName, path.data(), nameBytes);
    // The whole buffer's size is passed so that the system reads the name past the structure's
    // declared end.
    return SetFileInformationByHandle(file, FileRenameInfo, rename, static_cast<DWORD>(buffer.size())) != FALSE;
}

std::optional<TFileIdentity> IdentityOf(HANDLE file) {
    FILE_ID_INFO info;
    if (GetFileInformationByHandleEx(file, FileIdInfo, &info, sizeof info)) {
        return TFileIdentity{info.VolumeSerialNumber, info.FileId, true};
    }
    BY_HANDLE_FILE_INFORMATION basic;
    if (!GetFileInformationByHandle(file, &basic)) return std::nullopt;
    TFileIdentity identity{basic.dwVolumeSerialNumber, {}, false};
    // The high and low halves joined into one 64-bit index fill the first 8 bytes of the
    // identifier; the other 8 stay zero from the brace initialisation, and IsUnique looks only at
    // these 8 where extended is false.
    const ULONGLONG index = static_cast<ULONGLONG>(basic.nFileIndexHigh) << 32 | basic.nFileIndexLow;
    std::memcpy(identity.id.Identifier, &index, sizeof index);
    return identity;
}

bool NamesOf(HANDLE file, DWORD& names) {
    FILE_STANDARD_INFO standard;
    if (!GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard)) return false;
    names = standard.NumberOfLinks;
    return true;
}

TFileFacts FactsOf(HANDLE file, TIdentityOf identityOf, TNamesOf namesOf) {
    DWORD names;
    // A count of 0 never matches the single-name test in Sameness, so a count the system did not
    // give can never prove two files different.
    if (!namesOf(file, names)) names = 0;  // not told: no count
    return {identityOf(file), FinalPath(file), names};
}

// Checked in order: unique ids that differ win over everything, then equal final paths, then
// differing paths with a single-named file. Unique ids that are equal, with paths of 2 names each
// that differ, give Same (hard links); with 1 name on either side they give Different.
TSameness Sameness(const TFileFacts& a, const TFileFacts& b) {
    const bool unique = a.identity && b.identity && a.identity->IsUnique() && b.identity->IsUnique();
    if (unique && !(*a.identity == *b.identity)) return TSameness::Different;
    const bool paths = !a.finalPath.empty() && !b.finalPath.empty();
    if (paths && a.finalPath == b.finalPath) return TSameness::Same;
    if (paths && (a.names == 1 || b.names == 1)) return TSameness::Different;
    return unique ? TSameness::Same : TSameness::Unknown;
}

std::optional<TFileIdentity> IdentityAt(const std::u16string& path, TIdentityOf identityOf) {
    const TFileHandle file = OpenForQuery(path);
    return file ? identityOf(file.Get()) : std::nullopt;
}

TFileVersion VersionOf(HANDLE file, TIdentityOf identityOf) {
    TFileVersion version{identityOf(file)};
    FILE_STANDARD_INFO standard;
    if (GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard)) version.size = standard.EndOfFile.QuadPart;
    FILE_BASIC_INFO basic;
    if (GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) version.lastWrite = basic.LastWriteTime.QuadPart;
    return version;
}

std::optional<TFileVersion> VersionAt(const std::u16string& path, TIdentityOf identityOf) {
    const TFileHandle file = OpenForQuery(path);
    if (!file) return std::nullopt;
    return VersionOf(file.Get(), identityOf);
}

}  // namespace zarn
