#pragma once

#include <QString>
#include <QStringView>

namespace dorvika {

// Appends a JSON string literal for text: only the quotation mark, the backslash, control characters
// and unpaired surrogates are escaped; everything else (Chinese, "/") is written as itself.
void appendJsonString(QString &out, QStringView text);

} // namespace dorvika
