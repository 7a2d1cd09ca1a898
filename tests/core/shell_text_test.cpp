// The application title's stem, the full-stop rule of failure reports and the box of a start.
#include <gtest/gtest.h>

#include "app/shell_text.h"

namespace zarn::testing {
namespace {

TEST(TitleStem, Table) {
    struct TCase {
        std::u16string path, stem;
    } cases[] = {
        {u"C:\\Tools\\STAMP.EXE", u"STAMP"},
        {u"C:\\Tools\\MyTool.exe", u"MyTool"},
        {u"C:\\Tools\\STAMP-TOOL.OLD.EXE", u"STAMP-TOOL"},  // cut at the first full stop
        {u"C:\\Tools\\x", u"x"},                            // no full stop
        {u"C:\\Tools\\.hidden.exe", u""},                   // begins with a full stop
        {u"C:\\a.b\\prog.exe", u"prog"},                    // only the name counts
        {u"zarn.exe", u"zarn"},                             // no backslash
        {u"C:zarn.exe", u"C:zarn"},                         // a colon does not count here
    };
    for (const TCase& c : cases) EXPECT_EQ(c.stem, TitleStem(c.path));
}

TEST(ReportText, FullStopRule) {
    struct TCase {
        std::u16string message, shown;
    } cases[] = {
        {u"", u""},                                    // empty stays empty
        {u"done.", u"done."},                          // already ends in a full stop
        {u"space ", u"space "},
        {u"line\r", u"line\r"},
        {u"dash-", u"dash-"},                          // U+002D is below the full stop
        {u"comma,", u"comma,"},
        {u"letter", u"letter."},
        {u"digit9", u"digit9."},
        {u"slash/", u"slash/."},                       // U+002F is above it
        {u"\x6587\x3002", u"\x6587\x3002."},           // ideographic full stop U+3002
        {u"\x30A8\x30E9\x30FC", u"\x30A8\x30E9\x30FC."},  // ends in U+30FC
    };
    for (const TCase& c : cases) EXPECT_EQ(c.shown, ReportText(c.message));
}

const TReportTexts kTexts{u"%s given, %s dated", u"%s left out", u"undated %s:", u"warned %s:", u"all %s",
                          u"+%s undated", u"+%s warned"};

using enum TReportEntry::TOutcome;

// A file of a start: its input <folder>\<name>, its output C:\z\<name>, its reason.
TReportEntry Entry(TReportEntry::TOutcome outcome, const std::u16string& folder, const std::u16string& name,
                   const std::u16string& reason, std::size_t names = 1) {
    return {outcome, outcome == Dated ? u"" : u"text of " + name, reason, folder + u"\\" + name, u"C:\\z\\" + name, names};
}

const TBoxFits kAnyFits = [](std::u16string_view) { return true; };

// One box for a start. One file: its text alone. Several: a line that sums up the names given, then
// the files without a date and those dated with a warning, each grouped by reason and named with
// their folder once.
TEST(StartReportText, Table) {
    const TReportEntry a = Entry(Undated, u"C:\\d", u"a.csv", u"R1"), b = Entry(Undated, u"C:\\d", u"b.csv", u"R1"),
                       c = Entry(Undated, u"C:\\e", u"c.csv", u"R1"), d = Entry(Undated, u"C:\\d", u"d.csv", u"R2\nmore"),
                       w = Entry(Warned, u"C:\\d", u"w.csv", u"W1"), v = Entry(Warned, u"C:\\e", u"v.csv", u"W1"),
                       ok = Entry(Dated, u"C:\\d", u"ok.csv", u"");
    struct TCase {
        const char* what;
        std::vector<TReportEntry> entries;
        std::size_t leftOut;
        std::u16string text;
    } cases[] = {
        {"one file without a date: its text alone", {a}, 0, u"text of a.csv"},
        {"one file with a warning: its text alone", {w}, 0, u"text of w.csv"},
        {"one file given by two names: the box of several", {Entry(Undated, u"C:\\d", u"a.csv", u"R1", 2)}, 0,
         u"2 given, 0 dated\n\nundated 1:\n\u30FBa.csv (C:\\d)\n\u3000R1"},
        {"one reason: the names, the folder once", {a, ok, b}, 0, u"3 given, 1 dated\n\nundated 2:\n\u30FBa.csv\u3001b.csv (C:\\d)\n\u3000R1"},
        {"folders in the order of their first file", {a, c, b}, 0,
         u"3 given, 0 dated\n\nundated 3:\n\u30FBa.csv\u3001b.csv (C:\\d)\u3001c.csv (C:\\e)\n\u3000R1"},
        {"reasons in the order of their first file, each line set in", {d, a}, 0,
         u"2 given, 0 dated\n\nundated 2:\n\u30FBd.csv (C:\\d)\n\u3000R2\n\u3000more\n\u30FBa.csv (C:\\d)\n\u3000R1"},
        {"warned files after those without a date, by their outputs", {w, v, a}, 0,
         u"3 given, 2 dated\n\nundated 1:\n\u30FBa.csv (C:\\d)\n\u3000R1\n\nwarned 2:\n\u30FBw.csv\u3001v.csv (C:\\z)\n\u3000W1"},
        {"names that were no file", {w, ok}, 3, u"2 given, 2 dated\n3 left out\n\nwarned 1:\n\u30FBw.csv (C:\\z)\n\u3000W1"},
        {"a text with no reason of its own is its reason", {Entry(Undated, u"C:\\d", u"x.csv", u""), ok}, 0,
         u"2 given, 1 dated\n\nundated 1:\n\u30FBx.csv (C:\\d)\n\u3000text of x.csv"},
    };
    for (const TCase& c : cases) EXPECT_EQ(c.text, StartReportText(c.entries, c.leftOut, kTexts, kAnyFits)) << c.what;
}

// How many files a text names, as "<name>" among its names.
std::size_t Named(const std::u16string& text, const std::vector<TReportEntry>& entries, TReportEntry::TOutcome outcome) {
    std::size_t named = 0;
    for (const TReportEntry& entry : entries) {
        const std::u16string name = entry.file.substr(entry.file.rfind(u'\\') + 1);
        if (entry.outcome == outcome && text.find(name) != std::u16string::npos) ++named;
    }
    return named;
}

// The number a line "+N what" gives, 0 without one.
std::size_t Counted(const std::u16string& text, std::u16string_view what) {
    const std::size_t at = text.find(what);
    if (at == std::u16string::npos) return 0;
    const std::size_t plus = text.rfind(u'+', at);
    return std::stoul(std::string(text.begin() + static_cast<std::ptrdiff_t>(plus) + 1, text.begin() + static_cast<std::ptrdiff_t>(at)));
}

// However many files, the box fits the room it is given: first the warned files lose their
// reasons, then their names; then a folder whose every selected file got no date for one reason is
// told as such; only then are files without a date counted instead of named, and every one of them
// is named, told by its folder or counted.
// The lines a text takes in a box that wraps at 40 columns (a wide character takes two).
std::size_t Lines(std::u16string_view text) {
    std::size_t lines = 0, columns = 0;
    for (const char16_t unit : text) {
        if (unit == u'\n') {
            lines += 1 + (columns == 0 ? 0 : (columns - 1) / 40);
            columns = 0;
        } else {
            columns += unit >= 0x3000 ? 2 : 1;
        }
    }
    return lines + 1 + (columns == 0 ? 0 : (columns - 1) / 40);
}

// A text that fills the room to its last line is shown whole; one line less, and it is not.
TEST(StartReportText, ATextThatFillsTheRoomExactlyIsShownWhole) {
    std::vector<TReportEntry> entries;
    for (char16_t i = 0; i < 6; ++i) {
        entries.push_back(Entry(i < 4 ? Undated : Warned, u"C:\\d", u"f" + std::u16string(1, u'a' + i) + u".csv",
                                u"reason " + std::u16string(1, u'a' + i)));
    }
    const std::u16string whole = StartReportText(entries, 1, kTexts, kAnyFits);
    const auto within = [](std::size_t lines) { return [lines](std::u16string_view text) { return Lines(text) <= lines; }; };
    EXPECT_EQ(whole, StartReportText(entries, 1, kTexts, within(Lines(whole))));
    EXPECT_NE(whole, StartReportText(entries, 1, kTexts, within(Lines(whole) - 1)));
}

TEST(StartReportText, FitsTheRoomAndTellsEveryFileWithoutADate) {
    const std::u16string reason = u"a reason of two lines in the box: \u3042\u3042\u3042\u3042\u3042\u3042";
    struct TCase {
        const char* what;
        std::size_t lines;                        // the room
        std::size_t undated, warned, dated;       // files, in this order
        bool mixed;                               // from five folders in turn, else from folders of ten in order
        std::size_t namedUndated, countedUndated, namedWarned, countedWarned;
        bool warnedReasons, folderTold;
    } cases[] = {
        {"room for everything", 40, 3, 2, 1, false, 3, 0, 2, 0, true, false},
        {"warned files without their reasons", 16, 3, 8, 1, false, 3, 0, 8, 0, false, false},
        {"warned files only counted", 12, 3, 40, 1, false, 3, 0, 0, 40, false, false},
        {"whole folders told as such", 12, 30, 0, 0, false, 0, 0, 0, 0, false, true},
        {"a folder told, another named", 8, 12, 0, 5, false, 2, 0, 0, 0, false, true},
        {"folders told, a folder of one file named", 12, 31, 0, 0, false, 1, 0, 0, 0, false, true},
        {"no room for all: named while they fit, the rest counted", 10, 25, 3, 25, true, 7, 18, 0, 3, false, false},
        {"no room for a group's reason: all counted", 8, 25, 3, 25, true, 0, 25, 0, 3, false, false},
    };
    for (const TCase& c : cases) {
        std::vector<TReportEntry> entries;
        for (std::size_t i = 0; i < c.undated + c.warned + c.dated; ++i) {
            const auto outcome = i < c.undated ? Undated : i < c.undated + c.warned ? Warned : Dated;
            const std::u16string folder = u"C:\\f" + std::u16string(1, static_cast<char16_t>(u'0' + (c.mixed ? i % 5 : i / 10)));
            entries.push_back(Entry(outcome, folder, u"n" + std::u16string(1, static_cast<char16_t>(0x4E00 + i)) + u".csv",
                                    outcome == Undated ? reason : u"W" + std::u16string(1, static_cast<char16_t>(0x4E00 + i))));
        }
        const TBoxFits fits = [&](std::u16string_view text) { return Lines(text) <= c.lines; };
        const std::u16string text = StartReportText(entries, 0, kTexts, fits);
        EXPECT_TRUE(fits(text)) << c.what;
        EXPECT_EQ(c.countedUndated, Counted(text, u" undated")) << c.what;
        EXPECT_EQ(c.countedWarned, Counted(text, u" warned")) << c.what;
        EXPECT_EQ(c.namedWarned, Named(text, entries, Warned)) << c.what;
        EXPECT_EQ(c.warnedReasons, text.find(u"\u3000W") != std::u16string::npos) << c.what;
        EXPECT_EQ(c.folderTold, text.find(u"all ") != std::u16string::npos) << c.what;
        EXPECT_EQ(c.namedUndated, Named(text, entries, Undated)) << c.what;
        if (c.folderTold) continue;
        EXPECT_EQ(c.undated, Named(text, entries, Undated) + Counted(text, u" undated")) << c.what;  // every one told
    }
}

}  // namespace
}  // namespace zarn::testing
