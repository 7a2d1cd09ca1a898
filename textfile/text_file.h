// Text files on Windows: the input read in pieces, the output written to a temporary file that
// replaces the destination only when it is complete.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "textfile/text_stream.h"
#include "win/background_work.h"
#include "win/file_access.h"
#include "win/handle.h"
#include "win/messages.h"
#include "win/paths.h"

namespace zarn {

// The second thread of a start, kept from one file to the next, and the lock and condition variable
// by which a file's two workers hand each other their turns (neither takes a round trip through
// the system while nobody has to wait).
class TStartWorkers final : public TWorkers {
public:
    bool Start(TWork& work) noexcept override { return thread_.Begin({&work}); }
    void Join() noexcept override { thread_.Take(); }
    void Lock() noexcept override { AcquireSRWLockExclusive(&lock_); }
    void Unlock() noexcept override { ReleaseSRWLockExclusive(&lock_); }
    void Wait() noexcept override { SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0); }
    void WakeAll() noexcept override { WakeAllConditionVariable(&changed_); }

private:
    struct TRun {
        TWork* work;
        void Run() noexcept { work->Run(); }
    };
    TBackgroundWork<TRun> thread_;
    SRWLOCK lock_ = SRWLOCK_INIT;
    CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;
};

// What the files of one start share, handed from one file to the next (its files are worked on
// one at a time): the second thread, done with a file's work before that file is closed; the
// buffers of its text; the running program's own file as the system told of it when the start
// began (nothing where it could not be opened for questions); the folders whose abandoned
// temporary files were swept already; what its files may still wait for other programs' holds;
// and where the outputs learn which file a handle is on (the system, or what a test puts in its
// place).
struct TFileStart {
    TFileStart();
    TFileStart(const TFileStart&) = delete;
    TFileStart& operator=(const TFileStart&) = delete;

    TTextBuffers buffers;  // declared before the thread, so that it outlives it
    TStartWorkers workers;
    std::optional<TFileFacts> program;
    std::vector<std::u16string> swept;  // as the temporary files' folders are named
    THoldWaits holdWaits;
    TIdentityOf identityOf = IdentityOf;
};

// The file to read, open for reading (others may read it too, but nobody may write, rename or
// delete it) from construction to Close or destruction: an output that replaces it keeps it open
// until the moment it takes its name. Construction fails with the open message; a failing read
// with the read message. Read from either of a start's threads, one at a time.
// ReadFile, or what a test puts in its place.
using TReadFile = BOOL(WINAPI*)(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped);

class TInputFile final : public TByteSource {
public:
    explicit TInputFile(const std::u16string& path, TReadFile read = ReadFile);
    TInputFile(const TInputFile&) = delete;
    TInputFile& operator=(const TInputFile&) = delete;
    std::size_t Read(char* buffer, std::size_t capacity) override;
    HANDLE Handle() const { return file_.Get(); }
    void Close() { file_.Close(); }

private:
    TFileHandle file_;
    TReadFile read_;
};

// RenameByHandle, or what a test puts in its place.
using TRenameFile = bool (*)(HANDLE file, const std::u16string& path);

// WriteFile, or what a test puts in its place.
using TWriteFile = BOOL(WINAPI*)(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED overlapped);

// The output: a temporary file beside the destination, which Commit puts in the destination's
// place. Until then the destination keeps its content (or stays absent): the temporary file is
// marked for deletion by the system while it is written, so that neither a failure nor a killed
// run leaves it behind, and it is held open, shared with nobody, from its creation until it has
// taken the destination's place, so that no other run or program can open, move or delete it
// meanwhile. A destination that is a link to a file receives the content through the link: the
// temporary file lies beside the file linked to, and the link stays. What another program holds
// for a moment (the destination, the temporary file's name) is waited for, about two seconds while
// the start's waits last.
//
// Construction fails with the create message when the destination could not be created (folder
// missing or not writable, a read-only, hidden or system file, a file held open elsewhere, the
// running program's own file); a failing write with the write message. Written from either of a
// start's threads, one at a time.
class TOutputFile final : public TByteSink {
public:
    // input: the open input, which may be the destination itself (its name, or another name of
    // the same file).
    TOutputFile(const std::u16string& path, HANDLE input, TFileStart& start, TRenameFile rename = RenameByHandle,
                TWriteFile write = WriteFile);
    ~TOutputFile() override;
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    // True when the destination's name is the input's own (also through a link to it): the
    // output replaces the only copy of the text. Another name of the input file (a hard link) is
    // a destination of its own, whose replacing leaves the input's name its content.
    bool ReplacesInput() const { return replacesInput_; }
    // The file at the destination's name when it was checked, as the system told of it; nothing
    // where there was none, or it could not be opened for questions.
    const std::optional<TFileFacts>& Destination() const { return destination_; }
    void Write(const char* bytes, std::size_t count) override;
    // Makes the complete temporary file durable and puts it in the destination's place, in one
    // step; closes input (the one read), which holds the input file until then. Whatever happens,
    // the destination ends with its old content or the complete new one. Where the output
    // replaces the input, the input's name is taken only while it has the version that was read:
    // a file saved again by another program since (renamed over it or written in place) is kept,
    // and the failure says so. Only where the old file is gone and the new content cannot take
    // its name does the temporary file stay, read-only, and the failure names it.
    void Commit(TInputFile& input);
    // After Commit: the file that has the destination's name now, as the system told of it then.
    const TFileFacts& Placed() const { return placed_; }

private:
    [[noreturn]] void FailCreate(DWORD error, TCreateMet met = TCreateMet::Error) const;
    void CheckDestination(HANDLE input, const std::optional<TFileFacts>& program);
    void CreateTemporary(std::vector<std::u16string>& swept);
    bool TookTheName() const;
    bool OldFileIsGone() const;
    std::u16string FolderNow() const;

    std::u16string path_;           // the destination as named, for messages
    std::u16string target_;         // the file to replace, as the file calls take it: the
                                    // destination, or the file it links to
    std::u16string temporaryPath_;  // beside the target
    std::u16string folderPath_;     // the target's folder, with its separator
    TFileHandle folder_;            // the same, to find it again if it is moved
    std::optional<TFileIdentity> folderIdentity_;
    TFileHandle temporary_;         // open until the temporary file is in place or gone
    bool marked_ = false;           // the temporary file is marked for deletion by the system
    std::optional<TFileFacts> destination_;
    std::optional<TFileIdentity> replaced_;  // the file to replace, as it was when checked
    bool replacesInput_ = false;
    TFileVersion read_;             // where the output replaces the input: the input as read
    TFileFacts placed_;
    TIdentityOf identityOf_;
    TRenameFile rename_;
    TWriteFile write_;
    THoldWaits& holdWaits_;  // the start's
};

}  // namespace zarn
