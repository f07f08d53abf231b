// Walks every view of the screenshot catalogue with outside text that carries
// markup (an image on a pipe that reports any read, bold text, a table), lays
// out and paints each view and hovers every widget along its width: no label
// or tooltip shows outside text as rich text, and nothing reads the image.
#include "testkit/TempDir.h"
#include "testkit/WatchedFifo.h"

#include "ScreenshotRenderer.h"
#include "ViewCatalogue.h"

#include "Views/Shared/PlainToolTip.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QSet>
#include <QTextDocument>
#include <QToolTip>

#include <gtest/gtest.h>

#include <memory>

using QuorvantaTest::TempDir;
using QuorvantaTest::WatchedFifo;

namespace {

const QString boldMarkup = QStringLiteral("<b>bold</b>");

bool interpreted(const QString &text, Qt::TextFormat format)
{
    switch (format) {
    case Qt::PlainText:
        return false;
    case Qt::AutoText:
        return Qt::mightBeRichText(text);
    default:
        return true; // rich text, Markdown
    }
}

// The hostile markup reaches Qt as markup: its tags stand raw in a text Qt
// interprets (escaped text carries no raw tag).
bool styled(const QString &text, Qt::TextFormat format)
{
    return text.contains(boldMarkup) && interpreted(text, format);
}

QString where(const QString &family, const QString &view, QWidget *widget)
{
    return QStringLiteral("%1/%2: %3").arg(family, view, QString::fromLatin1(widget->metaObject()->className()));
}

class HostileTextWalk : public ::testing::Test {
protected:
    void SetUp() override { ViewCatalogue::setLanguage(ViewCatalogue::Language::english); }
    void TearDown() override
    {
        ViewCatalogue::setHostileImage(QString());
        QToolTip::hideText();
    }
};

} // namespace

TEST_F(HostileTextWalk, OutsideTextIsNeverMarkupInAnyLabelOrTooltip)
{
    TempDir dir;
    WatchedFifo image(dir.filePath(QStringLiteral("image.fifo")));
    ViewCatalogue::setHostileImage(image.path());

    // The views whose tooltips carry outside text: each must be seen
    // showing the hostile text (as its characters) at least once.
    QSet<QString> hostileTipsIn;
    for (const auto &family : ViewCatalogue::families()) {
        for (const auto &view : family.views) {
            std::unique_ptr<QWidget> stage(ScreenshotRenderer::stage(view));
            (void)stage->grab(); // paints every part, as a window would

            QList<QWidget *> widgets = stage->findChildren<QWidget *>();
            for (QWidget *widget : widgets) {
                if (auto *label = qobject_cast<QLabel *>(widget))
                    EXPECT_FALSE(styled(label->text(), label->textFormat()))
                        << qPrintable(where(family.name, view.name, widget)) << " shows " << qPrintable(label->text());
                if (!widget->isVisible())
                    continue;
                // Along the middle of the widget: a widget with one tooltip per
                // part (the faces of an avatar stack) shows each.
                const int y = widget->height() / 2;
                for (int x = 1; x < widget->width(); x += 6) {
                    QHelpEvent hover(QEvent::ToolTip, QPoint(x, y), widget->mapToGlobal(QPoint(x, y)));
                    QApplication::sendEvent(widget, &hover);
                    if (!QToolTip::isVisible())
                        continue;
                    const QString tip = QToolTip::text();
                    for (QWidget *top : QApplication::topLevelWidgets())
                        if (top->inherits("QTipLabel") && top->isVisible())
                            (void)top->grab(); // the tooltip drawn, as on screen
                    EXPECT_FALSE(styled(tip, Qt::AutoText))
                        << qPrintable(where(family.name, view.name, widget)) << " tooltip " << qPrintable(tip);
                    if (tip.contains(QStringLiteral("bold")))
                        for (QObject *up = widget; up; up = up->parent())
                            hostileTipsIn.insert(QString::fromLatin1(up->metaObject()->className()));
                    QToolTip::hideText();
                }
            }
            EXPECT_FALSE(image.takeRead()) << qPrintable(family.name) << "/" << qPrintable(view.name)
                                           << " read the file an outside text names";
        }
    }

    for (const char *view : {"AvatarStack", "SourceRow", "PlaceLink", "LocationLinkView", "PersonBriefRow", "FocusRow",
                             "MorningBriefCard", "ServiceHeader", "MenuContentView"})
        EXPECT_TRUE(hostileTipsIn.contains(QString::fromLatin1(view))) << view << " showed no tooltip of outside text";
}

TEST(PlainToolTipText, EscapedTextShowsItsOwnCharacters)
{
    // What Qt shows of a tooltip: the text itself when it reads it as plain.
    const auto shown = [](const QString &tip) {
        if (!Qt::mightBeRichText(tip))
            return tip;
        QTextDocument document;
        document.setHtml(tip);
        return document.toPlainText();
    };
    for (const QString &text : {QStringLiteral("Kim <img src=\"/dev/zero\">"), QStringLiteral("<b>bold</b> & <i>more</i>"),
                                QStringLiteral("Open: <table><tr><td>x</td></tr></table>"),
                                QStringLiteral("a &lt;b&gt; entity"), QStringLiteral("two\nlines <b>x</b>"),
                                QStringLiteral("<!DOCTYPE html><p>x</p>"), QStringLiteral("Plain name"), QString()}) {
        const QString tip = PlainToolTip::from(text);
        EXPECT_EQ(shown(tip).replace(QChar::LineSeparator, u'\n'), text) << qPrintable(tip);
        EXPECT_FALSE(Qt::mightBeRichText(tip) && (tip.contains(QStringLiteral("<img")) || tip.contains(QStringLiteral("<b>"))))
            << qPrintable(tip);
    }
    EXPECT_EQ(PlainToolTip::from(QStringLiteral("Plain name")), QStringLiteral("Plain name"));
    EXPECT_TRUE(PlainToolTip::from(QString()).isEmpty()); // no tooltip stays no tooltip
}
