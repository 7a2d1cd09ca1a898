"""zarn's own message texts as its boxes show them, filled in for the tests (paths are Linux paths,
named as Wine's Z: drive names them). The texts that every start of one file shows alone, the
reasons that the box of a start of several tells once for the files they hold, and that box
(start_box)."""

from harness import SYSTEM_TEXTS, shown, win_path

# The names the texts give the ANSI code page of each locale.
CODE_PAGE_NAMES = {"ja_JP.UTF-8": "Shift-JIS", "en_US.UTF-8": "Windows-1252", "de_DE.UTF-8": "Windows-1252",
                   "ru_RU.UTF-8": "Windows-1251", "zh_CN.UTF-8": "GBK"}


def aside(text):
    """A text as an aside, without its own last full stop."""
    return " (%s)" % text.removesuffix("。") if text else ""


def open_failed(path, error):
    return shown("ファイル %s は開けません。 %s " % (win_path(path), SYSTEM_TEXTS[error]))


def create_failed(path, error):
    return shown('ファイル "%s" を作成できません。%s' % (win_path(path), SYSTEM_TEXTS[error]))


def open_reason(error):
    return ("ファイルを開けませんでした%s。ほかのプログラム (Excel など) で開いている場合は、閉じてから、もう一度ドロップして"
            "ください。" % aside(SYSTEM_TEXTS[error]))


def open_device_reason(error):
    return ("ファイルを開けませんでした%s。このファイル名 (AUX、CON、NUL、COM1 など) は、Windows が機器の名前に使っています。"
            "ファイル名を変えてから、もう一度ドロップしてください。" % aside(SYSTEM_TEXTS[error]))


def create_reason(error, folder):
    """folder: zarn.exe's."""
    return ("zarn.exe のフォルダー (%s) に、日付を付けたファイルを作成できませんでした%s。そのフォルダーに書き込めるか、同じ名前の"
            "読み取り専用のファイルがないか、Excel などで開いていないかを確かめてから、もう一度ドロップしてください。"
            % (win_path(folder), aside(SYSTEM_TEXTS[error])))


def create_held_reason(error, folder):
    return ("zarn.exe のフォルダー (%s) にある同じ名前のファイルを、ほかのプログラム (Excel、OneDrive などの同期アプリ、ウイルス"
            "対策ソフトなど) が開いたままにしていたため、置き換えられませんでした%s。そのプログラムを閉じるか、しばらく待ってから、"
            "もう一度ドロップしてください。" % (win_path(folder), aside(SYSTEM_TEXTS[error])))


# How Windows security's protection of folders is named, and how zarn.exe is allowed through it.
GUARD = ("Windows セキュリティの［コントロールされたフォルダー アクセス］(ランサムウェア防止) がこのフォルダーを保護して")
ALLOW = ("［ウイルスと脅威の防止］→［ランサムウェア防止の管理］→［アプリをコントロールされたフォルダー アクセスで許可する］で "
         "zarn.exe を許可するか、保護されていないフォルダー (C:\\zarn など) に zarn.exe を移して")


def create_guarded_reason(error, folder):
    return ("zarn.exe のフォルダー (%s) はありますが、Windows がそこにファイルを作成させませんでした%s。%sいると、許可していない"
            "プログラムはファイルを作成できません。%sから、もう一度ドロップしてください。"
            % (win_path(folder), aside(SYSTEM_TEXTS[error]), GUARD, ALLOW))


def create_refused_reason(error, folder):
    return ("zarn.exe のフォルダー (%s) にある同じ名前のファイルへの書き込みを、Windows が拒否しました%s。%sいるときは、%s"
            "ください。そうでないときは、そのファイルを開いているプログラムがないかを確かめてください。それから、もう一度ドロップして"
            "ください。" % (win_path(folder), aside(SYSTEM_TEXTS[error]), GUARD, ALLOW))


def with_reason(text, reason):
    """A platform's text of a start of one file, with the reason on a line beneath."""
    return shown(text) + "\n" + reason


def create_failed_because(path, error, reason):
    return with_reason('ファイル "%s" を作成できません。%s' % (win_path(path), SYSTEM_TEXTS[error]), reason)


WRITE_REASON = ("日付を付けたファイルを書き込めませんでした (ストリームへの書き込みエラー)。zarn.exe のフォルダーにあった同じ名前の"
                "ファイルは、そのまま残っています。zarn.exe のあるドライブの空き領域を増やしてから、もう一度ドロップしてください。")

WRITE_FAILED = with_reason("ストリームへの書き込みエラー", WRITE_REASON)  # a full disk

