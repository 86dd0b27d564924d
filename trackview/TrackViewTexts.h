#pragma once
// The viewer's texts by string id: Chinese in the built-in table, every
// language of logstudio's language folder beside it. The viewer speaks the
// language logstudio speaks (TrackViewApp.h, ApplyLogstudioLanguage).
#include "platform/WinTypes.h"

namespace trackview {

constexpr UINT IDS_TV_TITLE = 5000;
constexpr UINT IDS_TV_PATH_LABEL = 5001;
constexpr UINT IDS_TV_BROWSE = 5002;
constexpr UINT IDS_TV_START_LABEL = 5003;
constexpr UINT IDS_TV_END_LABEL = 5004;
constexpr UINT IDS_TV_DURATION_LABEL = 5005;
constexpr UINT IDS_TV_DISTANCE_LABEL = 5006;
constexpr UINT IDS_TV_SPEED_LABEL = 5007;
constexpr UINT IDS_TV_TRACK_GROUP = 5008;
constexpr UINT IDS_TV_WIDTH_LABEL = 5009;
constexpr UINT IDS_TV_COLOUR_LABEL = 5010;
constexpr UINT IDS_TV_SET = 5011;
constexpr UINT IDS_TV_SHOW_POINTS = 5012;
constexpr UINT IDS_TV_ABOUT_ITEM = 5013;
constexpr UINT IDS_TV_ABOUT_TITLE = 5014;
constexpr UINT IDS_TV_ABOUT_TEXT = 5015;
constexpr UINT IDS_TV_LOAD_FAILED = 5016;
constexpr UINT IDS_TV_NO_PLACED_POINT = 5017;
constexpr UINT IDS_TV_POINTS_SKIPPED = 5018;  // "%s": how many
constexpr UINT IDS_TV_WIDTH_RANGE = 5019;
constexpr UINT IDS_TV_FILE_FILTER = 5020;
constexpr UINT IDS_TV_DAYS = 5021;             // the unit after the days of a duration
constexpr UINT IDS_TV_NO_TILES = 5022;         // on the map while it has no tiles
// Why a file shows no track: 5023 to 5055, foundation/GpxFileProblem.cpp.
// A second start: the running viewer came forward, or did not answer.
constexpr UINT IDS_TV_HANDED_OVER = 5371;
constexpr UINT IDS_TV_RUNNING_SILENT = 5372;

}  // namespace trackview
