#include "model/names.h"

namespace dorvika {

namespace {

bool isBidiControl(char16_t c)
{
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isZeroWidth(char16_t c)
{
    return (c >= 0x200B && c <= 0x200D) || c == 0x2060 || c == 0xFEFF;
}

// Control characters (C0, DEL, C1) and the line and paragraph separators.
bool breaksText(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

bool needsCleaning(char16_t c)
{
    return breaksText(c) || isBidiControl(c) || isZeroWidth(c);
}

// The code point that ends just before `i`, and the one that starts at `i`; 0 at either end.
char32_t codePointBefore(const QString &text, qsizetype i)
{
    if (i <= 0)
        return 0;
    const QChar last = text[i - 1];
    if (last.isLowSurrogate() && i >= 2 && text[i - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[i - 2], last);
    return last.unicode();
}

char32_t codePointAt(const QString &text, qsizetype i)
{
    if (i >= text.size())
        return 0;
    const QChar first = text[i];
    if (first.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(first, text[i + 1]);
    return first.unicode();
}

// A joiner between two pictographs (a family, a rainbow flag) belongs to the emoji; the pictograph before
// it may carry a presentation selector or a skin tone.
bool joinsEmoji(const QString &text, qsizetype joiner)
{
    const char32_t before = codePointBefore(text, joiner);
    const bool afterPictograph = QChar::category(before) == QChar::Symbol_Other || before == 0xFE0F
                                 || (before >= 0x1F3FB && before <= 0x1F3FF);
    return afterPictograph && QChar::category(codePointAt(text, joiner + 1)) == QChar::Symbol_Other;
}

} // namespace

QString cleanName(const QString &name)
{
    qsizetype first = 0;
    while (first < name.size() && !needsCleaning(name[first].unicode()))
        ++first;
    if (first == name.size())
        return name; // the usual case: nothing to copy
    QString clean = name.first(first);
    clean.reserve(name.size());
    for (qsizetype i = first; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (breaksText(c))
            clean += u' ';
        else if (c == 0x200D && joinsEmoji(name, i))
            clean += name[i];
        else if (!isBidiControl(c) && !isZeroWidth(c))
            clean += name[i];
    }
    return clean;
}

} // namespace dorvika
