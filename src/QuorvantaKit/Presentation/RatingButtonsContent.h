#pragma once

#include <QString>

#include <optional>

// The choices of the thumbs-up / thumbs-down control under generated output,
// without a widget: which thumb shows as chosen, whether a tap records a new
// rating, which symbol each thumb draws and whether the "Helpful?" caption shows.
namespace RatingButtonsContent {

// The last choice made in one control: the output it rated and how.
struct Rated {
    QString identity;
    bool good = false;

    bool operator==(const Rated &) const = default;
};

// A thumb is chosen when the last choice rated the output shown now, the same way.
bool isChosen(const std::optional<Rated> &rated, const QString &identity, bool good);

// Tapping a thumb that is already chosen records nothing; any other tap is a new rating.
bool tapRecords(const std::optional<Rated> &rated, const QString &identity, bool good);

// The caption shows only where the control asks for it and until the first
// rating anywhere in the application.
bool showsCaption(bool asks, bool hasRated);

// The symbol of a thumb, filled when chosen.
QString symbol(bool good, bool chosen);

} // namespace RatingButtonsContent
