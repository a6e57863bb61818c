#include "import/qr_code.h"

// Text as UTF-8, as later versions of the library give it always.
#define ZX_USE_UTF8 1

#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

#include <QPainter>

#include <stdexcept>

namespace dorvika::qr {

namespace {

bool isAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

QImage encode(const QString &text, int scale)
{
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
    writer.setMargin(4);
    // Share links are ASCII; only other text is marked as UTF-8, which some scanners read poorly.
    if (!isAscii(text))
        writer.setEncoding(ZXing::CharacterSet::UTF8);
    ZXing::BitMatrix modules;
    try {
        modules = writer.encode(text.toStdWString(), 0, 0); // one pixel per module
    } catch (const std::exception &) {
        return {}; // longer than a code holds
    }
    QImage picture(modules.width() * scale, modules.height() * scale, QImage::Format_Grayscale8);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    for (int y = 0; y < modules.height(); ++y) {
        for (int x = 0; x < modules.width(); ++x) {
            if (modules.get(x, y))
                painter.fillRect(x * scale, y * scale, scale, scale, Qt::black);
        }
    }
    return picture;
}

std::optional<QString> decode(const QImage &picture)
{
    if (picture.isNull())
        return std::nullopt;
    const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return std::nullopt;
    return QString::fromStdString(result.text());
}

} // namespace dorvika::qr
