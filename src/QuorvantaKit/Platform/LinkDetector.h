#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Finds links in free text such as a meeting's location. It recognises:
// - scheme links: a scheme of letters, digits, "+", "." or "-" followed by
//   "://" and the rest of the link ("https://naver.me/x", "ftp://host/file");
// - "mailto:" links;
// - e-mail addresses ("kim@example.com"), given as mailto: links;
// - bare host names followed by a path ("map.naver.com/p/12", "naver.me/abc",
//   "example.com:8080/x"), given as http links.
// A link ends at white space, "<", ">" or a double quote; trailing sentence
// punctuation and unbalanced closing brackets are not part of it. A link only
// starts where no letter, digit or address character stands before it, which
// also keeps the scan linear in the length of the text.
namespace LinkDetector {

struct Match {
    qsizetype start = 0; // in UTF-16 units of the text searched
    qsizetype length = 0;
    // Absent when the matched text does not make a valid URL.
    std::optional<QUrl> url;

    bool operator==(const Match &) const = default;
};

// The first link in the text, or none.
std::optional<Match> firstMatch(const QString &text);

} // namespace LinkDetector
