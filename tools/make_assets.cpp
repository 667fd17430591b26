// Generates Sondrix's button pictures, cues and application icon.
//
// Everything is drawn from geometry (no fonts, no random numbers) and the BMP, ICO and WAV
// containers are written byte by byte, so two runs give identical files.
//
// Usage: make_assets <assets-dir> [<sheet.png> <scale>]

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRadialGradient>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Little-endian containers

void Put16(QByteArray& out, std::uint32_t value) {
  out.append(static_cast<char>(value & 0xFFu));
  out.append(static_cast<char>((value >> 8) & 0xFFu));
}

void Put32(QByteArray& out, std::uint32_t value) {
  Put16(out, value & 0xFFFFu);
  Put16(out, value >> 16);
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
    throw std::runtime_error("cannot write " + path.toStdString());
  }
}

constexpr std::uint32_t kPixelsPerMeter96Dpi = 3780;

// Bottom-up 24-bit BGR rows, each padded to a multiple of four bytes.
QByteArray PixelRows24(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  QByteArray rows;
  const int pad = (4 - (rgb.width() * 3) % 4) % 4;
  for (int y = rgb.height() - 1; y >= 0; --y) {
    const uchar* line = rgb.constScanLine(y);
    for (int x = 0; x < rgb.width(); ++x) {
      const uchar* px = line + 3 * x;
      rows.append(static_cast<char>(px[2]));
      rows.append(static_cast<char>(px[1]));
      rows.append(static_cast<char>(px[0]));
    }
    rows.append(pad, '\0');
  }
  return rows;
}

void PutBitmapInfoHeader(QByteArray& out, const QImage& image, int storedHeight,
                         std::uint32_t imageBytes) {
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(image.width()));
  Put32(out, static_cast<std::uint32_t>(storedHeight));
  Put16(out, 1);   // planes
  Put16(out, 24);  // bits per pixel
  Put32(out, 0);   // BI_RGB
  Put32(out, imageBytes);
  Put32(out, kPixelsPerMeter96Dpi);
  Put32(out, kPixelsPerMeter96Dpi);
  Put32(out, 0);  // colours used
  Put32(out, 0);  // important colours
}

QByteArray EncodeBmp24(const QImage& image) {
  const QByteArray rows = PixelRows24(image);
  constexpr std::uint32_t kHeaders = 14 + 40;
  const auto dataBytes = static_cast<std::uint32_t>(rows.size());
  QByteArray out;
  out.append("BM");
  Put32(out, kHeaders + dataBytes);
  Put32(out, 0);  // reserved
  Put32(out, kHeaders);
  PutBitmapInfoHeader(out, image, image.height(), dataBytes);
  out.append(rows);
  return out;
}

// One 24-bit image; its AND mask is all clear, so the whole square is opaque.
QByteArray EncodeIco24(const QImage& image) {
  const QByteArray rows = PixelRows24(image);
  const int maskStride = ((image.width() + 31) / 32) * 4;
  const QByteArray mask(maskStride * image.height(), '\0');
  const auto imageBytes = static_cast<std::uint32_t>(rows.size() + mask.size());
  QByteArray out;
  Put16(out, 0);  // reserved
  Put16(out, 1);  // type: icon
  Put16(out, 1);  // image count
  out.append(static_cast<char>(image.width()));
  out.append(static_cast<char>(image.height()));
  out.append('\0');  // no palette
  out.append('\0');  // reserved
  Put16(out, 1);     // planes
  Put16(out, 24);    // bits per pixel
  Put32(out, 40 + imageBytes);
  Put32(out, 6 + 16);  // offset of the image
  // An icon's bitmap header counts the colour rows and the mask rows together.
  PutBitmapInfoHeader(out, image, 2 * image.height(), imageBytes);
  out.append(rows);
  out.append(mask);
  return out;
}

QByteArray EncodePngRgb(const QImage& image) {
  QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  rgb.setDotsPerMeterX(static_cast<int>(kPixelsPerMeter96Dpi));
  rgb.setDotsPerMeterY(static_cast<int>(kPixelsPerMeter96Dpi));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!rgb.save(&buffer, "PNG")) throw std::runtime_error("PNG encoding failed");
  return bytes;
}

// ---------------------------------------------------------------------------------------------
// Button pictures

constexpr int kButtonSize = 45;
const QColor kFrameBlue(22, 44, 112);
const QColor kNormalGround(255, 255, 255);
const QColor kHoverGround(255, 234, 120);

