// Reads a member of compact JSON text as written, so tests see the exact key order and spelling.
#pragma once

#include <QString>

// The text of the value that follows the first occurrence of "key": in json, up to its matching
// bracket (or the end of a scalar). Empty when the key does not occur.
inline QString jsonSection(const QString &json, const QString &key)
{
    const QString marker = QChar(u'"') + key + QStringLiteral("\":");
    const qsizetype start = json.indexOf(marker);
    if (start < 0)
        return {};
    const qsizetype begin = start + marker.size();
    int depth = 0;
    bool inString = false;
    for (qsizetype i = begin; i < json.size(); ++i) {
        const QChar c = json[i];
        if (inString) {
            if (c == u'\\')
                ++i;
            else if (c == u'"')
                inString = false;
            if (!inString && depth == 0)
                return json.sliced(begin, i + 1 - begin);
            continue;
        }
        if (c == u'"')
            inString = true;
        else if (c == u'{' || c == u'[')
            ++depth;
        else if (c == u'}' || c == u']' || c == u',') {
            if (depth == 0)
                return json.sliced(begin, i - begin);
            if (c != u',' && --depth == 0)
                return json.sliced(begin, i + 1 - begin);
        }
    }
    return json.sliced(begin);
}
