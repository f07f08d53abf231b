#pragma once

#include "App/BriefItem.h"
#include "Views/Shared/HoverButton.h"

#include <functional>

class AvatarStack;
class ClampedText;
class QLabel;
class QWidget;

// One attendee in a prep note's people list: the face, the name with the
// "External" and meeting badges, the headline, then the loading line, the
// summary (two lines until opened) or the history line, and, while open, the
// company line. The name, the headline and the history are one line each,
// cut with "…" where the row is too narrow, so a long name or job title never
// widens the row. Only a row with more to show reacts to the pointer and keys.
class PersonBriefRow : public HoverButton {
    Q_OBJECT
public:
    PersonBriefRow(const AttendeeBrief &brief, bool isLoading, bool expanded, std::function<void()> toggle,
                   QWidget *parent = nullptr);

    void setBrief(const AttendeeBrief &brief, bool isLoading);
    void setExpanded(bool expanded);
    const AttendeeBrief &brief() const { return m_brief; }
    bool isExpanded() const { return m_expanded; }
    bool hasMoreToShow() const;

    ClampedText *nameLine() const { return m_name; }
    ClampedText *headlineLine() const { return m_headline; }
    QLabel *externalBadge() const { return m_external; }
    QLabel *meetingBadge() const { return m_badge; }
    QWidget *loadingLine() const { return m_loading; }
    ClampedText *summary() const { return m_summary; }
    ClampedText *historyLine() const { return m_history; }
    QLabel *companyLine() const { return m_company; }
    QWidget *companyRow() const { return m_companyRow; }
    // The loading, summary or history line on show; null when none is.
    QWidget *bodyLine() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void nextCheckState() override {}

private:
    void refresh();

    AttendeeBrief m_brief;
    bool m_isLoading;
    bool m_expanded;
    std::function<void()> m_toggle;

    AvatarStack *m_face;
    ClampedText *m_name;
    QLabel *m_external;
    QLabel *m_badge;
    ClampedText *m_headline;
    QWidget *m_loading;
    ClampedText *m_summary;
    ClampedText *m_history;
    QWidget *m_companyRow;
    QLabel *m_companyIcon;
    QLabel *m_company;
};
