// Files and code pages on Windows: the input, the output through a temporary file, and the
// streaming pipeline with the system's own ANSI code page against the whole-file model.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

#include "textfile/text_stream.h"
#include "tests/support/fake_code_pages.h"
#include "tests/support/memory_io.h"
#include "tests/support/printing.h"
#include "tests/support/stamping_model.h"
#include "tests/support/temporary_folder.h"
#include "textfile/cached_code_page.h"
#include "textfile/temporary_files.h"
#include "textfile/text_file.h"
#include "textfile/win32_code_page.h"
#include "win/failure.h"
#include "win/file_access.h"
#include "win/handle.h"
#include "win/messages.h"
#include "win/paths.h"
#include "win/utf16.h"

namespace zarn::testing {
namespace {

std::u16string CreateMessage(const std::u16string& path, DWORD error) {
    return FillMessage(LoadMessage(IDS_CREATE_FAILED), {path, SystemMessage(error)});
}

// The create message of a start of one file where another program kept the file, with its reason
// beneath: path lies in folder.
std::u16string HeldMessage(const std::u16string& path, const std::u16string& folder, DWORD error) {
    return ReportText(CreateMessage(path, error)) + u"\n" +
           FillMessage(LoadMessage(IDS_CREATE_HELD_REASON), {folder, Aside(SystemMessage(error))});
}

TEST(InputFile, MissingFileFailsWithTheOpenMessage) {
    TTempFolder folder;
    try {
        TFileStart start;
        TInputFile input(folder.Path(u"missing.csv"));
        FAIL() << "opened";
    } catch (const TFailure& failure) {
        EXPECT_EQ(FillMessage(LoadMessage(IDS_OPEN_FAILED), {folder.Path(u"missing.csv"), SystemMessage(ERROR_FILE_NOT_FOUND)}),
                  failure.Text());
    }
}

// A read that fails (here: into memory that may not be written) fails with the read message.
TEST(InputFile, AFailedReadIsToldWithTheReadMessage) {
    TTempFolder folder;
    WriteBytes(folder.Path(u"in.csv"), std::string(100, 'a'));
    TInputFile input(folder.Path(u"in.csv"));
    char first[10];
    EXPECT_EQ(10u, input.Read(first, sizeof first));
    char* readOnly = static_cast<char*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READONLY));
    ASSERT_NE(nullptr, readOnly);
    try {
        input.Read(readOnly, 4096);
        ADD_FAILURE() << "read into memory that may not be written";
    } catch (const TFailure& failure) {
        EXPECT_TRUE(failure.Text().starts_with(ReportText(LoadMessage(IDS_READ_FAILED)) + u"\n")) << Narrow(failure.Text());
        EXPECT_EQ(ReadFailure(ERROR_NOACCESS).Text(), failure.Text());
    }
    input.Close();
    VirtualFree(readOnly, 0, MEM_RELEASE);
}

// What the system answers a read or a write, as a test says: a failure with its error code.
DWORD failWith = 0;
BOOL WINAPI ReadFails(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED) {
    SetLastError(failWith);
    return FALSE;
}
BOOL WINAPI WriteFails(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) {
    SetLastError(failWith);
    return FALSE;
}

// A read or a write that fails is told by its error code, whatever it is: a file only in the cloud,
// a share gone, a full disk. The destination keeps its content.
TEST(TextFiles, AFailedReadOrWriteIsToldByItsErrorCode) {
    for (const DWORD error : {DWORD{362}, DWORD{ERROR_NETNAME_DELETED}, DWORD{ERROR_DISK_FULL}, DWORD{ERROR_ACCESS_DENIED}}) {
        failWith = error;
        TTempFolder folder;
        WriteBytes(folder.Path(u"in.csv"), "x");
        WriteBytes(folder.Path(u"out.csv"), "old");
        TFileStart start;
        TInputFile input(folder.Path(u"in.csv"), ReadFails);
        char buffer[8];
        try {
            input.Read(buffer, sizeof buffer);
            ADD_FAILURE() << "read " << error;
        } catch (const TFailure& failure) {
            EXPECT_EQ(ReadFailure(error).Text(), failure.Text()) << error;
        }
        try {
            TOutputFile output(folder.Path(u"out.csv"), input.Handle(), start, RenameByHandle, WriteFails);
            output.Write("new", 3);
            ADD_FAILURE() << "written " << error;
        } catch (const TFailure& failure) {
            EXPECT_EQ(WriteFailure(error).Text(), failure.Text()) << error;
        }
        EXPECT_EQ("old", ReadBytes(folder.Path(u"out.csv"))) << error;
        EXPECT_EQ(2u, folder.Files().size()) << error;
    }
}

// A failure on either of the start's threads, at any piece, is raised once on the caller's thread
// with its text, the first piece's where two fail; the next file is stamped whole by the same
// threads.
TEST(StartWorkers, AFailureOnEitherThreadIsRaisedOnTheCallersThread) {
    std::string file;
    for (int line = 0; line < 40; ++line) file += "abcdefgh\r\n";
    TLatin1CodePage latin1;
    TUtf8CodePage utf8(true);
    TPlainAnsiEncoder plain(latin1);
    TTextBuffers buffers;
    TStartWorkers workers;
    for (int round = 0; round < 400; ++round) {
        const std::size_t readFailsAfter = round % 3 == 0 ? SIZE_MAX : 16 * (round % 7);
        const std::size_t writeFailsAt = round % 3 == 1 ? SIZE_MAX : round % 5;
        const bool readFirst = readFailsAfter / 16 <= writeFailsAt;
        TMemorySource source(file, SIZE_MAX, 1, readFailsAfter);
        TMemorySink sink(writeFailsAt);
        try {
            StampText(source, {{plain, utf8}, {plain, utf8}}, u",S", sink, buffers, workers, 16);
            ADD_FAILURE() << "round " << round << ": no failure";
        } catch (const TFailure& failure) {
            ASSERT_EQ(readFirst ? u"read failed" : u"write failed", failure.Text()) << "round " << round;
        }
        TMemorySource whole(file, SIZE_MAX, 1);
        TMemorySink out;
        StampText(whole, {{plain, utf8}, {plain, utf8}}, u",S", out, buffers, workers, 16);
        ASSERT_EQ(40u * 12, out.Bytes().size()) << "round " << round;
    }
}

// The second thread of a start runs each file's work on a thread of its own, the same one for every
// file, and the two threads wait for each other by the lock and its wake-up.
TEST(StartWorkers, RunWorkOnOneSecondThreadThatWaitsForTheFirst) {
    struct TWaiter final : TWork {
        TWorkers* workers = nullptr;
        bool go = false;  // under the lock
        DWORD thread = 0;
        void Run() noexcept override {
            workers->Lock();
            while (!go) workers->Wait();
            workers->Unlock();
            thread = GetCurrentThreadId();
        }
    };
    TStartWorkers workers;
    DWORD threads[2] = {};
    for (DWORD& thread : threads) {
        TWaiter work;
        work.workers = &workers;
        ASSERT_TRUE(workers.Start(work));
        Sleep(20);  // the work waits meanwhile
        workers.Lock();
        EXPECT_EQ(0u, work.thread) << "ran on before it was woken";
        work.go = true;
        workers.Unlock();
        workers.WakeAll();
        workers.Join();
        EXPECT_NE(0u, work.thread);
        EXPECT_NE(GetCurrentThreadId(), work.thread);
        thread = work.thread;
    }
    EXPECT_EQ(threads[0], threads[1]) << "a second file had a thread of its own";
}

