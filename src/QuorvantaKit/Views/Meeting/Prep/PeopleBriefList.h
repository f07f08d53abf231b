#pragma once

#include "App/BriefItem.h"

#include <QWidget>

#include <optional>
#include <vector>

class AvatarStack;
class DisclosureHeader;
class PeopleGlimpse;
class PersonBriefRow;
class QVBoxLayout;

// The "People" section of a prep note: a header with the count and the first
// five faces, one row per attendee brief, folded to two rows and a fading
// glimpse of the third when there are three or more people. One person at a
// time is open, remembered by e-mail across updates and folding.
class PeopleBriefList : public QWidget {
    Q_OBJECT
public:
    explicit PeopleBriefList(const std::vector<BriefItem> &people, QWidget *parent = nullptr);

    void setPeople(const std::vector<BriefItem> &people);
    bool isExpanded() const { return m_expanded; }
    std::optional<QString> expandedEmail() const { return m_expandedEmail; }

    // A header click: folds or unfolds a list of three or more.
    void toggle();
    DisclosureHeader *header() const { return m_header; }
    AvatarStack *faces() const { return m_faces; }
    QList<PersonBriefRow *> rows() const;
    PeopleGlimpse *glimpse() const { return m_glimpse; }

private:
    void rebuild();
    void togglePerson(const QString &email);

    std::vector<BriefItem> m_people;
    bool m_expanded = false;
    std::optional<QString> m_expandedEmail;
    DisclosureHeader *m_header;
    AvatarStack *m_faces;
    QWidget *m_rows;
    QVBoxLayout *m_rowsLayout;
    PeopleGlimpse *m_glimpse = nullptr;
    // The rows were laid out once: rows added from now on fade in.
    bool m_built = false;
};
