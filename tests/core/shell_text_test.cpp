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

const TReportTexts kTexts{u"%s given, %s dated", u"%s left out", u"undated %s:", u"warned %s:", u"%s files:",
                          u"%s (%s)", u"+%s more", u"%s folders", u"(given %s times)"};

using enum TReportEntry::TOutcome;

// A file of a start: its input <folder>\<name>, its output C:\z\<name>, its reason.
TReportEntry Entry(TReportEntry::TOutcome outcome, const std::u16string& folder, const std::u16string& name,
                   const std::u16string& reason, std::size_t names = 1, const std::u16string& detail = u"") {
    return {outcome, outcome == Dated ? u"" : u"text of " + name, reason, folder + u"\\" + name, u"C:\\z\\" + name, names, detail};
}

const TBoxFits kAnyFits = [](std::u16string_view) { return true; };

// A list that the box never asks for: every name fits.
const TWriteList kNoList = [] {
    ADD_FAILURE() << "a list was written where the box names every file";
    return std::u16string(u"list");
};

// One box for a start. One file: its text alone. Several: a line that sums up the names given, then
// the files without a date and those dated with a warning, each grouped by reason: how many files,
// the reason, each folder on a line of its own with its count, and the names under it; a blank line
// between groups.
TEST(StartReportText, Table) {
    const TReportEntry a = Entry(Undated, u"C:\\d", u"a.csv", u"R1"), b = Entry(Undated, u"C:\\d", u"b.csv", u"R1"),
                       c = Entry(Undated, u"C:\\e", u"c.csv", u"R1"), d = Entry(Undated, u"C:\\d", u"d.csv", u"R2\nmore"),
                       w = Entry(Warned, u"C:\\d", u"w.csv", u"W1", 1, u"3 chars"), v = Entry(Warned, u"C:\\e", u"v.csv", u"W1"),
                       ok = Entry(Dated, u"C:\\d", u"ok.csv", u"");
    struct TCase {
        const char* what;
        std::vector<TReportEntry> entries;
        std::size_t leftOut;
        std::u16string text;
    } cases[] = {
        {"one file without a date: its text alone", {a}, 0, u"text of a.csv"},
        {"one file with a warning: its text alone", {w}, 0, u"text of w.csv"},
        {"one file given by two names: the box of several, the numbers adding up", {Entry(Undated, u"C:\\d", u"a.csv", u"R1", 2)}, 0,
         u"2 given, 0 dated\n\nundated 2:\n\n\u30FB2 files:\n\u3000R1\n\u3000C:\\d (1)\n\u3000\u3000a.csv (given 2 times)"},
        {"one reason: its count, the folder on a line of its own, each name on one", {a, ok, b}, 0,
         u"3 given, 1 dated\n\nundated 2:\n\n\u30FB2 files:\n\u3000R1\n\u3000C:\\d (2)\n\u3000\u3000a.csv\n\u3000\u3000b.csv"},
        {"folders in the order of their first file", {a, c, b}, 0,
         u"3 given, 0 dated\n\nundated 3:\n\n\u30FB3 files:\n\u3000R1\n\u3000C:\\d (2)\n\u3000\u3000a.csv\n\u3000\u3000b.csv"
         u"\n\u3000C:\\e (1)\n\u3000\u3000c.csv"},
        {"reasons in the order of their first file, each line set in, a blank line between groups", {d, a}, 0,
         u"2 given, 0 dated\n\nundated 2:\n\n\u30FB1 files:\n\u3000R2\n\u3000more\n\u3000C:\\d (1)\n\u3000\u3000d.csv"
         u"\n\n\u30FB1 files:\n\u3000R1\n\u3000C:\\d (1)\n\u3000\u3000a.csv"},
        {"warned files after those without a date, by their outputs, with what the reason says of each", {w, v, a}, 0,
         u"3 given, 2 dated\n\nundated 1:\n\n\u30FB1 files:\n\u3000R1\n\u3000C:\\d (1)\n\u3000\u3000a.csv"
         u"\n\nwarned 2:\n\n\u30FB2 files:\n\u3000W1\n\u3000C:\\z (2)\n\u3000\u3000w.csv (3 chars)\n\u3000\u3000v.csv"},
        {"names that were no file", {w, ok}, 3,
         u"2 given, 2 dated\n3 left out\n\nwarned 1:\n\n\u30FB1 files:\n\u3000W1\n\u3000C:\\z (1)\n\u3000\u3000w.csv (3 chars)"},
        {"a text with no reason of its own is its reason", {Entry(Undated, u"C:\\d", u"x.csv", u""), ok}, 0,
         u"2 given, 1 dated\n\nundated 1:\n\n\u30FB1 files:\n\u3000text of x.csv\n\u3000C:\\d (1)\n\u3000\u3000x.csv"},
        {"a drive's root named with its separator", {Entry(Undated, u"F:", u"x.csv", u"R1"), ok}, 0,
         u"2 given, 1 dated\n\nundated 1:\n\n\u30FB1 files:\n\u3000R1\n\u3000F:\\ (1)\n\u3000\u3000x.csv"},
    };
    for (const TCase& c : cases) EXPECT_EQ(c.text, StartReportText(c.entries, c.leftOut, kTexts, kAnyFits, kNoList)) << c.what;
}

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

