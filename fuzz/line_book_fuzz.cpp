// Any text decodes to a book, and the book survives its own text form unchanged.
#include "model/lines.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const dorvika::LineBook book = dorvika::LineBook::decode(text);
    if (dorvika::LineBook::decode(book.encode()) != book)
        std::abort();
    return 0;
}
