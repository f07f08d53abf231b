/*
 * Chooses between two map sites for a place text, first by script, then by a list of romanised
 * names, with googleMaps when neither matches, as for empty text.
 */
#include "Support/MapProvider.h"

#include <QCoreApplication>

const QStringList &MapProvider::koreanPlaceNames()
{
    static const QStringList names{
        QStringLiteral("seoul"),   QStringLiteral("korea"),    QStringLiteral("gangnam"), QStringLiteral("pangyo"),
        QStringLiteral("seongnam"), QStringLiteral("busan"),   QStringLiteral("incheon"), QStringLiteral("daejeon"),
        QStringLiteral("daegu"),   QStringLiteral("gwangju"),  QStringLiteral("suwon"),   QStringLiteral("yeouido"),
        QStringLiteral("jongno"),  QStringLiteral("jung-gu"),  QStringLiteral("teheran-ro"), QStringLiteral("gyeonggi"),
        QStringLiteral("jeju"),    QStringLiteral("ulsan"),    QStringLiteral("sejong"),
    };
    return names;
}

MapProvider::Value MapProvider::forPlace(const QString &text)
{
    // Covers the precomposed Hangul syllables, U+AC00 to U+D7A3; a lone jamo such as U+3131 falls
    // outside and does not count.
    for (const char32_t scalar : text.toUcs4())
        if (scalar >= 0xAC00 && scalar <= 0xD7A3)
            return naverMap;
    // The list is lower case, so the text must be too. A name matches anywhere inside it:
    // "Gangnam-daero 396" gives naverMap through "gangnam".
    const QString lower = text.toLower();
    for (const QString &name : koreanPlaceNames())
        if (lower.contains(name))
            return naverMap;
    return googleMaps;
}

QString MapProvider::label(Value value)
{
    switch (value) {
    case naverMap: return QCoreApplication::translate("MapProvider", "Naver Map");
    case googleMaps: break;
    }
    return QCoreApplication::translate("MapProvider", "Google Maps");
}
