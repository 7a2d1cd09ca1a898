// The stamping run's date stamp and the main window, on Windows: every result of the system that
// can fail is looked at.
#include <gtest/gtest.h>

#include <cstring>

#include "stamp/F01.h"
#include "stamp/stamp_run.h"
#include "tests/support/printing.h"
#include "tests/support/temporary_folder.h"
#include "win/failure.h"
#include "win/messages.h"

namespace zarn::testing {
namespace {

// The separator as the ANSI code page gives it back: through its 8-bit form and back.
std::u16string ThroughCodePage(char16_t separator) {
    char bytes[8];
    const int count = WideCharToMultiByte(GetACP(), 0, reinterpret_cast<const wchar_t*>(&separator), 1, bytes, 8, nullptr, nullptr);
    wchar_t back[8];
    const int units = MultiByteToWideChar(GetACP(), 0, bytes, count, back, 8);
    return std::u16string(reinterpret_cast<const char16_t*>(back), static_cast<std::size_t>(units));
}

// The stamp for a day, with the separator as written in it.
std::u16string StampOf(const SYSTEMTIME& day, const std::u16string& separator) {
    wchar_t digits[16];
    wsprintfW(digits, L"%04d|%02d|%02d", day.wYear, day.wMonth, day.wDay);
    std::u16string stamp = u",";
    for (const wchar_t* p = digits; *p != 0; ++p) {
        if (*p == L'|') stamp += separator;
        else stamp += static_cast<char16_t>(*p);
    }
    return stamp;
}

// The date goes through the ANSI code page and back: a separator that the code page holds comes
// back as itself, one that it cannot hold as the code page's substitute, in both places. A run
// across midnight may give either day.
TEST(TodaysStamp, CarriesTheDateThroughTheAnsiCodePage) {
    struct TCase {
        const char* what;
        char16_t separator;
        bool held;  // every code page holds it
    } cases[] = {
        {"slash", u'/', true},
        {"hyphen", u'-', true},
        {"full stop", u'.', true},
        {"a snowman, which no ANSI code page holds", u'\x2603', false},
        {"a fraction slash, best fitted where the code page has a fit", u'\x2044', false},
    };
    for (const TCase& c : cases) {
        const std::u16string back = ThroughCodePage(c.separator);
        if (c.held) EXPECT_EQ(std::u16string(1, c.separator), back) << c.what;
        else EXPECT_NE(std::u16string(1, c.separator), back) << c.what << ": the substitution runs";
        SYSTEMTIME before, after;
        GetLocalTime(&before);
        const std::u16string stamp = TodaysStamp({c.separator, GetACP()});
        GetLocalTime(&after);
        EXPECT_TRUE(stamp == StampOf(before, back) || stamp == StampOf(after, back)) << c.what;
    }
}

TEST(TodaysStamp, ACodePageThatCannotConvertIsAFailureNotAnEmptyStamp) {
    try {
        const std::u16string stamp = TodaysStamp({u'/', 54321});  // no such code page
        ADD_FAILURE() << "stamp of " << stamp.size() << " units";
    } catch (const TFailure& failure) {
        EXPECT_EQ(LoadMessage(IDS_CODE_PAGE_INVALID), failure.Text());
    }
}

// A clock that reads 2026-12-31 23:59 at its first reading and 2027-01-01 00:00 at every later one.
int clockReadings = 0;
void WINAPI ClockAtMidnight(LPSYSTEMTIME now) {
    *now = SYSTEMTIME{};
    if (clockReadings++ == 0) {
        now->wYear = 2026, now->wMonth = 12, now->wDay = 31, now->wHour = 23, now->wMinute = 59;
    } else {
        now->wYear = 2027, now->wMonth = 1, now->wDay = 1;
    }
}

// A start past midnight gives all of its files the date of its first: one start, one date.
TEST(StampRun, EveryFileOfAStartCarriesOneDate) {
    TTempFolder inputs, outputs;
    WriteBytes(inputs.Path(u"a.csv"), "a\r\n");
    WriteBytes(inputs.Path(u"b.csv"), "b\r\n");
    clockReadings = 0;
    TStampRun run(outputs.Folder(), {u'/', GetACP()}, {inputs.Path(u"a.csv"), inputs.Path(u"b.csv")}, ClockAtMidnight);
    ASSERT_EQ(2u, run.Count());
    run.Stamp(0);
    run.Stamp(1);
    EXPECT_EQ("a,2026/12/31\r\n", ReadBytes(outputs.Path(u"a.csv")));
    EXPECT_EQ("b,2026/12/31\r\n", ReadBytes(outputs.Path(u"b.csv")));
}

// The files of a start share their code pages and caches: a file that is not UTF-8 after its mark
// is told by its own name, also after another such file.
TEST(StampRun, EachFileThatIsNotUtf8IsToldByItsOwnName) {
    TTempFolder inputs, outputs;
    for (const char16_t* name : {u"a.csv", u"b.csv"}) WriteBytes(inputs.Path(name), "\xEF\xBB\xBFx,\xFF\r\n");
    TStampRun run(outputs.Folder(), {u'/', GetACP()}, {inputs.Path(u"a.csv"), inputs.Path(u"b.csv")});
    ASSERT_EQ(2u, run.Count());
    for (std::size_t file = 0; file < run.Count(); ++file) {
        try {
            run.Stamp(file);
            ADD_FAILURE() << "stamped " << file;
        } catch (const TFailure& failure) {
            EXPECT_EQ(FillMessage(LoadMessage(IDS_NOT_DATED), {run.InputOf(file), LoadMessage(IDS_BAD_UTF8)}), failure.Text())
                << file;
            EXPECT_EQ(LoadMessage(IDS_BAD_UTF8), failure.Reason()) << file;
        }
    }
    EXPECT_EQ(std::vector<std::u16string>{}, outputs.Files());
}

// What a test says is at a name now, for MayBeOneName's question: the file given at that name,
// or nothing.
enum class TNow { AsGiven, Nothing };
TNow now;
const TStartFile* given[2];
TStartFile AskedNow(const std::u16string& path) {
    if (now == TNow::Nothing) return {path, std::nullopt};
    return {path, given[0]->path == path ? given[0]->facts : given[1]->facts};
}

// Names are one where the system's final paths are one, two where they differ, whatever the ids
// say (hard links; a drive that gives every file id 0 and claims two names for each; a file saved
// again since). Paths that differ only in case are one name unless the folder holds two files at
// them now. Where no final path is told, a path speaks, and files not proven two may be one name.
TEST(StampRun, NamesAreOneWhereTheirFinalPathsAre) {
    const auto facts = [](BYTE id, const char16_t* finalPath, DWORD names = 1) {
        TFileIdentity identity{7, {}, true};
        std::memset(identity.id.Identifier, 0, sizeof identity.id.Identifier);
        identity.id.Identifier[0] = id;
        return std::optional<TFileFacts>(TFileFacts{identity, finalPath, names});
    };
    // An id of every byte fill: 0x00 and 0xFF are no file's own.
    const auto filled = [](BYTE fill, const char16_t* finalPath) {
        TFileIdentity identity{7, {}, true};
        std::memset(identity.id.Identifier, fill, sizeof identity.id.Identifier);
        return std::optional<TFileFacts>(TFileFacts{identity, finalPath, 1});
    };
    const std::optional<TFileFacts> untold;
    const struct {
        const char* what;
        TStartFile first, second;
        TNow now;
        bool areOne, mayBeOne;
    } cases[] = {
        {"a link followed to the other", {u"C:\\a.csv", facts(1, u"\\\\?\\C:\\a.csv")},
         {u"C:\\l\\a.csv", facts(1, u"\\\\?\\C:\\a.csv")}, TNow::AsGiven, true, true},
        {"one name, another file there now (saved again since)", {u"C:\\x.csv", facts(2, u"\\\\?\\C:\\x.csv")},
         {u"C:\\x.csv", facts(1, u"\\\\?\\C:\\x.csv")}, TNow::AsGiven, true, true},
        {"hard links: one id, two final paths", {u"C:\\a.csv", facts(1, u"\\\\?\\C:\\a.csv", 2)},
         {u"C:\\b.csv", facts(1, u"\\\\?\\C:\\b.csv", 2)}, TNow::AsGiven, false, false},
        {"ids 0, two names claimed, two final paths", {u"C:\\a.csv", facts(0, u"\\\\?\\C:\\a\\x.csv", 2)},
         {u"C:\\b.csv", facts(0, u"\\\\?\\C:\\b\\x.csv", 2)}, TNow::AsGiven, false, false},
        {"final paths in two cases, one file at them now", {u"C:\\x.csv", facts(1, u"\\\\?\\C:\\x.csv")},
         {u"C:\\X.CSV", facts(1, u"\\\\?\\C:\\X.CSV")}, TNow::AsGiven, false, true},
        {"final paths in two cases, two files at them now", {u"C:\\x.csv", facts(1, u"\\\\?\\C:\\x.csv")},
         {u"C:\\X.CSV", facts(2, u"\\\\?\\C:\\X.CSV")}, TNow::AsGiven, false, false},
        {"a link, final paths in two cases, one file at them now", {u"C:\\x.csv", facts(1, u"\\\\?\\C:\\x.csv")},
         {u"C:\\l\\x.csv", facts(1, u"\\\\?\\C:\\X.CSV")}, TNow::AsGiven, false, true},
        {"final paths in two cases, ids that differ and prove nothing", {u"C:\\x.csv", filled(0x00, u"\\\\?\\C:\\x.csv")},
         {u"C:\\X.CSV", filled(0xFF, u"\\\\?\\C:\\X.CSV")}, TNow::AsGiven, false, true},
        {"final paths in two cases, nothing there now", {u"C:\\x.csv", facts(1, u"\\\\?\\C:\\x.csv")},
         {u"C:\\X.CSV", facts(2, u"\\\\?\\C:\\X.CSV")}, TNow::Nothing, false, true},
        {"a path and a final path in another case", {u"C:\\a.csv", untold}, {u"C:\\b.csv", facts(1, u"\\\\?\\C:\\A.CSV")},
         TNow::AsGiven, false, true},
        {"a path on a share and its final path", {u"\\\\srv\\s\\a.csv", untold},
         {u"C:\\b.csv", facts(1, u"\\\\?\\UNC\\srv\\s\\a.csv")}, TNow::AsGiven, false, true},
        {"no final paths, one path", {u"C:\\a.csv", facts(1, u"")}, {u"C:\\a.csv", facts(2, u"")}, TNow::AsGiven, true, true},
        {"no final paths, one unique id", {u"C:\\a.csv", facts(1, u"")}, {u"C:\\b.csv", facts(1, u"")}, TNow::AsGiven, false, true},
        {"no final paths, two unique ids", {u"C:\\a.csv", facts(1, u"")}, {u"C:\\b.csv", facts(2, u"")}, TNow::AsGiven, false, false},
        {"no final paths, ids 0: the system cannot tell", {u"C:\\a.csv", facts(0, u"")}, {u"C:\\b.csv", facts(0, u"")},
         TNow::AsGiven, false, true},
        {"no facts, paths differing in case", {u"C:\\a.csv", untold}, {u"C:\\A.CSV", untold}, TNow::AsGiven, false, true},
        {"no facts, two paths", {u"C:\\a.csv", untold}, {u"C:\\b.csv", facts(1, u"")}, TNow::AsGiven, false, false},
        {"no facts, one path the beginning of the other", {u"C:\\a.csv", untold}, {u"C:\\a.csv.old", untold}, TNow::AsGiven,
         false, false},
    };
    for (const auto& c : cases) {
        now = c.now;
        given[0] = &c.first;
        given[1] = &c.second;
        EXPECT_EQ(c.areOne, AreOneName(c.first, c.second)) << c.what;
        EXPECT_EQ(c.areOne, AreOneName(c.second, c.first)) << c.what << ", the other way round";
        EXPECT_EQ(c.mayBeOne, MayBeOneName(c.first, c.second, AskedNow)) << c.what;
        EXPECT_EQ(c.mayBeOne, MayBeOneName(c.second, c.first, AskedNow)) << c.what << ", the other way round";
    }
}

// A file is asked about by its full path, whatever form it was typed in.
TEST(StartFileAt, TellsTheFullPathOfAFileTypedInAnyForm) {
    TTempFolder folder;
    WriteBytes(folder.Path(u"x.csv"), "x");
    wchar_t before[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_TRUE(SetCurrentDirectoryW(Wide(folder.Folder())));
    const std::u16string folderName = folder.Folder().substr(folder.Folder().rfind(u'\\') + 1);
    for (const std::u16string& path : {std::u16string(u"x.csv"), std::u16string(u".\\x.csv"), std::u16string(u"./x.csv"),
                                       u"..\\" + folderName + u"\\x.csv"}) {
        const TStartFile file = StartFileAt(path);
        EXPECT_EQ(folder.Path(u"x.csv"), file.path) << Narrow(path);
        EXPECT_TRUE(file.facts.has_value()) << Narrow(path);
    }
    SetCurrentDirectoryW(before);
}

// A drive that tells less than Wine's: nothing of any file.
TStartFile WithoutFacts(TStartFile asked) {
    asked.facts.reset();
    return asked;
}

// A drive that tells which file a name is (its id) but no final path.
TStartFile WithoutFinalPaths(TStartFile asked) {
    if (asked.facts) asked.facts->finalPath.clear();
    return asked;
}

// Where the system tells too little to prove two names apart, the start takes them for what they
// may be: an output is not written to a name that may be another input's (one that the folder finds
// under another case, or through a link, which only a final path would tell) or one it wrote
// already. Each case: the drive, the files there before ("in", "in2" or "prog", zarn's folder), the
// arguments in order, what each gets (0: its output, else the message of its failure), what zarn's
// folder then holds, and hard links made before (the new name, then the file's).
TEST(StampRun, NamesThatMayBeOneAreKeptApartWhereTheSystemTellsLittle) {
    struct TCase {
        const char* what;
        TToldOf told;
        std::vector<std::pair<std::u16string, std::string>> files;
        std::vector<std::u16string> args;
        std::vector<UINT> told_each;
        std::vector<std::pair<std::u16string, std::string>> outputs;
        std::vector<std::pair<std::u16string, std::u16string>> links = {};
    } cases[] = {
        {"an output that may be a later input (another case)", WithoutFacts,
         {{u"in\\X.CSV", "A\r\n"}, {u"prog\\x.csv", "P\r\n"}}, {u"in\\X.CSV", u"prog\\x.csv"},
         {IDS_OUTPUT_IS_INPUT, 0}, {{u"x.csv", "P,2026/12/31\r\n"}}},
        {"an output that may be a name written already (another case)", WithoutFacts,
         {{u"in\\x.csv", "A\r\n"}, {u"in2\\X.CSV", "B\r\n"}}, {u"in\\x.csv", u"in2\\X.CSV"},
         {0, IDS_OUTPUT_WRITTEN_ALREADY}, {{u"x.csv", "A,2026/12/31\r\n"}}},
        // Two names that may be one file: stamping either in place could write over the other.
        {"two names in zarn's folder in two cases", WithoutFacts, {{u"prog\\x.csv", "P\r\n"}},
         {u"prog\\x.csv", u"prog\\X.CSV"}, {IDS_OUTPUT_IS_INPUT, IDS_OUTPUT_IS_INPUT}, {{u"x.csv", "P\r\n"}}},
        // One file under two names of zarn's folder, each stamped in place: the ids say one file, and
        // no final path tells whether the names are two.
        {"two names of one file in zarn's folder, ids told, no final paths", WithoutFinalPaths, {{u"prog\\x.csv", "P\r\n"}},
         {u"prog\\x.csv", u"prog\\y.csv"}, {IDS_OUTPUT_IS_INPUT, IDS_OUTPUT_IS_INPUT}, {{u"x.csv", "P\r\n"}, {u"y.csv", "P\r\n"}},
         {{u"prog\\y.csv", u"prog\\x.csv"}}},
    };
    for (const TCase& c : cases) {
        TTempFolder in, in2, prog;
        const auto path = [&](const std::u16string& name) {
            const std::size_t slash = name.find(u'\\');
            const std::u16string folder = name.substr(0, slash);
            return (folder == u"in" ? in : folder == u"in2" ? in2 : prog).Path(name.substr(slash + 1));
        };
        for (const auto& [name, content] : c.files) WriteBytes(path(name), content);
        for (const auto& [name, existing] : c.links) {
            ASSERT_TRUE(CreateHardLinkW(Wide(path(name)), Wide(path(existing)), nullptr)) << c.what;
        }
        std::vector<std::u16string> args;
        for (const std::u16string& arg : c.args) args.push_back(path(arg));
        clockReadings = 0;
        TStampRun run(prog.Folder(), {u'/', GetACP()}, args, ClockAtMidnight, c.told);
        ASSERT_EQ(c.args.size(), run.Count()) << c.what;
        for (std::size_t file = 0; file < run.Count(); ++file) {
            UINT failed = 0;
            try {
                run.Stamp(file);
            } catch (const TFailure& failure) {
                failed = 1;  // another failure than these two
                // Each told by its reason in a start's box, and by its own words alone.
                for (const auto [id, reason] : {std::pair{IDS_OUTPUT_IS_INPUT, IDS_OUTPUT_IS_INPUT_REASON},
                                                std::pair{IDS_OUTPUT_WRITTEN_ALREADY, IDS_WRITTEN_ALREADY_REASON}}) {
                    const std::u16string text = LoadMessage(id);
                    if (failure.Reason() == LoadMessage(reason) &&
                        failure.Text().find(text.substr(0, text.find(u"%s"))) != std::u16string::npos) {
                        failed = id;
                    }
                }
            }
            EXPECT_EQ(c.told_each[file], failed) << c.what << ", file " << file;
        }
        for (const auto& [name, content] : c.outputs) EXPECT_EQ(content, ReadBytes(prog.Path(name))) << c.what;
        EXPECT_EQ(c.outputs.size(), prog.Files().size()) << c.what;
    }
}

// A file is stamped in place only under the name that was dropped: a file dropped from another
// folder whose name in zarn's folder is a hard link of it is a copy's case (written, with the
// warning, under the name in zarn's folder, and its other name keeps its content); dropped by its
// name in zarn's folder, it stays as it was. Each case: the text (one that the output cannot hold
// whole in any ANSI code page), the name dropped, what each name then holds.
TEST(StampRun, AFileIsStampedInPlaceOnlyUnderTheNameDropped) {
    const std::string supplementary = "\xEF\xBB\xBF" "a\n\xF0\xA0\xAE\xB7\n";  // a, then U+20BB7 (outside every ANSI code page)
    const std::string oddByte("\xFF\xFE" "a\x00\n\x00\x62", 7);                   // UTF-16LE "a", LF, and one byte more
    const struct {
        const char* what;
        std::string text;
        bool fromElsewhere;
        bool warned;             // else a failure: kept as it was
        const char* inZarnsFolder;  // afterwards; "" for the text as it was
    } cases[] = {
        {"a character not held, dropped from elsewhere", supplementary, true, true, "a,2026/12/31\r\n?,2026/12/31\r\n"},
        {"an odd last byte, dropped from elsewhere", oddByte, true, true, "a,2026/12/31\r\n"},
        {"a character not held, dropped in zarn's folder", supplementary, false, false, ""},
        {"an odd last byte, dropped in zarn's folder", oddByte, false, false, ""},
    };
    for (const auto& c : cases) {
        TTempFolder other, prog;
        WriteBytes(other.Path(u"h.csv"), c.text);
        ASSERT_TRUE(CreateHardLinkW(Wide(prog.Path(u"h.csv")), Wide(other.Path(u"h.csv")), nullptr)) << GetLastError();
        clockReadings = 0;
        TStampRun run(prog.Folder(), {u'/', GetACP()}, {c.fromElsewhere ? other.Path(u"h.csv") : prog.Path(u"h.csv")},
                      ClockAtMidnight);
        bool warned = false, failed = false;
        try {
            run.Stamp(0);
        } catch (const TWarning&) {
            warned = true;
        } catch (const TFailure& failure) {
            failed = true;
            EXPECT_TRUE(failure.Text().starts_with(FillMessage(LoadMessage(IDS_KEPT_AS_IT_WAS), {prog.Path(u"h.csv")})))
                << c.what << ": " << Narrow(failure.Text());
        }
        EXPECT_EQ(c.warned, warned) << c.what;
        EXPECT_EQ(!c.warned, failed) << c.what;
        const std::string expected = *c.inZarnsFolder ? std::string(c.inZarnsFolder) : c.text;
        const std::string held = ReadBytes(prog.Path(u"h.csv"));
        // A substitute may be a similar letter rather than "?": only the line with the character may differ.
        if (c.text == supplementary && c.warned) EXPECT_TRUE(held.starts_with("a,2026/12/31\r\n")) << c.what << ": " << held;
        else EXPECT_EQ(expected, held) << c.what;
        EXPECT_EQ(c.text, ReadBytes(other.Path(u"h.csv"))) << c.what << ": the other name keeps its content";
        EXPECT_EQ(std::vector<std::u16string>{u"h.csv"}, prog.Files()) << c.what;
    }
}

// A report that lets what the work raises go on.
struct TPassingReport final : TStartReport {
    void Guard(const std::u16string&, const std::u16string&, std::size_t, const std::function<void()>& work) override {
        work();
    }
    void Show(std::size_t) override {}
};

TEST(MainWindow, AWindowThatCannotBeCreatedIsAFailure) {
    TPassingReport report;
    TTFZarn form(GetModuleHandleW(nullptr), {}, report);
    try {
        form.CreateSystemWindow(reinterpret_cast<HWND>(0x1234));  // an owner that is no window
        ADD_FAILURE() << "created";
    } catch (const TFailure& failure) {
        // The system's text as an aside, without its own last full stop.
        std::u16string system = SystemMessage(ERROR_INVALID_WINDOW_HANDLE);
        if (system.ends_with(u'\u3002')) system.pop_back();
        EXPECT_EQ(FillMessage(LoadMessage(IDS_WINDOW_FAILED), {u" (" + system + u")"}), failure.Text());
        EXPECT_EQ(TTextEnd::AsWritten, failure.End());
    }
}

TEST(MainWindow, IsCreatedHiddenWithoutAnOwner) {
    TPassingReport report;
    TTFZarn form(GetModuleHandleW(nullptr), {}, report);
    form.CreateSystemWindow(nullptr);
    ASSERT_NE(nullptr, form.Window());
    EXPECT_FALSE(IsWindowVisible(form.Window()));
}

}  // namespace
}  // namespace zarn::testing
