#pragma once

// A point on the earth in degrees (WGS 84), with the distance between two
// points along the surface.
struct Coordinate {
    double latitude = 0;
    double longitude = 0;

    bool operator==(const Coordinate &) const = default;

    // The great-circle distance in metres.
    double distance(const Coordinate &other) const;
    // Finite, latitude within ±90 and longitude within ±180.
    bool isValid() const;
};
