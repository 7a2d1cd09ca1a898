"""The real zarn.exe as a hostile user and a flaky machine meet it: the program dropped on itself,
links in its folder, device names, kills at any moment, long and Japanese paths, no window to be
had. Whatever happens, a run gives the complete stamped file or leaves everything as it was."""

import contextlib
import os
import random
import re
import shutil
import subprocess
import time
from collections import Counter

import pytest

from harness import (SYSTEM_TEXTS, digest, kill_program, repeated_stamped_digest, shown, skewed_file_system, stamp,
                     stamped_ok, temporaries, temporaries_soon_gone, win_path)
from messages import (SAVED_AGAIN_REASON, create_failed_because, create_guarded_reason, create_refused_reason, kept_as_it_was,
                      not_dated, open_device_reason, start_box, written_with_changes)


def create_message(path, error):
    return shown('ファイル "%s" を作成できません。%s' % (path, SYSTEM_TEXTS[error]))


def open_message(path, text):
    return shown("ファイル %s は開けません。 %s " % (path, text))


@pytest.fixture
def setup(harness, work):
    """The program folder, a data folder and a folder elsewhere, side by side."""
    program = harness.program_folder(work)
    for name in ("data", "elsewhere"):
        (work / name).mkdir()
    return program, work / "data", work / "elsewhere"


# The program dropped on itself, under every name that reaches its file, and a file of its name
# from another folder: the destination is the running program, which Windows keeps from being
# written. One box, and the program stays whole.
@pytest.mark.parametrize("how", ["full path", "bare name", "other case", "hard link", "symbolic link",
                                 "a file of its name from another folder"])
def test_program_dropped_on_itself_is_refused_and_stays_whole(harness, setup, how):
    program, data, _ = setup
    folder = program.parent
    original = program.read_bytes()
    name = {"other case": "ZARN.EXE", "hard link": "copy.exe", "symbolic link": "link.exe"}.get(how, "zarn.exe")
    if how == "hard link":
        os.link(program, folder / name)
    if how == "symbolic link":
        os.symlink(program, folder / name)
    if how.endswith("another folder"):
        (data / name).write_bytes(b"a,b\r\n")
    argument = (name if how == "bare name" else win_path(data / name) if how.endswith("another folder") else
                win_path(folder) + "\\" + name)
    run = harness.run(program, [argument], cwd=folder if how == "bare name" else data, locale="ja_JP.UTF-8")
    assert run.exit_code == 0
    assert [b.text for b in run.boxes] == [create_message(win_path(folder) + "\\" + name, 32)]
    assert program.read_bytes() == original
    if how.endswith("another folder"):
        assert (data / name).read_bytes() == b"a,b\r\n"
    assert {p.name for p in folder.iterdir()} == {"zarn.exe"} | ({name} if how.endswith("link") else set())


# A symbolic link in the program folder: the file it points to receives the stamped content, the
# link stays a link and nothing is deleted. A dangling link and a hard link are names of their own.
@pytest.mark.parametrize("case", ["link to a file elsewhere", "the link dropped itself", "dangling link", "hard link"])
def test_link_in_the_program_folder_is_written_through(harness, setup, case):
    program, data, elsewhere = setup
    link = program.parent / "in.csv"
    target = elsewhere / "target.csv"
    target.write_bytes(b"old\r\n")
    (data / "in.csv").write_bytes(b"new\n")
    if case == "dangling link":
        os.symlink(elsewhere / "nothing.csv", link)
    elif case == "hard link":
        os.link(target, link)
    else:
        os.symlink(target, link)
    # win_path resolves links: the link is named through its folder.
    source = win_path(link.parent) + "\\in.csv" if case == "the link dropped itself" else win_path(data / "in.csv")
    before = stamp()
    run = harness.run(program, [source], locale="ja_JP.UTF-8")
    assert run.exit_code == 0
    assert run.boxes == []
    new, old = (lambda s: ("new%s\r\n" % s).encode()), (lambda s: ("old%s\r\n" % s).encode())
    if case in ("link to a file elsewhere", "the link dropped itself"):
        assert link.is_symlink() and os.readlink(link) == str(target)
        expected = new if case == "link to a file elsewhere" else old
        assert stamped_ok(target.read_bytes(), expected, before)
    else:  # the program folder's name gets a plain file; the other file keeps its content
        assert not link.is_symlink()
        assert stamped_ok(link.read_bytes(), new, before)
        assert target.read_bytes() == b"old\r\n"
    assert sorted(p.name for p in elsewhere.iterdir()) == ["target.csv"]
    assert temporaries(program.parent, elsewhere) == []
    assert (data / "in.csv").read_bytes() == b"new\n"