// Only a file on a disk comes to an end: a pipe or a device is refused when it is opened, with
// the open message, before anything waits for it.
TEST(InputFile, RefusesWhatIsNoFileOnADisk) {
    const std::u16string pipe = u"\\\\.\\pipe\\zarn-test-" + ToU16(std::to_wstring(GetCurrentProcessId()));
    const TFileHandle server(CreateNamedPipeW(Wide(pipe), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096,
                                              4096, 0, nullptr));
    ASSERT_TRUE(server);
    TTempFolder folder;
    // The message names each as the user gave it, a device name with its folder.
    for (const std::u16string& path : {pipe, std::u16string(u"NUL"), folder.Path(u"AUX.csv")}) {
        try {
            TFileStart start;
            TInputFile input(path);
            ADD_FAILURE() << Narrow(path) << ": opened";
        } catch (const TFailure& failure) {
            const std::u16string named = path == u"NUL" ? FullPath(u"x").substr(0, FullPath(u"x").size() - 1) + u"NUL" : path;
            EXPECT_EQ(FillMessage(LoadMessage(IDS_OPEN_FAILED), {named, SystemMessage(ERROR_BAD_DEVICE)}), failure.Text())
                << Narrow(path);
            EXPECT_EQ(TTextEnd::FullStopRule, failure.End());
        }
    }
}

TEST(OutputFile, CommitReplacesTheDestinationAndLeavesNoTemporaryFile) {
    TTempFolder folder;
    const std::u16string path = folder.Path(u"out.csv");
    WriteBytes(folder.Path(u"in.csv"), "x");
    for (bool existed : {false, true}) {
        if (existed) WriteBytes(path, "old content");
        TFileStart start;
        TInputFile input(folder.Path(u"in.csv"));
        TOutputFile output(path, input.Handle(), start);
        output.Write("new", 3);
        EXPECT_EQ(existed ? "old content" : "<absent>", ReadBytes(path)) << "before commit";
        output.Commit(input);
        EXPECT_EQ("new", ReadBytes(path));
        EXPECT_EQ(2u, folder.Files().size());
    }
}

TEST(OutputFile, WithoutCommitTheDestinationKeepsItsContent) {
    TTempFolder folder;
    const std::u16string path = folder.Path(u"out.csv");
    WriteBytes(folder.Path(u"in.csv"), "x");
    WriteBytes(path, "old");
    {
        TFileStart start;
        TInputFile input(folder.Path(u"in.csv"));
        TOutputFile output(path, input.Handle(), start);
        output.Write("partial", 7);
    }
    EXPECT_EQ("old", ReadBytes(path));
    EXPECT_EQ(2u, folder.Files().size());
}

TEST(OutputFile, TheInputItselfMayBeTheDestination) {
    TTempFolder folder;
    const std::u16string path = folder.Path(u"same.csv");
    WriteBytes(path, "a\r\n");
    TFileStart start;
    TInputFile input(path);
    TOutputFile output(path, input.Handle(), start);
    output.Write("b", 1);
    char buffer[8];
    EXPECT_EQ(3u, input.Read(buffer, sizeof buffer));
    output.Commit(input);
    EXPECT_EQ("b", ReadBytes(path));
}

// How another program saves a file again: renaming a new file over it (as most editors do), or
// writing it in place (same length or another, so that only the time or the size tells).
enum class TSave { RenamedOver, WrittenInPlace, WrittenInPlaceSameLength };

// Saves path again as save says; false where the system refused (GetLastError tells why).
bool SaveAgain(const std::u16string& path, TSave save) {
    if (save == TSave::RenamedOver) {
        WriteBytes(path + u".new", "saved\r\n");
        return MoveFileExW(Wide(path + u".new"), Wide(path), MOVEFILE_REPLACE_EXISTING) != FALSE;
    }
    Sleep(20);  // past the granularity of the file system's clock
    const std::string content = save == TSave::WrittenInPlace ? "saved\r\n" : "z\r\n";
    const TFileHandle file(CreateFileW(Wide(path), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, TRUNCATE_EXISTING, 0, nullptr));
    DWORD written = 0;
    return file && WriteFile(file.Get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
}

// The save SavingRename makes on its first call, and what that call then answers.
TSave savingRenameSave;
DWORD savingRenameError;
int savingRenames = 0;

// Another program saves the destination again just as the output tries to take its name: the
// first try meets that program's hold (or the saved file itself); later tries rename.
bool SavingRename(HANDLE file, const std::u16string& path) {
    if (savingRenames++ > 0) return RenameByHandle(file, path);
    EXPECT_TRUE(SaveAgain(path, savingRenameSave)) << GetLastError();
    SetLastError(savingRenameError);
    return false;
}

// A file stamped in place is held from its opening until its name is taken: a save by another
// program meanwhile is refused while zarn holds it, and one made once it has let go (just before
// the rename, or while the rename waits for a holder) is never written over. The saved content
// stays, no temporary file is left, and the failure says so.
TEST(OutputFile, AFileStampedInPlaceIsNeverWrittenOverASaveOfAnotherProgram) {
    struct TCase {
        const char* what;
        TSave save;
        enum { WhileHeld, BeforeTheRename, WhileTheRenameWaits } when;
    } cases[] = {
        {"renamed over while held (read, written, flushed)", TSave::RenamedOver, TCase::WhileHeld},
        {"written in place while held", TSave::WrittenInPlace, TCase::WhileHeld},
        {"renamed over just before the rename", TSave::RenamedOver, TCase::BeforeTheRename},
        {"written in place just before the rename", TSave::WrittenInPlace, TCase::BeforeTheRename},
        {"written in place, the same length, just before the rename", TSave::WrittenInPlaceSameLength, TCase::BeforeTheRename},
        {"renamed over while the rename waits for a holder", TSave::RenamedOver, TCase::WhileTheRenameWaits},
        {"written in place while the rename waits for a holder", TSave::WrittenInPlace, TCase::WhileTheRenameWaits},
    };
    for (const TCase& c : cases) {
        TTempFolder folder;
        const std::u16string path = folder.Path(u"same.csv");
        WriteBytes(path, "a\r\n");
        savingRenames = 0;
        savingRenameSave = c.save;
        savingRenameError = ERROR_SHARING_VIOLATION;
        TFileStart start;
        std::u16string failure;
        try {
            TInputFile input(path);
            TOutputFile output(path, input.Handle(), start, c.when == TCase::WhileTheRenameWaits ? SavingRename : RenameByHandle);
            ASSERT_TRUE(output.ReplacesInput()) << c.what;
            output.Write("a,2026/12/10\r\n", 14);
            if (c.when == TCase::WhileHeld) {
                EXPECT_FALSE(SaveAgain(path, c.save)) << c.what << ": the save is refused";
            } else if (c.when == TCase::BeforeTheRename) {
                input.Close();
                ASSERT_TRUE(SaveAgain(path, c.save)) << c.what << ": " << GetLastError();
            }
            output.Commit(input);
        } catch (const TFailure& f) {
            failure = f.Text();
        }
        const std::string saved = c.save == TSave::WrittenInPlaceSameLength ? "z\r\n" : "saved\r\n";
        if (c.when == TCase::WhileHeld) {
            EXPECT_EQ(u"", failure) << c.what;
            EXPECT_EQ("a,2026/12/10\r\n", ReadBytes(path)) << c.what;
        } else {
            EXPECT_EQ(FillMessage(LoadMessage(IDS_NOT_DATED), {path, LoadMessage(IDS_SAVED_AGAIN)}), failure) << c.what;
            EXPECT_EQ(saved, ReadBytes(path)) << c.what;
        }
        DeleteFileW(Wide(path + u".new"));
        EXPECT_EQ(std::vector<std::u16string>{u"same.csv"}, folder.Files()) << c.what;
    }
}

// The input may leave its name before the output takes it: another program deleted it. The name
// is free then, and the stamped content takes it.
TEST(OutputFile, AnInputDeletedBeforeTheRenameLeavesItsNameToTheOutput) {
    TTempFolder folder;
    const std::u16string path = folder.Path(u"same.csv");
    WriteBytes(path, "a\r\n");
    TFileStart start;
    TInputFile input(path);
    TOutputFile output(path, input.Handle(), start);
    output.Write("b", 1);
    input.Close();
    ASSERT_TRUE(DeleteFileW(Wide(path)));
    output.Commit(input);
    EXPECT_EQ("b", ReadBytes(path));
}

// A process of this test program, started suspended and ended at the end (or when killed, its
// handle kept, so that its process object outlives it).
class TSuspendedProcess {
public:
    TSuspendedProcess() {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring line = L"\"" + std::wstring(self) + L"\" --gtest_list_tests";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &startup, &info_);
    }
    ~TSuspendedProcess() {
        Kill();
        CloseHandle(info_.hThread);
        CloseHandle(info_.hProcess);
    }
    void Kill() {
        TerminateProcess(info_.hProcess, 9);
        WaitForSingleObject(info_.hProcess, INFINITE);
    }
    DWORD Id() const { return info_.dwProcessId; }

private:
    PROCESS_INFORMATION info_{};
};

