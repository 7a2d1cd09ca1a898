"""Several files in one start, as Explorer hands a selection to zarn.exe (drag and drop, Send To):
every argument that names an existing file is stamped, with one date; what failed or lost
characters is told in one box at the end, the failures first in the order of the arguments; no
output is written twice."""

import contextlib
import itertools
import os
import random
import shutil
import re
import time
from collections import Counter

import pytest

from harness import (Display, digest, kill_program, program_on_tmpfs, repeated_stamped_digest, skewed_file_system, stamp,
                     temporaries, temporaries_soon_gone, win_path)
from messages import (BAD_UTF8_REASON, OUTPUT_IS_INPUT_KIND, WRITE_REASON, WRITTEN_ALREADY_KIND, create_reason, entry_of,
                      first_character, kept_kind, open_reason, output_is_input_detail, replaced_detail, start_box,
                      start_list, warning_kind, written_already_detail)

MB_ICONERROR, MB_ICONWARNING = 0x10, 0x30
GENERIC_WRITE = 0x40000000
FILE_SHARE_READ, FILE_SHARE_WRITE = 1, 2


def with_stamp(data, before):
    """The outputs a file of one record without a line break may have: stamped with the date at
    the start (before) or now."""
    return {data + s.encode() + b"\r\n" for s in (before, stamp())}


@pytest.fixture
def folders(harness, work):
    """zarn's folder, and data folders a to d beside it."""
    program = harness.program_folder(work)
    for name in "abcd":
        (work / name).mkdir()
    return program, work


def test_every_file_of_a_selection_is_stamped(harness, folders):
    """Four files from four folders in four encodings, a name that is nothing and a folder among
    them: the four are stamped byte for byte, with one date, and nothing is shown."""
    program, work = folders
    (work / "a" / "ascii.csv").write_bytes(b'id,name\n1,"two\nlines"\n')
    (work / "b" / "sjis.csv").write_bytes("名前,住所\r\n山田,東京\r\n".encode("cp932"))
    (work / "c" / "utf16.csv").write_bytes(b"\xff\xfe" + "名前\r\n日本".encode("utf-16-le"))
    (work / "d" / "utf8.csv").write_bytes("名前,é\n".encode("utf-8"))
    args = [win_path(work / "a" / "ascii.csv"), win_path(work / "missing.csv"), win_path(work / "b" / "sjis.csv"),
            win_path(work / "c"), win_path(work / "c" / "utf16.csv"), win_path(work / "d" / "utf8.csv")]
    before = stamp()
    run = harness.run(program, args, locale="ja_JP.UTF-8", trace=False)
    assert run.exit_code == 0
    assert run.answered == []
    outputs = [{"ascii.csv": ('id,name%s\r\n1,"two\r\nlines"%s\r\n' % (s, s)).encode(),
                "sjis.csv": ("名前,住所%s\r\n山田,東京%s\r\n" % (s, s)).encode("cp932"),
                "utf16.csv": ("名前%s\r\n日本%s\r\n" % (s, s)).encode("cp932"),
                "utf8.csv": "名前,é".encode("utf-8") + s.encode() + b"\r\n"} for s in (before, stamp())]
    assert run.files() in outputs, run.files()


def test_one_failure_among_the_files_is_told_under_the_sum(harness, folders):
    """The second of three inputs is held open for writing by another program, and a folder and a
    name that is not there are given too: the three files are counted and the two other names apart,
    the other two files are stamped, and the held one is told with its reason."""
    program, work = folders
    (work / "a" / "in1.csv").write_bytes(b"1")
    (work / "b" / "held.csv").write_bytes(b"h")
    (work / "c" / "in2.csv").write_bytes(b"2")
    before = stamp()
    run = harness.run(program, [win_path(work / "a" / "in1.csv"), win_path(work / "d"), win_path(work / "b" / "held.csv"),
                                win_path(work / "c" / "none.csv"), win_path(work / "c" / "in2.csv")], locale="ja_JP.UTF-8",
                      hold=(work / "b" / "held.csv", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE))
    assert run.exit_code == 0
    assert [b.style for b in run.boxes] == [MB_ICONERROR]
    assert run.answered == [start_box(3, 2, undated=[(open_reason(32), [work / "b" / "held.csv"])], left_out=2)]
    assert set(run.files()) == {"in1.csv", "in2.csv"}
    assert run.files()["in1.csv"] in with_stamp(b"1", before)
    assert run.files()["in2.csv"] in with_stamp(b"2", before)


