/*
 * Works out the distances, times and speeds of a track and turns them into text, without keeping
 * any state. TrackLengthKm adds up GreatCircleKm over neighbouring points. PlacePoints brings
 * points, times and speeds to one common length, so that a single index fits the three lists
 * afterwards.
 */
#include "trackview/TrackFigures.h"

#include "foundation/LangResource.h"
#include "platform/CodePage.h"
#include "platform/NumText.h"
#include "trackview/TrackViewTexts.h"

#include <algorithm>
#include <cmath>

namespace trackview {

namespace {
constexpr double kPi = 3.14159265;
constexpr double kEarthRadiusKm = 6378.137;
double Rad(double degrees) { return degrees * kPi / 180.0; }
}  // namespace

double GreatCircleKm(const GpsTrackPoint& a, const GpsTrackPoint& b) {
    const double lat1 = Rad(a.latitude), lat2 = Rad(b.latitude);
    const double dLat = lat1 - lat2;
    const double dLon = Rad(a.longitude) - Rad(b.longitude);
    // Haversine formula, which stays accurate for the short steps between neighbouring points. Two
    // points one degree of latitude apart on one meridian give 2 * asin(sin(0.5°)) = 0.0174533,
    // times the radius about 111.319 km.
    const double s = std::pow(std::sin(dLat / 2), 2) +
                     std::cos(lat1) * std::cos(lat2) * std::pow(std::sin(dLon / 2), 2);
    return 2 * std::asin(std::sqrt(s)) * kEarthRadiusKm;
}

double TrackLengthKm(const std::vector<GpsTrackPoint>& points) {
    double km = 0;
    // Starting at 1 keeps an empty list from underflowing size() - 1. A single non-finite
    // coordinate turns the whole sum into NaN.
    for (size_t i = 1; i < points.size(); ++i) km += GreatCircleKm(points[i - 1], points[i]);
    return km;
}

std::time_t ToCalendarTime(const SYSTEMTIME& local) {
    if (local.wYear < 1900) return 0;
    std::tm tm{};
    // tm counts years from 1900 and months from 0: May 2024 becomes 124 and 4.
    tm.tm_year = local.wYear - 1900;
    tm.tm_mon = local.wMonth - 1;
    tm.tm_mday = local.wDay;
    tm.tm_hour = local.wHour;
    tm.tm_min = local.wMinute;
    tm.tm_sec = local.wSecond;
    tm.tm_isdst = -1;  // the zone's own rule decides, as a wall-clock reading needs
    // mktime carries fields that are out of range, so 31 April becomes 1 May. Its failure value -1
    // is mapped to 0, the same result as for years before 1900.
    std::time_t t = std::mktime(&tm);
    return t == static_cast<std::time_t>(-1) ? 0 : t;
}

std::string FormatCalendarTime(std::time_t t) {
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return std::string();
    char buf[64];
    size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return std::string(buf, n);
}

std::string FormatDuration(std::int64_t seconds) {
    std::string sign;
    // The sign is taken off first, because division and remainder of a negative number would put a
    // minus into each field.
    if (seconds < 0) {
        sign = "-";
        seconds = -seconds;
    }
    // 93784 seconds give 1 day, then 7384 / 3600 = 2 hours, 184 / 60 = 3 minutes and 4 seconds.
    const std::int64_t days = seconds / 86400;
    const int h = static_cast<int>(seconds % 86400 / 3600);
    const int m = static_cast<int>(seconds % 3600 / 60);
    const int s = static_cast<int>(seconds % 60);
    if (days > 0)
        return sign + std::to_string(days) + plat::WideToUtf8(LoadLangString(IDS_TV_DAYS)) +
               plat::Format(" %02d:%02d:%02d", h, m, s);
    return sign + plat::Format("%02d:%02d:%02d", h, m, s);
}

std::string FormatAverageSpeed(double km, std::int64_t seconds) {
    if (seconds <= 0) return "-";
    // Seconds become hours first: 1.5 km in 90 s is 1.5 / 0.025, shown as 60.000km/h.
    return plat::Format("%.3lfkm/h", km / (static_cast<double>(seconds) / 3600.0));
}

PlacedTrack PlacePoints(const std::vector<GpsTrackPoint>& points, const std::vector<SYSTEMTIME>& times,
                        const std::vector<double>& speeds) {
    PlacedTrack placed;
    // Points beyond the end of the times list count as skipped. With 5 points, 4 times and one NaN
    // among the first four, 3 are placed and 2 skipped.
    const size_t count = std::min(points.size(), times.size());
    placed.skipped = points.size() - count;
    for (size_t i = 0; i < count; ++i) {
        // This test comes before the first push_back, so a dropped point leaves no entry in any of
        // the three lists.
        if (!std::isfinite(points[i].longitude) || !std::isfinite(points[i].latitude)) {
            ++placed.skipped;
            continue;
        }
        placed.points.push_back(points[i]);
        placed.times.push_back(times[i]);
        // A missing speed does not drop the point, unlike a missing time.
        placed.speeds.push_back(i < speeds.size() ? speeds[i] : 0.0);
    }
    return placed;
}

std::vector<std::string> PointArguments(const GpsTrackPoint& p, const SYSTEMTIME& t, double metresPerSecond) {
    // Longitude comes before latitude. The speed goes from m/s to km/h, so 10 gives 36.000km/h.
    return {plat::Format("%.6lf", p.longitude), plat::Format("%.6lf", p.latitude),
            plat::Format("%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond),
            plat::Format("%.3lfkm/h", metresPerSecond * 3600.0 / 1000.0)};
}

std::string StrokeColourText(unsigned red, unsigned green, unsigned blue) {
    // Masking to the low byte holds each part to two digits: 255, 128, 0 gives #ff8000, and 256
    // would wrap to 00.
    return plat::Format("#%02x%02x%02x", red & 0xFF, green & 0xFF, blue & 0xFF);
}

}  // namespace trackview