// Sets a file's times (last written, and made) to now plus an offset, as a file system on another
// clock would show them.
void SetTimesFromNow(const std::u16string& path, LONGLONG seconds) {
    TFileHandle file(CreateFileW(Wide(path), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, 0, nullptr));
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER when{{now.dwLowDateTime, now.dwHighDateTime}};
    when.QuadPart += seconds * 10000000;
    const FILETIME time{when.LowPart, when.HighPart};
    ASSERT_TRUE(SetFileTime(file.Get(), &time, nullptr, &time));
}

// Temporary files that ended runs left behind go when the next output is made beside them: only
// those whose writer has provably ended, whose destination is there, that are not kept read-only
// and that nobody holds open. No clock decides it.
TEST(OutputFile, RemovesOnlyTemporaryFilesThatAreProvablyAbandoned) {
    TTempFolder folder;
    WriteBytes(folder.Path(u"in.csv"), "x");
    WriteBytes(folder.Path(u"there.csv"), "old");
    const TSuspendedProcess running, later;
    TSuspendedProcess killed;
    ASSERT_NE(0u, running.Id());
    constexpr DWORD kNoProcess = 0xFFFFFFF0;
    enum class THold { None, Exclusive, SharingDelete };
    struct TCase {
        const char* what;
        DWORD writer;
        std::u16string destination;
        THold hold;
        LONGLONG timeOffset;  // seconds from now of the file's times
        bool readOnly;
        bool stays;
    } cases[] = {
        {"writer ended, destination there", kNoProcess, u"there.csv", THold::None, 0, false, false},
        {"destination name in another case", kNoProcess, u"THERE.CSV", THold::None, 0, false, false},
        {"writer ended, destination gone: it may be the only copy", kNoProcess, u"gone.csv", THold::None, 0, false, true},
        {"held open, shared with nobody", kNoProcess, u"there.csv", THold::Exclusive, 0, false, true},
        {"held open by a program that shares delete", kNoProcess, u"there.csv", THold::SharingDelete, 0, false, true},
        {"kept read-only: the new content of a lost file", kNoProcess, u"there.csv", THold::None, 0, true, true},
        {"an earlier process with this one's id", GetCurrentProcessId(), u"there.csv", THold::None, 0, false, false},
        {"writer runs", running.Id(), u"there.csv", THold::None, 0, false, true},
        {"writer runs, file times an hour behind the clock", running.Id(), u"there.csv", THold::None, -3600, false, true},
        {"writer runs, file times an hour ahead of the clock", running.Id(), u"there.csv", THold::None, 3600, false, true},
        {"writer killed, its process object still referenced", killed.Id(), u"there.csv", THold::None, 0, false, false},
        {"id taken by a process started after the file was written", later.Id(), u"there.csv", THold::None, -3600, false, true},
    };
    std::vector<std::u16string> names;
    std::vector<TFileHandle> held;
    for (const TCase& c : cases) {
        names.push_back(TemporaryFileName(c.writer, static_cast<unsigned>(names.size()), c.destination));
        const std::u16string path = folder.Path(names.back());
        WriteBytes(path, "left behind");
        if (c.timeOffset != 0) SetTimesFromNow(path, c.timeOffset);
        if (c.readOnly) ASSERT_TRUE(SetFileAttributesW(Wide(path), FILE_ATTRIBUTE_READONLY));
        if (c.hold != THold::None) {
            const DWORD share = c.hold == THold::Exclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
            held.emplace_back(CreateFileW(Wide(path), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(held.back()) << c.what;
        }
    }
    WriteBytes(folder.Path(u"~zarn-not-ours.tmp"), "someone else's");
    killed.Kill();  // its handle stays open in this process
    {
        TFileStart start;
        TInputFile input(folder.Path(u"in.csv"));
        TOutputFile output(folder.Path(u"out.csv"), input.Handle(), start);
    }
    held.clear();
    const std::vector<std::u16string> files = folder.Files();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].stays, std::find(files.begin(), files.end(), names[i]) != files.end()) << cases[i].what;
    }
    EXPECT_EQ("someone else's", ReadBytes(folder.Path(u"~zarn-not-ours.tmp")));
    EXPECT_EQ("old", ReadBytes(folder.Path(u"there.csv")));
}