# An input that opens as a device ends at once with the open message, which names the file as the
# user gave it, in its folder (not as the device); nothing is written and no run waits for ever. The
# console and the printer port end at their open as they always did. Each case: the argument
# (relative to the data folder, or its full path), the system's text.
@pytest.mark.parametrize("name,whole,text", [
    ("AUX", False, SYSTEM_TEXTS[1200]),
    ("COM1", False, SYSTEM_TEXTS[1200]),
    ("AUX.csv", False, SYSTEM_TEXTS[1200]),
    ("AUX.csv", True, SYSTEM_TEXTS[1200]),  # dropped from a folder
    ("COM1.csv", False, SYSTEM_TEXTS[1200]),
    ("NUL", False, SYSTEM_TEXTS[1200]),
    ("CON", False, "ハンドルが正しくありません。"),
    ("CONIN$", False, "ハンドルが正しくありません。"),
    ("LPT1", False, "ファイルが見つかりません。"),
])
def test_device_name_ends_at_once_with_the_open_message(harness, setup, name, whole, text):
    program, data, _ = setup
    run = harness.run(program, [win_path(data / name) if whole else name], cwd=data, locale="ja_JP.UTF-8", timeout=60)
    assert run.exit_code == 0
    assert [b.text for b in run.boxes] == [open_message(win_path(data / name), text)]
    assert sorted(p.name for p in program.parent.iterdir()) == ["zarn.exe"]


def test_device_names_among_several_files_are_told_to_rename(harness, setup):
    """In a start of several files, the reason of a device's name says to rename the file (no
    program holds it), once for the files it holds; the good file is stamped."""
    program, data, _ = setup
    (data / "ok.csv").write_bytes(b"k")
    run = harness.run(program, [win_path(data / "AUX.csv"), win_path(data / "ok.csv"), win_path(data / "COM1.csv")],
                      cwd=data, locale="ja_JP.UTF-8", timeout=60)
    assert run.exit_code == 0
    assert run.answered == [start_box(3, 1, undated=[(open_device_reason(1200), [data / "AUX.csv", data / "COM1.csv"])])]
    assert sorted(p.name for p in program.parent.iterdir()) == ["ok.csv", "zarn.exe"]


