#pragma once

#include <QByteArray>

// The compiled-in outlines, written by tools/land_shapes.py: one base64 text per layer.
namespace dorvika::land_shapes_data {

QByteArray landText();
QByteArray lakesText();
QByteArray bordersText();
QByteArray provincesText();

} // namespace dorvika::land_shapes_data