// One start sweeps every folder it writes in (outputs reach other folders through links in zarn's
// folder): a temporary file left behind goes from the second folder too.
TEST(OutputFile, AStartSweepsEveryFolderItWritesIn) {
    TTempFolder first, second;
    std::vector<std::u16string> left;
    for (TTempFolder* folder : {&first, &second}) {
        WriteBytes(folder->Path(u"in.csv"), "x");
        WriteBytes(folder->Path(u"there.csv"), "old");
        left.push_back(folder->Path(TemporaryFileName(0xFFFFFFF0, 0, u"there.csv")));  // its writer has ended
        WriteBytes(left.back(), "left behind");
    }
    TFileStart start;
    for (TTempFolder* folder : {&first, &second}) {
        TInputFile input(folder->Path(u"in.csv"));
        TOutputFile output(folder->Path(u"out.csv"), input.Handle(), start);
    }
    for (const std::u16string& path : left) EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(Wide(path))) << Narrow(path);
}

// While the output is written, no other program can open its temporary file, for reading, writing
// or deleting, whatever it shares: an indexer, a sync client or a scanner never sees half a file.
// Each open is refused as a sharing violation, not for another reason. Reading only its attributes
// is not a conflict on Windows and shows nothing of the content.
TEST(OutputFile, NoOtherProgramCanOpenTheTemporaryFileWhileItIsWritten) {
    TTempFolder folder;
    WriteBytes(folder.Path(u"in.csv"), "x");
    for (const bool existed : {false, true}) {
        if (existed) WriteBytes(folder.Path(u"out.csv"), "old");
        TFileStart start;
        TInputFile input(folder.Path(u"in.csv"));
        TOutputFile output(folder.Path(u"out.csv"), input.Handle(), start);
        output.Write("half of the new content", 23);
        std::u16string temporary;
        for (const std::u16string& name : folder.Files()) {
            if (name.starts_with(u"~zarn")) temporary = folder.Path(name);
        }
        ASSERT_FALSE(temporary.empty());
        const DWORD accesses[] = {GENERIC_READ, FILE_READ_DATA, GENERIC_WRITE, FILE_APPEND_DATA, DELETE,
                                  GENERIC_READ | GENERIC_WRITE, GENERIC_ALL};
        for (const DWORD access : accesses) {
            for (DWORD share = 0; share <= (FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE); ++share) {
                const TFileHandle other(CreateFileW(Wide(temporary), access, share, nullptr, OPEN_EXISTING, 0, nullptr));
                const DWORD error = GetLastError();
                EXPECT_FALSE(other) << "access " << std::hex << access << ", share " << share;
                EXPECT_EQ(DWORD{ERROR_SHARING_VIOLATION}, error) << "access " << std::hex << access << ", share " << share;
            }
        }
        output.Commit(input);
    }
}

// Writes "new" to path from the input at inputPath through an output of start that renames with
// rename, and puts it in place; placed, where given, takes what the output tells of the file that
// has the name then. Returns the failure's text; empty where there was none.
std::u16string WriteNew(const std::u16string& path, const std::u16string& inputPath, TFileStart& start, TRenameFile rename,
                        TFileFacts* placed = nullptr) {
    TInputFile input(inputPath);
    try {
        TOutputFile output(path, input.Handle(), start, rename);
        output.Write("new", 3);
        output.Commit(input);
        if (placed != nullptr) *placed = output.Placed();
    } catch (const TFailure& failure) {
        return failure.Text();
    }
    return {};
}

// A rename that fails the way the case says, the given number of times, then works.
struct TRenameFailure {
    DWORD error;
    int times;  // then the rename works; -1: never
    enum { Kept, Removed, FolderTakesTheName } destination;
};
TRenameFailure renameFailure;
int renames = 0;

bool FailingRename(HANDLE file, const std::u16string& path) {
    const int turn = renames++;
    if (renameFailure.times >= 0 && turn >= renameFailure.times) return RenameByHandle(file, path);
    if (turn == 0 && renameFailure.destination != TRenameFailure::Kept) {
        DeleteFileW(Wide(path));
        if (renameFailure.destination == TRenameFailure::FolderTakesTheName) CreateDirectoryW(Wide(path), nullptr);
    }
    SetLastError(renameFailure.error);
    return false;
}

// Whatever the rename meets, the destination ends with its old content or the complete new one; a
// short hold is waited out; and only where the old file is gone and the new content cannot take
// its name does the temporary file stay, read-only, named by the failure.
TEST(OutputFile, FailedRenameLeavesTheOldOrTheNewContent) {
    struct TCase {
        const char* what;
        TRenameFailure failure;
        const char* destination;  // content afterwards
        UINT message;             // 0: no failure
        bool temporaryStays;
    } cases[] = {
        {"held for a moment: waited for", {ERROR_SHARING_VIOLATION, 3, TRenameFailure::Kept}, "new", 0, false},
        {"locked for a moment: waited for", {ERROR_LOCK_VIOLATION, 2, TRenameFailure::Kept}, "new", 0, false},
        // Another program kept the file: a sync client or a scanner, which Windows answers "access denied".
        {"held for good", {ERROR_SHARING_VIOLATION, -1, TRenameFailure::Kept}, "old", IDS_CREATE_HELD_REASON, false},
        {"refused for good", {ERROR_ACCESS_DENIED, -1, TRenameFailure::Kept}, "old", IDS_CREATE_HELD_REASON, false},
        {"old file being removed by another program", {ERROR_ACCESS_DENIED, 2, TRenameFailure::Removed}, "new", 0, false},
        {"old file removed meanwhile, the name never free", {ERROR_PATH_NOT_FOUND, -1, TRenameFailure::Removed}, "<absent>", IDS_NEW_CONTENT_KEPT, true},
        {"a folder took the name", {ERROR_ACCESS_DENIED, -1, TRenameFailure::FolderTakesTheName}, "<absent>", IDS_NEW_CONTENT_KEPT, true},
    };
    for (const TCase& c : cases) {
        TTempFolder folder;
        const std::u16string path = folder.Path(u"out.csv");
        WriteBytes(folder.Path(u"in.csv"), "x");
        WriteBytes(path, "old");
        renameFailure = c.failure;
        renames = 0;
        TFileStart start;
        const std::u16string text = WriteNew(path, folder.Path(u"in.csv"), start, FailingRename);
        const UINT message = text.empty()                                                  ? 0
                             : text == HeldMessage(path, folder.Folder(), c.failure.error) ? IDS_CREATE_HELD_REASON
                                                                                           : IDS_NEW_CONTENT_KEPT;
        EXPECT_EQ(c.message, message) << c.what << ": " << Narrow(text);
        EXPECT_EQ(c.destination, ReadBytes(path)) << c.what;
        std::vector<std::u16string> temporaries;
        for (const std::u16string& name : folder.Files()) {
            if (name.starts_with(u"~zarn")) temporaries.push_back(name);
        }
        ASSERT_EQ(c.temporaryStays ? 1u : 0u, temporaries.size()) << c.what;
        if (!c.temporaryStays) continue;
        const std::u16string kept = folder.Path(temporaries[0]);
        EXPECT_EQ("new", ReadBytes(kept)) << c.what;
        EXPECT_TRUE(GetFileAttributesW(Wide(kept)) & FILE_ATTRIBUTE_READONLY) << c.what;
        EXPECT_EQ(FillMessage(LoadMessage(IDS_NEW_CONTENT_KEPT), {path, Aside(SystemMessage(c.failure.error)), kept, u"out.csv"}),
                  text) << c.what;
        SetFileAttributesW(Wide(kept), FILE_ATTRIBUTE_NORMAL);
    }
}

