// The Win32 helpers: system error texts, the string table and filling message templates, handles,
// and the background thread's hand-over.
#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/temporary_folder.h"
#include "win/background_work.h"
#include "win/box_room.h"
#include "win/file_access.h"
#include "win/handle.h"
#include "win/messages.h"
#include "win/paths.h"
#include "win/utf16.h"

namespace zarn::testing {
namespace {

TEST(SystemMessage, TrimsSpacesLineBreaksAndFullStopsFromTheEnd) {
    for (DWORD error : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_DISK_FULL}) {
        const std::u16string text = SystemMessage(error);
        ASSERT_FALSE(text.empty()) << error;
        EXPECT_GT(text.back(), u' ') << error;
        EXPECT_NE(u'.', text.back()) << error;
    }
}

TEST(SystemMessage, UnknownErrorGivesEmptyText) { EXPECT_EQ(u"", SystemMessage(0x3FFFFFF1)); }

TEST(LoadMessage, StringTableTextsAreVerbatim) {
    struct TCase {
        UINT id;
        std::u16string text;
    } cases[] = {
        {IDS_OPEN_FAILED, u"ファイル %s は開けません。 %s "},  // ends with a space
        {IDS_CREATE_FAILED, u"ファイル \"%s\" を作成できません。%s"},
        {IDS_WRITE_FAILED, u"ストリームへの書き込みエラー"},
        {IDS_READ_FAILED, u"ストリームの読み込みエラー"},
        {IDS_CODE_PAGE_INVALID, u"コード ページが無効です"},
        {IDS_DATE_INVALID, u"日付に変換できない値が渡されました"},
    };
    for (const TCase& c : cases) EXPECT_EQ(c.text, LoadMessage(c.id)) << c.id;
}

TEST(FillMessage, FillsPlaceholdersInOrder) {
    EXPECT_EQ(u"a X b Y c", FillMessage(u"a %s b %s c", {u"X", u"Y"}));
    EXPECT_EQ(u"a %s", FillMessage(u"a %s", {}));          // nothing to fill with
    EXPECT_EQ(u"100% X", FillMessage(u"100% %s", {u"X"}));  // a lone percent sign stays
}

// The program's own texts end in one full stop of their own: the failure report adds none.
TEST(LoadMessage, TheProgramsOwnTextsEndInOneIdeographicFullStop) {
    for (UINT id : {IDS_OPEN_REASON, IDS_CREATE_REASON, IDS_READ_REASON, IDS_WRITE_REASON, IDS_CODE_PAGE_REASON,
                    IDS_DATE_REASON, IDS_BAD_UTF8, IDS_OUTPUT_WRITTEN_ALREADY, IDS_OUTPUT_IS_INPUT, IDS_UNEXPECTED,
                    IDS_SAVED_AGAIN, IDS_CREATE_GUARDED_REASON, IDS_CREATE_REFUSED_REASON, IDS_CREATE_HELD_REASON,
                    IDS_READ_CLOUD_REASON, IDS_READ_NETWORK_REASON, IDS_WRITE_NETWORK_REASON, IDS_WRITE_OTHER_REASON,
                    IDS_NEW_CONTENT_KEPT, IDS_KEPT_AS_IT_WAS, IDS_CHARACTERS_NOT_HELD, IDS_LAST_BYTE_NOT_HELD,
                    IDS_KEPT_ADVICE, IDS_CHARACTERS_REPLACED, IDS_LAST_BYTE_LEFT_OUT, IDS_WINDOW_FAILED, IDS_DAMAGED,
                    IDS_START_SUMMARY, IDS_LEFT_OUT, IDS_OUTPUT_IS_INPUT_REASON, IDS_WRITTEN_ALREADY_REASON,
                    IDS_CHARACTERS_NOT_HELD_REASON, IDS_KEPT_ODD_ADVICE, IDS_REPLACED_REASON, IDS_OPEN_DEVICE_REASON,
                    IDS_LIST_FAILED}) {
        const std::u16string text = LoadMessage(id);
        EXPECT_TRUE(text.ends_with(u"\u3002") && !text.ends_with(u"\u3002\u3002") && text.find(u"\u3002.") == text.npos) << id;
    }
}

// A device name is named as the user gave it, with its folder's full path.
// Each failure of the platform is told with its cause and what to do, by its error code: the text
// of a start of one file is the platform's (with the failure report's full stop) and, where that
// alone leaves the user at a loss, the reason on a line beneath; the system's text, or the error
// code where the system has none, stands in the reason; a create's reason names zarn's folder.
TEST(Failures, TellTheCauseOfEachErrorAndWhatToDo) {
    enum TSite { Open, Read, Write, Create };
    const struct {
        const char* what;
        TSite site;
        DWORD error;
        TCreateMet met;  // for a create
        UINT reason;
        std::u16string_view name = u"a.csv";  // the file's, in C:\Users\tanaka\Desktop\zarn
    } cases[] = {
        // Opening the input: a program that holds it, or a name that is a device's, which no
        // program holds (told by its error, or by the device path that the system makes of it).
        {"open: held", Open, ERROR_SHARING_VIOLATION, TCreateMet::Error, IDS_OPEN_REASON},
        {"open: a device, by its error", Open, ERROR_BAD_DEVICE, TCreateMet::Error, IDS_OPEN_DEVICE_REASON},
        {"open: a device, by its name", Open, ERROR_FILE_NOT_FOUND, TCreateMet::Error, IDS_OPEN_DEVICE_REASON, u"AUX.csv"},
        {"open: a device of a number", Open, ERROR_ACCESS_DENIED, TCreateMet::Error, IDS_OPEN_DEVICE_REASON, u"com1.txt"},
        // A file only in the cloud that its provider could not bring.
        {"cloud provider not running", Read, 362, TCreateMet::Error, IDS_READ_CLOUD_REASON},
        {"cloud file not in sync", Read, 380, TCreateMet::Error, IDS_READ_CLOUD_REASON},
        {"cloud file, invalid operation", Read, 388, TCreateMet::Error, IDS_READ_CLOUD_REASON},
        {"cloud sign-in failed", Read, 389, TCreateMet::Error, IDS_READ_CLOUD_REASON},
        {"cloud network unavailable", Read, 391, TCreateMet::Error, IDS_READ_CLOUD_REASON},
        {"cloud file pinned", Read, 395, TCreateMet::Error, IDS_READ_CLOUD_REASON},
        {"cloud provider ended", Read, 404, TCreateMet::Error, IDS_READ_CLOUD_REASON},
        {"cloud request timed out", Read, 426, TCreateMet::Error, IDS_READ_CLOUD_REASON},
        // A share gone while in use: never the advice for a full disk.
        {"read: network name deleted", Read, ERROR_NETNAME_DELETED, TCreateMet::Error, IDS_READ_NETWORK_REASON},
        {"read: unexpected network error", Read, ERROR_UNEXP_NET_ERR, TCreateMet::Error, IDS_READ_NETWORK_REASON},
        {"read: network path not found", Read, ERROR_BAD_NETPATH, TCreateMet::Error, IDS_READ_NETWORK_REASON},
        {"write: network name deleted", Write, ERROR_NETNAME_DELETED, TCreateMet::Error, IDS_WRITE_NETWORK_REASON},
        {"write: unexpected network error", Write, ERROR_UNEXP_NET_ERR, TCreateMet::Error, IDS_WRITE_NETWORK_REASON},
        {"write: network path not found", Write, ERROR_BAD_NETPATH, TCreateMet::Error, IDS_WRITE_NETWORK_REASON},
        // The full-disk advice only for a full disk.
        {"disk full", Write, ERROR_DISK_FULL, TCreateMet::Error, IDS_WRITE_REASON},
        {"disk full, by handle", Write, ERROR_HANDLE_DISK_FULL, TCreateMet::Error, IDS_WRITE_REASON},
        {"write: access denied", Write, ERROR_ACCESS_DENIED, TCreateMet::Error, IDS_WRITE_OTHER_REASON},
        {"write: a cloud code", Write, 362, TCreateMet::Error, IDS_WRITE_OTHER_REASON},
        {"read: any other", Read, ERROR_NOACCESS, TCreateMet::Error, IDS_READ_REASON},
        // Creating the output.
        {"not found in a folder that is there", Create, ERROR_FILE_NOT_FOUND, TCreateMet::GuardedFolder, IDS_CREATE_GUARDED_REASON},
        {"denied to a file that is no read-only one", Create, ERROR_ACCESS_DENIED, TCreateMet::Refused, IDS_CREATE_REFUSED_REASON},
        {"denied after every wait", Create, ERROR_ACCESS_DENIED, TCreateMet::Held, IDS_CREATE_HELD_REASON},
        {"held after every wait", Create, ERROR_SHARING_VIOLATION, TCreateMet::Held, IDS_CREATE_HELD_REASON},
        {"a read-only file", Create, ERROR_ACCESS_DENIED, TCreateMet::Error, IDS_CREATE_REASON},
    };
    for (const auto& c : cases) {
        const std::u16string path = u"C:\\Users\\tanaka\\Desktop\\zarn\\" + std::u16string(c.name);
        const std::u16string system = SystemMessage(c.error);
        const std::u16string digits = ToU16(std::to_wstring(c.error));
        const std::u16string aside = system.empty() ? u" (\u30A8\u30E9\u30FC \u30B3\u30FC\u30C9 " + digits + u")" : Aside(system);
        const TFailure failure = c.site == Open    ? OpenFailure(path, c.error)
                                 : c.site == Read  ? ReadFailure(c.error)
                                 : c.site == Write ? WriteFailure(c.error)
                                                   : CreateFailure(path, c.error, c.met);
        const std::u16string platform = c.site == Open    ? FillMessage(LoadMessage(IDS_OPEN_FAILED), {NamedPath(path), system})
                                        : c.site == Read  ? LoadMessage(IDS_READ_FAILED)
                                        : c.site == Write ? LoadMessage(IDS_WRITE_FAILED)
                                                          : FillMessage(LoadMessage(IDS_CREATE_FAILED), {path, system});
        const std::u16string reason = FillMessage(LoadMessage(c.reason),
                                                  c.site == Create ? std::initializer_list<std::u16string_view>{u"C:\\Users\\tanaka\\Desktop\\zarn", aside}
                                                                   : std::initializer_list<std::u16string_view>{aside});
        EXPECT_EQ(reason, failure.Reason()) << c.what;
        if (c.site == Open || (c.site == Create && c.met == TCreateMet::Error)) {
            EXPECT_EQ(platform, failure.Text()) << c.what;
            EXPECT_EQ(TTextEnd::FullStopRule, failure.End()) << c.what;
        } else {
            EXPECT_EQ(ReportText(platform) + u"\n" + reason, failure.Text()) << c.what;
            EXPECT_EQ(TTextEnd::AsWritten, failure.End()) << c.what;
        }
    }
    // A drive's root is named with its separator.
    EXPECT_TRUE(CreateFailure(u"F:\\a.csv", ERROR_ACCESS_DENIED).Reason().starts_with(u"zarn.exe \u306E\u30D5\u30A9\u30EB\u30C0\u30FC (F:\\) "));
    // Windows' own name of the protection, as its Japanese texts give it.
    for (const UINT id : {IDS_CREATE_GUARDED_REASON, IDS_CREATE_REFUSED_REASON}) {
        EXPECT_NE(std::u16string::npos, LoadMessage(id).find(u"\uFF3B\u30B3\u30F3\u30C8\u30ED\u30FC\u30EB\u3055\u308C\u305F\u30D5\u30A9\u30EB\u30C0\u30FC \u30A2\u30AF\u30BB\u30B9\uFF3D")) << id;
    }
}

TEST(NamedPath, ADeviceNameAsGiven) {
    const std::u16string here = FullPath(u".") + (FullPath(u".").ends_with(u'\\') ? u"" : u"\\");
    struct TCase {
        std::u16string path, named;
    } cases[] = {
        {u"C:\\data\\AUX.csv", u"C:\\data\\AUX.csv"},     // a device to the system
        {u"C:/data/nul", u"C:\\data\\nul"},                // slashes, the folder as its full path
        {u"AUX", here + u"AUX"},                             // relative
        {u"\\\\.\\AUX", u"\\\\.\\AUX"},                     // given as a device
        {u"C:\\data\\in.csv", u"C:\\data\\in.csv"},       // a file: its full path
        {u"C:\\data\\..\\in.csv", u"C:\\in.csv"},
    };
    for (const TCase& c : cases) EXPECT_EQ(c.named, NamedPath(c.path)) << std::string(c.path.begin(), c.path.end());
}

TEST(FullPath, ExpandsAgainstTheCurrentDirectory) {
    wchar_t current[MAX_PATH];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, current);
    std::u16string expected(U16(current, length));
    if (expected.back() != u'\\') expected += u'\\';
    EXPECT_EQ(expected + u"in.csv", FullPath(u"in.csv"));
}

