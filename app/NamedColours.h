#pragma once

#include <QColor>

namespace sondrix::colours {

// The classic desktop palette's named colours. Qt's own Qt::gray is a lighter one.
inline const QColor White(255, 255, 255);
inline const QColor Gray(128, 128, 128);
inline const QColor Silver(192, 192, 192);
inline const QColor Yellow(255, 255, 0);
inline const QColor Olive(128, 128, 0);
inline const QColor SkyBlue(166, 202, 240);
inline const QColor Blue(0, 0, 255);

}  // namespace sondrix::colours
