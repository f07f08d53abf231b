#pragma once

#include <QString>
#include <QStringList>

// The map web site a meeting place opens in: Naver Map for Korean places,
// Google Maps for the rest.
class MapProvider {
public:
    enum Value { googleMaps, naverMap };

    // Naver Map when the text holds a Hangul syllable or a Korean place name.
    static Value forPlace(const QString &text);
    // The provider's name in the interface language.
    static QString label(Value value);
    // Korean place names recognised in Latin letters, lower case, in order.
    static const QStringList &koreanPlaceNames();
};