BAD_UTF8_REASON = ("ファイルの先頭は UTF-8 の印 (BOM) ですが、内容が UTF-8 ではありません。このファイルを作ったプログラムで、文字コードを"
                   " UTF-8 (Excel では「CSV UTF-8 (コンマ区切り)」) にして保存し直してから、もう一度ドロップしてください。")


def not_dated(path, reason):
    return 'ファイル "%s" には日付を付けていません。%s' % (win_path(path), reason)


def bad_utf8(path):
    return not_dated(path, BAD_UTF8_REASON)


def written_already_reason(other, destination):
    return ('同じ名前の "%s" に日付を付けて "%s" を作ったため、上書きしませんでした。ファイル名を変えてから、このファイルだけを'
            'もう一度ドロップしてください。' % (win_path(other), win_path(destination)))


def written_already(source, destination, other):
    return not_dated(source, written_already_reason(other, destination))


# The same in a start's box, for all the files it holds, and what it says of each.
WRITTEN_ALREADY_KIND = ("同じ名前のファイルに、一緒に選択した別のフォルダーのファイルから先に日付を付けたため、上書きしませんでした。"
                        "ファイル名を変えてから、このファイルだけをもう一度ドロップしてください。")


def written_already_detail(other):
    return '先に日付を付けたのは "%s"' % win_path(other)


def output_is_input_reason(other):
    return ('日付を付けたファイルを作ると、一緒に選択した "%s" を上書きしてしまいます。ファイル名を変えてから、このファイル'
            'だけをもう一度ドロップしてください。' % win_path(other))


OUTPUT_IS_INPUT_KIND = ("日付を付けたファイルを作ると、一緒に選択したほかのファイルを上書きしてしまいます。ファイル名を変えてから、"
                        "このファイルだけをもう一度ドロップしてください。")


def output_is_input_detail(other):
    return '上書きしてしまうのは "%s"' % win_path(other)


def output_is_input(source, other):
    return not_dated(source, output_is_input_reason(other))


def replaced_reason(replaced, code_page="Shift-JIS"):
    """replaced=(count, line, character, "U+...") the first of the characters replaced."""
    return ('%s で表せない %d 文字を "?" などに置き換えています (最初は %d 行目の "%s" (%s))。元の文字が必要なときは、元の'
            'ファイルを使ってください。' % ((code_page,) + tuple(replaced)))


ODD_LEFT_OUT = ("元のファイルの最後が途中で切れているようです (UTF-16 のファイルが奇数バイトで終わっているため、最後の 1 バイトは"
                "書き出していません)。元のファイルを確かめてください。")


def warning_reason(replaced=None, odd=False, code_page="Shift-JIS"):
    return "\n".join(([replaced_reason(replaced, code_page)] if replaced else []) + ([ODD_LEFT_OUT] if odd else []))


def warning_kind(replaced=False, odd=False, code_page="Shift-JIS"):
    """The warning as a start's box tells it for all the files it holds."""
    return "\n".join(([REPLACED_KIND % code_page] if replaced else []) + ([ODD_LEFT_OUT] if odd else []))


REPLACED_KIND = '%s で表せない文字を "?" などに置き換えています。元の文字が必要なときは、元のファイルを使ってください。'


def first_character(held):
    """held=(line, character, "U+...")."""
    return '%d 行目の "%s" (%s)' % tuple(held)


def replaced_detail(replaced):
    """replaced=(count, line, character, "U+...")."""
    return "%d 文字。最初は %s" % (replaced[0], first_character(replaced[1:]))


def written_with_changes(destination, replaced=None, odd=False, code_page="Shift-JIS"):
    """The warning of a file dated with characters that the output could not hold replaced, or without
    the last odd byte of UTF-16."""
    return 'ファイル "%s" に日付を付けて作成しました。ただし、%s' % (win_path(destination),
                                                         warning_reason(replaced, odd, code_page))


def kept_reason(held=None, odd=False, code_page="Shift-JIS"):
    """held=(line, character, "U+...") the first character the output could not hold."""
    lines = []
    if held:
        lines.append('%d 行目の "%s" (%s) は %s で表せません。' % (tuple(held) + (code_page,)))
    if odd:
        lines.append("ファイルの最後が途中で切れているようです (UTF-16 のファイルが奇数バイトで終わっています)。元のファイルを"
                     "確かめてください。")
    lines.append(KEPT_ADVICE if held else KEPT_ODD_ADVICE)
    return "\n".join(lines)


KEPT_ADVICE = ('日付を付けるには、このファイルを別のフォルダー (デスクトップなど) に移動し、そこからドロップしてください。'
               '表せない文字を "?" などに置き換えて日付を付けたファイルを、このフォルダーに作ります。')