def test_failures_and_warnings_are_listed_in_one_box(harness, folders):
    """Five inputs: one with a character code page 932 cannot hold (a warning), one not UTF-8 after
    its mark, one good, one whose old output is read-only, one held open for writing. One box with
    the stop icon: the three files without a date in the order of their arguments, each with its
    reason, then the warned file by its output; the good file and the copy that lost a character are
    written, the read-only file keeps its content."""
    program, work = folders
    (work / "a" / "lost.csv").write_bytes(b"\xef\xbb\xbf" + "1,é".encode("utf-8"))
    (work / "a" / "bad.csv").write_bytes(b"\xef\xbb\xbfx\xff")
    (work / "b" / "ok.csv").write_bytes(b"k")
    (work / "c" / "ro.csv").write_bytes(b"new")
    (program.parent / "ro.csv").write_bytes(b"old")
    (program.parent / "ro.csv").chmod(0o444)
    (work / "d" / "held.csv").write_bytes(b"h")
    names = ["a/lost.csv", "a/bad.csv", "b/ok.csv", "c/ro.csv", "d/held.csv"]
    before = stamp()
    run = harness.run(program, [win_path(work / n) for n in names], locale="ja_JP.UTF-8",
                      hold=(work / "d" / "held.csv", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE))
    assert run.exit_code == 0
    assert [b.style for b in run.boxes] == [MB_ICONERROR]
    assert run.answered == [start_box(5, 2, undated=[
        (BAD_UTF8_REASON, [work / "a" / "bad.csv"]),
        (create_reason(5, program.parent), [work / "c" / "ro.csv"]),
        (open_reason(32), [work / "d" / "held.csv"])],
        warned=[(warning_kind(replaced=True), [(program.parent / "lost.csv", replaced_detail((1, 1, "é", "U+00E9")))])])]
    files = run.files()
    assert set(files) == {"lost.csv", "ok.csv", "ro.csv"}
    assert files["lost.csv"] in with_stamp(b"1,e", before)
    assert files["ok.csv"] in with_stamp(b"k", before)
    assert files["ro.csv"] == b"old"


def test_the_box_names_each_file_by_its_full_path(harness, folders):
    """A relative argument and one written with forward slashes, both failing: the box names each in
    its folder's full path with backslashes, and tells the two files apart."""
    program, work = folders
    for name in ("rel.csv", "slashed.csv"):
        (work / "a" / name).write_bytes(b"\xef\xbb\xbf\xff")
    run = harness.run(program, ["rel.csv", win_path(work / "a" / "slashed.csv").replace("\\", "/")], cwd=work / "a",
                      locale="ja_JP.UTF-8", trace=False)
    assert run.exit_code == 0
    assert run.answered == [start_box(2, 0, undated=[(BAD_UTF8_REASON, [work / "a" / "rel.csv", work / "a" / "slashed.csv"])])]
    assert run.files() == {}


def test_warnings_alone_give_one_warning_box(harness, folders):
    program, work = folders
    (work / "a" / "one.csv").write_bytes(b"\xef\xbb\xbf" + "é".encode("utf-8"))
    (work / "b" / "two.csv").write_bytes(b"\xff\xfe" + "x\r\n\u00fc".encode("utf-16-le"))
    run = harness.run(program, [win_path(work / "a" / "one.csv"), win_path(work / "b" / "two.csv")],
                      locale="ja_JP.UTF-8")
    assert run.exit_code == 0
    assert [b.style for b in run.boxes] == [MB_ICONWARNING]
    assert run.answered == [start_box(2, 2, warned=[(warning_kind(replaced=True), [
        (program.parent / "one.csv", replaced_detail((1, 1, "é", "U+00E9"))),
        (program.parent / "two.csv", replaced_detail((1, 2, "ü", "U+00FC")))])])]
    assert set(run.files()) == {"one.csv", "two.csv"}


def test_a_long_list_names_every_file_without_a_date(harness, folders):
    """Thirteen inputs that are not UTF-8 after their mark, and one good one: after the sum, every
    one named, their folder once, under the reason told once."""
    program, work = folders
    bad = [work / "a" / ("bad%02d.csv" % i) for i in range(13)]
    for path in bad:
        path.write_bytes(b"\xef\xbb\xbf\xff")
    (work / "b" / "ok.csv").write_bytes(b"k")
    run = harness.run(program, [win_path(p) for p in bad[:6] + [work / "b" / "ok.csv"] + bad[6:]],
                      locale="ja_JP.UTF-8", trace=False)
    assert run.exit_code == 0
    assert len(run.answered) == 1
    assert run.answered[0] == start_box(14, 1, undated=[(BAD_UTF8_REASON, bad)])
    assert set(run.files()) == {"ok.csv"}


def long_named_files(work, data, count=300):
    """count files of one folder whose names are long, each holding data."""
    (work / "a").mkdir()
    paths = [work / "a" / ("%s_%03d.csv" % ("長い名前のファイル" * 3, i)) for i in range(count)]
    for path in paths:
        path.write_bytes(data)
    return paths


def start_on_a_screen(harness, program, args, size="1024x768", **kwargs):
    """A start whose box shows on a display of its own, of that size, and is answered there."""
    display = Display(size)
    try:
        return harness.run(program, args, locale="ja_JP.UTF-8", trace=False, display=display, answer=True, **kwargs)
    finally:
        display.close()


# Large starts on small screens, each with several reasons. Each case: how many files, the kind of
# file each index gives ("bad": not UTF-8 after its mark; "ro": its old output in zarn's folder is
# read-only; "took": it has the name of the file 200 before it, whose output took that name first;
# "warned": it holds a character code page 932 cannot hold; else good), how many folders the files
# lie in, in turn, and whether the box names every file ("box") or names the list that does ("list").
DEEP = "業務/2024年度 売上/支店別/関東地方/東京都/第二営業部"  # with the folder and name, about 100 characters as Windows writes it
MARKED_YOSHI = b"\xef\xbb\xbf" + "\U00020bb7,1".encode("utf-8")


