"""README.txt as the release writes it (scripts/package's plain_text): Markdown made plain text that
reads in Notepad, without packaging anything."""

from importlib.machinery import SourceFileLoader
from importlib.util import module_from_spec, spec_from_loader
from pathlib import Path

import pytest

from test_package import assert_plain_text

ROOT = Path(__file__).resolve().parent.parent.parent
LOADER = SourceFileLoader("package", str(ROOT / "scripts" / "package"))
PACKAGE = module_from_spec(spec_from_loader(LOADER.name, LOADER))
LOADER.exec_module(PACKAGE)

# Each case: what it shows, the Markdown, the plain text.
CASES = [
    ("headings: the first two levels underlined, the third in brackets", "# zarn\n\n## 使い方\n\n### 置き場所",
     "zarn\n====\n\n使い方\n------\n\n【置き場所】"),
    ("marks of bold, code and links gone", "**大事** な `zarn.exe` と [guide](https://example.org/x)",
     "大事 な zarn.exe と guide (https://example.org/x)"),
    ("a fenced block set in, without its fences", "```\ncertutil -hashfile zarn.exe SHA256\n```",
     "    certutil -hashfile zarn.exe SHA256"),
    ("a table row a block under its columns' names", "| メッセージ | 対処 |\n|---|---|\n| ストリームの読み込みエラー | コピーしてください。 |",
     "■ ストリームの読み込みエラー\n\u3000対処: コピーしてください。"),
    ("a paragraph's lines joined: Japanese runs on, English takes a space", "日付を\n付けます。\nOne\nline.",
     "日付を付けます。One line."),
    ("a list item with its further line, set in under it", "- 一つ目の\n  項目です。\n- two",
     "- 一つ目の項目です。\n- two"),
    ("a picture left out, and the blank lines around it made one", "a\n\n![x](docs/x.png)\n\nb", "a\n\nb"),
    ("Japanese wrapped at 100 columns, never before a closing mark", "あ" * 50 + "。い",
     "あ" * 49 + "\n" + "あ。い"),
    ("no line begins with a comma", "aa " + "b" * 88 + " ,2026/12/10", "aa\n" + "b" * 88 + " ,2026/12/10"),
    ("no line begins with a colon, after a wide character either", "あ" * 50 + ": x", "あ" * 49 + "\nあ: x"),
    ("a block quote, the sources' note for developers, left out", "a\n\n> **Developers**: `scripts/test`\n> runs it.\n\nb",
     "a\n\nb"),
    ("English wrapped between words, a list item's further lines set in", "- " + "word " * 25,
     "- " + "word " * 18 + "word\n  " + "word " * 5 + "word"),
]


@pytest.mark.parametrize("what,markdown,text", CASES, ids=[c[0] for c in CASES])
def test_plain_text(what, markdown, text):
    assert PACKAGE.plain_text(markdown) == text


def test_the_users_part_of_the_readme_reads_in_notepad():
    readme = (ROOT / "README.md").read_text(encoding="utf-8").split(PACKAGE.DEVELOPERS_HEADING)[0]
    assert_plain_text(PACKAGE.plain_text(readme))
