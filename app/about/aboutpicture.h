// The About box's picture, drawn by the program: 448 x 292 pixels, with room on its left for the
// product, copyright and version lines.
#pragma once

#include <QPixmap>

inline constexpr int kAboutPictureWidth = 448;
inline constexpr int kAboutPictureHeight = 292;

QPixmap AboutPicture();
