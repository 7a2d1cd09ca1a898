#include "textfile/text_file.h"

#include <algorithm>

#include "textfile/temporary_files.h"
#include "win/failure.h"
#include "win/file_access.h"
#include "win/messages.h"
#include "win/paths.h"
#include "win/utf16.h"

namespace zarn {

namespace {

[[noreturn]] void FailRead() { throw ReadFailure(GetLastError()); }
[[noreturn]] void FailWrite() { throw WriteFailure(GetLastError()); }

// The bytes of one ReadFile or WriteFile call of count: all of them, at most 1 GiB.
DWORD Request(std::size_t count) { return count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count); }

// The errors that another program's short hold on a file gives.
constexpr std::initializer_list<DWORD> kHeld = {ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION, ERROR_ACCESS_DENIED};

// What a create that failed with error met, where another program may hold the file: that program,
// once every wait is over; a refusal to write where the error is "access denied".
TCreateMet HeldOrRefused(DWORD error, TCreateMet denied) {
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return TCreateMet::Held;
    return error == ERROR_ACCESS_DENIED ? denied : TCreateMet::Error;
}

// The last part of a path.
std::u16string_view NameOf(std::u16string_view path) { return path.substr(path.find_last_of(u"\\:") + 1); }

// A file's path in a folder.
std::u16string Join(const std::u16string& folder, std::u16string_view name) {
    return folder + (folder.ends_with(u'\\') ? u"" : u"\\") + std::u16string(name);
}

// True when a file (not a folder) is at path.
bool IsFile(const std::u16string& path) {
    const DWORD attributes = GetFileAttributesW(Wide(path));
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// True when two files are proven two by their ids: both unique, and they differ. For files known
// to lie in one folder, so on one volume.
bool ProvenOther(const std::optional<TFileIdentity>& a, const std::optional<TFileIdentity>& b) {
    return a && b && a->IsUnique() && b->IsUnique() && !a->SameId(*b);
}

// A path of the system's long form as a user writes it.
std::u16string ShortForm(const std::u16string& path) {
    if (path.starts_with(u"\\\\?\\UNC\\")) return u"\\\\" + path.substr(8);
    if (path.starts_with(u"\\\\?\\")) return path.substr(4);
    return path;
}

}  // namespace

TFileStart::TFileStart() {
    if (const TFileHandle file = OpenForQuery(LongPath(ProgramPath()))) program = FactsOf(file.Get());
}

TInputFile::TInputFile(const std::u16string& path, TReadFile read) : file_(OpenForReading(LongPath(path))), read_(read) {
    // Only a file on a disk comes to an end: a device, a pipe or a console may wait for ever.
    const DWORD error = !file_ ? GetLastError() : GetFileType(file_.Get()) != FILE_TYPE_DISK ? ERROR_BAD_DEVICE : 0;
    if (error != 0) throw OpenFailure(path, error);
}

std::size_t TInputFile::Read(char* buffer, std::size_t capacity) {
    DWORD count = 0;
    if (!read_(file_.Get(), buffer, Request(capacity), &count, nullptr)) FailRead();
    return count;
}

TOutputFile::TOutputFile(const std::u16string& path, HANDLE input, TFileStart& start, TRenameFile rename, TWriteFile write)
    : path_(path), target_(LongPath(path)), identityOf_(start.identityOf), rename_(rename), write_(write),
      holdWaits_(start.holdWaits) {
    CheckDestination(input, start.program);
    CreateTemporary(start.swept);
}

TOutputFile::~TOutputFile() {
    if (!temporary_) return;
    // Not in place: it goes, marked through its own handle. A system that deletes a marked file by
    // the name it was opened under misses it when its folder was renamed meanwhile, so it is also
    // removed where its folder is now.
    const bool marked = marked_ || MarkForDeletion(temporary_.Get(), true);
    temporary_.Close();
    if (!marked) DeleteFileW(Wide(temporaryPath_));
    if (const std::u16string folder = FolderNow(); !folder.empty()) {
        DeleteFileW(Wide(LongPath(Join(folder, NameOf(temporaryPath_)))));
    }
}

void TOutputFile::FailCreate(DWORD error, TCreateMet met) const {
    throw CreateFailure(path_, error, met);
}

// Refuses what creating the destination in place would refuse: a folder, a read-only, hidden or
// system file, a file that cannot be opened for writing now (held open elsewhere for longer than
// a moment, no access), and the running program's own file, which Windows keeps from being
// written while it runs. Only a name that is not there means that there is no destination.
void TOutputFile::CheckDestination(HANDLE input, const std::optional<TFileFacts>& program) {
    const DWORD attributes = GetFileAttributesW(Wide(target_));
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) FailCreate(error);
        return;
    }
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) {
        FailCreate(ERROR_ACCESS_DENIED);
    }
    if (const TFileHandle query = OpenForQuery(target_)) {
        // Where the system cannot tell two files apart, each question takes the safe answer: the
        // program's own file is refused, and the input may be the destination.
        const TFileFacts destination = FactsOf(query.Get(), identityOf_);
        if (program && Sameness(destination, *program) != TSameness::Different) {
            FailCreate(ERROR_SHARING_VIOLATION);
        }
        destination_ = destination;
        replaced_ = destination.identity;
        // Through a link, the file linked to is the one replaced.
        if (!destination.finalPath.empty()) target_ = destination.finalPath;
        // The input, held open for reading (nobody else can write it), may be the destination's
        // file: that is allowed. Under the input's own name, or where the system cannot tell, the
        // output then never replaces it with text that lost characters, nor a version saved since;
        // under another of its names (a hard link: one file by its unique id, another final path)
        // it is written as any copy is.
        const TFileFacts read = FactsOf(input, identityOf_);
        if (const TSameness sameness = Sameness(destination, read); sameness != TSameness::Different) {
            replacesInput_ = sameness == TSameness::Unknown || destination.finalPath.empty() || read.finalPath.empty() ||
                             destination.finalPath == read.finalPath;
            read_ = VersionOf(input, identityOf_);
            return;
        }
    }
    const TFileHandle probe = RetryWhileHeld([&] { return OpenWriteProbe(target_); }, kHeld, holdWaits_);
    if (!probe) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) FailCreate(error, HeldOrRefused(error, TCreateMet::Refused));
        destination_.reset();  // gone meanwhile
        replaced_.reset();
        target_ = LongPath(path_);
    }
}

