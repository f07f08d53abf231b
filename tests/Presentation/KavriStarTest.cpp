/*
 * Checks the geometry of a four-tipped star and of the two-star mark drawn with it. Star paths are
 * flattened into their points and compared with coordinates worked out by hand. The mark's layers
 * are compared by value, then drawn over a unit square so that their bounds read as fractions of
 * its side. The last test pins the exact name, the layering size, the frame side and the centred
 * square.
 */
#include "Presentation/KavriMarkContent.h"
#include "Presentation/KavriStar.h"

#include <gtest/gtest.h>

namespace {
// The path's points in order: the start, then three points per curve.
QList<QPointF> points(const QPainterPath &path)
{
    QList<QPointF> list;
    for (int i = 0; i < path.elementCount(); ++i)
        list << QPointF(path.elementAt(i));
    return list;
}

void expectPoints(const QList<QPointF> &actual, const QList<QPointF> &expected)
{
    // A longer path passes, since only the leading points are compared. On a shorter one ASSERT
    // leaves this helper before actual[i] could run past the end; the calling test still goes on.
    ASSERT_GE(actual.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i].x(), expected[i].x(), 1e-9) << "point " << i;
        EXPECT_NEAR(actual[i].y(), expected[i].y(), 1e-9) << "point " << i;
    }
}
} // namespace

TEST(KavriStar, ControlPointsLieOnTheAxesAtTheCurveShareOfTheHalfExtent)
{
    // Centre (50, 100) of a 100 × 200 rectangle; tips 40 and 80 away.
    const QRectF rect(0, 0, 100, 200);
    const QPointF top(50, 20), right(90, 100), bottom(50, 180), left(10, 100), c(50, 100);
    struct Case {
        qreal curve;
        QList<QPointF> points;
    };
    // With curve 0.3 the control points lie 0.3 × 40 = 12 beside the centre and 0.3 × 80 = 24
    // above or below it: x 38 and 62, y 76 and 124. Thirteen points make a row: the start and
    // three for each of four curves.
    const Case cases[] = {
        {0.3,
         {top, {50, 76}, {62, 100}, right, {62, 100}, {50, 124}, bottom, {50, 124}, {38, 100}, left, {38, 100}, {50, 76}, top}},
        // Straight sides: every control point on its tip, so the star is a rhombus.
        {1.0, {top, top, right, right, right, bottom, bottom, bottom, left, left, left, top, top}},
        // Every control point at the centre.
        {0.0, {top, c, c, right, c, c, bottom, c, c, left, c, c, top}},
    };
    for (const auto &cs : cases) {
        SCOPED_TRACE(cs.curve);
        const QPainterPath path = KavriStar{QPointF(0.5, 0.5), 0.4, 0.4, cs.curve}.path(rect);
        EXPECT_EQ(path.elementAt(0).type, QPainterPath::MoveToElement);
        EXPECT_EQ(path.elementAt(1).type, QPainterPath::CurveToElement);
        expectPoints(points(path), cs.points);
    }
}

TEST(KavriMarkContent, TwoStarsTheRearOneTranslucentWhenLayered)
{
    const auto layered = KavriMarkContent::layers(true);
    EXPECT_EQ(layered[0].star, (KavriStar{QPointF(0.4375, 0.5), 0.4375, 0.43, 0.3}));
    EXPECT_EQ(layered[1].star, (KavriStar{QPointF(0.5625, 0.5), 0.4236, 0.43, 0.3}));
    EXPECT_DOUBLE_EQ(layered[0].opacity, 0.45);
    EXPECT_DOUBLE_EQ(layered[1].opacity, 1.0);
    EXPECT_DOUBLE_EQ(KavriMarkContent::layers(false)[0].opacity, 1.0);
    // The rear star reaches from x 0 to 0.875, the front one from 0.1389 to 0.9861.
    const QRectF rear = layered[0].star.path(QRectF(0, 0, 1, 1)).boundingRect();
    const QRectF front = layered[1].star.path(QRectF(0, 0, 1, 1)).boundingRect();
    EXPECT_NEAR(rear.left(), 0, 1e-9);
    EXPECT_NEAR(rear.right(), 0.875, 1e-9);
    // Across, 0.5625 ∓ 0.4236; down, 0.5 ∓ 0.43.
    EXPECT_NEAR(front.left(), 0.1389, 1e-9);
    EXPECT_NEAR(front.right(), 0.9861, 1e-9);
    EXPECT_NEAR(front.top(), 0.07, 1e-9);
    EXPECT_NEAR(front.bottom(), 0.93, 1e-9);
}

TEST(KavriMarkContent, OnlyTheExactNameDrawsTheMarkLayeredFromSizeNine)
{
    EXPECT_TRUE(KavriMarkContent::isMark(QStringLiteral("kavri")));
    EXPECT_FALSE(KavriMarkContent::isMark(QStringLiteral("Kavri")));
    EXPECT_FALSE(KavriMarkContent::isMark(QStringLiteral("kavri ")));
    EXPECT_FALSE(KavriMarkContent::isLayered(8.9));
    EXPECT_TRUE(KavriMarkContent::isLayered(9));
    EXPECT_NEAR(KavriMarkContent::frameSide(12), 18.6, 1e-9);
    // The largest centred square of a wide rectangle.
    EXPECT_EQ(KavriMarkContent::square(QRectF(0, 0, 40, 20)), QRectF(10, 0, 20, 20));
}
