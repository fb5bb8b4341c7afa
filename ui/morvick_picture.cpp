/*
 * Draws the program's picture with QPainter alone: a platter, a hub, a red gauge arc and a needle,
 * all scaled to the largest square centred in the box. morvickPicture paints it into a transparent
 * pixmap of the size asked.
 */
#include "ui/morvick_picture.h"

#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <cmath>
#include <numbers>

void paintMorvickPicture(QPainter& p, const QRectF& box) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = std::min(box.width(), box.height());
    const QRectF sq(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    // The platter.
    p.setPen(QPen(QColor(40, 52, 72), s * 0.03));
    p.setBrush(QColor(196, 206, 222));
    p.drawEllipse(sq.adjusted(s * 0.04, s * 0.04, -s * 0.04, -s * 0.04));
    p.setBrush(QColor(120, 134, 158));
    p.drawEllipse(sq.center(), s * 0.08, s * 0.08);
    // The gauge: an arc from slow (left) to fast (right), and its needle.
    const QRectF arc = sq.adjusted(s * 0.18, s * 0.18, -s * 0.18, -s * 0.18);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(214, 64, 40), s * 0.07, Qt::SolidLine, Qt::FlatCap));
    // Angles are in sixteenths of a degree, counter-clockwise from 3 o'clock: the arc starts at
    // 200° (left, a little low) and sweeps 220° clockwise over the top to −20° on the right.
    p.drawArc(arc, 200 * 16, -220 * 16);
    const qreal angle = 35.0 * std::numbers::pi / 180.0;
    // The needle points 35° above the right-hand horizontal; sin is subtracted because screen y
    // grows downward.
    const QPointF tip(sq.center().x() + std::cos(angle) * s * 0.30, sq.center().y() - std::sin(angle) * s * 0.30);
    p.setPen(QPen(QColor(40, 52, 72), s * 0.05, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(sq.center(), tip);
    p.restore();
}

QPixmap morvickPicture(int width, int height) {
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintMorvickPicture(p, QRectF(0, 0, width, height));
    return pixmap;
}
