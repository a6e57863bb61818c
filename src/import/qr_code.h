#pragma once

#include <QImage>
#include <QString>
#include <optional>

namespace dorvika::qr {

// The QR code of text: black modules on white with the standard quiet zone around, each module
// `scale` pixels wide. A null image when the text is too long for a code.
QImage encode(const QString &text, int scale = 8);

// The text of the QR code in the picture (a screenshot, a photo), or none when it shows none.
std::optional<QString> decode(const QImage &picture);

} // namespace dorvika::qr
