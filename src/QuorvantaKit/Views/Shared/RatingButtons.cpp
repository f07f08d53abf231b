/*
 * Lets the user rate an output with one of two checkable thumbs, and remembers the choice together
 * with the identity it was made for. A tap first asks RatingButtonsContent whether it counts, then
 * stores the choice, redraws, and records the rating through Feedback. A thumbs-down goes on to
 * emit a signal and call the shared presenter. What is shown is derived in refresh, which has to
 * run after any change to the identity, the choice, the rated flag or the theme.
 */
#include "Views/Shared/RatingButtons.h"

#include "Diagnostics/Feedback.h"
#include "Presentation/Theme.h"
#include "Support/UserDefaults.h"
#include "Views/Shared/IconButton.h"
#include "Views/Shared/LabelColor.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {
constexpr qreal buttonSize = 20;
constexpr int captionGap = 2;

RatingButtons::FeedbackPresenter &presenter()
{
    // One presenter shared by the controls, built on first use. It stays empty until
    // setFeedbackPresenter fills it, so tap tests it before calling.
    static RatingButtons::FeedbackPresenter shown;
    return shown;
}
} // namespace

// The defaults are kept as a plain pointer and not owned, so they must outlive the control.
RatingButtons::RatingButtons(ContextProvider context, const QString &prompt, const QString &identity, bool asks,
                             QWidget *parent, UserDefaults *defaults)
    : QWidget(parent), m_context(std::move(context)), m_prompt(prompt), m_identity(identity), m_asks(asks),
      m_defaults(defaults ? defaults : &UserDefaults::shared())
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_caption = new QLabel(tr("Helpful?"), this);
    m_caption->setFont(Theme::font(11));
    m_caption->setContentsMargins(0, 0, captionGap, 0);
    m_caption->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_up = new IconButton(RatingButtonsContent::symbol(true, false), tr("Helpful"), buttonSize, {}, this);
    m_down = new IconButton(RatingButtonsContent::symbol(false, false), tr("Not helpful"), buttonSize, {}, this);
    for (IconButton *button : {m_up, m_down})
        button->setCheckable(true);
    layout->addWidget(m_caption, 0, Qt::AlignVCenter);
    layout->addWidget(m_up, 0, Qt::AlignVCenter);
    layout->addWidget(m_down, 0, Qt::AlignVCenter);

    connect(m_up, &QAbstractButton::clicked, this, [this] { tap(true); });
    connect(m_down, &QAbstractButton::clicked, this, [this] { tap(false); });
    // A rating in any control hides every caption at once.
    connect(m_defaults, &UserDefaults::changed, this, [this](const QString &key) {
        if (key == Feedback::hasRatedKey)
            refresh();
    });
    connect(&Theme::shared(), &Theme::changed, this, &RatingButtons::refresh);
    refresh();
}

void RatingButtons::setIdentity(const QString &identity)
{
    if (identity == m_identity)
        return;
    m_identity = identity;
    refresh();
}

void RatingButtons::setFeedbackPresenter(FeedbackPresenter shown)
{
    presenter() = std::move(shown);
}

bool RatingButtons::showsCaption() const
{
    return RatingButtonsContent::showsCaption(m_asks, m_defaults->boolean(Feedback::hasRatedKey));
}

bool RatingButtons::isChosen(bool good) const
{
    return RatingButtonsContent::isChosen(m_rated, m_identity, good);
}

void RatingButtons::tap(bool good)
{
    // A checkable button has already flipped its own state by the time clicked arrives. A tap that
    // does not count therefore still needs refresh to put the thumb back.
    if (!RatingButtonsContent::tapRecords(m_rated, m_identity, good)) {
        refresh();
        return;
    }
    // The identity is stored with the choice, so a later setIdentity empties the thumbs without
    // erasing it.
    m_rated = RatingButtonsContent::Rated{m_identity, good};
    refresh();
    // The context is asked for at the tap, not at construction; with no provider set, a default
    // one is used.
    FeedbackContext context = m_context ? m_context() : FeedbackContext{};
    const std::optional<QString> event = Feedback::rate(context, good, *m_defaults);
    if (good)
        return;
    // The context carries the event from rate, so the feedback can be tied to this rating.
    // Listeners of the signal run before the presenter.
    context.ratingEventID = event;
    emit feedbackRequested(context, m_prompt);
    if (presenter())
        presenter()(context, m_prompt);
}

void RatingButtons::refresh()
{
    setLabelColor(m_caption, Theme::shared().color(Theme::Color::secondaryLabel));
    m_caption->setVisible(showsCaption());
    for (const bool good : {true, false}) {
        IconButton *button = good ? m_up : m_down;
        const bool chosen = isChosen(good);
        button->setChecked(chosen);
        button->setSystemName(RatingButtonsContent::symbol(good, chosen));
    }
    // Hiding the caption makes the control narrower, so the surrounding layout has to ask for its
    // size again.
    updateGeometry();
}
