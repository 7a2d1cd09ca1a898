// The application title with the system's case mapping, and what the box tells of a file's work.
#include <gtest/gtest.h>

#include <new>

#include "app/shell.h"
#include "win/failure.h"
#include "win/messages.h"

namespace zarn::testing {
namespace {

TEST(ApplicationTitle, Table) {
    struct TCase {
        std::u16string path, title;
    } cases[] = {
        {u"C:\\Tools\\STAMP.EXE", u"Stamp"},
        {u"C:\\Tools\\MyTool.exe", u"Mytool"},
        {u"C:\\Tools\\stamp.exe", u"stamp"},                  // the first character keeps its case
        {u"C:\\Tools\\STAMP-TOOL.OLD.EXE", u"Stamp-tool"},
        {u"C:\\Tools\\x", u"x"},
        {u"C:\\Tools\\.ZARN.EXE", u""},
        {u"C:\\Tools\\\x00C4\x00D6\x00DC.exe", u"\x00C4\x00F6\x00FC"},  // system case mapping beyond ASCII
    };
    for (const TCase& c : cases) EXPECT_EQ(c.title, ApplicationTitle(c.path));
}

// Whatever a file's work raises, the entry tells it as the box shows it (the platform's texts with
// the failure report's full stop, the program's own as written) and names the file.
TEST(EntryOfWork, TellsWhateverTheWorkRaisedAndNamesTheFile) {
    const std::u16string file = u"C:\\in\\x.csv", output = u"C:\\zarn\\x.csv";
    const std::u16string unexpectedReason =
        u"処理中に予期しないエラーが発生しました。ほかのプログラムを閉じてから、このファイルだけをもう一度ドロップしてください。";
    const std::u16string unexpected = u"ファイル \"C:\\in\\x.csv\" には日付を付けていません。" + unexpectedReason;
    using enum TReportEntry::TOutcome;
    const struct {
        const char* what;
        std::function<void()> work;
        TReportEntry::TOutcome outcome;
        std::u16string text, reason;
    } cases[] = {
        {"nothing raised", [] {}, Dated, u"", u""},
        {"a warning in the program's words", [] { throw TWarning(u"w\u3002", u"r\u3002", TTextEnd::AsWritten); }, Warned,
         u"w\u3002", u"r\u3002"},
        {"a failure in the platform's words: its full stop", [] { throw TFailure(u"f\u3002", u"r"); }, Undated,
         u"f\u3002.", u"r"},
        {"a failure in the program's words: as written", [] { throw TFailure(u"f\u3002", u"r", TTextEnd::AsWritten); },
         Undated, u"f\u3002", u"r"},
        {"a failure without text", [] { throw TFailure(u""); }, Undated, unexpected, unexpectedReason},
        {"out of memory", [] { throw std::bad_alloc(); }, Undated, unexpected, unexpectedReason},
        {"something that is no exception", [] { throw 7; }, Undated, unexpected, unexpectedReason},
    };
    for (const auto& c : cases) {
        const TReportEntry entry = EntryOfWork(file, output, 2, c.work);
        EXPECT_EQ(c.outcome, entry.outcome) << c.what;
        EXPECT_EQ(c.text, entry.text) << c.what;
        EXPECT_EQ(c.reason, entry.reason) << c.what;
        EXPECT_EQ(file, entry.file) << c.what;
        EXPECT_EQ(output, entry.output) << c.what;
        EXPECT_EQ(2u, entry.names) << c.what;
    }
}

}  // namespace
}  // namespace zarn::testing