def mixed(bad, ro, warned, took=()):
    """The kind of each index: bad, ro and warned as ranges, took as indexes."""
    return lambda i: ("bad" if i in bad else "ro" if i in ro else "warned" if i in warned else "took" if i in took
                      else "good")


LARGE_STARTS = [
    ("12 files from two folders: 6 without a date for two reasons, 2 warned",
     12, mixed(range(0, 3), range(3, 6), range(6, 8)), 2, "box"),
    ("300 files from six folders: 60 without a date for three reasons, 20 warned",
     300, mixed(range(0, 20), range(20, 40), range(40, 60), range(280, 300)), 6, "list"),
    ("400 files of one folder without a date",
     400, mixed(range(0, 400), (), ()), 1, "list"),
]


@pytest.mark.parametrize("size", ["1024x768", "1280x720"])
@pytest.mark.parametrize("what,count,kind,folders,told", LARGE_STARTS, ids=[c[0] for c in LARGE_STARTS])
def test_a_large_start_tells_every_reason_and_every_file(harness, work, size, what, count, kind, folders, told):
    """The box, as Wine lays it out, stands within the work area of a screen of that size; it tells
    every reason with its count and folders; every file without a date and every warned file is
    named in it, or it names the list beside zarn.exe that holds each file's full path under its
    reason (and then each of the box's folders counts the files it does not name)."""
    program = harness.program_folder(work)

    def path(i):
        name = "週次報告_売上集計_%03d.csv" % (i - 200 if kind(i) == "took" else i)
        return work / DEEP / ("支店%d" % (i % folders)) / name

    bad, ro, took, warned = [], [], [], []
    for i in range(count):
        path(i).parent.mkdir(parents=True, exist_ok=True)
        path(i).write_bytes({"bad": b"\xef\xbb\xbf\xff", "warned": MARKED_YOSHI}.get(kind(i), b"%d" % i))
        if kind(i) == "ro":
            (program.parent / path(i).name).write_bytes(b"old")
            (program.parent / path(i).name).chmod(0o444)
        {"bad": bad, "ro": ro, "warned": warned, "took": took, "good": []}[kind(i)].append(i)
    undated = [group for group in [
        (BAD_UTF8_REASON, [path(i) for i in bad]),
        (create_reason(5, program.parent), [path(i) for i in ro]),
        (WRITTEN_ALREADY_KIND, [(path(i), written_already_detail(path(i - 200))) for i in took])] if group[1]]
    warned_groups = [(warning_kind(replaced=True),
                      [(program.parent / path(i).name, replaced_detail((1, 1, "\U00020bb7", "U+20BB7"))) for i in warned])]
    warned_groups = warned_groups if warned else []
    told_files = len(bad) + len(ro) + len(took)
    run = start_on_a_screen(harness, program, [win_path(path(i)) for i in range(count)], size, timeout=600)
    assert run.exit_code == 0
    assert len(run.answered) == 1 and len(run.rects) == 1
    (left, top, right, bottom), (work_left, work_top, work_right, work_bottom) = run.rects[0]
    width, height = map(int, size.split("x"))
    assert (work_left, work_top, work_right, work_bottom) == (0, 0, width, height)
    assert work_left <= left and work_top <= top and right <= work_right and bottom <= work_bottom, run.rects[0]
    text = run.answered[0]
    lists = sorted(program.parent.glob("zarn 一覧 *.txt"))
    if told == "box":
        assert text == start_box(count, count - told_files, undated=undated, warned=warned_groups)
        assert lists == []
        return
    # Every reason told with how many files it holds and its folders (each on a line of its own, or
    # how many where the screen cannot hold them), before any file is named.
    first_name = min((m.start() for m in re.finditer("\n　　", text)), default=len(text))
    collapsed = 0  # files of the groups told by how many folders
    for reason, files in undated + warned_groups:
        told_as = "\n　" + reason.replace("\n", "\n　")
        at = text.find(told_as)
        assert 0 <= at < first_name, (reason, text)
        assert text[:at].endswith("・%d 個のファイル：" % len(files)), (reason, text)
        its_folders = list(dict.fromkeys(entry_of(f)[0].rsplit("\\", 1)[0] for f in files))
        below = text[at + len(told_as) + 1:].split("\n")[0]
        collapsed += len(files) if below.endswith("個のフォルダー") else 0
        assert below in ("　%s (%d 個)" % (its_folders[0], sum(entry_of(f)[0].startswith(its_folders[0] + "\\") for f in files)),
                         "　%d 個のフォルダー" % len(its_folders)), (reason, below)
    # Each folder shown tells how many of its group's files lie there; where names are shown under
    # it, they and "ほか N 個" add up to that.
    lines, by_folders = text.split("\n"), 0
    for i, line in enumerate(lines):
        folder = re.fullmatch(r"　(Z:\\.*) \((\d+) 個\)", line)
        if folder:
            under = list(itertools.takewhile(lambda below: below.startswith("　　"), lines[i + 1:]))
            more = [int(m.group(1)) for m in (re.fullmatch(r"　　ほか (\d+) 個", b) for b in under) if m]
            assert (len(under) - len(more) + sum(more) if under else 0) == (int(folder.group(2)) if under else 0), line
            by_folders += int(folder.group(2))
    assert by_folders + collapsed == told_files + len(warned), text
    assert len(lists) == 1, lists
    assert text.endswith("画面に収まらない名前も含めて、すべてのファイルと理由を、次のファイルに書きました (メモ帳で開けます)。\n"
                         + win_path(lists[0])), text
    assert lists[0].read_bytes() == start_list(count, count - told_files, undated=undated, warned=warned_groups)
    for i in ro:
        assert (program.parent / path(i).name).read_bytes() == b"old"