@pytest.mark.parametrize("existing", [True, False], ids=["replacing", "new"])
def test_a_run_killed_at_any_moment_leaves_the_old_or_the_new_file(harness, setup, capsys, existing):
    """200 MiB stamped over an old file (or where there is none) and killed at random moments: the
    destination is the old file (or none) or the complete new one, and the system removes the
    temporary file as the run dies, no later run needed (unless the run died between the file's
    last step and its rename); the next run completes."""
    program, data, _ = setup
    block = b"".join(b'%07d,"name %d",value\r\n' % (i, i) for i in range(20000))
    repeats = 200 * 1024 * 1024 // len(block)
    with open(data / "big.csv", "wb") as f:
        for _ in range(repeats):
            f.write(block)
    destination = program.parent / "big.csv"
    old = b"old content\r\n"

    def new_digest(s):
        return repeated_stamped_digest(block, repeats, s)

    new_digests = {new_digest(stamp())}
    # The kills fall within a run's length as a replacing run takes it (the first run of a test
    # also waits for the system to start).
    whole = float("inf")
    for _ in range(2):
        started = time.monotonic()
        harness.run(program, [win_path(data / "big.csv")], trace=False)
        whole = min(whole, time.monotonic() - started)
    new_digests.add(new_digest(stamp()))
    assert digest(destination) in new_digests

    rnd = random.Random(int(os.environ.get("ZARN_KILL_SEED", "10")))
    outcomes = []
    try:
        for _ in range(10):
            if existing:
                destination.write_bytes(old)
            else:
                destination.unlink(missing_ok=True)
            moment = rnd.uniform(0.05, whole)
            killed = {}

            def kill_later(process, moment=moment, killed=killed):
                time.sleep(moment)
                killed["yes"] = kill_program(program)

            # Traced by the file channel, cheap enough not to change the timing: it shows how far
            # the run got.
            run = harness.run(program, [win_path(data / "big.csv")], trace="+file", on_start=kill_later)
            left = temporaries_soon_gone(program.parent)
            state = ("absent" if not destination.exists() else
                     "old" if destination.stat().st_size == len(old) and destination.read_bytes() == old else
                     "new" if digest(destination) in new_digests else "neither")
            outcomes.append((round(moment, 3), killed.get("yes", False), state, list(left)))
            assert state in (("old", "new") if existing else ("absent", "new")), outcomes
            # Only a run killed after it took the mark for deletion off its complete, flushed file,
            # before the rename, leaves that file (a later sweep removes it once the destination is
            # there); the test removes it. The mark is set and taken off by the file's disposition
            # (information class 0xd), twice on one handle.
            dispositions = re.findall(r"^%s:[0-9a-f]+:trace:file:NtSetInformationFile \((0x[0-9a-f]+),[^)]*,0x0000000d\)$"
                                      % run.pid, run.trace, re.MULTILINE)
            if left and run.pid and any(count >= 2 for count in Counter(dispositions).values()):
                assert len(left) == 1 and digest(program.parent / left[0]) in new_digests, outcomes
                (program.parent / left.pop()).unlink()
                outcomes[-1] += ("killed in the commit",)
            assert left == [], outcomes
        harness.run(program, [win_path(data / "big.csv")], trace=False)
        assert digest(destination) in new_digests
        assert temporaries(program.parent) == []
    finally:
        with capsys.disabled():
            print("\nwhole run %.2f s; kills (moment s, killed, destination, temporaries left): %s" % (whole, outcomes))
        (data / "big.csv").unlink(missing_ok=True)
        destination.unlink(missing_ok=True)


def test_program_path_past_260_characters_writes_into_its_own_folder(harness, work):
    """The program lies where its path is cut by a 261-unit buffer inside its folder's name: the
    output still lands in that folder, not in its parent; and every file there, the program's own
    among them, is opened in the long form, which a Windows whose long-path policy is off needs."""
    parent = work / ("a" * 100) / ("b" * 100)
    folder = parent / ("c" * 80)
    folder.mkdir(parents=True)
    program = folder / "zarn.exe"
    program.write_bytes(harness.zarn_exe.read_bytes())
    assert len(win_path(parent)) + 1 < 261 < len(win_path(folder)), "the cut falls in the folder's name"
    (work / "in.csv").write_bytes(b"x")
    run = harness.run_direct(program, [win_path(work / "in.csv")], cwd=work, trace=True)
    assert run.exit_code == 0
    assert (folder / "in.csv").read_bytes() == b"x" + stamp().encode() + b"\r\n"
    opens = [c for c in run.called("CreateFileW") if ("a" * 40) in c]  # of the program's folder (the trace cuts paths)
    long_form = 'L"' + "\\" * 4 + "?"  # the long form's prefix, each backslash doubled by the trace
    assert opens and all(long_form in c for c in opens), opens
    assert sorted(p.name for p in parent.iterdir()) == ["c" * 80]


