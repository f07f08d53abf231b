/*
 * Works out distances on a sphere from degrees; distance() takes coordinates as they are, and
 * isValid() is a separate check.
 */
#include "Platform/Coordinate.h"

#include <cmath>
#include <numbers>

namespace {
constexpr double earthRadiusMetres = 6371008.8; // the mean radius
double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }
} // namespace

double Coordinate::distance(const Coordinate &other) const
{
    // Haversine: stable for short distances, which is what travel checks measure.
    const double dLat = radians(other.latitude - latitude);
    // Across the date line, 179 to -179 gives -358, whose half-angle sine squares to the same as
    // for 2.
    const double dLon = radians(other.longitude - longitude);
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(radians(latitude)) * std::cos(radians(other.latitude)) * std::sin(dLon / 2) *
                         std::sin(dLon / 2);
    // Rounding can lift the root just above 1 for opposite points, where asin gives NaN.
    return 2 * earthRadiusMetres * std::asin(std::min(1.0, std::sqrt(a)));
}

bool Coordinate::isValid() const
{
    return std::isfinite(latitude) && std::isfinite(longitude) && std::abs(latitude) <= 90 &&
           std::abs(longitude) <= 180;
}