KEPT_ODD_ADVICE = ('日付を付けるには、このファイルを別のフォルダー (デスクトップなど) に移動し、そこからドロップしてください。'
                   '最後の 1 バイトを除いて日付を付けたファイルを、このフォルダーに作ります。')


def kept_kind(held=False, odd=False, code_page="Shift-JIS"):
    """A file kept as it was, as a start's box tells it for all the files it holds."""
    lines = ["%s で表せない文字があります。" % code_page] if held else []
    if odd:
        lines.append("ファイルの最後が途中で切れているようです (UTF-16 のファイルが奇数バイトで終わっています)。元のファイルを"
                     "確かめてください。")
    lines.append(KEPT_ADVICE if held else KEPT_ODD_ADVICE)
    return "\n".join(lines)


def kept_as_it_was(destination, held=None, odd=False, code_page="Shift-JIS"):
    """The failure of a file in zarn's folder that would lose a character or its last odd byte."""
    return 'ファイル "%s" は元のまま残しました。日付は付けていません。\n%s' % (win_path(destination),
                                                            kept_reason(held, odd, code_page))


SAVED_AGAIN_REASON = ("日付を付けている間に、ほかのプログラムがこのファイルを保存し直したため、上書きしませんでした。保存された"
                      "内容は、そのまま残っています。日付を付けるには、もう一度ドロップしてください。")


UNEXPECTED_REASON = "処理中に予期しないエラーが発生しました。ほかのプログラムを閉じてから、このファイルだけをもう一度ドロップしてください。"


def unexpected(path):
    return not_dated(path, UNEXPECTED_REASON)


def folder_shown(folder):
    """A folder as the box names it: a drive's root with its backslash."""
    return folder + "\\" if len(folder) == 2 and folder[1] == ":" else folder


def entry_of(file):
    """A file of a group: a path, or (path, detail) or (path, detail, how many names given)."""
    path, detail, given = (file + (None, 1)[len(file) - 1:])[:3] if isinstance(file, tuple) else (file, None, 1)
    return win_path(path), detail, given


def named(name, detail, given):
    return name + (" (%d 回選択)" % given if given > 1 else "") + (" (%s)" % detail if detail else "")


def summary(files, dated, left_out):
    text = "%d 個のファイルのうち %d 個に日付を付けました。" % (files, dated)
    if left_out:
        text += "\nファイルでない %d 個の名前 (フォルダーや、見つからないファイル) は数えていません。" % left_out
    return text


UNDATED_HEADING = "日付を付けていないファイル (%d 個)："
WARNED_HEADING = "日付を付けて作成しましたが、確かめてほしいファイル (%d 個)："


def start_box(files, dated, undated=(), warned=(), left_out=0):
    """The box of a start of several files, where it names every file: the sum; then the files
    without a date and those dated with a warning, each as (reason, [files]) groups (see entry_of;
    inputs for the first, outputs for the second): the group's count and reason, then each folder on
    a line of its own with its count and the names under it."""
    text = summary(files, dated, left_out)
    for heading, groups in ((UNDATED_HEADING, undated), (WARNED_HEADING, warned)):
        if not groups:
            continue
        text += "\n\n" + heading % sum(entry_of(f)[2] for _, fs in groups for f in fs)
        for reason, group in groups:
            entries = [entry_of(f) for f in group]
            text += "\n\n・%d 個のファイル：" % sum(e[2] for e in entries)
            text += "".join("\n　" + line for line in reason.split("\n"))
            folders = []
            for path, _, _ in entries:
                if path.rsplit("\\", 1)[0] not in folders:
                    folders.append(path.rsplit("\\", 1)[0])
            for folder in folders:
                here = [e for e in entries if e[0].rsplit("\\", 1)[0] == folder]
                text += "\n　%s (%d 個)" % (folder_shown(folder), len(here))
                text += "".join("\n　　" + named(p.rsplit("\\", 1)[1], d, g) for p, d, g in here)
    return text


def start_list(files, dated, undated=(), warned=(), left_out=0):
    """The list of a start that the box could not name whole, as its file holds it (UTF-8 with its
    mark, CR LF): the sum; under each heading each group's reason and its files' full paths."""
    text = summary(files, dated, left_out) + "\n"
    for heading, groups in ((UNDATED_HEADING, undated), (WARNED_HEADING, warned)):
        if not groups:
            continue
        text += "\n" + heading % sum(entry_of(f)[2] for _, fs in groups for f in fs)
        for reason, group in groups:
            text += "\n\n■ " + reason + "".join("\n" + named(*entry_of(f)) for f in group)
        text += "\n"
    return b"\xef\xbb\xbf" + text.replace("\n", "\r\n").encode("utf-8")
