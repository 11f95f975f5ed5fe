/*
 * Draws a looping picture from a frame number that a timer advances. Play starts the timer, each
 * tick moves frame_ on and asks for a repaint, and paintEvent derives the whole picture from
 * frame_ and the widget's size. Stop puts frame_ back to the rest frame, so the next Play starts
 * from there.
 */
#include "app/SearchAnimation.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

namespace updater::app {

SearchAnimation::SearchAnimation(QWidget* parent) : QWidget(parent) {
  // 16 frames of 90 ms make one round in 1.44 seconds.
  timer_.setInterval(90);
  connect(&timer_, &QTimer::timeout, this, &SearchAnimation::NextFrame);
}

void SearchAnimation::Play() { timer_.start(); }

void SearchAnimation::Stop() {
  timer_.stop();
  frame_ = kStopFrame;
  update();
}

void SearchAnimation::NextFrame() {
  frame_ = (frame_ + 1) % kFrameCount;
  update();
}

void SearchAnimation::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double w = width();
  const double h = height();

  // A folder with a sheet in it.
  const QRectF folder(w * 0.08, h * 0.30, w * 0.70, h * 0.52);
  painter.setPen(QPen(QColor(150, 110, 20), 1));
  painter.setBrush(QColor(240, 200, 80));
  QPainterPath tab;
  tab.addRoundedRect(QRectF(folder.left(), folder.top() - h * 0.08, w * 0.26, h * 0.12), 2, 2);
  painter.drawPath(tab);
  painter.setBrush(Qt::white);
  painter.drawRect(QRectF(folder.left() + w * 0.08, folder.top() - h * 0.04, w * 0.52, h * 0.30));
  painter.setBrush(QColor(250, 215, 100));
  painter.drawRoundedRect(folder.adjusted(0, h * 0.08, 0, 0), 2, 2);

  // The glass circles over the folder, one round per loop.
  const double angle = 2.0 * std::numbers::pi * frame_ / kFrameCount;
  // y grows downwards, so the glass moves clockwise: right at frame 0, bottom at 4, and left at 8,
  // the rest frame.
  const QPointF centre(w * 0.45 + std::cos(angle) * w * 0.16, h * 0.50 + std::sin(angle) * h * 0.14);
  const double radius = w * 0.16;
  painter.setPen(QPen(QColor(60, 60, 60), 3, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(centre + QPointF(radius * 0.7, radius * 0.7),
                   centre + QPointF(radius * 1.6, radius * 1.6));
  painter.setPen(QPen(QColor(40, 40, 40), 2));
  painter.setBrush(QColor(200, 230, 255, 170));
  painter.drawEllipse(centre, radius, radius);
}

}  // namespace updater::app
