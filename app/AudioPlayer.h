#pragma once

#include <QAudioFormat>
#include <QBuffer>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class QAudioSink;

namespace sondrix {

// The sample format and the sample bytes of a RIFF WAVE sound.
struct TWaveSound {
  QAudioFormat Format;
  QByteArray Samples;
};

// Reads a RIFF WAVE file of uncompressed PCM (8, 16 or 32 bits per sample); nothing for any
// other content.
std::optional<TWaveSound> ParseWave(const QByteArray& wave);

// Holds one RIFF WAVE sound and plays it once on the default audio output.
class TAudioPlayer : public QObject {
  Q_OBJECT

 public:
  explicit TAudioPlayer(QObject* parent = nullptr);
  ~TAudioPlayer() override;

  // The whole file, headers included.
  void SetWave(const QByteArray& wave);
  const QByteArray& Wave() const { return WaveFile; }

  // True from Play until the sound has run out or been stopped.
  bool Active() const { return IsActive; }

  // Starts the sound from its beginning and returns at once; does nothing while the sound is
  // still active. False, with the reason in LastError, when the sound cannot be played: no audio
  // output, a format the output refuses, or no playable sound held.
  bool Play();
  void Stop();

  QString LastError() const { return Error; }

 private:
  void Finish();

  QByteArray WaveFile;
  std::optional<TWaveSound> Sound;
  QBuffer Samples;
  std::unique_ptr<QAudioSink> Sink;
  bool IsActive = false;
  QString Error;
};

}  // namespace sondrix