// Puts the file under another name than path, and reports the rename done.
bool RenamedElsewhereButReportedDone(HANDLE file, const std::u16string& path) { return RenameByHandle(file, path + u".elsewhere"); }

// A rename reported done after which the temporary file's name is gone, but the destination's name
// holds another file (both ids unique): nothing was put in place. The old content stays, the
// failure is the create message with the system's text for a failed device, and the temporary
// file goes, under whatever name it has.
TEST(OutputFile, ARenameReportedDoneIsCheckedByTheDestinationsId) {
    TTempFolder folder;
    const std::u16string path = folder.Path(u"out.csv");
    WriteBytes(folder.Path(u"in.csv"), "x");
    WriteBytes(path, "old");
    TFileStart start;
    EXPECT_EQ(CreateMessage(path, ERROR_GEN_FAILURE), WriteNew(path, folder.Path(u"in.csv"), start, RenamedElsewhereButReportedDone));
    EXPECT_EQ("old", ReadBytes(path));
    std::vector<std::u16string> names = folder.Files();
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::u16string>{u"in.csv", u"out.csv"}), names);
}

// Folders that RenamedButReported moves right after its rename.
std::u16string movedFrom, movedTo;

// Renames, then moves the folder from movedFrom to movedTo (where set), and reports a failure, as
// a system does that looks the new name up again after the rename.
bool RenamedButReported(HANDLE file, const std::u16string& path) {
    const bool renamed = RenameByHandle(file, path);
    if (!movedFrom.empty()) MoveFileW(Wide(movedFrom), Wide(movedTo));
    SetLastError(renamed ? ERROR_NOT_ENOUGH_MEMORY : GetLastError());
    return false;
}

// A rename that took place but was reported as failed, also while the destination's folder was
// moved at that moment: the new content has the name, which is what a run reports (no failure, no
// read-only file, no temporary file left).
TEST(OutputFile, ARenameReportedFailedThatTookPlaceIsASuccess) {
    for (const bool folderMoved : {false, true}) {
        TTempFolder parent;
        const std::u16string before = parent.Path(u"prog"), after = parent.Path(u"moved");
        ASSERT_TRUE(CreateDirectoryW(Wide(before), nullptr));
        WriteBytes(before + u"\\out.csv", "old");
        WriteBytes(parent.Path(u"in.csv"), "x");
        movedFrom = folderMoved ? before : u"";
        movedTo = after;
        TFileStart start;
        TFileFacts placed;
        const std::u16string text = WriteNew(before + u"\\out.csv", parent.Path(u"in.csv"), start, RenamedButReported, &placed);
        EXPECT_EQ(u"", text) << "folder moved: " << folderMoved << ": " << Narrow(text);
        const std::u16string folder = folderMoved ? after : before;
        EXPECT_EQ("new", ReadBytes(folder + u"\\out.csv")) << "folder moved: " << folderMoved;
        // The start learns which file has the name now, as it does after a rename reported done.
        const TFileHandle now = OpenForQuery(folder + u"\\out.csv");
        ASSERT_TRUE(now);
        // (By the id alone: a system may not tell the volume of an open file whose folder was moved.)
        const std::optional<TFileIdentity> there = FactsOf(now.Get()).identity;
        ASSERT_TRUE(there && placed.identity) << "folder moved: " << folderMoved;
        EXPECT_TRUE(there->SameId(*placed.identity)) << "folder moved: " << folderMoved;
        EXPECT_NE(u"", placed.finalPath) << "folder moved: " << folderMoved;
        EXPECT_FALSE(GetFileAttributesW(Wide(folder + u"\\out.csv")) & FILE_ATTRIBUTE_READONLY);
        WIN32_FIND_DATAW found;
        std::vector<std::u16string> names;
        const TFindHandle search(FindFirstFileW(Wide(folder + u"\\*"), &found));
        do names.push_back(ToU16(found.cFileName)); while (search && FindNextFileW(search.Get(), &found));
        std::sort(names.begin(), names.end());
        EXPECT_EQ((std::vector<std::u16string>{u".", u"..", u"out.csv"}), names) << "folder moved: " << folderMoved;
        DeleteFileW(Wide(folder + u"\\out.csv"));
        RemoveDirectoryW(Wide(folder));
    }
    movedFrom.clear();
}

// The id of a file as a drive with ids of its own tells it: every byte fill. A folder keeps its own
// id, so that a moved folder is found.
std::optional<TFileIdentity> FilledId(HANDLE file, BYTE fill) {
    FILE_BASIC_INFO basic;
    if (GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) &&
        (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return IdentityOf(file);
    }
    TFileIdentity identity{1, {}, true};
    std::fill(std::begin(identity.id.Identifier), std::end(identity.id.Identifier), fill);
    return identity;
}

// Ids of files that prove nothing: the temporary file's handle tells the id 0 and every other
// file's the id of all ones, as a file system may that has no ids of its own (the temporary file's
// handle seen by RenameAsTold).
HANDLE temporaryHandle = nullptr;
std::optional<TFileIdentity> IdsThatProveNothing(HANDLE file) { return FilledId(file, file == temporaryHandle ? 0x00 : 0xFF); }

// Files on a drive whose ids look unique and prove nothing: every file has the same one.
std::optional<TFileIdentity> OneIdForEveryFile(HANDLE file) { return FilledId(file, 0x5A); }

// Only the temporary file (once renamed) has an id of its own; every other file the id of all ones.
std::optional<TFileIdentity> OnlyTheTemporarysIdIsUnique(HANDLE file) {
    return file == temporaryHandle ? IdentityOf(file) : FilledId(file, 0xFF);
}

// Ids of a start's own that are not the system's (unique, each file its own): the system's with a bit
// turned.
std::optional<TFileIdentity> IdsOfItsOwn(HANDLE file) {
    std::optional<TFileIdentity> identity = IdentityOf(file);
    if (identity) identity->id.Identifier[0] ^= 0x01;
    return identity;
}

// Only the temporary file's handle tells an id, one of the start's own: no other file tells any.
std::optional<TFileIdentity> OnlyTheTemporaryTellsAnId(HANDLE file) {
    return file == temporaryHandle ? IdsOfItsOwn(file) : std::nullopt;
}

// How RenameAsTold renames: whether it puts the file in place, then moves the destination's folder
// (from movedFrom to movedTo), and what it reports.
struct TRenameAsTold {
    bool renames, movesFolder, reportsDone;
};
TRenameAsTold renameAsTold;