// A path whose full path reaches MAX_PATH goes to the system in the long form, whatever way it was
// written; a shorter one goes as it was written, so the system judges it as given. MAX_PATH counts
// the terminating NUL: 259 units are the most the short form holds, 260 need the long form.
TEST(LongPath, TheLongFormForPathsThatReachMaxPath) {
    const std::u16string deep = std::u16string(130, u'a') + u"\\" + std::u16string(130, u'b') + u"\\in.csv";
    wchar_t current[MAX_PATH];
    const std::u16string here(U16(current, GetCurrentDirectoryW(MAX_PATH, current)));
    const std::u16string hereSlash = here.ends_with(u'\\') ? here : here + u"\\";
    struct TCase {
        const char* what;
        std::u16string path, expected;
    } cases[] = {
        {"short: as written", u"C:/x/../in.csv", u"C:/x/../in.csv"},
        {"short wildcard: as written", u"*.csv", u"*.csv"},
        {"drive", u"C:\\" + deep, u"\\\\?\\C:\\" + deep},
        {"share", u"\\\\server\\share\\" + deep, u"\\\\?\\UNC\\server\\share\\" + deep},
        {"relative", deep, u"\\\\?\\" + hereSlash + deep},
        {"drive-relative", u"C:" + deep, u"\\\\?\\" + FullPath(u"C:") + (FullPath(u"C:").ends_with(u'\\') ? u"" : u"\\") + deep},
        {"already long", u"\\\\?\\C:\\" + deep, u"\\\\?\\C:\\" + deep},
        {"259 units: the most the short form holds", u"C:\\" + std::u16string(256, u'e'), u"C:\\" + std::u16string(256, u'e')},
        {"260 units: one too many", u"C:\\" + std::u16string(257, u'e'), u"\\\\?\\C:\\" + std::u16string(257, u'e')},
        {"259 units on a share", u"\\\\s\\h\\" + std::u16string(253, u'e'), u"\\\\s\\h\\" + std::u16string(253, u'e')},
        {"260 units on a share", u"\\\\s\\h\\" + std::u16string(254, u'e'), u"\\\\?\\UNC\\s\\h\\" + std::u16string(254, u'e')},
        {"forward slashes and dots", u"C:/" + std::u16string(130, u'a') + u"/./" + std::u16string(130, u'b') + u"/x/../in.csv",
         u"\\\\?\\C:\\" + deep},
    };
    for (const TCase& c : cases) EXPECT_EQ(c.expected, LongPath(c.path)) << c.what;
    EXPECT_EQ(u"\\\\?\\UNC\\srv\\s\\x", LongFormOf(u"\\\\srv\\s\\x"));
    EXPECT_EQ(u"\\\\.\\AUX", LongFormOf(u"\\\\.\\AUX"));
}

