#pragma once
// The busy display: a magnifying glass that circles over a folder, looping
// while a run is under way.

#include <QTimer>
#include <QWidget>

namespace updater::app {

class SearchAnimation : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kFrameCount = 16;
  // The frame a stopped animation rests on.
  static constexpr int kStopFrame = 8;

  explicit SearchAnimation(QWidget* parent = nullptr);

  void Play();
  void Stop();
  bool IsPlaying() const { return timer_.isActive(); }
  int Frame() const { return frame_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void NextFrame();

  QTimer timer_;
  int frame_ = kStopFrame;
};

}  // namespace updater::app