def test_a_list_never_takes_the_name_of_a_file(harness, work):
    """Files of the names a list would take in the minutes of the start, and the outputs of files
    of such names: the list takes the name with " (2)", and every other file keeps its content."""
    program = harness.program_folder(work)
    paths = long_named_files(work, b"\xef\xbb\xbf\xff")
    now = time.time()
    taken = {}
    for second in range(-5, 180):
        name = time.strftime("zarn 一覧 %Y%m%d-%H%M%S.txt", time.localtime(now + second))
        taken[name] = name.encode("utf-8")
        (program.parent / name).write_bytes(taken[name])
    run = start_on_a_screen(harness, program, [win_path(p) for p in paths], timeout=170)
    assert run.exit_code == 0
    files = run.files()
    lists = [name for name in files if name not in taken]
    assert len(lists) == 1 and lists[0].endswith(" (2).txt") and lists[0][:-len(" (2).txt")] + ".txt" in taken, lists
    assert run.answered[0].endswith("\n" + win_path(program.parent / lists[0])), run.answered[0]
    assert files[lists[0]] == start_list(300, 0, undated=[(BAD_UTF8_REASON, paths)])
    assert {name: files[name] for name in taken} == taken


def test_starts_that_meet_each_write_a_list_of_their_own(harness, work):
    """Four starts at once, each of 300 files without a date, with zarn.exe so deep that a list's
    path is longer than 260 characters: each start writes its own list (under a name with a number
    where another took the time's), holding its own files, and each box names its own."""
    deep = work.joinpath(*["第二営業部の共有フォルダー_2024年度_売上集計_月次報告書"] * 7)
    program = harness.program_folder(deep)
    assert len(win_path(program)) < 260 < len(win_path(program.parent / "zarn 一覧 20261213-171705.txt"))
    starts = []
    for start in range(4):
        (work / str(start)).mkdir()
        paths = [work / str(start) / ("s%d_%03d.csv" % (start, i)) for i in range(300)]
        for path in paths:
            path.write_bytes(b"\xef\xbb\xbf\xff")
        starts.append(paths)
    runs = harness.run_many(program, [[win_path(p) for p in paths] for paths in starts], cwd=work, locale="ja_JP.UTF-8",
                            timeout=300)
    lists = sorted(program.parent.glob("zarn 一覧 *.txt"))
    assert len(lists) == 4, lists
    for run, paths in zip(runs, starts):
        assert run.exit_code == 0 and len(run.answered) == 1
        named = [path for path in lists if run.answered[0].endswith("\n" + win_path(path))]
        assert len(named) == 1, run.answered[0]
        assert named[0].read_bytes() == start_list(300, 0, undated=[(BAD_UTF8_REASON, paths)])


def test_a_list_that_cannot_be_written_is_told_in_the_box(harness, work):
    """zarn's folder cannot be written: 300 files get no date, the box tells their reason, folder and
    count, and says that the list of their names could not be written, and where it was to be."""
    paths = long_named_files(work, b"k")
    with program_on_tmpfs(harness, work / "ro", "4m", read_only=True) as program:
        run = start_on_a_screen(harness, program, [win_path(p) for p in paths], timeout=600)
        assert run.exit_code == 0
        assert len(run.answered) == 1
        text = run.answered[0]
        assert "\n　" + create_reason(5, program.parent) + "\n　%s (300 個)" % win_path(work / "a") in text, text
        failed = re.search(r'\n\n画面に収まらない名前を書くためのファイル "(.*)" を作成できませんでした \((.*)\)。ファイルを分けて、'
                           r'もう一度ドロップすると、名前が分かります。$', text)
        assert failed, text
        assert re.fullmatch(re.escape(win_path(program.parent)) + r"\\zarn 一覧 \d{8}-\d{6}\.txt", failed.group(1)), text
        assert sorted(p.name for p in program.parent.iterdir()) == ["zarn.exe"]