// A short hold is waited out, anything else is not, and a long hold is given up after about two
// seconds.
TEST(RetryWhileHeld, TriesAgainOnlyWhileAnErrorOfAHoldLasts) {
    struct TCase {
        const char* what;
        DWORD error;
        int failures;  // before a try succeeds; -1: never
        bool succeeds;
        int tries;
    } cases[] = {
        {"succeeds at once", ERROR_SHARING_VIOLATION, 0, true, 1},
        {"held three times", ERROR_SHARING_VIOLATION, 3, true, 4},
        {"locked twice", ERROR_LOCK_VIOLATION, 2, true, 3},
        {"another error: no second try", ERROR_FILE_NOT_FOUND, -1, false, 1},
        {"held for good: given up", ERROR_SHARING_VIOLATION, -1, false, static_cast<int>(std::size(kHoldSleepsMs)) + 1},
    };
    for (const TCase& c : cases) {
        int tries = 0;
        const DWORD started = GetTickCount();
        const bool result = RetryWhileHeld(
            [&] {
                if (c.failures >= 0 && tries++ >= c.failures) return true;
                if (c.failures < 0) ++tries;
                SetLastError(c.error);
                return false;
            },
            {ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION});
        EXPECT_EQ(c.succeeds, result) << c.what;
        EXPECT_EQ(c.tries, tries) << c.what;
        if (!c.succeeds) EXPECT_EQ(c.error, GetLastError()) << c.what;
        if (c.failures < 0 && c.error == ERROR_SHARING_VIOLATION) EXPECT_GE(GetTickCount() - started, 1500u) << c.what;
    }
}

