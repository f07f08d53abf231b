#include "Presentation/MeetingClipboard.h"

#include "Models/URLText.h"
#include "Support/Log.h"

#include <QClipboard>

namespace MeetingClipboard {

std::optional<QString> locationText(const Meeting &meeting)
{
    if (!meeting.location)
        return std::nullopt;
    const QString trimmed = meeting.location->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // The join link was read from text such as this location, and reading
    // writes it anew (the host in lower case, "%3a" as "%3A"): the location is
    // the join link when it reads as that same link.
    if (meeting.joinURL) {
        const auto asLink = URLText::read(trimmed);
        if (asLink && URLText::write(*asLink) == URLText::write(*meeting.joinURL))
            return std::nullopt;
    }
    return trimmed;
}

bool copyLocation(const Meeting &meeting, QClipboard *clipboard)
{
    const std::optional<QString> text = locationText(meeting);
    if (!text || !clipboard)
        return false;
    clipboard->clear();
    clipboard->setText(*text);
    const bool placed = clipboard->text() == *text;
    if (placed)
        Log::shared().write(Log::Level::info, Log::Category::ui, QStringLiteral("meeting.location_copied"), std::nullopt,
                            {{QStringLiteral("meeting"), Log::ref(meeting.id)}});
    return placed;
}

bool copyJoinLink(const Meeting &meeting, QClipboard *clipboard)
{
    if (!meeting.joinURL)
        return false;
    if (clipboard) {
        clipboard->clear();
        clipboard->setText(meeting.joinURL->toString(QUrl::FullyEncoded));
    }
    Log::shared().write(Log::Level::info, Log::Category::ui, QStringLiteral("meeting.link_copied"), std::nullopt,
                        {{QStringLiteral("meeting"), Log::ref(meeting.id)},
                         {QStringLiteral("service"), meeting.joinServiceName().value_or(QString())}});
    return true;
}

} // namespace MeetingClipboard