# Every name of a start gets its output or a word; no output is written twice in one start, and
# none takes the name of another file of the start. Each case: the files there before the start
# ("prog/..." in zarn's folder; a symbolic link as ("link", its target), a hard link as ("hard",
# the file it is another name of)), the arguments in order, how many files they name, what zarn's
# folder then holds (each name with the argument whose content it holds stamped once, ("as is", its
# old content), ("stamped", other content of one record), or ("made", the whole output for a
# stamp)), and what the box tells, in order: ("written", argument, name written already, the
# argument whose output took it), ("input", argument, the other argument whose name its output would
# take), or for a file that failed on its own a function of the path maker giving (reason, path).
# Every file outside zarn's folder keeps its content, but one that a link in zarn's folder leads to.
ODD_UTF16 = b"\xff\xfe" + "x,1".encode("utf-16-le") + b"\x41"
TWICE = [
    ("two files of one name from two folders",
     {"a/data.csv": b"A", "b/data.csv": b"B"}, ["a/data.csv", "b/data.csv"], 2, {"data.csv": "a/data.csv"},
     [("written", "b/data.csv", "data.csv", "a/data.csv")]),
    # Wine's folders find a name in another case where there is no name of that case: as in a folder
    # whose names ignore case, the output DATA.csv would be data.csv.
    ("names in two cases, in a folder that finds either",
     {"a/data.csv": b"A", "b/DATA.csv": b"B"}, ["a/data.csv", "b/DATA.csv"], 2, {"data.csv": "a/data.csv"},
     [("written", "b/DATA.csv", "DATA.csv", "a/data.csv")]),
    # A folder that holds both names keeps them apart (a case-sensitive folder): two outputs.
    ("names in two cases, in a folder that holds both",
     {"a/data.csv": b"A", "b/DATA.csv": b"B", "prog/data.csv": b"old", "prog/DATA.csv": b"old"},
     ["a/data.csv", "b/DATA.csv"], 2, {"data.csv": "a/data.csv", "DATA.csv": "b/DATA.csv"}, []),
    ("one file named twice", {"a/x.csv": b"X"}, ["a/x.csv", "a/x.csv"], 1, {"x.csv": "a/x.csv"}, []),
    ("one file named twice, in zarn's folder", {"prog/x.csv": b"X"}, ["prog/x.csv", "prog/x.csv"], 1,
     {"x.csv": "prog/x.csv"}, []),
    ("one file of zarn's folder named in two cases", {"prog/x.csv": b"X"}, ["prog/x.csv", "prog/X.CSV"], 1,
     {"x.csv": "prog/x.csv"}, []),
    # A link to its folder reads the same file and writes the same output: one name.
    ("one file named through a link to its folder", {"a/x.csv": b"X", "l": ("link", "a")}, ["a/x.csv", "l/x.csv"], 1,
     {"x.csv": "a/x.csv"}, []),
    # Told once, by the first name, and counted as the names given, so that the box's numbers add up.
    ("one file not UTF-8 named through a link to its folder", {"a/x.csv": b"\xef\xbb\xbf\xff", "l": ("link", "a")},
     ["a/x.csv", "l/x.csv"], 2, {}, [lambda path: (BAD_UTF8_REASON, (path("a/x.csv"), None, 2))]),
    # A link of another name writes another output: a name of its own.
    ("a file and a link of another name to it", {"a/x.csv": b"X", "a/y.csv": ("link", "a/x.csv")},
     ["a/x.csv", "a/y.csv"], 2, {"x.csv": "a/x.csv", "y.csv": "a/x.csv"}, []),
    # A hard link is a name of its own: each name gets its output, each with one date.
    ("a file and a hard link of it beside it", {"a/x.csv": b"X", "a/y.csv": ("hard", "a/x.csv")},
     ["a/x.csv", "a/y.csv"], 2, {"x.csv": "a/x.csv", "y.csv": "a/y.csv"}, []),
    ("a file and a hard link of it in another folder", {"a/x.csv": b"X", "b/y.csv": ("hard", "a/x.csv")},
     ["a/x.csv", "b/y.csv"], 2, {"x.csv": "a/x.csv", "y.csv": "b/y.csv"}, []),
    ("a file, then a hard link of it in zarn's folder", {"a/x.csv": b"X", "prog/y.csv": ("hard", "a/x.csv")},
     ["a/x.csv", "prog/y.csv"], 2, {"x.csv": "a/x.csv", "y.csv": "prog/y.csv"}, []),
    ("a hard link in zarn's folder, then the file", {"a/x.csv": b"X", "prog/y.csv": ("hard", "a/x.csv")},
     ["prog/y.csv", "a/x.csv"], 2, {"x.csv": "a/x.csv", "y.csv": "prog/y.csv"}, []),
    ("two names of one file in zarn's folder", {"prog/hard.csv": b"X", "prog/x.csv": ("hard", "prog/hard.csv")},
     ["prog/hard.csv", "prog/x.csv"], 2, {"hard.csv": "prog/hard.csv", "x.csv": "prog/x.csv"}, []),
    # An old output that is a hard link of an input: replacing the name loses nothing of the input.
    ("an output over a hard link of another input", {"a/x.csv": b"A", "b/y.csv": b"B", "prog/y.csv": ("hard", "a/x.csv")},
     ["a/x.csv", "b/y.csv"], 2, {"x.csv": "a/x.csv", "y.csv": "b/y.csv"}, []),
    # What names no file when the start begins is passed over, also once an earlier file wrote it.
    ("a file, then the output it gave, new", {"a/x.csv": b"X"}, ["a/x.csv", "prog/x.csv"], 1, {"x.csv": "a/x.csv"}, []),
    # An input still to come is not written over: it is stamped in place after.
    ("a file whose output is a later input", {"a/x.csv": b"A", "prog/x.csv": b"P"}, ["a/x.csv", "prog/x.csv"], 2,
     {"x.csv": "prog/x.csv"}, [("input", "a/x.csv", "prog/x.csv")]),
    # Stamped in place, the input's name holds an output of this start: told as written already.
    ("an input stamped in place, then a file of its name", {"prog/x.csv": b"P", "a/x.csv": b"A"},
     ["prog/x.csv", "a/x.csv"], 2, {"x.csv": "prog/x.csv"}, [("written", "a/x.csv", "x.csv", "prog/x.csv")]),
    # An input that failed in place is not written over either, whatever made it fail.
    ("an input left as it was for a character, then a file of its name",
     {"prog/x.csv": MARKED_YOSHI, "a/x.csv": b"A"}, ["prog/x.csv", "a/x.csv"], 2, {"x.csv": ("as is", MARKED_YOSHI)},
     [lambda path: (kept_kind(held=True), (path("prog/x.csv"), first_character((1, "\U00020bb7", "U+20BB7")))),
      ("input", "a/x.csv", "prog/x.csv")]),
    ("an input that is not UTF-8 after its mark, then a file of its name",
     {"prog/x.csv": b"\xef\xbb\xbf\xff", "a/x.csv": b"A"}, ["prog/x.csv", "a/x.csv"], 2,
     {"x.csv": ("as is", b"\xef\xbb\xbf\xff")},
     [lambda path: (BAD_UTF8_REASON, path("prog/x.csv")), ("input", "a/x.csv", "prog/x.csv")]),
    ("an input left as it was for an odd byte, then a file of its name",
     {"prog/x.csv": ODD_UTF16, "a/x.csv": b"A"}, ["prog/x.csv", "a/x.csv"], 2, {"x.csv": ("as is", ODD_UTF16)},
     [lambda path: (kept_kind(odd=True), path("prog/x.csv")), ("input", "a/x.csv", "prog/x.csv")]),
    # Through a link in zarn's folder, an output would reach the file linked to: an input too.
    ("an output that would reach an input through a link",
     {"a/x.csv": b"A", "b/x.csv": b"B", "prog/x.csv": ("link", "a/x.csv")}, ["b/x.csv", "a/x.csv"], 2,
     {"x.csv": "a/x.csv"}, [("input", "b/x.csv", "a/x.csv")]),
]