# Japanese names, as the program's users have them: a Japanese input in a Japanese folder, stamped
# into a Japanese program folder; a failure that names a Japanese path; and under another locale a
# name that the ANSI code page cannot hold.
def japanese_setup(harness, work):
    folder = work / "ツール"
    folder.mkdir()
    program = folder / "zarn.exe"
    program.write_bytes(harness.zarn_exe.read_bytes())
    data = work / "デスクトップ" / "データ"
    data.mkdir(parents=True)
    return program, data


def test_japanese_names_in_and_out(harness, work):
    program, data = japanese_setup(harness, work)
    (data / "顧客一覧.csv").write_bytes('顧客,"住所\n東京"\r\n山田,大阪'.encode("cp932"))
    before = stamp()
    run = harness.run(program, [win_path(data / "顧客一覧.csv")], locale="ja_JP.UTF-8")
    assert run.exit_code == 0
    assert run.boxes == []
    assert stamped_ok((program.parent / "顧客一覧.csv").read_bytes(),
                      lambda s: ('顧客,"住所\r\n東京"%s\r\n山田,大阪%s\r\n' % (s, s)).encode("cp932"), before)


def test_failure_names_a_japanese_destination_intact(harness, work):
    program, data = japanese_setup(harness, work)
    (data / "顧客一覧.csv").write_bytes(b"new")
    destination = program.parent / "顧客一覧.csv"
    destination.write_bytes(b"old")
    destination.chmod(0o444)
    run = harness.run(program, [win_path(data / "顧客一覧.csv")], locale="ja_JP.UTF-8")
    assert [b.text for b in run.boxes] == [create_message(win_path(destination), 5)]
    assert destination.read_bytes() == b"old"


def test_name_outside_the_ansi_code_page(harness, work):
    program = harness.program_folder(work)
    name = "予定 \U0001F4C5.csv"  # neither the Japanese nor the emoji is in code page 1252
    (work / name).write_bytes(b"a,b\n")
    run = harness.run(program, [win_path(work / name)], locale="en_US.UTF-8")
    assert run.exit_code == 0
    assert run.boxes == []
    assert run.files() == {name: b"a,b" + stamp().encode() + b"\r\n"}


