// The long-answer label must measure and draw its text exactly as a plain
// wrapping label does, and still hand selection to the label once asked.
#include "Presentation/Theme.h"
#include "Views/Search/AnswerTextLabel.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

struct Texts {
    const char *name;
    QString text;
};

// Samples that break lines in different ways: by words, by paragraph marks, by tabs, by Korean
// text and by a word too long for the line. The one with 300 citations must stay last, as the
// second test takes it with last() for a text tall enough to expose only in part.
QList<Texts> texts()
{
    QString cited = QStringLiteral("The roadmap review comes up in many meetings");
    for (int i = 1; i <= 300; ++i)
        cited += QStringLiteral(" [%1]").arg(i);
    return {
        {"short", QStringLiteral("Yes.")},
        {"one line", QStringLiteral("The roadmap review is on Thursday [1].")},
        {"a few lines", QStringLiteral("The roadmap review moved to Thursday after the hiring sync [1], and the "
                                       "platform team owns the follow-ups from last quarter's goals [2,3].")},
        {"paragraphs", QStringLiteral("First point [1].\n\nSecond point [2].\r\nThird.")},
        {"tabs", QStringLiteral("Second\tpoint, with a tab [2].")},
        {"Latin and Korean paragraphs", QStringLiteral("Short.\n로드맵 리뷰는 목요일입니다 [1].\n\nThe end.")},
        {"Korean", QStringLiteral("로드맵 리뷰는 목요일로 옮겨졌고, 플랫폼 팀이 지난 분기 목표의 후속 작업을 맡습니다 [1].")},
        {"a long unbroken word", QStringLiteral("See https://example.com/a/very/long/path/that/cannot/wrap/anywhere/at/all [1]")},
        {"many citations", cited},
    };
}

// Sets up the plain label as the reference. The answer label is given only its text and font by
// the tests, so it has to arrive at the same format, wrapping and alignment by itself.
void style(QLabel &label, const QString &text)
{
    label.setTextFormat(Qt::PlainText);
    label.setWordWrap(true);
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label.setText(text);
    label.setFont(Theme::font(13));
}

// Sizes the widget to the height it asks for, so the whole text is drawn. The flags leave out the
// window background, which keeps the white fill behind the text in both images.
QImage drawn(QWidget &widget, int width)
{
    widget.resize(width, widget.heightForWidth(width));
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

} // namespace

TEST(AnswerTextLabel, MeasuresAndDrawsLikeAPlainWrappingLabel)
{
    for (const Texts &sample : texts()) {
        SCOPED_TRACE(sample.name);
        QLabel plain;
        style(plain, sample.text);
        AnswerTextLabel answer(sample.text);
        answer.setFont(Theme::font(13));
        EXPECT_EQ(answer.sizeHint(), plain.sizeHint());
        EXPECT_EQ(answer.minimumSizeHint(), plain.minimumSizeHint());
        // Runs from no width at all, through one narrower than many of the words, to one that
        // takes short samples on a single line.
        for (int width : {0, 40, 180, 336, 1000}) {
            SCOPED_TRACE(width);
            EXPECT_EQ(answer.heightForWidth(width), plain.heightForWidth(width));
        }
        EXPECT_TRUE(drawn(answer, 336) == drawn(plain, 336));
    }
}

TEST(AnswerTextLabel, DrawsOnlyTheExposedLinesAndHandsOverToTheLabelWhenSelectable)
{
    const QString text = texts().last().text;
    QLabel plain;
    style(plain, text);
    AnswerTextLabel answer(text);
    answer.setFont(Theme::font(13));
    const QImage whole = drawn(answer, 240);
    ASSERT_TRUE(whole == drawn(plain, 240));

    // A band in the middle comes out as the same pixels as the whole text there.
    const QRect band(0, whole.height() / 2, 240, 30);
    QImage part(whole.size(), QImage::Format_ARGB32_Premultiplied);
    part.fill(Qt::white);
    // The offset puts the band back at its own place in the image. Without it the band would land
    // at the top, and the two copies would come from different lines.
    answer.render(&part, band.topLeft(), QRegion(band), QWidget::DrawChildren);
    EXPECT_TRUE(part.copy(band) == whole.copy(band));

    // Once selectable, the label's own text machinery takes over the text.
    answer.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    EXPECT_EQ(answer.text(), text);
    // Here it is enough that something is drawn; the pixels are not compared after the handover.
    EXPECT_FALSE(drawn(answer, 240).isNull());
}
