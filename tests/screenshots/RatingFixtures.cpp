// The thumbs control under generated output, before and after a rating.
#include "ViewCatalogue.h"

#include "Diagnostics/Feedback.h"
#include "Support/UserDefaults.h"
#include "Views/Shared/IconButton.h"
#include "Views/Shared/RatingButtons.h"

#include <QHBoxLayout>
#include <QTemporaryDir>

using ViewCatalogue::hovered;

namespace {
// Settings of the fixtures' own, so the harness never touches the user's: one
// where nothing was rated yet and one after a first rating.
UserDefaults &settings(bool rated)
{
    // Declared before the two settings and so destroyed after them: the folder is still there when
    // they go.
    static QTemporaryDir dir;
    static UserDefaults fresh(dir.filePath(QStringLiteral("fresh.conf")));
    static UserDefaults after(dir.filePath(QStringLiteral("rated.conf")));
    // Both stores last for the whole run, so the key is put back on every call. Whatever an
    // earlier view did to it, the next control starts from the state it asks for.
    after.set(Feedback::hasRatedKey, true);
    fresh.remove(Feedback::hasRatedKey);
    return rated ? after : fresh;
}

// Made without a parent; framed() gives it one. `asks` goes to the control as it is, while `rated`
// only chooses which settings it reads.
RatingButtons *control(bool asks, bool rated)
{
    return new RatingButtons([] { return FeedbackContext{QStringLiteral("prep"), {}, std::nullopt}; },
                             QStringLiteral("What was off about this prep note?"), QStringLiteral("fixture|1"), asks,
                             nullptr, &settings(rated));
}

// Adding the content to the layout makes the holder its parent, so deleting the holder deletes
// both. The stretch takes the spare width, which keeps the control from being spread across the
// picture.
QWidget *framed(QWidget *content)
{
    auto *holder = new QWidget;
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(content);
    layout->addStretch();
    return holder;
}
} // namespace

void addRating(QList<ViewCatalogue::Family> &families)
{
    ViewCatalogue::Family family{QStringLiteral("rating"), {}};
    family.views = {
        {QStringLiteral("asking"), [] { return framed(control(true, false)); }},
        {QStringLiteral("not-asking"), [] { return framed(control(false, false)); }},
        {QStringLiteral("hovered-up"),
         [] {
             RatingButtons *buttons = control(false, true);
             hovered(buttons->thumbsUp());
             return framed(buttons);
         }},
        {QStringLiteral("rated-up"),
         [] {
             // Uses the settings in which a rating was already made, so this click isn't treated
             // as the first one. The click comes before framing, so the picture shows its result.
             RatingButtons *buttons = control(true, true);
             buttons->thumbsUp()->click();
             return framed(buttons);
         }},
        {QStringLiteral("rated-down"),
         [] {
             RatingButtons *buttons = control(true, true);
             buttons->thumbsDown()->click();
             return framed(buttons);
         }},
    };
    families.append(family);
}
