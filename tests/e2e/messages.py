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


def create_reason(error, folder):
    """folder: zarn.exe's."""
    return ("zarn.exe のフォルダー (%s) に、日付を付けたファイルを作成できませんでした%s。そのフォルダーに同じ名前の読み取り専用の"
            "ファイルがないか、Excel などで開いていないかを確かめてから、もう一度ドロップしてください。"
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

BAD_UTF8_REASON = ("ファイルの先頭は UTF-8 の BOM ですが、内容が UTF-8 ではありません。このファイルを作ったプログラムで、文字コードを"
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


def output_is_input_reason(other):
    return ('日付を付けたファイルを作ると、一緒に選択した "%s" を上書きしてしまうためです。ファイル名を変えてから、このファイル'
            'だけをもう一度ドロップしてください。' % win_path(other))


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
    lines.append('日付を付けるには、このファイルを別のフォルダー (デスクトップなど) に移動し、そこからドロップしてください。'
                 '表せない文字を "?" などに置き換えて日付を付けたファイルを、このフォルダーに作ります。')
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


def names(paths):
    """Files as the box names them: each name, its folder once after the names in it, the folders in
    the order of their first file."""
    folders = []
    for path in paths:
        folder = win_path(path).rsplit("\\", 1)[0]
        if folder not in folders:
            folders.append(folder)
    return "、".join("%s (%s)" % ("、".join(win_path(p).rsplit("\\", 1)[1] for p in paths
                                           if win_path(p).rsplit("\\", 1)[0] == folder), folder) for folder in folders)


def start_box(files, dated, undated=(), warned=(), left_out=0, more_undated=0, more_warned=0):
    """The box of a start of several files: the sum; then the files without a date and those dated
    with a warning, each as (reason, [paths]) groups (inputs for the first, outputs for the second),
    the files named, the reason set in under them."""
    text = "%d 個のファイルのうち %d 個に日付を付けました。" % (files, dated)
    if left_out:
        text += "\nファイルでない %d 個の名前 (フォルダーや、見つからないファイル) は数えていません。" % left_out

    def section(groups):
        return "".join("\n・%s%s" % (names(paths), "".join("\n　" + line for line in reason.split("\n")))
                       for reason, paths in groups)

    count = sum(len(paths) for _, paths in undated) + more_undated
    if count:
        text += "\n\n日付を付けていないファイル (%d 個)：%s" % (count, section(undated))
        if more_undated:
            text += "\nほかに %d 個のファイルに日付を付けていません (名前は画面に収まりません)。" % more_undated
    if more_warned:
        text += "\n\nほかに %d 個のファイルは、日付を付けて作成しましたが、確かめてほしいことがあります。" % more_warned
    elif warned:
        text += "\n\n日付を付けて作成しましたが、確かめてほしいファイル (%d 個)：%s" % (
            sum(len(paths) for _, paths in warned), section(warned))
    return text