QPointF OnCircle(QPointF centre, double radius, double degrees) {
  const double a = degrees * std::numbers::pi / 180.0;
  return {centre.x() + radius * std::cos(a), centre.y() - radius * std::sin(a)};
}

QPen RoundPen(const QColor& colour, double width) {
  return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QLinearGradient VerticalGradient(double top, double bottom, const QColor& from, const QColor& to) {
  QLinearGradient gradient(0.0, top, 0.0, bottom);
  gradient.setColorAt(0.0, from);
  gradient.setColorAt(1.0, to);
  return gradient;
}

void DrawFrame(QPainter& p, const QColor& ground) {
  p.setPen(QPen(kFrameBlue, 2.0));
  p.setBrush(ground);
  p.drawRoundedRect(QRectF(1.0, 1.0, 43.0, 43.0), 7.0, 7.0);
}

void DrawFolderWithLens(QPainter& p) {
  const QColor edge(150, 98, 16);
  // Back of the folder with its tab.
  QPainterPath back;
  back.moveTo(7.5, 34.5);
  back.lineTo(7.5, 10.5);
  back.lineTo(16.0, 10.5);
  back.lineTo(18.5, 13.5);
  back.lineTo(33.5, 13.5);
  back.lineTo(33.5, 34.5);
  back.closeSubpath();
  p.setPen(QPen(edge, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
  p.setBrush(QColor(226, 164, 40));
  p.drawPath(back);
  // A sheet of paper peeking out.
  p.setPen(QPen(QColor(140, 150, 165), 1.0));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(10.5, 15.5, 20.0, 8.0));
  // Front flap, slightly lighter and leaning back.
  QPainterPath front;
  front.moveTo(7.5, 34.5);
  front.lineTo(9.5, 19.5);
  front.lineTo(35.5, 19.5);
  front.lineTo(33.5, 34.5);
  front.closeSubpath();
  p.setPen(QPen(edge, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
  p.setBrush(VerticalGradient(19.5, 34.5, QColor(255, 214, 92), QColor(240, 176, 48)));
  p.drawPath(front);

  // Magnifying glass over the lower right corner.
  const QPointF lens(29.0, 27.0);
  const double radius = 6.5;
  p.setPen(RoundPen(QColor(48, 40, 36), 4.2));
  p.drawLine(OnCircle(lens, radius + 1.0, -45.0), QPointF(38.0, 36.0));
  p.setPen(QPen(QColor(44, 56, 70), 2.4));
  QRadialGradient glass(lens + QPointF(-2.0, -2.0), radius * 1.4);
  glass.setColorAt(0.0, QColor(240, 250, 255));
  glass.setColorAt(1.0, QColor(150, 200, 235));
  p.setBrush(glass);
  p.drawEllipse(lens, radius, radius);
  p.setPen(RoundPen(Qt::white, 1.4));
  p.setBrush(Qt::NoBrush);
  const double glint = radius - 2.6;
  p.drawArc(QRectF(lens.x() - glint, lens.y() - glint, 2 * glint, 2 * glint), 100 * 16, 70 * 16);
}

// A thick arc running clockwise from startDeg over sweepDeg, ending in an arrow head.
void DrawClockwiseArrow(QPainter& p, QPointF centre, double radius, double startDeg,
                        double sweepDeg, const QColor& colour, const QColor& edge) {
  const double endDeg = startDeg - sweepDeg;
  const double thickness = 4.2;
  const double head = 5.0;    // half width of the head
  const double length = 6.5;  // from the arc's end to the tip
  const double e = endDeg * std::numbers::pi / 180.0;
  const QPointF tangent(std::sin(e), std::cos(e));  // clockwise direction on screen
  const QPointF normal(std::cos(e), -std::sin(e));  // pointing outwards
  const QPointF end = OnCircle(centre, radius, endDeg);

  QPainterPath path;
  const QRectF outer(centre.x() - radius - thickness / 2, centre.y() - radius - thickness / 2,
                     2 * radius + thickness, 2 * radius + thickness);
  const QRectF inner(centre.x() - radius + thickness / 2, centre.y() - radius + thickness / 2,
                     2 * radius - thickness, 2 * radius - thickness);
  path.arcMoveTo(outer, startDeg);
  path.arcTo(outer, startDeg, -sweepDeg);
  path.lineTo(end + normal * head);
  path.lineTo(end + tangent * length);
  path.lineTo(end - normal * head);
  path.arcTo(inner, endDeg, sweepDeg);
  path.closeSubpath();

  p.setPen(QPen(edge, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  p.setBrush(colour);
  p.drawPath(path);
}

void DrawCircularArrows(QPainter& p) {
  const QPointF centre(22.5, 22.5);
  const double radius = 11.5;
  DrawClockwiseArrow(p, centre, radius, 170.0, 128.0, QColor(222, 44, 38), QColor(140, 20, 16));
  DrawClockwiseArrow(p, centre, radius, -10.0, 128.0, QColor(36, 104, 214), QColor(16, 52, 130));
}

void DrawGear(QPainter& p) {
  const QPointF c(22.5, 22.5);
  const int teeth = 8;
  const double outer = 15.5;
  const double root = 11.5;
  const double step = 360.0 / teeth;
  QPainterPath gear;
  for (int i = 0; i < teeth; ++i) {
    const double a = 90.0 - i * step;  // clockwise, tooth by tooth
    const QPointF rootStart = OnCircle(c, root, a + 12.5);
    if (i == 0) {
      gear.moveTo(rootStart);
    } else {
      gear.lineTo(rootStart);
    }
    gear.lineTo(OnCircle(c, outer, a + 8.0));
    gear.lineTo(OnCircle(c, outer, a - 8.0));
    gear.lineTo(OnCircle(c, root, a - 12.5));
    // Root circle down to the next tooth.
    for (double r = a - 12.5 - 4.0; r > a - step + 12.5; r -= 4.0)
      gear.lineTo(OnCircle(c, root, r));
  }
  gear.closeSubpath();
  gear.addEllipse(c, 4.5, 4.5);
  gear.setFillRule(Qt::OddEvenFill);

  QLinearGradient steel(c.x() - outer, c.y() - outer, c.x() + outer, c.y() + outer);
  steel.setColorAt(0.0, QColor(206, 216, 226));
  steel.setColorAt(0.55, QColor(136, 152, 170));
  steel.setColorAt(1.0, QColor(88, 104, 124));
  p.setPen(QPen(QColor(40, 52, 68), 1.2, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
  p.setBrush(steel);
  p.drawPath(gear);
  // Hub ring.
  p.setPen(QPen(QColor(70, 84, 102), 1.0));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(c, 8.0, 8.0);
}

void DrawDisc(QPainter& p, QPointF c, double radius, const QColor& light, const QColor& dark,
              const QColor& edge) {
  QRadialGradient shade(c + QPointF(-radius * 0.35, -radius * 0.45), radius * 1.5);
  shade.setColorAt(0.0, light);
  shade.setColorAt(1.0, dark);
  p.setPen(QPen(edge, 1.2));
  p.setBrush(shade);
  p.drawEllipse(c, radius, radius);
}

void DrawQuestionDisc(QPainter& p) {
  const QPointF c(22.5, 22.5);
  DrawDisc(p, c, 15.5, QColor(104, 170, 250), QColor(20, 70, 180), QColor(14, 44, 120));
  const QPointF hook(22.5, 17.5);
  const double r = 5.0;
  QPainterPath mark;
  mark.arcMoveTo(QRectF(hook.x() - r, hook.y() - r, 2 * r, 2 * r), 165.0);
  mark.arcTo(QRectF(hook.x() - r, hook.y() - r, 2 * r, 2 * r), 165.0, -215.0);
  mark.cubicTo(QPointF(24.0, 22.8), QPointF(22.5, 23.5), QPointF(22.5, 26.0));
  p.setPen(RoundPen(Qt::white, 3.6));
  p.setBrush(Qt::NoBrush);
  p.drawPath(mark);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(22.5, 31.3), 2.2, 2.2);
}

void DrawPowerButton(QPainter& p) {
  const QPointF c(22.5, 22.5);
  DrawDisc(p, c, 15.5, QColor(255, 110, 96), QColor(178, 20, 18), QColor(110, 12, 10));
  const QPointF symbol(22.5, 23.5);
  const double r = 7.5;
  p.setPen(RoundPen(Qt::white, 3.2));
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(symbol.x() - r, symbol.y() - r, 2 * r, 2 * r), 130 * 16, 280 * 16);
  p.drawLine(QPointF(22.5, 13.0), QPointF(22.5, 22.0));
}

// The picture drawn for `scale` device pixels per design pixel: the same geometry, finer.
QImage DrawButton(int index, int scale) {
  QImage image(kButtonSize * scale, kButtonSize * scale, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(scale, scale);
  DrawFrame(p, index % 2 == 0 ? kNormalGround : kHoverGround);
  switch (index / 2) {
    case 0:
      DrawFolderWithLens(p);
      break;
    case 1:
      DrawCircularArrows(p);
      break;
    case 2:
      DrawGear(p);
      break;
    case 3:
      DrawQuestionDisc(p);
      break;
    default:
      DrawPowerButton(p);
      break;
  }
  return image;
}

// ---------------------------------------------------------------------------------------------
// Application icon: an ocean wave running into a small data table, designed on a 32-pixel grid
// and drawn at each size from that geometry.

constexpr int kIconDesignSize = 32;

QImage DrawIcon(int size) {
  QImage image(size, size, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(static_cast<double>(size) / kIconDesignSize, static_cast<double>(size) / kIconDesignSize);
  // Below 32 pixels the table's grid would run together into a grey smear: leave it out.
  const bool grid = size >= kIconDesignSize;
  p.fillRect(QRectF(0, 0, 32, 32),
             VerticalGradient(0, 32, QColor(46, 132, 226), QColor(12, 48, 120)));

  // An arrow from the sea into the table.
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRect(QRectF(4.0, 10.0, 6.0, 2.0));
  p.drawPolygon(QPolygonF({QPointF(9.0, 7.0), QPointF(13.0, 11.0), QPointF(9.0, 15.0)}));

  // The table: a white sheet with a yellow header row and a grid.
  const QRectF sheet(15.5, 3.5, 13.0, 14.0);
  p.setPen(QPen(QColor(10, 36, 92), 1.0));
  p.setBrush(Qt::white);
  p.drawRect(sheet);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 196, 40));
  p.drawRect(QRectF(16.0, 4.0, 12.0, 3.0));
  if (grid) {
    p.setPen(QPen(QColor(90, 130, 190), 1.0, Qt::SolidLine, Qt::FlatCap));
    for (double y : {9.5, 12.5, 15.5})
      p.drawLine(QPointF(16.0, y), QPointF(28.0, y));
    p.drawLine(QPointF(21.5, 7.0), QPointF(21.5, 17.0));
  }

  // Two waves, the front one with a white crest.
  QPainterPath rear;
  rear.moveTo(0, 22);
  rear.cubicTo(QPointF(6, 16), QPointF(11, 16), QPointF(16, 21));
  rear.cubicTo(QPointF(21, 26), QPointF(26, 25), QPointF(32, 19));
  rear.lineTo(32, 32);
  rear.lineTo(0, 32);
  rear.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(80, 190, 240));
  p.drawPath(rear);

  QPainterPath front;
  front.moveTo(0, 27);
  front.cubicTo(QPointF(5, 21), QPointF(10, 21), QPointF(14, 25));
  front.cubicTo(QPointF(19, 30), QPointF(25, 29), QPointF(32, 24));
  front.lineTo(32, 32);
  front.lineTo(0, 32);
  front.closeSubpath();
  p.setBrush(QColor(20, 96, 190));
  p.drawPath(front);
  QPainterPath crest;
  crest.moveTo(0, 27);
  crest.cubicTo(QPointF(5, 21), QPointF(10, 21), QPointF(14, 25));
  crest.cubicTo(QPointF(19, 30), QPointF(25, 29), QPointF(32, 24));
  p.setPen(RoundPen(Qt::white, 1.6));
  p.setBrush(Qt::NoBrush);
  p.drawPath(crest);
  return image;
}

// ---------------------------------------------------------------------------------------------
// Cues: struck-bell tones, summed, normalised and faded at both ends.

constexpr int kSampleRate = 22050;
constexpr double kPeakLevel = 0.45;  // of full scale, about -7 dBFS

struct TNote {
  double StartSeconds;
  double Frequency;
  double Gain;
  double DecaySeconds;
};

double NoteSample(const TNote& note, double t) {
  const double tau = t - note.StartSeconds;
  if (tau < 0.0) return 0.0;
  constexpr double kAttack = 0.008;
  const double attack =
      tau < kAttack ? 0.5 - 0.5 * std::cos(std::numbers::pi * tau / kAttack) : 1.0;
  const double w = 2.0 * std::numbers::pi * note.Frequency * tau;
  // Overtones die away faster than the fundamental, as on a chime.
  const double tone = std::sin(w) * std::exp(-tau / note.DecaySeconds) +
                      0.30 * std::sin(2.0 * w) * std::exp(-tau / (0.45 * note.DecaySeconds)) +
                      0.10 * std::sin(3.0 * w) * std::exp(-tau / (0.25 * note.DecaySeconds));
  return note.Gain * attack * tone;
}

QByteArray EncodeCue(int frames, const std::vector<TNote>& notes, double fadeOutSeconds) {
  std::vector<double> mix(static_cast<std::size_t>(frames));
  double peak = 0.0;
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    double sum = 0.0;
    for (const TNote& note : notes)
      sum += NoteSample(note, t);
    const double untilEnd = static_cast<double>(frames - 1 - i) / kSampleRate;
    if (untilEnd < fadeOutSeconds) {
      sum *= 0.5 - 0.5 * std::cos(std::numbers::pi * untilEnd / fadeOutSeconds);
    }
    mix[static_cast<std::size_t>(i)] = sum;
    peak = std::max(peak, std::abs(sum));
  }

  constexpr std::uint32_t kChannels = 2;
  constexpr std::uint32_t kBlockAlign = kChannels * 2;
  const auto dataBytes = static_cast<std::uint32_t>(frames) * kBlockAlign;
  QByteArray out;
  out.append("RIFF");
  Put32(out, 36 + dataBytes);
  out.append("WAVE");
  out.append("fmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, kChannels);
  Put32(out, kSampleRate);
  Put32(out, kSampleRate * kBlockAlign);
  Put16(out, kBlockAlign);
  Put16(out, 16);
  out.append("data");
  Put32(out, dataBytes);
  const double scale = kPeakLevel * 32767.0 / peak;
  for (double value : mix) {
    const long sample = std::clamp(std::lround(value * scale), -32768L, 32767L);
    const auto word = static_cast<std::uint32_t>(static_cast<std::uint16_t>(sample));
    for (std::uint32_t channel = 0; channel < kChannels; ++channel)
      Put16(out, word);
  }
  return out;
}

// Ding-dong: A5 falling to F5.
QByteArray MakeAttentionCue() {
  return EncodeCue(24231, {{0.00, 880.00, 1.0, 0.30}, {0.36, 698.46, 1.0, 0.40}}, 0.06);
}

// C6, E6, G6 rising, the last note left to ring.
QByteArray MakeSuccessCue() {
  return EncodeCue(
      20191, {{0.00, 1046.50, 0.8, 0.16}, {0.11, 1318.51, 0.8, 0.16}, {0.22, 1567.98, 1.0, 0.30}},
      0.06);
}

// ---------------------------------------------------------------------------------------------
// Contact sheet: normal pictures above their hover pictures, the icon at the right.

QImage DrawSheet(const std::vector<QImage>& buttons, const QImage& icon, int scale) {
  const int gap = 4;
  const int cell = kButtonSize + gap;
  QImage sheet(gap + 5 * cell + icon.width() + gap, gap + 2 * cell, QImage::Format_RGB32);
  sheet.fill(QColor(200, 200, 200));
  QPainter p(&sheet);
  for (int i = 0; i < static_cast<int>(buttons.size()); ++i) {
    p.drawImage(gap + (i / 2) * cell, gap + (i % 2) * cell, buttons[static_cast<std::size_t>(i)]);
  }
  p.drawImage(gap + 5 * cell, gap, icon);
  p.end();
  return sheet.scaled(sheet.width() * scale, sheet.height() * scale, Qt::IgnoreAspectRatio,
                      Qt::FastTransformation);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: %s <assets-dir> [<sheet.png> <scale>]\n", argv[0]);
    return 2;
  }
  try {
    const QString dir = QString::fromLocal8Bit(argv[1]) + '/';
    std::vector<QImage> buttons;
    for (int i = 0; i < 10; ++i) {
      buttons.push_back(DrawButton(i, 1));
      WriteFile(dir + QStringLiteral("button%1.bmp").arg(i), EncodeBmp24(buttons.back()));
      // Qt picks "@2x" files by their name on screens of device pixel ratio 2.
      WriteFile(dir + QStringLiteral("button%1@2x.bmp").arg(i), EncodeBmp24(DrawButton(i, 2)));
    }
    const QImage icon = DrawIcon(kIconDesignSize);
    WriteFile(dir + "sondrix.ico", EncodeIco24(icon));
    WriteFile(dir + "sondrix.png", EncodePngRgb(icon));
    QDir(dir).mkpath(QStringLiteral("icons"));
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
      WriteFile(dir + QStringLiteral("icons/sondrix-%1.png").arg(size),
                EncodePngRgb(DrawIcon(size)));
    }
    WriteFile(dir + "attention.wav", MakeAttentionCue());
    WriteFile(dir + "success.wav", MakeSuccessCue());
    if (argc == 4) {
      const int scale = std::stoi(argv[3]);
      WriteFile(QString::fromLocal8Bit(argv[2]), EncodePngRgb(DrawSheet(buttons, icon, scale)));
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_assets: %s\n", error.what());
    return 1;
  }
  return 0;
}