# The drives the table runs on, for zarn's folder and for the data folders: Linux's own, and drives
# served by a program that cannot tell files apart: every id 0, or one id for every file of a name,
# each claiming two names for every file. (Under Wine no file can be renamed on a drive whose ids
# are all 0, so zarn's folder is not on one.)
ZERO, BY_NAME = ["--inodes=zero", "--many-links"], ["--inodes=name", "--many-links"]
DRIVES = [("disk", None, None), ("data ids 0", None, ZERO), ("ids by name", BY_NAME, BY_NAME)]


@contextlib.contextmanager
def drive_of(harness, work, prog_flags=None, data_flags=None):
    """zarn's folder ("prog") and folders a to d: in the work folder, or on drives served with
    flags, each on its own, as Wine keeps open files apart by their numbers, which such a drive
    gives alike; zarn.exe then a link to a copy elsewhere, for the same reason. Yields the
    program's path and the folder that holds a to d."""
    with contextlib.ExitStack() as stack:
        if prog_flags is None:
            program = harness.program_folder(work)
        else:
            progdrive = stack.enter_context(skewed_file_system(work, 0, flags=prog_flags, name="progdrive"))
            (progdrive / "prog").mkdir()
            (work / "bin").mkdir()
            shutil.copy(harness.zarn_exe, work / "bin" / "zarn.exe")
            program = progdrive / "prog" / "zarn.exe"
            os.symlink(work / "bin" / "zarn.exe", program)
        root = work if data_flags is None else stack.enter_context(
            skewed_file_system(work, 0, flags=data_flags, name="datadrive"))
        for name in "abcd":
            (root / name).mkdir()
        yield program, root


def as_typed(path):
    """The Windows path of a Linux path through Wine's Z: drive, links not followed."""
    return "Z:" + str(path).replace("/", "\\")


