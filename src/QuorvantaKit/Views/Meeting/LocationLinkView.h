#pragma once

#include "Models/LocationLink.h"
#include "Views/Meeting/MeetingServices.h"

#include <QWidget>

class LinkLabelButton;

// A web link from a meeting's location (a map page or another page): opens
// through the web-only browser, logging the host it opened.
class LocationLinkView : public QWidget {
    Q_OBJECT
public:
    LocationLinkView(const LocationLink &link, bool compact, MeetingServices services = {}, QWidget *parent = nullptr);

    LinkLabelButton *button() const { return m_button; }
    const LocationLink &link() const { return m_link; }
    // Logs and opens the link; false when the browser refused it.
    bool open();

private:
    LocationLink m_link;
    MeetingServices m_services;
    LinkLabelButton *m_button;
};