// A text that fills the room to its last line is shown whole, with no list; one line less, and the
// list is written.
TEST(StartReportText, ATextThatFillsTheRoomExactlyIsShownWhole) {
    const std::vector<TReportEntry> entries = {Entry(Undated, u"C:\\d", u"a.csv", u"R1"), Entry(Warned, u"C:\\d", u"w.csv", u"W1")};
    const auto within = [](std::size_t lines) { return [lines](std::u16string_view text) { return Lines(text) <= lines; }; };
    const std::u16string whole = StartReportText(entries, 1, kTexts, kAnyFits, kNoList);
    EXPECT_EQ(whole, StartReportText(entries, 1, kTexts, within(Lines(whole)), kNoList));
    int lists = 0;
    const std::u16string cut = StartReportText(entries, 1, kTexts, within(Lines(whole) - 1), [&] {
        ++lists;
        return std::u16string(u"LIST");
    });
    EXPECT_NE(whole, cut);
    EXPECT_EQ(1, lists);
    EXPECT_TRUE(cut.ends_with(u"\n\nLIST"));
}

// How many of the files a text names: "<name>" on a line of its own, set in twice.
std::size_t Named(const std::u16string& text, const std::vector<TReportEntry>& entries, TReportEntry::TOutcome outcome) {
    std::size_t named = 0;
    for (const TReportEntry& entry : entries) {
        const std::u16string name = entry.file.substr(entry.file.rfind(u'\\') + 1);
        if (entry.outcome == outcome && text.find(u"\u3000\u3000" + name) != std::u16string::npos) ++named;
    }
    return named;
}

// The number a text gives in digits from at, up to the first character that is no digit.
std::size_t NumberAt(std::u16string_view text, std::size_t at) {
    std::size_t value = 0;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) value = value * 10 + (text[at] - u'0');
    return value;
}

// How many files the folders of a text tell, each by its line "C:\<folder> (N)": where names are
// shown under it, they and a last line "+M more" add up to N; where none is, no such line.
std::size_t ToldByFolders(std::u16string_view text) {
    std::vector<std::u16string_view> lines;
    for (std::size_t begin = 0; begin <= text.size();) {
        const std::size_t end = std::min(text.find(u'\n', begin), text.size());
        lines.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    std::size_t told = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].starts_with(u"\u3000C:\\")) continue;
        const std::size_t count = NumberAt(lines[i], lines[i].rfind(u'(') + 1);
        std::size_t names = 0, more = 0;
        for (std::size_t j = i + 1; j < lines.size() && lines[j].starts_with(u"\u3000\u3000"); ++j) {
            if (lines[j].starts_with(u"\u3000\u3000+")) more = NumberAt(lines[j], 3);
            else ++names;
        }
        EXPECT_EQ(names == 0 ? 0 : count, names + more) << std::string(lines[i].begin(), lines[i].end());
        told += count;
    }
    return told;
}