def check_start(harness, program, root, files, args, given, outputs, told, on_start=None):
    """Makes files, starts zarn with args, and checks the box and what every name holds."""
    def path(name):
        return program.parent / name[5:] if name.startswith("prog/") else root / name

    def content(name):
        return content(files[name][1]) if isinstance(files[name], tuple) else files[name]

    for name, data in files.items():
        if isinstance(data, tuple) and data[0] == "link":
            path(name).symlink_to(path(data[1]))
        elif isinstance(data, tuple):
            os.link(path(data[1]), path(name))
        else:
            path(name).write_bytes(data)
    before = stamp()
    run = harness.run(program, command_line=" ".join('"%s"' % as_typed(p) for p in [program] + [path(a) for a in args]),
                      locale="ja_JP.UTF-8", trace=False, on_start=on_start)
    assert run.exit_code == 0
    groups = []  # (reason, [paths]) in the order of their first file
    for told_one in told:
        reason, source = (told_one(path) if callable(told_one) else
                          (WRITTEN_ALREADY_KIND, (path(told_one[1]), written_already_detail(path(told_one[3]))))
                          if told_one[0] == "written" else
                          (OUTPUT_IS_INPUT_KIND, (path(told_one[1]), output_is_input_detail(path(told_one[2])))))
        group = next((g for g in groups if g[0] == reason), None)
        if group is None:
            groups.append((reason, [source]))
        else:
            group[1].append(source)
    undated = sum(entry_of(file)[2] for _, files in groups for file in files)
    assert run.answered == ([start_box(given, given - undated, undated=groups)] if told else [])
    got = run.files()
    assert set(got) == set(outputs), got
    for name, source in outputs.items():
        if isinstance(source, tuple) and source[0] == "as is":
            assert got[name] == source[1], (name, got[name])
        elif isinstance(source, tuple) and source[0] == "made":
            assert got[name] in {source[1](before), source[1](stamp())}, name
        else:
            data = source[1] if isinstance(source, tuple) else content(source)
            assert got[name] in with_stamp(data, before), (name, got[name])
    linked = {files[n][1] for n in files if n.startswith("prog/") and isinstance(files[n], tuple) and files[n][0] == "link"}
    for name, data in files.items():
        if not name.startswith("prog/") and not isinstance(data, tuple) and name not in linked:
            assert path(name).read_bytes() == data, "the input %s is unchanged" % name


@pytest.mark.parametrize("drive,prog_flags,data_flags", DRIVES, ids=[d[0] for d in DRIVES])
@pytest.mark.parametrize("what,files,args,given,outputs,told", TWICE, ids=[c[0] for c in TWICE])
def test_every_name_gets_its_output_or_a_word(harness, work, drive, prog_flags, data_flags, what, files, args, given,
                                              outputs, told):
    if data_flags and any(isinstance(d, tuple) and d[0] == "hard" and n[:5] != d[1][:5] for n, d in files.items()):
        pytest.skip("a hard link between zarn's folder and a data folder, which lie on two drives here")
    if data_flags == ZERO and any(n.startswith("prog/") and isinstance(d, tuple) for n, d in files.items()):
        pytest.skip("a link in zarn's folder to the drive whose ids are all 0, where the temporary file would lie")
    with drive_of(harness, work, prog_flags, data_flags) as (program, root):
        check_start(harness, program, root, files, args, given, outputs, told)


# A file of the start saved again by another program while an earlier file is stamped (a new file
# renamed over its name, as a spreadsheet saves): its name is still the start's, and no output
# takes it. Each case as in TWICE, "big.csv" being stamped while "prog/x.csv" is saved as SAVED.
BIG = b'1,"a\nb",c\n' * (4 << 20)
BIG_STAMPED = ("made", lambda s: b'1,"a\r\nb",c%s\r\n' % s.encode() * (4 << 20))
SAVED = b"saved meanwhile"
SAVED_MEANWHILE = [
    ("an input still to come", {"a/big.csv": BIG, "b/x.csv": b"B", "prog/x.csv": b"P old"},
     ["a/big.csv", "b/x.csv", "prog/x.csv"], 3, {"big.csv": BIG_STAMPED, "x.csv": ("stamped", SAVED)},
     [("input", "b/x.csv", "prog/x.csv")]),
    ("an output of this start", {"a/x.csv": b"A", "a/big.csv": BIG, "b/x.csv": b"B"},
     ["a/x.csv", "a/big.csv", "b/x.csv"], 3, {"big.csv": BIG_STAMPED, "x.csv": ("as is", SAVED)},
     [("written", "b/x.csv", "x.csv", "a/x.csv")]),
]


def size_of(path):
    """The size of a file that may be gone already (0 then)."""
    try:
        return path.stat().st_size
    except FileNotFoundError:
        return 0


@pytest.mark.parametrize("what,files,args,given,outputs,told", SAVED_MEANWHILE, ids=[c[0] for c in SAVED_MEANWHILE])
def test_a_name_saved_again_meanwhile_is_not_taken(harness, work, what, files, args, given, outputs, told):
    with drive_of(harness, work) as (program, root):
        target = program.parent / "x.csv"
        saved = []

        def save_while_big_is_stamped(process):
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline and process.poll() is None:
                if any(size_of(program.parent / name) > 1 << 20 for name in temporaries(program.parent)):
                    fresh = program.parent / "saved.tmp"
                    fresh.write_bytes(SAVED)
                    os.replace(fresh, target)
                    saved.append(True)
                    return
                time.sleep(0.005)

        check_start(harness, program, root, files, args, given, outputs, told, on_start=save_while_big_is_stamped)
        assert saved, "big.csv was stamped before another program could save x.csv"


