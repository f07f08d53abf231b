/*
 * Maps the popup's state to one feature name with its fields through a chain of early returns. The
 * order of the tests is the priority: a search hides an unfolded meeting, and an unfolded meeting
 * hides the brief card.
 */
#include "Presentation/PopoverScreen.h"

#include "Support/Log.h"

namespace PopoverScreen {

namespace {
QString prepText(const std::optional<PrepState::Kind> &kind)
{
    if (!kind)
        return QStringLiteral("none");
    switch (*kind) {
    case PrepState::Kind::ready:
        return QStringLiteral("ready");
    case PrepState::Kind::failed:
        return QStringLiteral("failed");
    case PrepState::Kind::loading:
        return QStringLiteral("loading");
    }
    // Reached only by a value outside the three kinds; it reads the same as having no prep state.
    return QStringLiteral("none");
}
} // namespace

FeedbackContext report(const Input &input)
{
    if (!input.signedIn)
        return {QStringLiteral("signin"), {}, std::nullopt};
    // Built after the sign-in test, so the signed-out report stays without fields; the later
    // returns share this map.
    QMap<QString, QString> fields{{QStringLiteral("day"), QString::number(input.dayOffset)}};
    if (input.searching)
        return {QStringLiteral("search"), fields, std::nullopt};
    if (input.expandedID) {
        // A meeting is named only by its reference, never by its id.
        fields.insert(QStringLiteral("meeting"), Log::ref(*input.expandedID));
        fields.insert(QStringLiteral("prep"), prepText(input.prep));
        return {QStringLiteral("prep"), fields, std::nullopt};
    }
    if (input.briefOpen)
        return {QStringLiteral("brief"), fields, std::nullopt};
    if (input.dayOffset != 0)
        return {QStringLiteral("agenda.day"), fields, std::nullopt};
    return {QStringLiteral("agenda.today"), fields, std::nullopt};
}

} // namespace PopoverScreen
