// The application title's stem and the full-stop rule of failure reports.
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

const TReportTexts kTexts{u"%s given, %s dated", u"about %s:", u"undated:", u"warned:", u"+%s undated", u"+%s warned"};

// A file of a start: its path C:\d\<name>.csv and its output C:\z\<name>.csv.
TReportEntry Entry(bool failure, const std::u16string& name, const std::u16string& text) {
    return {failure, text, u"C:\\d\\" + name + u".csv", u"C:\\z\\" + name + u".csv"};
}

// One box for a start. One file: its text as a start of that file alone shows it. Several: a line
// that sums up, then the failures (each with its full stop where it needs one, and a line naming
// the file over a text that names neither it nor its output), then the warnings as they are, each
// group in the order given.
TEST(StartReportText, Table) {
    const TReportEntry open = Entry(true, u"a", u"open C:\\d\\a.csv"), create = Entry(true, u"b", u"create C:\\z\\b.csv."),
                       full = Entry(true, u"c", u"disk full"), warn = Entry(false, u"w", u"warn C:\\z\\w.csv\x3002"),
                       bare = Entry(false, u"v", u"half");
    struct TCase {
        const char* what;
        std::size_t files;
        std::vector<TReportEntry> entries;
        std::u16string text;
    } cases[] = {
        {"one file that failed: today's text", 1, {open}, u"open C:\\d\\a.csv."},
        {"one file with a warning: as it is", 1, {warn}, u"warn C:\\z\\w.csv\x3002"},
        {"one file whose text names no file: as it is", 1, {full}, u"disk full."},
        {"failures in order, after the sum", 3, {open, create}, u"3 given, 1 dated\n\nopen C:\\d\\a.csv.\n\ncreate C:\\z\\b.csv."},
        {"a warning before a failure comes after it", 2, {warn, open},
         u"2 given, 1 dated\n\nopen C:\\d\\a.csv.\n\nwarn C:\\z\\w.csv\x3002"},
        {"texts that name no file, under a line that names it", 4, {full, bare},
         u"4 given, 3 dated\n\nabout C:\\d\\c.csv:\ndisk full.\n\nabout C:\\d\\v.csv:\nhalf"},
    };
    for (const TCase& c : cases) EXPECT_EQ(c.text, StartReportText(c.files, c.entries, kTexts)) << c.what;
}

// The number that a count line of the box gives (its text "+N undated", say), 0 without one.
std::size_t Counted(const std::u16string& text, std::u16string_view what) {
    const std::size_t at = text.find(what);
    if (at == std::u16string::npos) return 0;
    const std::size_t plus = text.rfind(u'+', at);
    return std::stoul(std::string(text.begin() + static_cast<std::ptrdiff_t>(plus) + 1, text.begin() + static_cast<std::ptrdiff_t>(at)));
}

// However many files, the box fits a screen: the paragraphs that fit, then every other file by
// name (those without a date first), and only the names that do not fit counted.
TEST(StartReportText, FitsTheScreenAndNamesEveryFileWithoutADate) {
    // Three lines in the box, four with the line that names the file, five with the blank line.
    const std::u16string longText = u"this text takes three lines " + std::u16string(kBoxColumns, u'\x3042');
    struct TCase {
        const char* what;
        std::size_t failures, warnings;
        std::size_t paragraphs, named, countedUndated, countedWarned;
    } cases[] = {
        {"three files: each paragraph", 2, 1, 3, 0, 0, 0},
        {"seventeen long failures: three in full, the rest by name", 17, 0, 3, 14, 0, 0},
        {"failures and warnings: the warnings' names after the failures'", 10, 8, 2, 16, 0, 0},
        {"hundreds: named while they fit, then counted", 300, 20, 0, 29, 271, 20},
    };
    for (const TCase& c : cases) {
        std::vector<TReportEntry> entries;
        for (std::size_t i = 0; i < c.failures + c.warnings; ++i) {
            // The warnings come first here: the box puts them after the failures.
            entries.push_back(Entry(i >= c.warnings, u"f" + std::u16string(1, static_cast<char16_t>(0x4E00 + i)), longText));
        }
        const std::u16string text = StartReportText(entries.size(), entries, kTexts);
        EXPECT_LE(BoxLines(text), kBoxLines) << c.what;
        std::size_t paragraphs = 0, named = 0, lastFailure = 0, firstWarning = std::u16string::npos;
        for (const TReportEntry& entry : entries) {
            if (text.find(u"about " + entry.file + u":") != std::u16string::npos) ++paragraphs;
            if (const std::size_t at = text.find(u"\n\"" + entry.file + u"\""); at != std::u16string::npos) {
                ++named;
                if (entry.failure) lastFailure = std::max(lastFailure, at);
                else firstWarning = std::min(firstWarning, at);
            }
        }
        EXPECT_EQ(c.paragraphs, paragraphs) << c.what;
        EXPECT_EQ(c.named, named) << c.what;
        EXPECT_LT(lastFailure, firstWarning) << c.what;
        EXPECT_EQ(c.countedUndated, Counted(text, u" undated")) << c.what;
        EXPECT_EQ(c.countedWarned, Counted(text, u" warned")) << c.what;
        EXPECT_EQ(entries.size(), paragraphs + named + c.countedUndated + c.countedWarned) << c.what;
    }
}

TEST(BoxLines, CountsLineBreaksAndWrapping) {
    struct TCase {
        std::u16string text;
        std::size_t lines;
    } cases[] = {
        {u"", 1},
        {u"a\n\nb", 3},                                            // a blank line counts
        {std::u16string(kBoxColumns, u'a'), 1},                    // a full line
        {std::u16string(kBoxColumns + 1, u'a'), 2},                // one more wraps
        {std::u16string(kBoxColumns / 2 + 1, u'\x65E5'), 2},       // wide characters take two columns
        {std::u16string(kBoxColumns, u'\xFF76'), 1},               // halfwidth katakana one
    };
    for (const TCase& c : cases) EXPECT_EQ(c.lines, BoxLines(c.text)) << c.text.size();
}

}  // namespace
}  // namespace zarn::testing
