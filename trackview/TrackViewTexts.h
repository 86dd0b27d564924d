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
// Why a file shows no track.
constexpr UINT IDS_TV_CANNOT_READ = 5023;      // "%s": why
constexpr UINT IDS_TV_ERR_MISSING = 5024;
constexpr UINT IDS_TV_ERR_NO_PERMISSION = 5025;
constexpr UINT IDS_TV_ERR_IS_FOLDER = 5026;
constexpr UINT IDS_TV_ERR_NOT_FOLDER = 5027;
constexpr UINT IDS_TV_ERR_NAME_TOO_LONG = 5028;
constexpr UINT IDS_TV_ERR_LINK_LOOP = 5029;
constexpr UINT IDS_TV_ERR_READ = 5030;
constexpr UINT IDS_TV_ERR_TOO_MANY_FILES = 5031;
constexpr UINT IDS_TV_ERR_NO_MEMORY = 5032;
constexpr UINT IDS_TV_ERR_SYSTEM = 5033;       // "%s": the code
constexpr UINT IDS_TV_XML_OPENING = 5034;
constexpr UINT IDS_TV_XML_ELEMENT = 5035;
constexpr UINT IDS_TV_XML_ELEMENT_NAME = 5036;
constexpr UINT IDS_TV_XML_ELEMENT_VALUE = 5037;
constexpr UINT IDS_TV_XML_ATTRIBUTES = 5038;
constexpr UINT IDS_TV_XML_EMPTY_ELEMENT = 5039;
constexpr UINT IDS_TV_XML_END_TAG = 5040;
constexpr UINT IDS_TV_XML_UNKNOWN = 5041;
constexpr UINT IDS_TV_XML_COMMENT = 5042;
constexpr UINT IDS_TV_XML_DECLARATION = 5043;
constexpr UINT IDS_TV_XML_EMPTY_FILE = 5044;
constexpr UINT IDS_TV_XML_NO_ELEMENT = 5045;
constexpr UINT IDS_TV_XML_NULL = 5046;
constexpr UINT IDS_TV_XML_CDATA = 5047;
constexpr UINT IDS_TV_XML_TOP_ONLY = 5048;
constexpr UINT IDS_TV_XML_OTHER = 5049;        // "%s": the code
constexpr UINT IDS_TV_NOT_A_FILE = 5050;
constexpr UINT IDS_TV_NOT_XML_AT_LINE = 5051;  // "%s": the line, then the reason
constexpr UINT IDS_TV_NOT_XML = 5052;          // "%s": the reason
constexpr UINT IDS_TV_NO_ROOT = 5053;
constexpr UINT IDS_TV_NOT_GPX = 5054;          // "%s": the root element's name
constexpr UINT IDS_TV_NO_TIMED_POINT = 5055;

}  // namespace trackview