bool RenameAsTold(HANDLE file, const std::u16string& path) {
    temporaryHandle = file;
    if (renameAsTold.renames && !RenameByHandle(file, path)) return false;
    if (renameAsTold.movesFolder) MoveFileW(Wide(movedFrom), Wide(movedTo));
    SetLastError(renameAsTold.reportsDone ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY);
    return renameAsTold.reportsDone;
}

// Where no id proves anything, an id that differs proves nothing either: a rename that put the new
// content in place is a success, however it was reported; and an old file that cannot be told from
// another, in the folder that was moved meanwhile, is not taken for the old one: the new content
// stays, read-only, and the failure names it. Where every file has one id that looks unique, the
// start asks every file's id the same way, so the old file, still there, is found as itself.
TEST(OutputFile, IdsThatProveNothingAreNeverCompared) {
    struct TCase {
        const char* what;
        TRenameAsTold rename;
        TIdentityOf identityOf;
        const char* destination;  // content afterwards, in the folder where it is then
        UINT message;             // 0: no failure
    } cases[] = {
        {"renamed, reported done", {true, false, true}, IdsThatProveNothing, "new", 0},
        {"renamed, reported failed", {true, false, false}, IdsThatProveNothing, "new", 0},
        {"renamed, folder moved, reported failed", {true, true, false}, IdsThatProveNothing, "new", 0},
        {"not renamed, folder moved, reported failed", {false, true, false}, IdsThatProveNothing, "old", IDS_NEW_CONTENT_KEPT},
        // One unique id of the two proves nothing.
        {"renamed, reported done, only the temporary's id unique", {true, false, true}, OnlyTheTemporarysIdIsUnique, "new", 0},
        {"not renamed, folder moved, reported failed, one id for every file", {false, true, false}, OneIdForEveryFile, "old",
         IDS_CREATE_FAILED},
        // The file placed is told by the start's ids, as every other file is.
        {"renamed, reported done, ids of the start's own", {true, false, true}, IdsOfItsOwn, "new", 0},
        {"renamed, reported failed, ids of the start's own", {true, false, false}, IdsOfItsOwn, "new", 0},
        // The file at the name is asked by the start's ids too: it tells none, so nothing proves it another.
        {"renamed, reported done, only the temporary file tells an id", {true, false, true}, OnlyTheTemporaryTellsAnId, "new", 0},
    };
    for (const TCase& c : cases) {
        TTempFolder parent;
        const std::u16string before = parent.Path(u"prog"), after = parent.Path(u"moved");
        ASSERT_TRUE(CreateDirectoryW(Wide(before), nullptr));
        WriteBytes(before + u"\\out.csv", "old");
        WriteBytes(parent.Path(u"in.csv"), "x");
        movedFrom = before;
        movedTo = after;
        renameAsTold = c.rename;
        TFileStart start;
        start.identityOf = c.identityOf;
        TFileFacts placed;
        const std::u16string text = WriteNew(before + u"\\out.csv", parent.Path(u"in.csv"), start, RenameAsTold, &placed);
        temporaryHandle = nullptr;
        const std::u16string folder = c.rename.movesFolder ? after : before;
        if (c.message == 0 && c.identityOf == IdsOfItsOwn) {
            const TFileHandle now = OpenForQuery(folder + u"\\out.csv");
            ASSERT_TRUE(now) << c.what;
            EXPECT_TRUE(placed.identity && c.identityOf(now.Get()) && placed.identity->SameId(*c.identityOf(now.Get()))) << c.what;
        }
        EXPECT_EQ(c.destination, ReadBytes(folder + u"\\out.csv")) << c.what;
        std::vector<std::u16string> temporaries;
        WIN32_FIND_DATAW found;
        const TFindHandle search(FindFirstFileW(Wide(folder + u"\\~zarn*"), &found));
        if (search) do temporaries.push_back(ToU16(found.cFileName)); while (FindNextFileW(search.Get(), &found));
        if (c.message != IDS_NEW_CONTENT_KEPT) {
            const std::u16string told =
                c.message == 0 ? u"" : FillMessage(LoadMessage(c.message), {before + u"\\out.csv", SystemMessage(ERROR_NOT_ENOUGH_MEMORY)});
            EXPECT_EQ(told, text) << c.what << ": " << Narrow(text);
            EXPECT_TRUE(temporaries.empty()) << c.what;
        } else {
            ASSERT_EQ(1u, temporaries.size()) << c.what << ": " << Narrow(text);
            const std::u16string kept = folder + u"\\" + temporaries[0];
            EXPECT_EQ("new", ReadBytes(kept)) << c.what;
            EXPECT_EQ(FillMessage(LoadMessage(c.message),
                                  {before + u"\\out.csv", Aside(SystemMessage(ERROR_NOT_ENOUGH_MEMORY)), kept, u"out.csv"}),
                      text) << c.what;
            SetFileAttributesW(Wide(kept), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(Wide(kept));
        }
        DeleteFileW(Wide(folder + u"\\out.csv"));
        RemoveDirectoryW(Wide(folder));
    }
    movedFrom.clear();
}

// The folder that holds the destination is renamed while the output is written: the old file
// stays as it was, in the folder under its new name, and no temporary file is left in it.
TEST(OutputFile, FolderRenamedMeanwhileKeepsTheOldFileAndLeavesNoTemporary) {
    TTempFolder parent;
    const std::u16string before = parent.Path(u"prog"), after = parent.Path(u"moved");
    ASSERT_TRUE(CreateDirectoryW(Wide(before), nullptr));
    WriteBytes(before + u"\\out.csv", "old");
    WriteBytes(parent.Path(u"in.csv"), "x");
    TFileStart start;
    TInputFile input(parent.Path(u"in.csv"));
    bool failed = false;
    try {
        TOutputFile output(before + u"\\out.csv", input.Handle(), start);
        output.Write("new", 3);
        ASSERT_TRUE(MoveFileW(Wide(before), Wide(after))) << GetLastError();
        output.Commit(input);
    } catch (const TFailure& failure) {
        failed = true;
        EXPECT_EQ(CreateMessage(before + u"\\out.csv", ERROR_PATH_NOT_FOUND), failure.Text()) << Narrow(failure.Text());
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ("old", ReadBytes(after + u"\\out.csv"));
    WIN32_FIND_DATAW found;
    std::vector<std::u16string> names;
    const TFindHandle search(FindFirstFileW(Wide(after + u"\\*"), &found));
    do names.push_back(ToU16(found.cFileName)); while (search && FindNextFileW(search.Get(), &found));
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::u16string>{u".", u"..", u"out.csv"}), names);
    DeleteFileW(Wide(after + u"\\out.csv"));
    RemoveDirectoryW(Wide(after));
}

