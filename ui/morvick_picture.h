#pragma once
// The program's picture (a disk with a speed gauge), drawn rather than loaded
// so that the window needs no image plugin.

#include <QPixmap>

class QPainter;
class QRectF;

void paintMorvickPicture(QPainter& painter, const QRectF& box);
QPixmap morvickPicture(int width, int height);