// swept: the folders of the start swept already; this one is swept once.
void TOutputFile::CreateTemporary(std::vector<std::u16string>& swept) {
    // Beside the file to replace, so that putting it in place is a rename in one folder.
    const std::size_t split = target_.find_last_of(u"\\:") + 1;
    const std::u16string folder = target_.substr(0, split);
    if (std::find(swept.begin(), swept.end(), folder) == swept.end()) {
        SweepTemporaries(folder);
        swept.push_back(folder);
    }
    for (unsigned attempt = 0;; ++attempt) {
        temporaryPath_ = LongPath(folder + TemporaryFileName(GetCurrentProcessId(), attempt, target_.substr(split)));
        temporary_ = RetryWhileHeld([&] { return CreateExclusive(temporaryPath_); },
                                    {ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION}, holdWaits_);
        if (temporary_) break;
        // A name taken, or held by a file that is being deleted: the next name. An unwritable
        // folder refuses them all.
        const DWORD error = GetLastError();
        const bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
                           (error == ERROR_ACCESS_DENIED && attempt < 3);
        if (taken && attempt < 100) continue;
        // "Not found" where the folder is there: a protection of the folder keeps this program from
        // making files in it. "Denied" to a new name: a folder this user may not write to.
        const DWORD folderAttributes = GetFileAttributesW(Wide(folder));
        const bool folderThere = folderAttributes != INVALID_FILE_ATTRIBUTES && (folderAttributes & FILE_ATTRIBUTE_DIRECTORY);
        const bool notFound = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        FailCreate(error, notFound && folderThere ? TCreateMet::GuardedFolder : HeldOrRefused(error, TCreateMet::Error));
    }
    marked_ = MarkForDeletion(temporary_.Get(), true);
    folderPath_ = folder;
    folder_ = OpenForQuery(folder);
    // Now: a system may not tell the volume of an open folder that was moved.
    folderIdentity_ = folder_ ? identityOf_(folder_.Get()) : std::nullopt;
}

void TOutputFile::Write(const char* bytes, std::size_t count) {
    while (count > 0) {
        const DWORD request = Request(count);
        DWORD done = 0;
        if (!write_(temporary_.Get(), bytes, request, &done, nullptr)) FailWrite();
        if (done != request) throw WriteFailure(ERROR_DISK_FULL);  // a short write: no room for the rest
        bytes += done;
        count -= done;
    }
}