// Which handles are on one file, on a file system whose ids are unique: the same name opened
// twice, two names of one file (a hard link), two files, and a file beside its folder.
TEST(Sameness, TellsFilesByPathIdAndNames) {
    TTempFolder folder;
    WriteBytes(folder.Path(u"a.csv"), "a");
    WriteBytes(folder.Path(u"b.csv"), "b");
    ASSERT_TRUE(CreateHardLinkW(Wide(folder.Path(u"link.csv")), Wide(folder.Path(u"a.csv")), nullptr)) << GetLastError();
    const struct {
        const char16_t* first;
        const char16_t* second;
        TSameness sameness;
    } cases[] = {
        {u"a.csv", u"a.csv", TSameness::Same},          // one name: one file
        {u"a.csv", u"link.csv", TSameness::Same},       // two names of it: the unique id tells
        {u"a.csv", u"b.csv", TSameness::Different},
        {u"a.csv", u"", TSameness::Different},          // the folder
    };
    for (const auto& c : cases) {
        const TFileHandle first = OpenForQuery(folder.Path(c.first)), second = OpenForQuery(folder.Path(c.second));
        ASSERT_TRUE(first && second);
        EXPECT_EQ(c.sameness, Sameness(FactsOf(first.Get()), FactsOf(second.Get()))) << Narrow(c.first) << " " << Narrow(c.second);
    }
}

std::optional<TFileIdentity> NoId(HANDLE) { return std::nullopt; }
bool NamesNotTold(HANDLE, DWORD&) { return false; }

// Two files of one folder, where the system tells no id: a single name proves them apart by their
// final paths; a count of names the system did not tell proves nothing.
TEST(FactsOf, ACountOfNamesNotToldProvesNothing) {
    TTempFolder folder;
    WriteBytes(folder.Path(u"a.csv"), "a");
    WriteBytes(folder.Path(u"b.csv"), "b");
    const TFileHandle a = OpenForQuery(folder.Path(u"a.csv")), b = OpenForQuery(folder.Path(u"b.csv"));
    ASSERT_TRUE(a && b);
    const struct {
        const char* what;
        TNamesOf namesOf;
        DWORD names;
        TSameness sameness;
    } cases[] = {
        {"told: one name each", NamesOf, 1, TSameness::Different},
        {"not told", NamesNotTold, 0, TSameness::Unknown},
    };
    for (const auto& c : cases) {
        const TFileFacts first = FactsOf(a.Get(), NoId, c.namesOf), second = FactsOf(b.Get(), NoId, c.namesOf);
        EXPECT_EQ(c.names, first.names) << c.what;
        EXPECT_EQ(c.sameness, Sameness(first, second)) << c.what;
    }
}

// An identity as the system reports it: a 128-bit id (extended), or a 64-bit index in the first
// eight bytes. fill: the other bytes, which an index leaves undefined.
TFileIdentity MadeIdentity(std::initializer_list<BYTE> bytes, bool extended = true, BYTE fill = 0) {
    TFileIdentity identity{7, {}, extended};
    std::fill(std::begin(identity.id.Identifier), std::end(identity.id.Identifier), fill);
    std::copy(bytes.begin(), bytes.end(), identity.id.Identifier);
    return identity;
}

