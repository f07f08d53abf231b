#pragma once

#include "Diagnostics/FeedbackContext.h"
#include "Services/AI/DailyBrief.h"
#include "Support/Async.h"
#include "Views/Popover/BriefStatChips.h"
#include "Views/Shared/DisclosureHeader.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ClampedText;
class Glyph;
class RatingButtons;
class IconButton;
class MiniSpinner;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// The daily brief of the displayed day on the popover: a header with the time
// it was made, rating, a spinner or regenerate, and hide; below it the
// summary (or a retry line), the day's numbers as chips, the things to
// remember (each opens its meeting's prep note) and the sources grouped by
// meeting. The card owns no data: the agenda passes the brief and actions.
class MorningBriefCard : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const QString &)> onOpenMeeting;
        std::function<void()> onDismiss;
        // Absent when the caller offers no regeneration.
        std::function<void()> onRegenerate;
    };

    MorningBriefCard(const QString &title, std::optional<DailyBrief> brief, bool isLoading, Actions actions,
                     QWidget *parent = nullptr);

    // Follows new inputs on the agenda's redraw; the unfolded sources stay unfolded.
    void setContent(const QString &title, std::optional<DailyBrief> brief, bool isLoading, Actions actions);

    // Where the rating buttons stand in the header; shown only while a brief
    // is present and not being remade.
    QWidget *ratingSlot() const { return m_ratingSlot; }
    RatingButtons *ratingButtons() const { return m_rating; }
    // The rated item's identity, while a brief is shown.
    QString ratingIdentity() const;
    // What a rating of the shown brief refers to, taken at the moment of the
    // rating (the clock's now and the configured model); absent without a brief.
    std::optional<FeedbackContext> ratingContext() const;
    // The time source of the rating's age; the system clock unless a test sets one.
    void setClock(std::shared_ptr<Async::Clock> clock) { m_clock = std::move(clock); }

    bool showsSources() const { return m_showSources; }
    ClampedText *titleLabel() const { return m_titleLabel; }
    QLabel *timeLabel() const { return m_time; }
    MiniSpinner *headerSpinner() const { return m_headerSpinner; }
    IconButton *regenerateButton() const { return m_regenerate; }
    IconButton *hideButton() const { return m_hide; }
    BriefStatChips *chips() const { return m_chips; }
    DisclosureHeader *sourcesHeader() const { return m_sourcesHeader; }
    QWidget *body() const { return m_body; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildBody();
    void fitHeader();
    void toggleSources();
    QWidget *sourcesSection(const std::vector<DailyBrief::Source> &sources);

    QString m_title;
    std::optional<DailyBrief> m_brief;
    bool m_isLoading = false;
    bool m_timeWanted = false;
    Actions m_actions;
    bool m_showSources = false;
    std::shared_ptr<Async::Clock> m_clock = Async::Clock::system();

    QVBoxLayout *m_column;
    Glyph *m_sun;
    ClampedText *m_titleLabel;
    QLabel *m_time;
    QWidget *m_ratingSlot;
    RatingButtons *m_rating;
    QWidget *m_spinnerFrame;
    MiniSpinner *m_headerSpinner;
    IconButton *m_regenerate;
    IconButton *m_hide;
    QWidget *m_body = nullptr;
    QPointer<BriefStatChips> m_chips;
    QPointer<DisclosureHeader> m_sourcesHeader;
};
