"""zarn's own message texts as its boxes show them, filled in for the tests (paths are Linux paths,
named as Wine's Z: drive names them). The texts that every start of one file shows alone; the box
of a start of several files puts them together (start_box)."""

from harness import SYSTEM_TEXTS, shown, win_path


def open_failed(path, error):
    return shown("ファイル %s は開けません。 %s " % (win_path(path), SYSTEM_TEXTS[error]))


def create_failed(path, error):
    return shown('ファイル "%s" を作成できません。%s' % (win_path(path), SYSTEM_TEXTS[error]))


def bad_utf8(path):
    return shown('ファイル "%s" には日付を付けていません。先頭に UTF-8 の BOM (バイト順マーク) がありますが、内容が'
                 '正しい UTF-8 ではありません。ファイルを保存したときの文字コードを確認してください' % win_path(path))


def written_already(source, destination):
    return shown('ファイル "%s" には日付を付けていません。出力先の "%s" には、一緒に選択した別のファイルをすでに'
                 '書き出しています。ファイル名を変えてから、このファイルだけをもう一度ドロップしてください'
                 % (win_path(source), win_path(destination)))


def output_is_input(source, other):
    return shown('ファイル "%s" には日付を付けていません。出力先が、一緒に選択したファイル "%s" と同じで、'
                 '上書きするとその内容が失われるためです。ファイル名を変えてから、このファイルだけをもう一度'
                 'ドロップしてください' % (win_path(source), win_path(other)))


def written_with_changes(destination, replaced=None, odd=False):
    """The warning of a copy that lost characters, replaced=(count, line, character, "U+...") the
    first of them, or the last odd byte of UTF-16."""
    lines = ['ファイル "%s" を作成しましたが、元の内容をすべては書き出せませんでした。' % win_path(destination)]
    if replaced:
        lines.append('ANSI コード ページで表せない %d 文字を別の文字に置き換えました。最初は %d 行目の "%s" (%s) です。'
                     % replaced)
    if odd:
        lines.append('UTF-16 の元のファイルが奇数バイトで終わっているため、最後の 1 バイトは書き出していません。'
                     '元のファイルが途中で切れている可能性があります。')
    return "\n".join(lines)


def kept_as_it_was(destination, held=None, odd=False):
    """The failure of a file in zarn's folder that would lose a character, held=(line, character,
    "U+...") the first, or the last odd byte of UTF-16."""
    lines = ['ファイル "%s" は元のまま残しました。日付は付けていません。' % win_path(destination)]
    if held:
        lines.append('%d 行目の "%s" (%s) は ANSI コード ページで表せません。' % held)
    if odd:
        lines.append('UTF-16 のファイルが奇数バイトで終わっていて、最後の 1 バイトは文字になりません。'
                     'ファイルが途中で切れている可能性があります。')
    lines.append('日付を付けたい場合は、このファイルを別のフォルダーにコピーし、そこからドロップしてください。'
                 '書き出せない部分を置き換えたコピーを作成し、そのことを警告で知らせます')
    return shown("\n".join(lines))


def unexpected(path):
    return shown('ファイル "%s" の処理中に予期しないエラーが発生したため、日付を付けていません' % win_path(path))


def about_file(path, text):
    """A text that names no file, under the line that names it."""
    return 'ファイル "%s" の処理中に次の問題が発生しました：\n%s' % (win_path(path), text)


def start_box(files, dated, paragraphs, undated=(), warned=(), more_undated=0, more_warned=0):
    """The box of a start of several files: the sum, the paragraphs as they stand, then the names of
    the files without a date and of those with a warning, and the counts of the rest."""
    parts = ["%d 個のファイルのうち %d 個に日付を付けました。" % (files, dated)] + list(paragraphs)
    if undated:
        parts.append("\n".join(["日付を付けていないファイル："] + ['"%s"' % win_path(p) for p in undated]))
    if warned:
        parts.append("\n".join(["日付は付けましたが、警告のあるファイル："] + ['"%s"' % win_path(p) for p in warned]))
    text = "\n\n".join(parts)
    if more_undated:
        text += "\nほかに %d 個のファイルに日付を付けていません。" % more_undated
    if more_warned:
        text += "\nほかに %d 個のファイルに警告があります。" % more_warned
    return text
