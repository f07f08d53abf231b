#pragma once

#include "Diagnostics/FeedbackContext.h"
#include "Presentation/RatingButtonsContent.h"

#include <QWidget>

#include <functional>
#include <optional>

class IconButton;
class QLabel;
class UserDefaults;

// The thumbs-up / thumbs-down control under generated output. A tap records a
// rating of the output named by `identity` (with the context `context`
// returns at that moment); a thumbs-down also asks for the feedback window,
// titled with `prompt`, carrying the rating event. The "Helpful?" caption
// shows where `asks` is set until the first rating anywhere in the
// application ("feedback.hasRated"), and goes from every control at once.
class RatingButtons : public QWidget {
    Q_OBJECT
public:
    using ContextProvider = std::function<FeedbackContext()>;
    // Shows the feedback window for a context and a prompt.
    using FeedbackPresenter = std::function<void(const FeedbackContext &context, const QString &prompt)>;

    // `defaults`: where "feedback.hasRated" lives (nullptr: UserDefaults::shared()).
    RatingButtons(ContextProvider context, const QString &prompt, const QString &identity, bool asks,
                  QWidget *parent = nullptr, UserDefaults *defaults = nullptr);

    // The output shown now. A new identity shows both thumbs empty; the last
    // choice is kept and only a tap replaces it.
    void setIdentity(const QString &identity);
    QString identity() const { return m_identity; }
    void setContextProvider(ContextProvider context) { m_context = std::move(context); }

    // The one window every control opens after a thumbs-down (set by the
    // application at start; tests set their own).
    static void setFeedbackPresenter(FeedbackPresenter presenter);

    bool showsCaption() const;
    bool isChosen(bool good) const;
    IconButton *thumbsUp() const { return m_up; }
    IconButton *thumbsDown() const { return m_down; }

signals:
    // A thumbs-down asked for the feedback window with this context and prompt.
    void feedbackRequested(const FeedbackContext &context, const QString &prompt);

private:
    void tap(bool good);
    void refresh();

    ContextProvider m_context;
    QString m_prompt;
    QString m_identity;
    bool m_asks;
    UserDefaults *m_defaults;
    std::optional<RatingButtonsContent::Rated> m_rated;
    QLabel *m_caption;
    IconButton *m_up;
    IconButton *m_down;
};
