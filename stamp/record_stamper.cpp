/*
 * Ends an unterminated last line and stamps a whole file through ReadText and the writer.
 */
#include "stamp/record_stamper.h"

namespace zarn {

void TRecordStamper::End() {
    if (!state_.inLine) return;
    // An unterminated last line still gets CR LF, and is stamped only when its quotes close the
    // record.
    writer_.LineEnd(!state_.odd);
    ++state_.lineEnds;
    state_.inLine = false;
}

TTextChanges StampText(TByteSource& source, const TReadingCodePages& codePages, std::u16string_view stamp,
                       TByteSink& sink, TTextBuffers& buffers, std::size_t pieceBytes, const TKernels& kernels) {
    TTextWriter writer(codePages.here.ansi, sink, stamp, buffers, pieceBytes);
    TRecordStamper stamper(writer, kernels);
    TTextChanges changes = ReadText(source, codePages, stamper, buffers, pieceBytes);
    writer.Finish();
    // The line of the first replaced character comes from the stamper's count of line ends.
    changes.replaced.line = stamper.FirstReplacedLine();
    return changes;
}

}  // namespace zarn
