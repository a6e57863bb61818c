/*
 * Writes text as a JSON string literal in a single pass, appending stretches of plain characters
 * whole and breaking off only where a character needs an escape.
 */
#include "model/json_text.h"

namespace dorvika {

void appendJsonString(QString &out, QStringView text)
{
    static constexpr char16_t hex[] = u"0123456789abcdef";
    out += u'"';
    const qsizetype n = text.size();
    qsizetype unwritten = 0; // runs of characters written as themselves are appended whole
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x20 && c != u'"' && c != u'\\' && !QChar::isSurrogate(c))
            continue;
        // A proper surrogate pair stays in the pending run. Stepping over its low half here keeps
        // the next round from escaping it as unpaired.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        out += text.sliced(unwritten, i - unwritten);
        unwritten = i + 1;
        switch (c) {
        case u'"': out += u"\\\""; break;
        case u'\\': out += u"\\\\"; break;
        case u'\b': out += u"\\b"; break;
        case u'\f': out += u"\\f"; break;
        case u'\n': out += u"\\n"; break;
        case u'\r': out += u"\\r"; break;
        case u'\t': out += u"\\t"; break;
        default: // other control characters and unpaired surrogates
            out += u"\\u";
            // Four hex digits, highest first: 0x1F becomes 001f.
            for (int shift = 12; shift >= 0; shift -= 4)
                out += QChar(hex[(c >> shift) & 0xF]);
        }
    }
    out += text.sliced(unwritten);
    out += u'"';
}

} // namespace dorvika
