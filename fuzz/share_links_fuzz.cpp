// Pasted text of any kind, read both as UTF-8 and as raw UTF-16 (to reach unpaired surrogates);
// every line made must survive the book's text form.
#include "model/lines.h"

#include <cstdlib>
#include <cstring>

namespace {

void check(const QString &text)
{
    const QList<dorvika::Line> lines = dorvika::parseShareLinks(text, 1);
    for (const dorvika::Line &line : lines) {
        if (line.name.isEmpty() || line.link.isEmpty() || !line.port() || !line.host())
            std::abort();
    }
    const dorvika::LineBook book = dorvika::LineBook::empty().addAll(lines);
    if (dorvika::LineBook::decode(book.encode()) != book)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    check(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    QString utf16(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(utf16.data(), data, size_t(utf16.size()) * 2);
    check(utf16);
    return 0;
}
