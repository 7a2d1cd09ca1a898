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

// Whatever a file's work raises, the box tells it and names the file; work that raises nothing is
// not told.
TEST(EntryOfWork, TellsWhateverTheWorkRaisedAndNamesTheFile) {
    const std::u16string file = u"C:\\in\\x.csv", output = u"C:\\zarn\\x.csv";
    const std::u16string unexpected = u"ファイル \"C:\\in\\x.csv\" の処理中に予期しないエラーが発生したため、日付を付けていません";
    const struct {
        const char* what;
        std::function<void()> work;
        bool told, failure;
        std::u16string text;
    } cases[] = {
        {"nothing raised", [] {}, false, false, u""},
        {"a warning", [] { throw TWarning(u"w"); }, true, false, u"w"},
        {"a failure", [] { throw TFailure(u"f"); }, true, true, u"f"},
        {"a failure without text", [] { throw TFailure(u""); }, true, true, unexpected},
        {"out of memory", [] { throw std::bad_alloc(); }, true, true, unexpected},
        {"something that is no exception", [] { throw 7; }, true, true, unexpected},
    };
    for (const auto& c : cases) {
        const std::optional<TReportEntry> entry = EntryOfWork(file, output, c.work);
        ASSERT_EQ(c.told, entry.has_value()) << c.what;
        if (!entry) continue;
        EXPECT_EQ(c.failure, entry->failure) << c.what;
        EXPECT_EQ(c.text, entry->text) << c.what;
        EXPECT_EQ(file, entry->file) << c.what;
        EXPECT_EQ(output, entry->output) << c.what;
    }
    EXPECT_EQ(unexpected, FillMessage(LoadMessage(IDS_UNEXPECTED), {file}));  // the resource's own text
}

}  // namespace
}  // namespace zarn::testing