void TOutputFile::Commit(TInputFile& input) {
    // Durable before it takes the destination's name, new or replacing: after a power cut the name
    // holds the old content or the complete new one, never a file that was not written out.
    if (!FlushFileBuffers(temporary_.Get())) FailWrite();
    if (marked_ && !MarkForDeletion(temporary_.Get(), false)) FailWrite();
    marked_ = false;
    // A file can be replaced only once nobody has it open, this program included. From here to the
    // rename another program may save the input again: each try first asks whether the file at the
    // name is still the one read. What remains is the moment between that question and the rename,
    // which the system offers no way to make one step.
    input.Close();
    bool savedAgain = false;
    const auto rename = [&] {
        if (replacesInput_) {
            const std::optional<TFileVersion> now = VersionAt(target_, identityOf_);
            // Held for a moment, say: tried again. Gone: the name is free, and nothing is lost.
            if (!now && GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND) return false;
            if (now && *now != read_) {
                savedAgain = true;
                SetLastError(ERROR_SUCCESS);
                return false;
            }
        }
        return rename_(temporary_.Get(), target_);
    };
    DWORD error = ERROR_GEN_FAILURE;
    if (RetryWhileHeld(rename, kHeld, holdWaits_)) {
        // A rename moves the temporary file's name. A system that reports a rename done and leaves
        // the name where it was (seen where a file system gives one id to every file) did nothing;
        // where both ids are unique, the file at the destination's name is the temporary file too.
        if (!IsFile(temporaryPath_)) {
            TFileFacts placed = FactsOf(temporary_.Get(), identityOf_);
            if (!ProvenOther(IdentityAt(target_, identityOf_), placed.identity)) {
                placed_ = std::move(placed);
                temporary_.Close();
                return;
            }
        }
    } else {
        error = GetLastError();
    }
    if (savedAgain) throw NotDated(FullPath(path_), LoadMessage(IDS_SAVED_AGAIN));  // the destructor removes the temporary file
    // A rename may take place and still be reported as failed (a system that looks the new name up
    // again after renaming, while the folder is moved): then the new content has the name.
    if (TookTheName()) {
        placed_ = FactsOf(temporary_.Get(), identityOf_);
        temporary_.Close();
        return;
    }
    // The destructor removes the temporary file. A file that every wait found held, or that the
    // system would not let be replaced (a file open elsewhere, a scanner's or a sync client's), is
    // another program's to let go.
    if (!OldFileIsGone()) FailCreate(error, HeldOrRefused(error, TCreateMet::Held));
    // The old content is lost, by whatever took it away: the new content stays where it is, kept
    // from every sweep, and the failure says where.
    const std::u16string folder = FolderNow();
    const std::u16string kept = ShortForm(folder.empty() ? temporaryPath_ : Join(folder, NameOf(temporaryPath_)));
    FILE_BASIC_INFO readOnly{};  // times of 0 stay as they are
    readOnly.FileAttributes = FILE_ATTRIBUTE_READONLY;
    SetFileInformationByHandle(temporary_.Get(), FileBasicInfo, &readOnly, sizeof readOnly);
    temporary_.Close();
    const std::u16string text =
        FillMessage(LoadMessage(IDS_NEW_CONTENT_KEPT), {FullPath(path_), Aside(SystemMessage(error)), kept, NameOf(path_)});
    throw TFailure(text, text, TTextEnd::AsWritten);
}

// True when the temporary file itself has the destination's name, in the folder as it was named
// or where that folder is now. A rename moves the temporary file's name, which nobody else can
// (it is held open, shared with nobody): while that name is there, it took no other. Once it is
// gone, the file at the destination's name is the temporary file unless its unique id says not.
bool TOutputFile::TookTheName() const {
    const std::optional<TFileIdentity> temporary = identityOf_(temporary_.Get());
    if (!temporary) return false;
    const std::u16string folder = FolderNow();
    if (IsFile(temporaryPath_) || (!folder.empty() && IsFile(LongPath(Join(folder, NameOf(temporaryPath_)))))) return false;
    const auto isTemporary = [&](const std::u16string& path) {
        const std::optional<TFileIdentity> there = IdentityAt(path, identityOf_);
        return there && !ProvenOther(there, temporary);
    };
    return isTemporary(target_) || (!folder.empty() && isTemporary(LongPath(Join(folder, NameOf(target_)))));
}

// True when the file that was to be replaced is nowhere any more: no file has its name, and it is
// not in its folder where that folder is now (moved or renamed meanwhile).
bool TOutputFile::OldFileIsGone() const {
    if (!replaced_ || IsFile(target_)) return false;
    const std::u16string folder = FolderNow();
    if (folder.empty()) return false;  // moved out of sight, and the old file with it
    const std::u16string here = LongPath(Join(folder, NameOf(target_)));
    // A folder made at the name may have taken the old file's number on the disk; and where the
    // ids are not unique, the file there cannot be told to be the old one: the new content stays.
    return !IsFile(here) || !replaced_->IsUnique() || IdentityAt(here, identityOf_) != replaced_;
}

// Where the target's folder is now: where the system says its handle is, or, where the system
// cannot follow a renamed folder, the folder of its identity beside where it was. Empty when it
// cannot be found. A folder whose id is not unique is found only where the system says it is.
std::u16string TOutputFile::FolderNow() const {
    if (!folderIdentity_) return {};
    if (std::u16string final = FinalPath(folder_.Get()); !final.empty() && IdentityAt(final, identityOf_) == folderIdentity_) {
        return final;
    }
    if (!folderIdentity_->IsUnique()) return {};
    const std::u16string folder = folderPath_.substr(0, folderPath_.find_last_not_of(u"\\") + 1);
    const std::u16string parent = folder.substr(0, folder.find_last_of(u"\\:") + 1);
    WIN32_FIND_DATAW found;
    const TFindHandle search(parent.empty() ? TFindHandle() : TFindHandle(FindFirstFileW(Wide(parent + u"*"), &found)));
    if (!search) return {};
    do {
        const std::u16string name(U16(found.cFileName));
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == u"." || name == u"..") continue;
        if (IdentityAt(LongPath(parent + name), identityOf_) == folderIdentity_) return parent + name;
    } while (FindNextFileW(search.Get(), &found));
    return {};
}

}  // namespace zarn
