#include "Views/Shared/ApplicationLook.h"

#include "Presentation/AppPalette.h"
#include "Presentation/Theme.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleOptionButton>
#include <QToolTip>

namespace {

// The desktop's own style, with push buttons given room around their text: the
// common styles leave about 4 pixels each side, which crowds a title such as
// "Show Today's Briefing" against the button's edge.
class LookStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contents,
                           const QWidget *widget) const override
    {
        QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
        if (type != CT_PushButton)
            return size;
        const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
        // Flat buttons are links drawn by their views; they keep their size.
        if (button && !button->text.isEmpty() && !(button->features & QStyleOptionButton::Flat))
            size.rwidth() += 2 * ApplicationLook::extraButtonPadding;
        return size;
    }
};

} // namespace

namespace ApplicationLook {

void apply()
{
    if (!dynamic_cast<LookStyle *>(QApplication::style()))
        QApplication::setStyle(new LookStyle(QApplication::style()->name()));
    const QPalette palette = AppPalette::make(Theme::shared().scheme());
    QApplication::setPalette(palette);
    // Tooltips keep a palette of their own, made once from the desktop's.
    QToolTip::setPalette(palette);
}

void follow()
{
    static bool following = false;
    apply();
    if (following)
        return;
    following = true;
    QObject::connect(&Theme::shared(), &Theme::changed, qApp, [] { apply(); });
}

} // namespace ApplicationLook