@pytest.fixture
def no_windows(harness):
    """Wine without a display driver of any kind: no window can be made (restored afterwards)."""
    def graphics(value):
        harness.stop_wine()
        env = harness.environment("en_US.UTF-8", False, None)
        subprocess.run(["wine", "reg", "add", r"HKCU\Software\Wine\Drivers", "/v", "Graphics", "/t", "REG_SZ",
                        "/d", value, "/f"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        harness.stop_wine()
    graphics("x11")
    harness.desktop = False
    yield
    harness.desktop = True
    graphics("x11,null")


def test_window_that_cannot_be_made_is_a_failure_with_a_message(harness, setup, no_windows):
    program, data, _ = setup
    (data / "in.csv").write_bytes(b"a")
    run = harness.run(program, [win_path(data / "in.csv")], locale="ja_JP.UTF-8")
    assert run.exit_code == 0
    assert len(run.boxes) == 1
    # The call left no error code: no system text that would read "succeeded". (The trace, where the
    # text is read, cuts it.)
    text = run.boxes[0].text
    assert len(text) > 40 and ("zarn を起動できませんでした。Windows がウィンドウを作成できませんでした。ファイルには何もしていません。"
                               "ほかのプログラムを閉じるか、Windows を再起動してから、もう一度ドロップしてください。").startswith(text), text
    assert run.files() == {}


@contextlib.contextmanager
def drives_without_unique_ids(harness, work, inodes, refuse_renames=False):
    """zarn's folder and a data folder on two drives served by a program that gives no unique file
    ids (skewed_fs.py --inodes): every file the id 0, or files of one name in two folders one id.
    Two drives, as Wine keeps files apart by those numbers: two files of one number on one drive
    would stand in each other's way. zarn.exe is a link to a copy on another drive, for the same
    reason. Yields the program's path and the data folder; start it with start_line, as win_path
    would name the program's file where the link leads."""
    flags = ["--inodes=" + inodes] + (["--refuse-renames"] if refuse_renames else [])
    with skewed_file_system(work, 0, flags=flags, name="progdrive") as progdrive, \
            skewed_file_system(work, 0, flags=["--inodes=" + inodes], name="datadrive") as datadrive:
        (progdrive / "prog").mkdir()
        (datadrive / "data").mkdir()
        (work / "bin").mkdir()
        shutil.copy(harness.zarn_exe, work / "bin" / "zarn.exe")
        os.symlink(work / "bin" / "zarn.exe", progdrive / "prog" / "zarn.exe")
        yield progdrive / "prog" / "zarn.exe", datadrive / "data"


def start_line(program, source):
    """The command line that starts program (not where its link leads) with source."""
    return '"%s\\%s" "%s"' % (win_path(program.parent), program.name, win_path(source))


# A file system's ids prove nothing alone. Where in.csv in the data folder and the old in.csv in
# zarn's folder have one id, they are still two files: the input is not the destination, so a copy
# that replaced a character is written and the warning says so.
def test_a_copy_where_ids_prove_nothing_is_a_copy(harness, work):
    with drives_without_unique_ids(harness, work, "name") as (program, data):
        original = b"\xef\xbb\xbf" + "id,店\r\n1,café\r\n".encode("utf-8")
        (data / "in.csv").write_bytes(original)
        (program.parent / "in.csv").write_bytes(b"old output\r\n")
        before = stamp()
        run = harness.run(program, command_line=start_line(program, data / "in.csv"), locale="ja_JP.UTF-8",
                          trace=False, cwd=work)
        assert run.exit_code == 0
        assert run.answered == [written_with_changes(program.parent / "in.csv", (1, 2, "é", "U+00E9"))]
        assert stamped_ok((program.parent / "in.csv").read_bytes(),
                          lambda s: ("id,店%s\r\n1,cafe%s\r\n" % (s, s)).encode("cp932"), before)
        assert (data / "in.csv").read_bytes() == original
        assert temporaries(program.parent) == []


# Where nothing tells two files apart (every id 0, and no file that claims a single name), the
# destination is taken for what it may be: the input, which a copy that lost characters then never
# replaces, or zarn's own program file, which is never written. Each case: what the destination may
# be, the input, and the box.
CANNOT_TELL = [
    ("the input", "in.csv", b"\xef\xbb\xbf" + "id,店\r\n1,café\r\n".encode("utf-8"),
     lambda destination: kept_as_it_was(destination, (2, "é", "U+00E9"))),
    ("the program", "x.csv", b"a,b\r\n", lambda destination: create_message(win_path(destination), 32)),
]


@pytest.mark.parametrize("what,name,content,told", CANNOT_TELL, ids=[c[0] for c in CANNOT_TELL])
def test_a_destination_that_cannot_be_told_apart_is_taken_for_what_it_may_be(harness, work, what, name, content, told):
    flags = ["--inodes=zero", "--many-links"]
    with skewed_file_system(work, 0, flags=flags, name="progdrive") as progdrive, \
            skewed_file_system(work, 0, flags=flags, name="datadrive") as datadrive, \
            skewed_file_system(work, 0, flags=flags, name="bindrive") as bindrive:
        (progdrive / "prog").mkdir()
        (datadrive / "data").mkdir()
        # Each drive holds files of one number that are open at once only where the case wants it:
        # the program's own file on a drive of its own, or on an ordinary one where it can be told.
        bin_folder = bindrive if what == "the program" else work / "bin"
        bin_folder.mkdir(exist_ok=True)
        shutil.copy(harness.zarn_exe, bin_folder / "zarn.exe")
        program = progdrive / "prog" / "zarn.exe"
        os.symlink(bin_folder / "zarn.exe", program)
        source, destination = datadrive / "data" / name, progdrive / "prog" / name
        source.write_bytes(content)
        destination.write_bytes(b"old output\r\n")
        run = harness.run(program, command_line=start_line(program, source), locale="ja_JP.UTF-8", trace=False, cwd=work)
        assert run.exit_code == 0
        assert run.answered == [told(destination)]
        assert destination.read_bytes() == b"old output\r\n"
        assert source.read_bytes() == content
        assert temporaries(progdrive / "prog") == []


# A rename that did not put the new file in place is a failure, whatever the ids say: the drive
# refuses it, or (every id 0) Wine reports it done and leaves both names as they were. The old file
# stays, the box says that the file cannot be created, and no temporary file is left. (Not on a
# drive whose ids follow the names: after a refused rename there, Wine now and then reports the
# temporary file deleted, by its handle and by its name, and leaves it.)
@pytest.mark.parametrize("inodes,refuse_renames", [("zero", False), ("zero", True)],
                         ids=["zero ids, rename reported done", "zero ids, rename refused"])
def test_a_rename_that_did_not_take_place_is_a_failure(harness, work, inodes, refuse_renames):
    with drives_without_unique_ids(harness, work, inodes, refuse_renames) as (program, data):
        (data / "in.csv").write_bytes(b"a,b\r\n")
        destination = program.parent / "in.csv"
        destination.write_bytes(b"old\r\n")
        run = harness.run(program, command_line=start_line(program, data / "in.csv"), locale="ja_JP.UTF-8",
                          trace=False, cwd=work)
        assert run.exit_code == 0
        # The whole text: a failure, never the system's text for success.
        assert run.answered == [create_message(win_path(destination), 31)]
        assert destination.read_bytes() == b"old\r\n"
        assert temporaries(program.parent) == []


# A damaged zarn.exe says so, says that no file was touched, and how to mend it; nothing is
# written. Each case: what was damaged, the bytes changed (in the main window's form resource, or
# the resource's name) and the detail the message gives.
DAMAGED = [
    ("the form resource's name", "TTFZARN".encode("utf-16-le"), "TTFZARX".encode("utf-16-le"),
     "リソース TTFZarn が見つかりません"),
    ("the form's signature", b"TPF0\x07TTFZarn", b"TPF1\x07TTFZarn", "リソース TTFZarn の形式が正しくありません"),
    ("a property's name", b"\x04Left", b"\x04Lefx", "プロパティ Lefx は存在しません"),
    ("the creation handler's name", b"FormCreate", b"FormCreatX", "メソッド FormCreatX が見つかりません"),
]


@pytest.mark.parametrize("what,old,new,detail", DAMAGED, ids=[c[0] for c in DAMAGED])
def test_a_damaged_program_says_so_and_touches_nothing(harness, setup, what, old, new, detail):
    program, data, _ = setup
    form = (harness.zarn_exe.parent / "F01.bin").read_bytes()
    image = program.read_bytes()
    at = image.index(form) if old in form else image.index(old)  # in the form resource, not in the code
    at = image.index(old, at)
    assert image.count(form) == 1 and at >= 0
    program.write_bytes(image[:at] + new + image[at + len(old):])
    (data / "in.csv").write_bytes(b"a,b\r\n")
    run = harness.run(program, [win_path(data / "in.csv")], locale="ja_JP.UTF-8", trace=False)
    assert run.exit_code == 0
    assert run.answered == ["zarn.exe が壊れているため、起動できません (%s)。ファイルには何もしていません。"
                            "zarn をダウンロードし直してください。" % detail]
    assert sorted(p.name for p in program.parent.iterdir()) == ["zarn.exe"]
    assert (data / "in.csv").read_bytes() == b"a,b\r\n"


# A file of zarn's folder that another program saves again while zarn works (an editor renaming its
# new file over it, a program writing it in place) is never written over. Saved before its turn
# (while the start's first file is flushed), the new content is what gets the date; saved while
# zarn holds it for its turn, up to the moment its output takes the name (here during the flush,
# which this drive makes take seconds, as a slow disk does), the save is refused, and the
# stamped file takes the name. Saved by the file server itself, which no client's hold stops (as
# it may be at any moment up to the rename), it is kept, and the box says so.
@pytest.mark.parametrize("how", ["rename", "write"])
@pytest.mark.parametrize("moment", ["before its turn", "while flushed", "by the server while flushed"])
def test_a_save_by_another_program_is_never_written_over(harness, work, moment, how):
    log = work / "operations.log"
    by_server = moment.startswith("by the server")
    flags = ["--server-saves=%s:slow_a.csv" % how] if by_server else ["--slow-fsync=5"]
    with skewed_file_system(work, 0, log, flags=flags) as share:
        program = harness.program_folder(share)
        folder = program.parent
        (folder / "first.csv").write_bytes(b"f\r\n")
        target = folder / "slow_a.csv"
        original = b"".join(b"%07d,abc\r\n" % i for i in range(100000))
        target.write_bytes(original)
        saved = b"saved,by,another\r\n"
        said = []

        def save_during_the_first_flush(process):
            deadline = time.monotonic() + 120
            while time.monotonic() < deadline and process.poll() is None:
                if log.exists() and any(op.startswith("fsync-begin /prog/~zarn") for op in log.read_text().splitlines()):
                    said.append(harness.save_again(how, target, saved.decode()))
                    return
                time.sleep(0.05)

        arguments = ([win_path(folder / "first.csv")] if moment == "before its turn" else []) + [win_path(target)]
        before = stamp()
        run = harness.run(program, arguments, trace=False, on_start=None if by_server else save_during_the_first_flush)
        assert run.exit_code == 0
        if by_server:
            assert run.answered == [not_dated(target, SAVED_AGAIN_REASON)]
            assert target.read_bytes() == b"saved by the server\r\n"
            assert temporaries(folder) == []
            return
        assert run.answered == []
        if moment == "before its turn":
            assert said == ["saved"]
            assert stamped_ok(target.read_bytes(), lambda s: saved.replace(b"\r\n", s.encode() + b"\r\n"), before)
            assert stamped_ok((folder / "first.csv").read_bytes(), lambda s: ("f%s\r\n" % s).encode(), before)
        else:
            # Windows refuses to replace, or to write, a file open for reading shared with no writer.
            assert said == ["refused=%d" % (5 if how == "rename" else 32)]
            assert stamped_ok(target.read_bytes(), lambda s: original.replace(b"\r\n", s.encode() + b"\r\n"), before)
        assert temporaries(folder) == []


# A file dropped from another folder whose name in zarn's folder is a hard link of it (as a sync or
# backup tool leaves one) is stamped as any copy is: its output, with the warning, takes the name in
# zarn's folder, and the name dropped keeps its content. Dropped by its name in zarn's folder, the
# file itself would be replaced: it stays as it was, and so does its other name.
@pytest.mark.parametrize("dropped", ["from elsewhere", "in zarn's folder"])
def test_a_hard_link_in_zarns_folder_is_a_name_of_its_own(harness, setup, dropped):
    program, data, _ = setup
    text = b"\xef\xbb\xbfa\n\xe5\x89\x9d\n"  # a, 剝 (which Shift-JIS cannot hold)
    (data / "h.csv").write_bytes(text)
    os.link(data / "h.csv", program.parent / "h.csv")
    source = data / "h.csv" if dropped == "from elsewhere" else program.parent / "h.csv"
    before = stamp()
    run = harness.run(program, [win_path(source)], locale="ja_JP.UTF-8", trace=False)
    assert run.exit_code == 0
    output = (program.parent / "h.csv").read_bytes()
    if dropped == "from elsewhere":
        assert run.answered == [written_with_changes(program.parent / "h.csv", (1, 2, "剝", "U+525D"))]
        lines = output.split(b"\r\n")
        assert lines[0] in (b"a" + before.encode(), b"a" + stamp().encode()) and len(lines) == 3 and lines[2] == b""
        assert lines[1].endswith(lines[0][1:]) and b"\xe5\x89\x9d" not in lines[1]
    else:
        assert run.answered == [kept_as_it_was(program.parent / "h.csv", (2, "剝", "U+525D"))]
        assert output == text
    assert (data / "h.csv").read_bytes() == text
    assert sorted(p.name for p in program.parent.iterdir()) == ["h.csv", "zarn.exe"]


def guarded_code(run_text):
    """The error code that Wine gives for a file a guarded folder does not let be made: not found, as
    a file (2) or as a path (3), whichever the text names."""
    return 3 if SYSTEM_TEXTS[3] in run_text else 2


# zarn.exe in a folder that Windows' controlled folder access guards, as it answers a program it
# does not know: a file is not made ("not found", although the folder is there) and an old output
# is not written ("access denied"). The box names the file and the protection as Windows names it,
# and what to do; nothing is written and no temporary file is left. In a start of several files,
# each reason once, under its files.
@pytest.mark.parametrize("start", ["new output", "old output there", "several files"])
def test_a_guarded_folder_is_told_as_such(harness, work, start):
    with skewed_file_system(work, 0, flags=["--guarded"]) as share:
        (share / "prog").mkdir()
        backing = work / "share-backing" / "prog"  # written past the guard, as before it was on
        shutil.copy(harness.zarn_exe, backing / "zarn.exe")
        program, folder = share / "prog" / "zarn.exe", share / "prog"
        data = work / "data"
        data.mkdir()
        for name in ("a.csv", "b.csv"):
            (data / name).write_bytes(b"x\r\n")
        if start != "new output":
            (backing / "b.csv").write_bytes(b"old output\r\n")
        names = {"new output": ["a.csv"], "old output there": ["b.csv"], "several files": ["a.csv", "b.csv"]}[start]
        run = harness.run(program, [win_path(data / n) for n in names], locale="ja_JP.UTF-8", trace=False, cwd=work)
        assert run.exit_code == 0
        assert len(run.answered) == 1
        code = guarded_code(run.answered[0])
        guarded = create_guarded_reason(code, folder)
        refused = create_refused_reason(5, folder)
        if start == "new output":
            assert run.answered == [create_failed_because(folder / "a.csv", code, guarded)]
        elif start == "old output there":
            assert run.answered == [create_failed_because(folder / "b.csv", 5, refused)]
        else:
            assert run.answered == [start_box(2, 0, undated=[(guarded, [data / "a.csv"]), (refused, [data / "b.csv"])])]
        assert "［コントロールされたフォルダー アクセス］" in run.answered[0]
        expected = {"zarn.exe"} | ({"b.csv"} if start != "new output" else set())
        assert {p.name for p in backing.iterdir()} == expected
        if start != "new output":
            assert (backing / "b.csv").read_bytes() == b"old output\r\n"


# A file that its sync client downloads first (an online-only file) is read once it comes, however
# long that takes: zarn waits for it and stamps it, with no box.
def test_a_file_read_slowly_is_waited_for(harness, work):
    program = harness.program_folder(work)
    with skewed_file_system(work, 0, flags=["--slow-read=4"], name="cloud") as cloud:
        (cloud / "in.csv").write_bytes(b"a,b\r\n")
        before = stamp()
        run = harness.run(program, [win_path(cloud / "in.csv")], locale="ja_JP.UTF-8", trace=False)
        assert run.exit_code == 0
        assert run.answered == []
        assert stamped_ok((program.parent / "in.csv").read_bytes(), lambda s: ("a,b%s\r\n" % s).encode(), before)