// However many files, the box fits the room it is given where that room holds the reasons: every
// reason is told, with its count and its folders, before any name; the names fill the room left,
// in order, and every file is told by its folder's count, with the line of the list. Where
// not even the folders fit, they are named group by group while they fit, and each later group
// tells how many folders it spans.
TEST(StartReportText, TellsEveryReasonAndFitsTheNamesInTheRoomLeft) {
    const std::u16string reason = u"a reason of two lines in the box: \u3042\u3042\u3042\u3042\u3042\u3042";
    struct TCase {
        const char* what;
        std::size_t lines;                   // the room
        std::size_t undated, warned, dated;  // files, in this order
        std::size_t reasons;                 // of the files without a date, in turn
        std::size_t folders;                 // each reason's files come from this many folders, in turn
        bool list;                           // the list written
        std::size_t collapsed;               // groups told by how many folders, not by each
        std::size_t named;                   // files named, without a date and warned
    } cases[] = {
        {"room for everything", 60, 3, 2, 1, 1, 1, false, 0, 5},
        {"three reasons, six folders each: names while they fit", 45, 60, 20, 220, 3, 6, true, 0, 4},
        {"names of the first group only", 34, 60, 20, 0, 3, 2, true, 0, 4},
        {"room for the folders, none for a name", 30, 60, 20, 0, 3, 2, true, 0, 0},
        {"room for the first group's folders only", 35, 60, 20, 0, 3, 6, true, 2, 0},
        {"no room for any group's folders: how many", 28, 60, 20, 0, 3, 6, true, 3, 0},
    };
    for (const TCase& c : cases) {
        std::vector<TReportEntry> entries;
        for (std::size_t i = 0; i < c.undated + c.warned + c.dated; ++i) {
            const auto outcome = i < c.undated ? Undated : i < c.undated + c.warned ? Warned : Dated;
            const std::u16string folder = u"C:\\f" + std::u16string(1, static_cast<char16_t>(u'0' + i / c.reasons % c.folders));
            const std::u16string why = outcome == Undated ? reason + std::u16string(1, static_cast<char16_t>(u'0' + i % c.reasons))
                                                          : u"W";
            entries.push_back(Entry(outcome, folder, u"n" + std::u16string(1, static_cast<char16_t>(0x4E00 + i)) + u".csv", why));
        }
        const TBoxFits fits = [&](std::u16string_view text) { return Lines(text) <= c.lines; };
        bool listed = false;
        const std::u16string text = StartReportText(entries, 0, kTexts, fits, [&] {
            listed = true;
            return std::u16string(u"LIST");
        });
        EXPECT_TRUE(fits(text)) << c.what;
        EXPECT_EQ(c.list, listed) << c.what;
        for (std::size_t r = 0; r < c.reasons; ++r) {
            EXPECT_NE(std::u16string::npos, text.find(reason + std::u16string(1, static_cast<char16_t>(u'0' + r)))) << c.what << ", reason " << r;
        }
        EXPECT_NE(std::u16string::npos, text.find(u"\u3000W")) << c.what << ": the warned files' reason";
        // The warned files' one folder, zarn's, named in every layout.
        const std::string warned = std::to_string(c.warned);
        EXPECT_NE(std::u16string::npos, text.find(u"\u3000C:\\z (" + std::u16string(warned.begin(), warned.end()) + u")")) << c.what;
        std::size_t collapsed = 0;
        for (std::size_t at = text.find(u" folders"); at != std::u16string::npos; at = text.find(u" folders", at + 1)) ++collapsed;
        EXPECT_EQ(c.collapsed, collapsed) << c.what;
        const std::size_t named = Named(text, entries, Undated) + Named(text, entries, Warned);
        EXPECT_EQ(c.named, named) << c.what;
        EXPECT_EQ(c.undated + c.warned - c.collapsed * (c.undated / c.reasons), ToldByFolders(text))
            << c.what << ": every file of a group whose folders are named told by its folder";
    }
}

// The list of a start names every file without a date and every warned one by its full path, under
// its reason, as Notepad shows it.
TEST(StartListText, NamesEveryFileByItsFullPathUnderItsReason) {
    const std::vector<TReportEntry> entries = {
        Entry(Undated, u"C:\\d", u"a.csv", u"R1\nmore"), Entry(Dated, u"C:\\d", u"ok.csv", u""),
        Entry(Warned, u"C:\\d", u"w.csv", u"W1", 1, u"3 chars"), Entry(Undated, u"C:\\e", u"b.csv", u"R1", 2)};
    EXPECT_EQ(u"5 given, 2 dated\r\n2 left out\r\n\r\nundated 3:\r\n\r\n\u25A0 R1\r\nmore\r\nC:\\d\\a.csv\r\n\r\n\u25A0 R1\r\n"
              u"C:\\e\\b.csv (given 2 times)\r\n\r\nwarned 1:\r\n\r\n\u25A0 W1\r\nC:\\z\\w.csv (3 chars)\r\n",
              StartListText(entries, 2, kTexts));
}

}  // namespace
}  // namespace zarn::testing
