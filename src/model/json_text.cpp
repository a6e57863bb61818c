#include "model/json_text.h"

namespace dorvika {

void appendJsonString(QString &out, QStringView text)
{
    static constexpr char16_t hex[] = u"0123456789abcdef";
    const auto escapeUnit = [&out](char16_t unit) {
        out += u"\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += QChar(hex[(unit >> shift) & 0xF]);
    };
    out += u'"';
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        switch (c) {
        case u'"': out += u"\\\""; continue;
        case u'\\': out += u"\\\\"; continue;
        case u'\b': out += u"\\b"; continue;
        case u'\f': out += u"\\f"; continue;
        case u'\n': out += u"\\n"; continue;
        case u'\r': out += u"\\r"; continue;
        case u'\t': out += u"\\t"; continue;
        default: break;
        }
        if (c < 0x20) {
            escapeUnit(c);
        } else if (QChar::isHighSurrogate(c)) {
            if (i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
                out += QChar(c);
                out += text[++i];
            } else {
                escapeUnit(c);
            }
        } else if (QChar::isLowSurrogate(c)) {
            escapeUnit(c);
        } else {
            out += QChar(c);
        }
    }
    out += u'"';
}

} // namespace dorvika