// The files of a start share its waits: a file held for good is waited for about two seconds while
// they last, and past them for the brief sleeps only; every sleep is taken from them.
TEST(RetryWhileHeld, AStartWaitsForHoldersOnlyWhileItsWaitsLast) {
    THoldWaits waits{2340};
    const struct {
        const char* what;
        int tries;
        DWORD left;  // after the file
    } files[] = {
        {"the first file: every sleep", static_cast<int>(std::size(kHoldSleepsMs)) + 1, 2340 - 2015},
        {"the second: the brief sleeps, then one more while the waits last", static_cast<int>(kBriefHoldSleeps) + 2, 10},
        {"the third: the brief sleeps alone", static_cast<int>(kBriefHoldSleeps) + 1, 0},
    };
    for (const auto& file : files) {
        int tries = 0;
        const bool result = RetryWhileHeld(
            [&] {
                ++tries;
                SetLastError(ERROR_SHARING_VIOLATION);
                return false;
            },
            {ERROR_SHARING_VIOLATION}, waits);
        EXPECT_FALSE(result) << file.what;
        EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError()) << file.what;
        EXPECT_EQ(file.tries, tries) << file.what;
        EXPECT_EQ(file.left, waits.leftMs) << file.what;
    }
}

// Every handle type has the same move rule: the target closes what it held and takes the
// source's handle; the source is left empty.
// A text fits the room while it takes no more than the room across and down: exactly as high or
// as wide is within it, a pixel less room is not. Also a text with one word wider than the box's
// wrapping width, which the box cannot break.
TEST(BoxRoom, HoldsATextThatTakesNoMoreThanTheRoom) {
    const HMONITOR monitor = MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
    for (const std::u16string text : {std::u16string(u"a few words\non two lines"),
                                      std::u16string(u"\u65E5\u4ED8\u3092\u4ED8\u3051\u307E\u3057\u305F\u3002\n") +
                                          std::u16string(300, u'W')}) {
        const std::optional<SIZE> size = TBoxRoom(monitor, {1, 1}).Measure(text);
        ASSERT_TRUE(size.has_value());
        EXPECT_TRUE(TBoxRoom(monitor, *size).Holds(text));
        EXPECT_FALSE(TBoxRoom(monitor, {size->cx, size->cy - 1}).Holds(text));
        EXPECT_FALSE(TBoxRoom(monitor, {size->cx - 1, size->cy}).Holds(text));
    }
}

