#pragma once

#include "Views/Meeting/MeetingExpansion.h"
#include "Views/Meeting/MeetingServices.h"

class AppModel;
class TextEditingKey;

// What the popup's agenda plugs into its meeting cards and rows: asking the
// model for a prep note, the full prep-note card shown while a meeting is
// unfolded (and bringing it up to each new publication in place), and the
// rating beside a ready note. Its share button opens the share window; its
// note editors report their editing to the popup's key.
class AgendaCardFactory {
public:
    AgendaCardFactory(AppModel &model, TextEditingKey &editing);

    void setServices(MeetingServices services) { m_services = std::move(services); }

    // The expansion of one meeting's card or row.
    MeetingExpansion expansion(const Meeting &meeting) const;

private:
    AppModel &m_model;
    TextEditingKey &m_editing;
    MeetingServices m_services;
};
