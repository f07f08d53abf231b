#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The one web link in a meeting's location that is not a video call: a map
// link or another page, with a short label to show. Made afresh for display.
struct LocationLink {
    QUrl url;
    QString label;
    bool isMap = false;

    bool operator==(const LocationLink &) const = default;

    // The first link in the location, when it is an http(s) link that is not
    // the join link's host or a video-call service. The label is the rest of
    // the location (or the link's short form when nothing else is there).
    static std::optional<LocationLink> from(const std::optional<QString> &location, const std::optional<QUrl> &joinURL);
    // Host without a leading "www.", followed by the path unless it is "/".
    static QString short_(const QUrl &url);

private:
    static bool isVideoCall(const QString &host, const std::optional<QUrl> &joinURL);
};
