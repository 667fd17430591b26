/*
 * Reads the format and sample bytes out of a RIFF WAVE file and plays them through a QAudioSink.
 * SetWave parses once and Play reuses the result, feeding the sink from a QBuffer that has to stay
 * open and unchanged while the sink pulls from it. The sink reports its end through stateChanged,
 * which leads to Finish, while Stop ends playback from outside. IsActive links these paths and
 * keeps one end from being handled twice.
 */
#include "AudioPlayer.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>
#include <QtEndian>
#include <cstring>

namespace sondrix {

namespace {

constexpr quint16 PcmFormatTag = 1;

// Nothing is checked here: callers make sure that the bytes from `at` on exist.
quint16 ReadU16(const QByteArray& bytes, qsizetype at) {
  return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 ReadU32(const QByteArray& bytes, qsizetype at) {
  return qFromLittleEndian<quint32>(bytes.constData() + at);
}

bool HasTag(const QByteArray& bytes, qsizetype at, const char* tag) {
  return std::memcmp(bytes.constData() + at, tag, 4) == 0;
}

std::optional<QAudioFormat::SampleFormat> SampleFormatFor(quint16 bitsPerSample) {
  switch (bitsPerSample) {
    case 8:
      return QAudioFormat::UInt8;
    case 16:
      return QAudioFormat::Int16;
    case 32:
      return QAudioFormat::Int32;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<TWaveSound> ParseWave(const QByteArray& wave) {
  constexpr qsizetype RiffHeaderSize = 12;
  constexpr qsizetype ChunkHeaderSize = 8;
  constexpr qsizetype PcmFmtSize = 16;
  if (wave.size() < RiffHeaderSize || !HasTag(wave, 0, "RIFF") || !HasTag(wave, 8, "WAVE")) {
    return std::nullopt;
  }
  std::optional<QAudioFormat> format;
  qsizetype at = RiffHeaderSize;
  while (at + ChunkHeaderSize <= wave.size()) {
    const qsizetype bodyAt = at + ChunkHeaderSize;
    const auto bodySize = static_cast<qsizetype>(ReadU32(wave, at + 4));
    // Compared with the bytes that remain, so a size field larger than the file ends the parse
    // before its body is read.
    if (bodySize > wave.size() - bodyAt) return std::nullopt;
    if (HasTag(wave, at, "fmt ")) {
      if (bodySize < PcmFmtSize || ReadU16(wave, bodyAt) != PcmFormatTag) return std::nullopt;
      const quint16 channels = ReadU16(wave, bodyAt + 2);
      const quint32 sampleRate = ReadU32(wave, bodyAt + 4);
      const auto sampleFormat = SampleFormatFor(ReadU16(wave, bodyAt + 14));
      if (channels == 0 || sampleRate == 0 || !sampleFormat) return std::nullopt;
      format.emplace();
      format->setChannelCount(channels);
      format->setSampleRate(static_cast<int>(sampleRate));
      format->setSampleFormat(*sampleFormat);
    } else if (HasTag(wave, at, "data")) {
      // Samples cannot be interpreted before their format is known. With a 16-byte fmt chunk
      // first, its body starts at 20, the data header at 36 and the samples at 44.
      if (!format) return std::nullopt;
      return TWaveSound{*format, wave.mid(bodyAt, bodySize)};
    }
    // Chunks are padded to an even size.
    at = bodyAt + bodySize + (bodySize & 1);
  }
  return std::nullopt;
}

TAudioPlayer::TAudioPlayer(QObject* parent) : QObject(parent) {}

TAudioPlayer::~TAudioPlayer() {
  Stop();
}

void TAudioPlayer::SetWave(const QByteArray& wave) {
  Stop();
  WaveFile = wave;
  Sound = ParseWave(wave);
}

bool TAudioPlayer::Play() {
  if (IsActive) return true;
  if (!Sound) {
    Error = tr("The sound is not an uncompressed RIFF WAVE sound.");
    return false;
  }
  const QAudioDevice output = QMediaDevices::defaultAudioOutput();
  if (output.isNull()) {
    Error = tr("There is no audio output device.");
    return false;
  }
  if (!output.isFormatSupported(Sound->Format)) {
    Error = tr("The audio output device refuses the sound's format.");
    return false;
  }
  Sink = std::make_unique<QAudioSink>(output, Sound->Format);
  connect(Sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
    if (state == QAudio::IdleState || state == QAudio::StoppedState) Finish();
  });
  // QBuffer refuses setData while it is open, so the buffer of an earlier run is closed first.
  Samples.close();
  Samples.setData(Sound->Samples);
  Samples.open(QIODevice::ReadOnly);
  // Set before start, because Finish ignores state changes that arrive while this is false.
  IsActive = true;
  Sink->start(&Samples);
  if (Sink->error() != QAudio::NoError) {
    Error = tr("The audio output device could not be opened.");
    Finish();
    return false;
  }
  return true;
}

void TAudioPlayer::Stop() {
  // A state change emitted by stop() can enter Finish, which then finds the sink stopped already.
  if (Sink) Sink->stop();
  IsActive = false;
}

void TAudioPlayer::Finish() {
  // Called from the sink's own signal: stop it, but let it live until the next Play.
  if (!IsActive) return;
  IsActive = false;
  if (Sink && Sink->state() != QAudio::StoppedState) Sink->stop();
}

}  // namespace sondrix