TEST(FileIdentity, OnlyAnIdThatNamesOneFileIsUnique) {
    const BYTE ones = 0xFF;
    const struct {
        const char* what;
        TFileIdentity identity;
        bool unique;
    } cases[] = {
        {"id 0", MadeIdentity({}), false},
        {"id of all ones: none", MadeIdentity({}, true, ones), false},
        {"one bit at the end", MadeIdentity({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), true},
        {"all ones but one byte", MadeIdentity({0xFE}, true, ones), true},
        {"index 0, whatever lies past it", MadeIdentity({0, 0, 0, 0, 0, 0, 0, 0}, false, 0x5A), false},
        {"index of all ones", MadeIdentity({}, false, ones), false},
        {"index of all ones, zeros past it", MadeIdentity({ones, ones, ones, ones, ones, ones, ones, ones}, false), false},
        {"index 1", MadeIdentity({1}, false), true},
        {"index in its last byte", MadeIdentity({0, 0, 0, 0, 0, 0, 0, 1}, false, ones), true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.unique, c.identity.IsUnique()) << c.what;
}

// Whether two files are one, from what the system told of each; what it did not tell (no id, no
// final path, no count of names) proves nothing, and an id that is not unique proves nothing.
// Unknown is the safe side wherever nothing proves Same or Different.
TEST(Sameness, AnswersOnlyWhatTheFactsProve) {
    const TFileIdentity one = MadeIdentity({1}), two = MadeIdentity({2}), zero = MadeIdentity({}),
                        ones = MadeIdentity({}, true, 0xFF);
    const std::optional<TFileIdentity> none;
    const std::u16string a = u"\\\\?\\C:\\a.csv", b = u"\\\\?\\C:\\b.csv";
    const struct {
        const char* what;
        TFileFacts first, second;
        TSameness sameness;
    } cases[] = {
        {"one path, one id", {one, a, 1}, {one, a, 1}, TSameness::Same},
        {"one path, two unique ids: replaced meanwhile", {one, a, 1}, {two, a, 1}, TSameness::Different},
        {"two unique ids, no paths", {one, u"", 0}, {two, u"", 0}, TSameness::Different},
        {"one unique id, two names each: a hard link", {one, a, 2}, {one, b, 2}, TSameness::Same},
        {"one unique id, no paths", {one, u"", 0}, {one, u"", 0}, TSameness::Same},
        {"one unique id, two paths, a single name", {one, a, 1}, {one, b, 3}, TSameness::Different},
        {"one path, ids 0", {zero, a, 0}, {zero, a, 0}, TSameness::Same},
        {"ids 0, two paths, a single name", {zero, a, 1}, {zero, b, 0}, TSameness::Different},
        {"ids 0, two paths, names not told", {zero, a, 0}, {zero, b, 0}, TSameness::Unknown},
        {"ids 0, two paths, several names", {zero, a, 2}, {zero, b, 2}, TSameness::Unknown},
        {"ids 0, no paths", {zero, u"", 1}, {zero, u"", 1}, TSameness::Unknown},
        {"ids of all ones, no paths", {ones, u"", 1}, {ones, u"", 1}, TSameness::Unknown},
        {"a unique id and id 0, no paths", {one, u"", 1}, {zero, u"", 1}, TSameness::Unknown},
        {"a unique id and all ones, no paths", {one, u"", 1}, {ones, u"", 1}, TSameness::Unknown},
        {"no ids, no paths", {none, u"", 1}, {none, u"", 1}, TSameness::Unknown},
        {"no id on one side, two paths, names not told", {none, a, 0}, {one, b, 0}, TSameness::Unknown},
        {"a path on one side only", {zero, a, 1}, {zero, u"", 1}, TSameness::Unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.sameness, Sameness(c.first, c.second)) << c.what;
        EXPECT_EQ(c.sameness, Sameness(c.second, c.first)) << c.what << ", the other way round";
    }
}

// The running program's own file, as destination and as input at once (the program dropped on
// itself), is refused before anything is written.
TEST(OutputFile, RefusesTheRunningProgramAlsoAsItsOwnInput) {
    const std::u16string program = ProgramPath();
    const std::string before = ReadBytes(program).substr(0, 4096);
    TFileStart start;
    TInputFile input(program);
    try {
        TOutputFile output(program, input.Handle(), start);
        ADD_FAILURE() << "created";
    } catch (const TFailure& failure) {
        EXPECT_EQ(CreateMessage(program, ERROR_SHARING_VIOLATION), failure.Text());
    }
    input.Close();
    EXPECT_EQ(before, ReadBytes(program).substr(0, 4096));
}

// The program's file is refused as a destination whatever the input: the destination is what is
// compared with it. Here a plain file stands for the program, so that the refusal is the start's
// own and not the system's.
TEST(OutputFile, RefusesTheProgramsFileAsADestinationFromAnyInput) {
    TTempFolder folder;
    const std::u16string program = folder.Path(u"program.exe");
    WriteBytes(program, "MZ program");
    WriteBytes(folder.Path(u"in.csv"), "x");
    TFileStart start;
    start.program = FactsOf(OpenForQuery(program).Get());
    TInputFile input(folder.Path(u"in.csv"));
    try {
        TOutputFile output(program, input.Handle(), start);
        ADD_FAILURE() << "created";
    } catch (const TFailure& failure) {
        EXPECT_EQ(CreateMessage(program, ERROR_SHARING_VIOLATION), failure.Text());
    }
    EXPECT_EQ("MZ program", ReadBytes(program));
    EXPECT_EQ(2u, folder.Files().size());
}

TEST(OutputFile, RefusesWhatCreatingTheDestinationWouldRefuse) {
    TTempFolder folder;
    WriteBytes(folder.Path(u"in.csv"), "x");
    TFileStart start;
    TInputFile input(folder.Path(u"in.csv"));
    struct TCase {
        const char* what;
        std::u16string name;
        DWORD attributes;  // 0: the destination does not exist beforehand
        DWORD error;
    } cases[] = {
        {"read-only", u"ro.csv", FILE_ATTRIBUTE_READONLY, ERROR_ACCESS_DENIED},
        {"hidden", u"hidden.csv", FILE_ATTRIBUTE_HIDDEN, ERROR_ACCESS_DENIED},
        {"system", u"system.csv", FILE_ATTRIBUTE_SYSTEM, ERROR_ACCESS_DENIED},
        {"folder missing", u"nowhere\\out.csv", 0, ERROR_PATH_NOT_FOUND},
    };
    for (const TCase& c : cases) {
        const std::u16string path = folder.Path(c.name);
        if (c.attributes != 0) {
            WriteBytes(path, "keep");
            ASSERT_TRUE(SetFileAttributesW(Wide(path), c.attributes));
        }
        try {
            TOutputFile output(path, input.Handle(), start);
            ADD_FAILURE() << c.what << ": created";
        } catch (const TFailure& failure) {
            EXPECT_EQ(CreateMessage(path, c.error), failure.Text()) << c.what;
        }
        if (c.attributes != 0) EXPECT_EQ("keep", ReadBytes(path)) << c.what;
    }
    EXPECT_EQ(4u, folder.Files().size()) << "no temporary file is left";
}

TEST(OutputFile, RefusesADestinationHeldOpenElsewhere) {
    TTempFolder folder;
    const std::u16string path = folder.Path(u"held.csv");
    WriteBytes(folder.Path(u"in.csv"), "x");
    WriteBytes(path, "keep");
    TFileHandle holder(CreateFileW(Wide(path), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);
    TFileStart start;
    TInputFile input(folder.Path(u"in.csv"));
    try {
        TOutputFile output(path, input.Handle(), start);
        FAIL() << "created";
    } catch (const TFailure& failure) {
        EXPECT_EQ(HeldMessage(path, folder.Folder(), ERROR_SHARING_VIOLATION), failure.Text());
    }
    holder.Close();
    EXPECT_EQ("keep", ReadBytes(path));
}

// The destination is there when asked about, then held by another program that deletes it while the
// output waits for it: it is gone, and nothing of what was asked about it stays with the output.
TEST(OutputFile, ADestinationGoneWhileHeldIsForgotten) {
    TTempFolder folder;
    const std::u16string path = folder.Path(u"out.csv");
    WriteBytes(folder.Path(u"in.csv"), "x");
    WriteBytes(path, "old");
    TFileHandle holder(CreateFileW(Wide(path), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);
    // Deletes it and lets go, well after the output has asked about it and while it waits.
    std::thread deleter([&] {
        Sleep(60);
        EXPECT_TRUE(MarkForDeletion(holder.Get(), true));
        holder.Close();
    });
    TFileStart start;
    TInputFile input(folder.Path(u"in.csv"));
    TOutputFile output(path, input.Handle(), start);
    deleter.join();
    EXPECT_FALSE(output.Destination().has_value());
    output.Write("new", 3);
    output.Commit(input);
    EXPECT_EQ("new", ReadBytes(path));
}

// The whole pipeline on real files: generated files through TInputFile, the stamper and
// TOutputFile in tiny pieces, so that the start's two threads hand each other hundreds of pieces
// per file, against the whole-file model; with the system's ANSI code page and with UTF-8
// as the ANSI code page. All files of one start: its threads serve one file after another, also
// after a file that failed.
TEST(TextFiles, StampingThroughRealFilesMatchesTheWholeFileModel) {
    TTempFolder folder;
    TFileStart start;
    for (const UINT codePage : {UINT{CP_ACP}, UINT{CP_UTF8}}) {
        TWin32CodePage ansi(codePage, 0, TFailure(u"invalid"));
        TWin32CodePage utf8(CP_UTF8, MB_ERR_INVALID_CHARS, TFailure(u"bad UTF-8"));
        TCachedCodePage cachedAnsi(ansi), cachedUtf8(utf8), aheadAnsi(ansi), aheadUtf8(utf8);
        std::mt19937 random(GetACP() + codePage + 3);
        const std::u16string stamp = u",2026/12/10";
        const std::u16string in = folder.Path(u"in.csv"), out = folder.Path(u"out.csv");
        for (int i = 0; i < 60; ++i) {
            std::string file;
            while (file.size() < 4000) file += GenerateFile(random);  // marks inside stay text
            WriteBytes(in, file);
            const std::size_t piece = std::uniform_int_distribution<std::size_t>(8, 24)(random);
            std::string expected, actual;
            try {
                expected = ModelStamp(file, ansi, utf8, stamp);
            } catch (const TFailure&) {
                expected = "failure";
            }
            try {
                TInputFile input(in);
                TOutputFile output(out, input.Handle(), start);
                StampText(input, {{cachedAnsi, cachedUtf8}, {aheadAnsi, aheadUtf8}}, stamp, output, start.buffers, start.workers,
                          piece);
                output.Commit(input);
                actual = ReadBytes(out);
            } catch (const TFailure&) {
                actual = "failure";
            }
            ASSERT_EQ(expected, actual) << "code page " << codePage << " (" << GetACP() << "), case " << i
                                        << ", pieces of " << piece;
        }
    }
    EXPECT_EQ(2u, folder.Files().size()) << "no temporary file is left";
}

}  // namespace
}  // namespace zarn::testing