TEST(Handle, MovesOwnershipAndClosesWhatItHeld) {
    TFileHandle empty;
    EXPECT_FALSE(empty);
    EXPECT_TRUE(empty.Close());
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    auto open = [&] {
        return TFileHandle(CreateFileW(folder, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    };
    TFileHandle handle = open();
    ASSERT_TRUE(handle);
    TFileHandle moved(std::move(handle));
    EXPECT_FALSE(handle);
    EXPECT_TRUE(moved);

    TFileHandle target = open();
    const HANDLE old = target.Get();
    target = std::move(moved);
    DWORD flags = 0;
    EXPECT_FALSE(GetHandleInformation(old, &flags)) << "the handle the target held is closed";
    EXPECT_FALSE(moved);
    EXPECT_TRUE(GetHandleInformation(target.Get(), &flags));
    EXPECT_TRUE(target.Close());
    EXPECT_FALSE(target);

    TObjectHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const HANDLE oldEvent = event.Get();
    event = TObjectHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    EXPECT_FALSE(GetHandleInformation(oldEvent, &flags));
    EXPECT_TRUE(event);
}

// A job runs once, on the work's own thread, while the caller goes on; a second is refused until
// the first has been taken back; the next job runs on the same thread.
TEST(BackgroundWork, RunsOneJobAtATimeOnItsOwnThread) {
    struct TJob {
        int number;
        std::atomic<int>* runs;  // counts the jobs run
        HANDLE gate;             // a job waits for it to open
        int ranAs = -1;          // the count when it ran
        DWORD thread = 0;
        void Run() noexcept {
            WaitForSingleObject(gate, INFINITE);
            ranAs = (*runs)++;
            thread = GetCurrentThreadId();
        }
    };
    std::atomic<int> runs{0};
    const TObjectHandle gate(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    TBackgroundWork<TJob> work;
    EXPECT_FALSE(work.Take()) << "none held";
    ASSERT_TRUE(work.Begin({0, &runs, gate.Get()}));
    EXPECT_FALSE(work.Begin({1, &runs, gate.Get()})) << "one is held";
    Sleep(20);
    EXPECT_EQ(0, runs) << "the job waits for the gate while the caller goes on";
    SetEvent(gate.Get());
    DWORD threads[2] = {};
    for (int number = 0; number < 2; ++number) {
        if (number > 0) ASSERT_TRUE(work.Begin({number, &runs, gate.Get()}));
        const std::optional<TJob> done = work.Take();
        ASSERT_TRUE(done);
        EXPECT_EQ(number, done->number);
        EXPECT_EQ(number, done->ranAs) << "run once";
        EXPECT_NE(GetCurrentThreadId(), done->thread);
        threads[number] = done->thread;
    }
    EXPECT_EQ(threads[0], threads[1]) << "the thread is kept for the next job";
    EXPECT_FALSE(work.Take()) << "none held";
}

}  // namespace
}  // namespace zarn::testing