def test_every_file_without_a_date_is_named_once(harness, folders):
    """Three files, the disk full at the second, and a file named twice that cannot be opened: the
    box counts the names given, names each file without a date once under its reason, and the others
    are written."""
    program, work = folders
    (work / "a" / "one.csv").write_bytes(b"1")
    (work / "b" / "big.csv").write_bytes(b"0123456789\n" * 200000)  # 2.2 MB, more than is free
    (work / "c" / "three.csv").write_bytes(b"3")
    (work / "d" / "held.csv").write_bytes(b"h")
    with program_on_tmpfs(harness, work / "full", "1200k") as program:
        before = stamp()
        held = win_path(work / "d" / "held.csv")
        run = harness.run(program, [win_path(work / "a" / "one.csv"), held, win_path(work / "b" / "big.csv"), held,
                                    win_path(work / "c" / "three.csv")], locale="ja_JP.UTF-8", cwd=work, trace=False,
                          hold=(work / "d" / "held.csv", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE))
        assert run.exit_code == 0
        assert run.answered == [start_box(5, 2, undated=[(open_reason(32), [(work / "d" / "held.csv", None, 2)]),
                                                         (WRITE_REASON, [work / "b" / "big.csv"])])]
        files = run.files()
        assert set(files) == {"one.csv", "three.csv"}
        assert files["one.csv"] in with_stamp(b"1", before) and files["three.csv"] in with_stamp(b"3", before)


def test_the_longest_selection_is_stamped_whole(harness, folders):
    """A command line as long as Explorer makes one, 32,767 units with the program's path: every
    file it names is stamped."""
    program, work = folders
    head = '"%s"' % win_path(program)
    paths, length = [], len(head)
    while True:
        path = work / "a" / ("\u5c71\u7530 %04d.csv" % len(paths))  # Japanese names too
        if length + len(win_path(path)) + 3 > 32767 - 1:
            break
        paths.append(path)
        length += len(win_path(path)) + 3
    for i, path in enumerate(paths):
        path.write_bytes(b"%d,x" % i)
    command = " ".join([head] + ['"%s"' % win_path(p) for p in paths])
    assert 32767 - 40 < len(command) < 32767
    before = stamp()
    run = harness.run(program, command_line=command, locale="ja_JP.UTF-8", trace=False, timeout=600)
    assert run.exit_code == 0
    assert run.answered == []
    files = run.files()
    assert len(files) == len(paths) > 900
    for i, path in enumerate(paths):
        assert files[path.name] in with_stamp(b"%d,x" % i, before), path.name


def test_a_start_killed_part_way_leaves_each_output_old_or_new(harness, folders, capsys):
    """Four files of 40 MiB over their old outputs, the start killed at random moments: each
    destination holds its old content or its complete new one, and the system removes the
    temporary file of the run in progress as the start dies (unless it died between the file's last
    step and its rename, which the file channel's trace shows)."""
    program, work = folders
    block = b"".join(b'%07d,"name %d",value\r\n' % (i, i) for i in range(20000))
    repeats = 40 * 1024 * 1024 // len(block)
    names = ["k%d.csv" % i for i in range(4)]
    for i, name in enumerate(names):
        with open(work / "abcd"[i] / name, "wb") as f:
            for _ in range(repeats):
                f.write(block)
    old = b"old content\r\n"

    def new_digest(s):
        return repeated_stamped_digest(block, repeats, s)

    args = [win_path(work / "abcd"[i] / name) for i, name in enumerate(names)]
    # The kills fall within a start's length (the first start of a test also waits for the system).
    whole = float("inf")
    for _ in range(2):
        started = time.monotonic()
        harness.run(program, args, trace=False)
        whole = min(whole, time.monotonic() - started)
    new = {new_digest(stamp())}
    assert {digest(program.parent / n) for n in names} <= new
    rnd = random.Random(int(os.environ.get("ZARN_KILL_SEED", "27")))
    outcomes = []
    try:
        for _ in range(6):
            for name in names:
                (program.parent / name).write_bytes(old)
            moment = rnd.uniform(0.05, whole)

            def kill_later(process, moment=moment):
                time.sleep(moment)
                kill_program(program)

            run = harness.run(program, args, trace="+file", on_start=kill_later)
            states = ["old" if (program.parent / n).read_bytes()[:len(old) + 1] == old else
                      "new" if digest(program.parent / n) in new else "neither" for n in names]
            left = temporaries_soon_gone(program.parent)
            outcomes.append((round(moment, 2), states, left))
            assert "neither" not in states, outcomes
            # A run killed after it took the mark for deletion off its complete file (the file's
            # disposition, class 0xd, set twice on one handle) and before the rename leaves it.
            dispositions = re.findall(r"^%s:[0-9a-f]+:trace:file:NtSetInformationFile \((0x[0-9a-f]+),[^)]*,0x0000000d\)$"
                                      % run.pid, run.trace, re.MULTILINE)
            if left and run.pid and any(count >= 2 for count in Counter(dispositions).values()):
                assert len(left) == 1 and digest(program.parent / left[0]) in new, outcomes
                (program.parent / left.pop()).unlink()
            assert left == [], outcomes
    finally:
        with capsys.disabled():
            print("\nwhole start %.2f s; kills (moment s, destinations, temporaries left): %s" % (whole, outcomes))
